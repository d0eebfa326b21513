#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "TestSupport.h"
#include "TestFolder.h"
#include "step_toolkit/FileMapping.h"

using step_test::p21;
using step_test::readText;

namespace {

// Instance 0 of the design; at() throws rather than reading past the end if the read produced no
// instances.
RoseObject* first(RoseDesign& d) { return d.instances().at(0); }

TEST(P21Reader, ReadsSimpleInstancesWithForwardReferences) {
  // #2 refers to #3 before #3 appears, so resolving the reference must wait until the whole data
  // section has been read.
  RoseReadResult r =
      readText(p21("#1=CARTESIAN_POINT('origin',(0.,1.5,-2.E-3));\n"
                   "#2=AXIS2_PLACEMENT_3D('',#1,#3,$);\n"
                   "#3=DIRECTION('',(0.,0.,1.));"));
  ASSERT_TRUE(r.design) << r.firstError;
  EXPECT_EQ(r.errors, 0u);
  RoseDesign& d = *r.design;
  ASSERT_EQ(d.instanceCount(), 3u);
  auto* pt = rose_cast<stp_cartesian_point>(d.instances()[0]);
  ASSERT_TRUE(pt);
  EXPECT_EQ(pt->entityId(), 1u);
  EXPECT_STREQ(pt->name(), "origin");
  ASSERT_EQ(pt->coordinates()->size(), 3u);
  EXPECT_EQ(pt->coordinates()->get(1), 1.5);
  EXPECT_EQ(pt->coordinates()->get(2), -2e-3);
  auto* ax = rose_cast<stp_axis2_placement_3d>(d.instances()[1]);
  ASSERT_TRUE(ax);
  EXPECT_EQ(ax->location(), pt);
  EXPECT_EQ(ax->axis(), d.instances()[2]);  // forward reference
  EXPECT_EQ(ax->ref_direction(), nullptr);
  // `$` reads as a null object, and the slot is also marked unset, which distinguishes it from a
  // value that is merely null.
  EXPECT_TRUE(ax->value("ref_direction")->isUnset());
  // The schema, implementation level and edition come from the header that p21 writes, not from
  // the instances.
  EXPECT_EQ(d.header().schemas, std::vector<std::string>{"AUTOMOTIVE_DESIGN"});
  EXPECT_EQ(d.header().implementationLevel, "2;1");
  EXPECT_EQ(d.p21Edition(), 2);
}

// Values at the edges of how an instance stores them (integers past 47 bits,
// text with a NUL, typed values, numbers of no possible instance) are written
// back as they were read.
TEST(P21Reader, ValuesAtTheEdgesOfTheirStorageWriteBackAsRead) {
  const std::string holder =
      "#1=HOLDER(70368744177663,70368744177664,-70368744177664,-70368744177665,9223372036854775807,"
      "-9223372036854775808,'','x',\"1F\",.ITEM.,.T.,.U.,*,$,#1,LENGTH_MEASURE(2.5),FOO_TYPE(3),#99999999999,"
      "'a\\X2\\0000\\X0\\b',-0.,1.E308,#7);";
  step_test::QuietReporter quiet;
  // #2 repeats the same edges inside a list: a blank string, a typed value, a logical and a
  // reference beyond any instance number.
  RoseReadResult r = readText(p21(holder + "\n#2=HOLDER((1,'',LENGTH_MEASURE(1.),.F.,#9999999999999));"));
  ASSERT_TRUE(r.design) << r.firstError;
  const std::string text = RoseP21Writer::writeString(*r.design);
  // Searching for the expected text, rather than comparing the whole output, leaves the header
  // free to differ.
  EXPECT_NE(text.find("#1=HOLDER(70368744177663,70368744177664,-70368744177664,-70368744177665,9223372036854775807,"
                      "-9223372036854775808,'','x',\"1F\",.ITEM.,.T.,.U.,*,$,#1,LENGTH_MEASURE(2.5),FOO_TYPE(3),$,"
                      "'a\\X\\00b',-0.,1.E+308,$);\n#2=HOLDER((1,'',LENGTH_MEASURE(1.),.F.,$));"),
            std::string::npos)
      << text;
}

TEST(P21Reader, DecodesEveryStringEscape) {
  struct Case {
    const char* raw;
    const char* utf8;
  } cases[] = {
      {"it''s", "it's"},
      {"back\\\\slash", "back\\slash"},
      {"\\S\\i", "\xC3\xA9"},  // 'i' + 0x80 = é
      {"\\PA\\x", "x"},
      {"\\PE\\\\S\\=\\S\\U\\S\\b", "\xD0\x9D\xD0\xB5\xD1\x82"},  // ISO 8859-5: Cyrillic
      {"\\PG\\\\S\\Y", "\xCE\xA9"},                              // ISO 8859-7: Greek
      {"\\PB\\\\S\\3", "\xC5\x82"},                              // ISO 8859-2: Polish
      {"\\PE\\\\S\\=\\PA\\\\S\\i", "\xD0\x9D\xC3\xA9"},          // back to part 1
      {"\\X\\E9t\\X\\E9", "\xC3\xA9t\xC3\xA9"},
      {"\\X2\\00E9304F\\X0\\!", "\xC3\xA9\xE3\x81\x8F!"},
      {"\\X2\\D83DDE00\\X0\\", "\xF0\x9F\x98\x80"},  // surrogate pair
      {"\\X4\\0001F600\\X0\\", "\xF0\x9F\x98\x80"},
      {"split\\X2\\00E9\n00E9\\X0\\", "split\xC3\xA9\xC3\xA9"},
      {"caf\xE9", "caf\xC3\xA9"},  // raw Latin-1 byte widened
      {"a /* not a comment */ b", "a /* not a comment */ b"},
  };
  // Each raw text becomes the id, which is PRODUCT's first parameter, and must decode to exactly
  // the UTF-8 bytes given.
  for (const Case& c : cases) {
    RoseReadResult r = readText(p21(std::string("#1=PRODUCT('") + c.raw + "','n',$,());"));
    ASSERT_TRUE(r.design) << c.raw;
    EXPECT_STREQ(rose_cast<stp_product>(first(*r.design))->id(), c.utf8) << c.raw;
  }
}

// A string whose control directive is broken keeps its text as written,
// with a warning; where the apostrophe after it ends no parameter, the
// string runs on to the one that does, and the instance is kept.
TEST(P21Reader, ABrokenDirectiveKeepsItsStringAndInstance) {
  step_test::QuietReporter quiet;
  struct Case {
    const char* raw;   // the id parameter as written, quotes included
    const char* utf8;  // the id read
  } cases[] = {
      {"'A\\X2\\0C4\\X0\\'h:'", "A\\X2\\0C4\\X0\\'h:"},    // three digits, its quote swallowed
      {"'\\X2\\00E90C4\\X0\\b'", "\\X2\\00E90C4\\X0\\b"},  // a group cut short: none of it decoded
      {"'A\\X2\\0C4\\X0\\' ", "A\\X2\\0C4\\X0\\"},         // the quote ends a parameter: the string ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    // #8 follows each case, so a string that ran on past its true end would swallow #8, and the
    // count of two instances would fail.
    RoseReadResult r = readText(p21(std::string("#7=PRODUCT(") + c.raw + ",'n',$,());\n#8=PRODUCT('x','y',$,());"));
    ASSERT_TRUE(r.design) << r.firstError;
    EXPECT_EQ(r.errors, 0u) << r.firstError;
    // The same two warnings appear in every case: one for the broken directive and one shared by
    // the products.
    EXPECT_EQ(r.warnings, 2u);  // the directive, and the products' frame_of_reference holding no context
    ASSERT_EQ(r.design->instanceCount(), 2u);
    EXPECT_STREQ(rose_cast<stp_product>(first(*r.design))->id(), c.utf8);
  }
}

// A part selected in one string leaves the next in part 1.
TEST(P21Reader, EachStringStartsInPartOneOfIso8859) {
  RoseReadResult r = readText(p21("#1=PRODUCT('\\PE\\\\S\\=','\\S\\i',$,());"));
  ASSERT_TRUE(r.design);
  auto* product = rose_cast<stp_product>(first(*r.design));
  EXPECT_STREQ(product->id(), "\xD0\x9D");
  EXPECT_STREQ(product->name(), "\xC3\xA9");
}

TEST(P21Reader, ReadsTypedValuesEnumsLogicalsBinaryAndDerived) {
  // The comment before #1 is skipped. #2 is a complex instance built from three entity types, #3
  // mixes enums and logicals, and #5 names a type the schema does not know, holding a binary
  // value, a typed aggregate and a reference.
  RoseReadResult r = readText(
      p21("/* comment */ #1=MEASURE_WITH_UNIT(LENGTH_MEASURE(2.5),#2);\n"
          "#2=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
          "#3=B_SPLINE_CURVE_WITH_KNOTS('',1,(#4,#4),.UNSPECIFIED.,.F.,.U.,(2,2),(0.,1.),.PIECEWISE_BEZIER_KNOTS.);\n"
          "#4=CARTESIAN_POINT('',(0.,0.));\n"
          "#5=UNKNOWN_THING(\"0FF\",FOO_TYPE((1,2)),#4);"));
  ASSERT_TRUE(r.design) << r.firstError;
  RoseDesign& d = *r.design;
  auto* mwu = rose_cast<stp_measure_with_unit>(d.instances()[0]);
  ASSERT_TRUE(mwu);
  // The select value keeps the type it was read with, so only the length_measure member tests
  // true.
  stp_measure_value mv = mwu->value_component();
  EXPECT_TRUE(mv.is_length_measure());
  EXPECT_FALSE(mv.is_plane_angle_measure());
  EXPECT_EQ(mv._length_measure(), 2.5);
  EXPECT_STREQ(mv.memberName(), "length_measure");

  RoseObject* unit = d.instances()[1];
  // A complex instance answers isa for each type it combines but isExactly for none of them alone.
  EXPECT_TRUE(unit->isa("si_unit"));
  EXPECT_TRUE(unit->isa("length_unit"));
  EXPECT_TRUE(unit->isa("named_unit"));
  EXPECT_FALSE(unit->isExactly("si_unit"));
  EXPECT_EQ(mwu->unit_component()._named_unit(), unit);
  auto* si = rose_cast<stp_si_unit>(unit);
  ASSERT_TRUE(si);
  EXPECT_EQ(si->prefix(), stp_si_prefix::milli);
  EXPECT_EQ(si->name(), stp_si_unit_name::metre);
  // The `*` written for dimensions in NAMED_UNIT reads as a Derived value, not as unset or null.
  EXPECT_EQ(si->value("dimensions")->kind, RoseValueKind::Derived);
  auto* lu = rose_cast<stp_length_unit_and_si_unit>(unit);
  // The complex instance can also be cast to the combined class that joins length_unit and
  // si_unit.
  ASSERT_TRUE(lu);

  auto* bs = rose_cast<stp_b_spline_curve_with_knots>(d.instances()[2]);
  ASSERT_TRUE(bs);
  EXPECT_EQ(bs->curve_form(), stp_b_spline_curve_form::unspecified);
  // Enum members convert to fixed integers; this pins the number stored for unspecified.
  EXPECT_EQ(int(bs->curve_form()), 5);
  EXPECT_EQ(bs->closed_curve(), RoseLogical::False);
  EXPECT_EQ(bs->self_intersect(), RoseLogical::Unknown);
  EXPECT_EQ(bs->knot_multiplicities()->get(0), 2);
  EXPECT_EQ(bs->knot_spec(), stp_knot_type::piecewise_bezier_knots);
  EXPECT_EQ(bs->control_points_list()->get(1), d.instances()[3]);

  RoseObject* late = d.instances()[4];
  // The instance of an unknown type keeps its raw parameters as untyped slots: a binary value, a
  // typed value that keeps its type name, and a reference resolved like any other.
  EXPECT_FALSE(late->isTypeKnown());
  EXPECT_TRUE(late->isa("unknown_thing"));
  EXPECT_EQ(late->slotCount(), 3u);
  EXPECT_EQ(late->slot(0).kind, RoseValueKind::Binary);
  EXPECT_STREQ(late->slot(1).typeName(), "FOO_TYPE");
  EXPECT_EQ(late->slot(2).object(), d.instances()[3]);
}

// Every real reads as the correctly rounded double of its text, whichever way
// it is written: the reader's short cut for plain decimals included.
TEST(P21Reader, RealsReadAsTheCorrectlyRoundedDouble) {
  // Fixed cases near the edges of double precision and range, written with and without exponents,
  // a plus sign, a lowercase e and long digit strings.
  std::vector<std::string> texts = {"0.",
                                    "-0.",
                                    "1.",
                                    "1.E5",
                                    "-2.5E-3",
                                    "0.1",
                                    "0.3",
                                    "1.E22",
                                    "1.E23",
                                    "9007199254740993.",
                                    "9007199254740992.",
                                    "123456789012345678.9",
                                    "1.7976931348623157E308",
                                    "4.9E-324",
                                    "2.2250738585072014E-308",
                                    "+3.25",
                                    "1.0e-22",
                                    "0.000000000000000000001",
                                    "1234.5678E-25"};
  // A fixed seed makes the 20000 generated texts the same on every run, so a failing case can be
  // repeated. The shift keeps the upper bits of each new state.
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  for (int k = 0; k < 20000; ++k) {
    // Each generated text has an optional minus, up to eight integer digits and up to twelve
    // fraction digits. Every third text also gets an exponent from -30 to 29, since next() % 60 is
    // 0 to 59, less 30.
    std::string t = (next() % 2 ? "-" : "") + std::to_string(next() % 100000000);
    t += "." + std::to_string(next() % 1000000000000);
    if (k % 3 == 0) t += "E" + std::to_string(int(next() % 60) - 30);
    texts.push_back(t);
  }
  std::string list;
  for (const std::string& t : texts) list += (list.empty() ? "" : ",") + t;
  // All texts go into one aggregate of a single instance, so one read covers every case.
  RoseReadResult r = readText(p21("#1=REALS((" + list + "));"));
  ASSERT_TRUE(r.design) << r.firstError;
  ASSERT_EQ(r.errors, 0u) << r.firstError;
  const RoseAggregate* reals = first(*r.design)->slot(0).agg;
  ASSERT_EQ(reals->size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // strtod serves as the correctly rounded reference. memcmp compares bit patterns, so "-0."
    // must read as negative zero and not merely equal 0.
    const double expected = std::strtod(texts[i].c_str(), nullptr);
    const double got = reals->getReal(i);
    EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << texts[i] << " read as " << got;
  }
}

// Integers and instance numbers on both sides of the reader's short cuts
// (up to 18 digits, ten for instance numbers) and of their ranges.
TEST(P21Reader, IntegersAndInstanceNumbersReadExactlyToTheirLimits) {
  // The last case has 25 digits, mostly leading zeros, which must not count toward the range
  // limit.
  const std::pair<const char*, int64_t> integers[] = {{"0", 0},
                                                      {"-0", 0},
                                                      {"+7", 7},
                                                      {"12345678", 12345678},
                                                      {"-123456789012345678", -123456789012345678},
                                                      {"1234567890123456789", 1234567890123456789},
                                                      {"9223372036854775807", INT64_MAX},
                                                      {"-9223372036854775808", INT64_MIN},
                                                      {"0000000000000000000000042", 42}};
  std::string list;
  for (const auto& [text, value] : integers) list += (list.empty() ? "" : ",") + std::string(text);
  RoseReadResult r = readText(p21("#1=INTS((" + list + "));"));
  ASSERT_TRUE(r.design) << r.firstError;
  ASSERT_EQ(r.errors, 0u) << r.firstError;
  const RoseAggregate* read = first(*r.design)->slot(0).agg;
  ASSERT_EQ(read->size(), std::size(integers));
  for (size_t i = 0; i < std::size(integers); ++i)
    EXPECT_EQ(read->getInteger(i), integers[i].second) << integers[i].first;

  // Instance numbers: the largest that fits in 32 bits, exactly ten digits with leading zeros,
  // more than ten digits with leading zeros, and a short one.
  const std::pair<const char*, uint32_t> ids[] = {
      {"4294967295", 4294967295u}, {"0000000007", 7}, {"000000000000000000009", 9}, {"12345678", 12345678}};
  for (const auto& [text, id] : ids) {
    RoseReadResult one = readText(p21("#" + std::string(text) + "=A(1);"));
    ASSERT_TRUE(one.design) << text;
    ASSERT_EQ(one.design->instanceCount(), 1u) << text << ": " << one.firstError;
    EXPECT_EQ(first(*one.design)->entityId(), id) << text;
  }

  // Each refused instance is dropped, but the design is still returned, and the first error names
  // the reason.
  const std::pair<const char*, const char*> refused[] = {{"#1=A(9223372036854775808);", "integer value out of range"},
                                                         {"#1=A(-9223372036854775809);", "integer value out of range"},
                                                         {"#4294967296=A(1);", "instance number too large"},
                                                         {"#0000000000=A(1);", "instance number #0"}};
  step_test::QuietReporter quiet;
  for (const auto& [text, message] : refused) {
    RoseReadResult bad = readText(p21(text));
    ASSERT_TRUE(bad.design) << text;
    EXPECT_EQ(bad.design->instanceCount(), 0u) << text;
    EXPECT_NE(bad.firstError.find(message), std::string::npos) << text << ": " << bad.firstError;
  }
}

TEST(P21Reader, ToleratesSeveralDataSectionsAndTextAfterTheEnd) {
  // There are two DATA sections, and stray text follows the first END-ISO-10303-21. The reference
  // from #2 in the second section to #1 in the first must still resolve.
  std::string text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
      "FILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));\nENDSEC;\n"
      "DATA;\n#1=DIRECTION('',(1.,0.,0.));\nENDSEC;\n"
      "DATA;\n#2=VECTOR('',#1,2.);\nENDSEC;\nEND-ISO-10303-21;\n;\nENDSEC;\nEND-ISO-10303-21;\n";
  RoseReadResult r = readText(text);
  ASSERT_TRUE(r.design) << r.firstError;
  ASSERT_EQ(r.design->instanceCount(), 2u);
  EXPECT_EQ(rose_cast<stp_vector>(r.design->instances()[1])->orientation(), r.design->instances()[0]);
}

TEST(P21Reader, AByteOrderMarkBeforeTheFirstKeywordIsNoError) {
  // The three bytes before the first keyword are the UTF-8 byte order mark.
  RoseReadResult r = readText("\xEF\xBB\xBF" + p21("#1=DIRECTION('',(1.,0.,0.));"));
  ASSERT_TRUE(r.design) << r.firstError;
  EXPECT_EQ(r.errors, 0u) << r.firstError;
  EXPECT_EQ(r.design->instanceCount(), 1u);
}

TEST(P21Reader, DanglingReferencesReadAsNull) {
  step_test::QuietReporter quiet;
  // Neither #99 nor #98 exists, so both references dangle.
  RoseReadResult r = readText(p21("#1=VECTOR('',#99,1.);\n#2=GEOMETRIC_SET('',(#1,#98));"));
  ASSERT_TRUE(r.design);
  EXPECT_EQ(r.errors, 0u);
  // Two references, and a vector where the set takes points, curves and surfaces.
  EXPECT_EQ(r.warnings, 3u);
  EXPECT_EQ(rose_cast<stp_vector>(r.design->instances()[0])->orientation(), nullptr);
  // The list keeps its length: the dangling element stays in place as a null at index 1 instead of
  // being removed.
  RoseAggregate* elems = r.design->instances()[1]->getAggregate("elements");
  ASSERT_EQ(elems->size(), 2u);
  EXPECT_EQ(elems->getObject(0), r.design->instances()[0]);
  EXPECT_EQ(elems->getObject(1), nullptr);
}

// A reference to a number no instance can have keeps the instance holding
// it, the reference null, with a warning where it stands.
TEST(P21Reader, AReferenceBeyondAnyInstanceNumberReadsAsNull) {
  step_test::QuietReporter quiet;
  // Numbers past 32 bits: the first value over the range, the largest unsigned 64-bit value, and a
  // long number padded with leading zeros.
  for (const char* number : {"4294967296", "18446744073709551615", "000099999999999999999999999"}) {
    SCOPED_TRACE(number);
    RoseReadResult r =
        readText(p21(std::string("#1=VECTOR('',#") + number + ",1.);\n#2=GEOMETRIC_SET('',(#1,#" + number + "));"));
    ASSERT_TRUE(r.design);
    ASSERT_EQ(r.design->instanceCount(), 2u) << r.firstError;
    EXPECT_EQ(r.errors, 0u);
    EXPECT_EQ(r.warnings, 3u);  // one per reference, and the vector no geometric set takes
    EXPECT_EQ(rose_cast<stp_vector>(r.design->instances()[0])->orientation(), nullptr);
    RoseAggregate* elems = r.design->instances()[1]->getAggregate("elements");
    ASSERT_EQ(elems->size(), 2u);
    EXPECT_EQ(elems->getObject(1), nullptr);
  }
}

// `count` elements `element(i)`, ten to a line.
template <class F>
std::string listOf(int count, F element) {
  std::string out;
  // The first element gets no separator, and each element at a multiple of ten starts a new line.
  // For count 25, the elements land on three lines of 10, 10 and 5.
  for (int i = 0; i < count; ++i) out += (i == 0 ? "" : i % 10 ? "," : ",\n") + element(i);
  return out;
}

// Long lists of references or numbers are kept compact while they are read;
// every element still reads back as written, whether the list keeps one kind
// to its end or changes kind anywhere past the start.
TEST(P21Reader, LongListsReadBackAsWritten) {
  // References cycle through #2, #3 and #4, which are defined after HOLDER, so every reference is
  // forward.
  auto ref = [](int i) { return "#" + std::to_string(2 + i % 3); };
  // Integers and reals alternate in sign; each real is an integer's text followed by ".5".
  auto integer = [](int i) { return std::to_string(i % 2 ? -i * 1000 : i * 77); };
  auto real = [](int i) { return std::to_string(i % 2 ? -i : i) + ".5"; };
  // Returns an element function that gives `other` at index `at` and the plain element everywhere
  // else, so a list can change kind at a chosen position.
  auto with = [](auto element, int at, std::string other) {
    return [=](int i) { return i == at ? other : element(i); };
  };
  struct Case {
    std::string list;
    RoseAggregate::Rep rep;  // of the list read
  } cases[] = {
      {listOf(63, ref), RoseAggregate::Rep::Objects},
      {listOf(64, ref), RoseAggregate::Rep::Objects},
      {listOf(65, ref), RoseAggregate::Rep::Objects},
      {listOf(3000, ref), RoseAggregate::Rep::Objects},
      {listOf(300, integer) + ",2147483647,-2147483648", RoseAggregate::Rep::Integers},
      {listOf(300, real), RoseAggregate::Rep::Reals},
      {listOf(200, with(ref, 150, "$")), RoseAggregate::Rep::Values},
      {listOf(200, with(ref, 64, "(#2,#3)")), RoseAggregate::Rep::Values},
      {listOf(200, with(ref, 199, "'text'")), RoseAggregate::Rep::Values},
      {listOf(200, with(ref, 100, "4")), RoseAggregate::Rep::Values},
      {listOf(200, with(integer, 120, "70368744177664")), RoseAggregate::Rep::Integers},
      {listOf(200, with(integer, 100, "2.5")), RoseAggregate::Rep::Values},
      {listOf(200, with(integer, 100, "#2")), RoseAggregate::Rep::Values},
      {listOf(200, with(real, 100, "7")), RoseAggregate::Rep::Values},
      {listOf(200, with(real, 100, "LENGTH_MEASURE(1.5)")), RoseAggregate::Rep::Values},
      {listOf(200, with(real, 130, ".T.")), RoseAggregate::Rep::Values},
      {listOf(3, [&](int) { return "(" + listOf(100, real) + ")"; }), RoseAggregate::Rep::Values},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.substr(0, 60) + "... of " + std::to_string(c.list.size()) + " bytes");
    const std::string instances = "#1=HOLDER((" + c.list + "));\n#2=A();\n#3=B();\n#4=C();";
    RoseReadResult r = readText(p21(instances));
    ASSERT_TRUE(r.design) << r.firstError;
    EXPECT_EQ(r.errors, 0u) << r.firstError;
    // The four warnings are the same in every case, so a warning count other than four points to
    // the list itself.
    EXPECT_EQ(r.warnings, 4u);  // HOLDER, A, B and C: types no protocol declares
    // HOLDER's only parameter is the outer list of the instance text.
    const RoseValue list = first(*r.design)->slot(0);
    ASSERT_EQ(list.kind, RoseValueKind::Aggregate);
    EXPECT_EQ(list.agg->rep(), c.rep);
    std::string written = RoseP21Writer::writeString(*r.design);
    std::string expected = instances;
    // Newlines are removed from both texts because listOf breaks lines every ten elements and the
    // writer lays out lines its own way. Only the parameter text is compared.
    for (std::string* text : {&written, &expected}) std::erase(*text, '\n');
    EXPECT_NE(written.find(expected), std::string::npos);
  }
}

// A long list read compactly fails as a short one does: the same message at
// the same place; a reference to no possible instance is null with a warning.
TEST(P21Reader, LongListsFailAsShortOnes) {
  auto ref = [](int i) { return "#" + std::to_string(2 + i % 3); };
  step_test::QuietReporter quiet;
  // 20 stays a short list and 300 takes the compact path; both must fail alike.
  for (int count : {20, 300}) {
    SCOPED_TRACE(count);
    const std::string before = "#1=HOLDER((" + listOf(count, ref);
    // No comma separates the last listed reference from the extra #2. The whole HOLDER is skipped,
    // and only #2 remains.
    RoseReadResult gap = readText(p21(before + " #2));\n#2=A();"));
    ASSERT_TRUE(gap.design);
    EXPECT_EQ(gap.design->instanceCount(), 1u);
    const long line = 8 + (count - 1) / 10;
    EXPECT_EQ(gap.firstError, "line " + std::to_string(line) + ": expected ',' or ')', found '#', instance skipped");

    // Cutting at the last ENDSEC, the data section's, leaves the list and the file unterminated,
    // so no design is returned.
    RoseReadResult cut = readText(p21(before).substr(0, p21(before).rfind("ENDSEC")));
    EXPECT_FALSE(cut.design);
    EXPECT_NE(cut.firstError.find("unexpected end of file"), std::string::npos) << cut.firstError;

    // The unresolvable reference becomes a null at index count, and #2 follows it at count + 1.
    // The list still has all count + 2 elements.
    RoseReadResult none = readText(p21(before + ",#99999999999,#2));\n#2=A();\n#3=B();\n#4=C();"));
    ASSERT_TRUE(none.design) << none.firstError;
    EXPECT_EQ(none.warnings, 5u);  // the reference, and HOLDER, A, B and C: types no protocol declares
    RoseAggregate* list = first(*none.design)->slot(0).agg;
    ASSERT_EQ(list->size(), size_t(count + 2));
    EXPECT_EQ(list->getObject(count), nullptr);
    EXPECT_EQ(list->getObject(count + 1), none.design->instances()[1]);
  }
}

// Damaged input: either a clean failure or skipped instances, always with a line number.
TEST(P21Reader, DamagedInputGivesErrorsWithLineNumbers) {
  struct Case {
    std::string text;
    // When false, no design is expected and `instances` is not checked.
    bool readable;  // design returned with the good instances
    size_t instances;
    // Null where no line is checked. Otherwise the first error must begin with this text.
    const char* line;  // expected in the first error
  } cases[] = {
      {p21("#1=DIRECTION('',(1.,0.,0.));\n#2=DIRECTION('',(1.,0.,0.);\n#3=DIRECTION('',(0.,1.,0.));"), true, 2,
       "line 9:"},
      {p21("#1=DIRECTION('',(1.,0.,0.));\n#1=DIRECTION('',(1.,0.,0.));"), true, 1, "line 9:"},
      {p21("#1=DIRECTION('',(1.,0.,0.));\n#2=DIRECTION('',(1.,0.,0.)) junk;\n#3=LINE('',$,$);"), true, 2, "line 9:"},
      {p21("#1=DIRECTION('',(1.e999,0.,0.));"), true, 0, "line 8:"},
      {p21("#1=DIRECTION('',(99999999999999999999,0.,0.));"), true, 0, "line 8:"},
      {p21("#1=DIRECTION('',(1" + std::string(500, '0') + ".,0.,0.));"), true, 0, "line 8:"},
      {p21("#1=DIRECTION('',(1.,\x01\xff,0.));"), true, 0, "line 8:"},
      {p21("#99999999999=DIRECTION('',(1.,0.,0.));"), true, 0, "line 8:"},
      {p21("#1=DIRECTION('',(1.,0.,0.));\n#2=LINE('\x80',#1,#1);"), true, 2, nullptr},
      {p21("#1=DIRECTION('',(1.,0.,0.));").substr(0, 160), false, 0, "line 8:"},  // truncated in DATA
      {"ISO-10303-21;\nHEADER;\nFILE_NAME('x", false, 0, "line 3:"},
      {"\x7f"
       "ELF\x02\x01\x01\x00garbage",
       false, 0, "line 1:"},
      {"", false, 0, "line 1:"},
      {p21("#1=A(" + std::string(200, '(') + std::string(200, ')') + ");"), true, 0, "line 8:"},
      {p21("#1=A('unterminated);\n#2=B();"), false, 0, nullptr},
      {p21("/* open comment"), false, 0, "line 8:"},
  };
  step_test::QuietReporter quiet;
  for (const Case& c : cases) {
    RoseReadResult r = readText(c.text);
    SCOPED_TRACE(c.text.substr(0, 200));
    EXPECT_EQ(bool(r.design), c.readable) << r.firstError;
    if (r.design) {
      EXPECT_EQ(r.design->instanceCount(), c.instances);
    }
    if (c.line) {
      EXPECT_GT(r.errors, 0u);
      // rfind with position 0 tests only whether firstError begins with c.line.
      EXPECT_EQ(r.firstError.rfind(c.line, 0), 0u) << r.firstError;
    }
  }
}

// Keywords of the file's structure in another case than upper mean the same:
// the file is read, the first such keyword named in a warning.
TEST(P21Reader, StructureKeywordsInAnyCaseAreReadWithAWarning) {
  std::string text = p21("#1=DIRECTION('',(1.,0.,0.));");
  // Each replacement searches from one past the last hit, so both ENDSEC keywords, the header's
  // and the data section's, change case.
  for (const auto& [from, to] : {std::pair{"HEADER;", "Header;"},
                                 {"ENDSEC;", "EndSec;"},
                                 {"DATA;", "data;"},
                                 {"END-ISO-10303-21;", "End-Iso-10303-21;"}})
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, std::strlen(from), to);
  RoseReadResult r = readText(text);
  ASSERT_TRUE(r.design) << r.firstError;
  EXPECT_EQ(r.errors, 0u) << r.firstError;
  // Only the first keyword in another case is named, so all four spellings together give one
  // warning.
  EXPECT_EQ(r.warnings, 1u);
  EXPECT_EQ(r.design->instanceCount(), 1u);
  // Any other spelling is still no keyword.
  EXPECT_FALSE(readText(p21("#1=DIRECTION('',(1.,0.,0.));").replace(0, 0, "x")).design);
}

// A copy read in place of the user's file is named as the user's file.
TEST(P21Reader, MessagesNameTheShownFileInsteadOfTheCopy) {
  TestFolder folder;
  // The file is named copy123.stp on disk, but the hooks show it as part.stp, so messages must
  // carry only the shown name.
  const std::string copy = folder.Write("copy123.stp", p21("#1=DIRECTION('',(1.,0.,0.);"));
  FILE* messages = std::tmpfile();
  ASSERT_NE(messages, nullptr);
  RoseErrorReporter* reporter = RoseContext::instance().errorReporter();
  FILE* saved = reporter->stream();
  // The reporter's stream is swapped for a temporary file and restored right after the read,
  // before any check can fail, so later tests write to the saved stream.
  reporter->stream(messages);
  RoseReadHooks hooks;
  hooks.shownName = "part.stp";
  RoseReadResult r = RoseP21Reader::readFile(copy, &hooks);
  reporter->stream(saved);
  std::rewind(messages);
  char text[512] = {};
  // Reading one byte less than the buffer keeps it NUL-terminated for the failure messages.
  const std::size_t size = std::fread(text, 1, sizeof text - 1, messages);
  std::fclose(messages);
  EXPECT_GT(r.errors, 0u);
  EXPECT_NE(std::string(text, size).find("part.stp:8:"), std::string::npos) << text;
  EXPECT_EQ(std::string(text, size).find("copy123"), std::string::npos) << text;
}

TEST(P21Reader, HooksSeeSchemaNamesAndProgress) {
  std::vector<std::string> seen;
  std::vector<unsigned long> counts;
  int answer = 0;
  RoseReadHooks hooks;
  // Whatever the schema hook returns decides whether the read goes on: 0 lets it proceed, and 2013
  // makes readBuffer return no design.
  hooks.schema = [&](RoseDesign*, const std::vector<std::string>& names) {
    seen = names;
    return answer;
  };
  hooks.progress = [&](RoseDesign*, unsigned long n) {
    counts.push_back(n);
    return 0;
  };
  std::string data;
  // With 250 instances, progress reports come at 100 and 200. No report is made for the remaining
  // 50.
  for (int i = 1; i <= 250; ++i) data += "#" + std::to_string(i) + "=DIRECTION('',(1.,0.,0.));\n";
  RoseReadResult r = RoseP21Reader::readBuffer(
      p21(data, "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }"), "test.stp", &hooks);
  ASSERT_TRUE(r.design);
  EXPECT_EQ(seen, std::vector<std::string>{"AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }"});
  EXPECT_EQ(counts, (std::vector<unsigned long>{100, 200}));
  answer = 2013;
  step_test::QuietReporter quiet;
  EXPECT_FALSE(RoseP21Reader::readBuffer(p21(data), "test.stp", &hooks).design);
}

// A file another process cuts short while it is mapped: touching the lost
// pages raises no signal, and the read ends with an error instead of a design
// made of what was left.
TEST(P21Reader, AFileCutShortWhileMappedIsAReadingError) {
  step_test::QuietReporter quiet;
  // The three cut sizes are an empty file, the first 5000 bytes, and half of the text.
  std::filesystem::path dir = step_test::freshTempDir("p21-cut");
  ASSERT_FALSE(dir.empty());
  std::string data;
  for (int i = 1; i <= 5000; ++i) data += "#" + std::to_string(i) + "=CARTESIAN_POINT('',(1.,2.,3.));\n";
  const std::string text = p21(data);
  for (size_t keep : {size_t(0), size_t(5000), text.size() / 2}) {
    SCOPED_TRACE(keep);
    const std::string path = (dir / "part.stp").string();
    std::ofstream(path, std::ios::binary) << text;
    // cutTo is static so the lambda, which captures nothing, can read the size chosen for this
    // pass.
    static size_t cutTo;
    cutTo = keep;
    // The hook runs after the file is mapped and before it is parsed, so the truncation lands
    // beneath a live mapping.
    FileMapping::afterMapHook = [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), off_t(cutTo)), 0); };
    RoseReadResult r = RoseP21Reader::readFile(path);
    // The hook is cleared so later reads are not cut short.
    FileMapping::afterMapHook = nullptr;
    EXPECT_FALSE(r.design);
    EXPECT_NE(r.firstError.find("changed while it was read"), std::string::npos) << r.firstError;

    // The mapping on its own: every byte can be touched, and the cut is seen.
    std::ofstream(path, std::ios::binary) << text;
    // The file is written whole again before being mapped on its own, then cut once the mapping
    // exists.
    FileMapping map(path);
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(::truncate(path.c_str(), off_t(keep)), 0);
    unsigned long sum = 0, kept = 0;
    for (size_t i = 0; i < map.size(); ++i) sum += static_cast<unsigned char>(map.data()[i]);
    for (size_t i = 0; i < keep; ++i) kept += static_cast<unsigned char>(text[i]);
    // Past the cut, the pages read as zeros, so the sum over the whole mapping equals the sum of
    // the kept bytes.
    EXPECT_EQ(sum, kept);  // the bytes kept, then zeros
    EXPECT_TRUE(map.changed());
  }
  std::filesystem::remove_all(dir);
}

TEST(P21Reader, ReadsFilesThroughTheContext) {
  TestFolder folder;
  const std::filesystem::path& dir = folder.path();
  std::string path = (dir / "part.stp").string();
  FILE* f = std::fopen(path.c_str(), "w");
  std::string text = p21("#1=PRODUCT('p','Part',$,());");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  RoseContext& ctx = RoseContext::instance();
  EXPECT_TRUE(rose_file::exists(path));
  // readDesign also makes the new design the context's current one.
  RoseDesign* d = ctx.readDesign(path);
  ASSERT_TRUE(d);
  EXPECT_EQ(ctx.currentDesign(), d);
  // The design's name is the path's stem, and its extension is kept separately without the dot.
  EXPECT_EQ(d->name(), "part");
  EXPECT_EQ(d->fileExtension(), "stp");
  EXPECT_EQ(d->instanceCount(), 1u);
  ctx.deleteDesign(d);
  // Deleting the current design leaves the context with no current design.
  EXPECT_EQ(ctx.currentDesign(), nullptr);
  step_test::QuietReporter quiet;
  // A missing file gives a null design rather than an empty one.
  EXPECT_EQ(ctx.readDesign((dir / "missing.stp").string()), nullptr);
}

}  // namespace

namespace {
TEST(FileHelpers, ExtensionAndStemFollowWindowsSpelling) {
  // Both separator kinds count, as does a drive letter's colon. A dot inside a folder name is no
  // extension, and only the last dot splits the stem from the extension.
  struct Case {
    const char* path;
    const char* ext;
    const char* stem;
  } cases[] = {
      {"C:\\parts\\gear.stp", "stp", "gear"}, {"dir.v2/part", "", "part"}, {"a/b.c\\d.step", "step", "d"},
      {"X:name.tar.gz", "gz", "name.tar"},    {"noext", "", "noext"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rose_file::extension(c.path), c.ext) << c.path;
    EXPECT_EQ(rose_file::stem(c.path), c.stem) << c.path;
  }
  // Backslashes in the path come out as forward slashes.
  EXPECT_EQ(rose_file::nativePath("out\\dir\\x.stp"), "out/dir/x.stp");
}
}  // namespace
