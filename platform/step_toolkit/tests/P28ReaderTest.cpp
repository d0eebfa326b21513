// Reading ISO 10303-28: hooks as for Part 21, and damaged or hostile input
// that gives a clear error with a line and never a crash, hang or XXE.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>

#include "TestSupport.h"
#include "TestFolder.h"

namespace {

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<exp:iso_10303_28 version=\"2.0\" xmlns:exp=\"urn:oid:1.0.10303.28.2.1.1\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<exp:uos id=\"uos_1\" express=\"AUTOMOTIVE_DESIGN\">\n";
const char kTail[] = "</exp:uos>\n</exp:iso_10303_28>\n";

// Wraps instance text between kHead and kTail, with nothing added between them.
std::string doc(const std::string& instances) { return kHead + instances + kTail; }

// Reads with no hooks, under a fixed name that the messages can show.
RoseReadResult read(const std::string& text) { return RoseP28Reader::readBuffer(text, "test.xml"); }

// One valid instance with id i1, ending in a newline so the next text starts on a new line; tests
// count it as the one instance that must survive.
const char kPoint[] =
    "<Cartesian_point id=\"i1\"><Name>p</Name>"
    "<Coordinates exp:cType=\"list\" exp:itemType=\"exp:double\">1 2 3</Coordinates></Cartesian_point>\n";

// Instance-level damage: the instance is skipped with an error at its line, the rest is read.
TEST(P28Reader, DamagedInstancesAreSkippedWithTheirLine) {
  step_test::QuietReporter quiet;
  // Each case pairs one damaged instance with a fragment that firstError must contain.
  struct Case {
    const char* instance;
    const char* message;
  } cases[] = {
      {"<Cartesian_point id=\"i2\"><Coordinates exp:cType=\"list\" exp:itemType=\"exp:double\">1 "
       "x</Coordinates></Cartesian_point>",
       "bad real value"},
      {"<Cartesian_point id=\"i2\"><Colour>red</Colour></Cartesian_point>",
       "<Colour> is not an attribute of Cartesian_point"},
      {"<Cartesian_point id=\"i2\"><Name>a</Name><Name>b</Name></Cartesian_point>", "attribute given twice"},
      {"<Cartesian_point id=\"i1\"><Name>dup</Name></Cartesian_point>", "duplicate instance id"},
      {"<Si_unit id=\"i2\"><Name>metre</Name><Prefix>mil li</Prefix></Si_unit>", "bad enumeration value"},
      {"<Axis2_placement_3d id=\"i2\"><Location>text<Cartesian_point ref=\"i1\"/></Location></Axis2_placement_3d>",
       "text beside a value element"},
      {"<User_thing id=\"i2\"><exp:attribute pos=\"0\"><exp:integer>1</exp:integer></exp:attribute></User_thing>",
       "bad attribute position"},
      {"<User_thing id=\"i2\"><exp:attribute pos=\"1\"><exp:quaternion>1</exp:quaternion></exp:attribute></User_thing>",
       "unknown element <exp:quaternion>"},
      {"<User_thing id=\"i2\"><exp:attribute pos=\"1\">7</exp:attribute></User_thing>",
       "text where a value element was expected"},
      {"<User_thing id=\"i2\"><exp:attribute pos=\"65535\" xsi:nil=\"true\"/></User_thing>",
       "attribute positions missing or repeated"},
      {"<Value_representation_item "
       "id=\"i2\"><Value_component><Count_measure-wrapper>1e999</Count_measure-wrapper></Value_component></"
       "Value_representation_item>",
       "bad real value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instance);
    RoseReadResult r = read(doc(std::string(kPoint) + "\n" + c.instance + "\n"));
    ASSERT_TRUE(r.design) << r.firstError;
    // Exactly one error and exactly one instance kept show that only the damaged instance was
    // skipped and that kPoint was still read.
    EXPECT_EQ(r.errors, 1u);
    EXPECT_EQ(r.design->instanceCount(), 1u);
    EXPECT_NE(r.firstError.find("line 6: "), std::string::npos) << r.firstError;
    EXPECT_NE(r.firstError.find(c.message), std::string::npos) << r.firstError;
  }
}

// Document-level damage and hostile XML: no design, one clear error.
TEST(P28Reader, BrokenOrHostileDocumentsGiveNoDesign) {
  step_test::QuietReporter quiet;
  // A document type declaration defining an external entity that is used inside a Name, followed
  // by the rest of doc() without its own XML declaration.
  std::string xxe =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE exp:iso_10303_28 [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n" +
      doc("<Cartesian_point id=\"i1\"><Name>&x;</Name></Cartesian_point>").substr(39);
  // Entity a is ten letters; b to k first get ten '&' placeholders each, and the loop below
  // replaces them with ten references to the previous letter, so every level multiplies the
  // expansion by ten and k would grow to 10^11 characters.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'k'; ++c) laughs += std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">";
  for (char c = 'b'; c <= 'k'; ++c) {
    std::string body;
    for (int i = 0; i < 10; ++i) body += std::string("&") + char(c - 1) + ";";
    size_t at = laughs.find(std::string("<!ENTITY ") + c + " \"");
    // The search finds the opening quote of that letter's value, and the replace writes over
    // exactly the ten placeholder characters.
    laughs.replace(laughs.find('"', at) + 1, 10, body);
  }
  // Only the root uses &k;, so the whole expansion is needed to build the document.
  laughs += "]>\n<r>&k;</r>\n";
  // The DOCTYPE names an external DTD by a SYSTEM identifier, which must be refused without being
  // loaded.
  std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE exp:iso_10303_28 SYSTEM \"http://127.0.0.1:9/x.dtd\">\n" + doc("").substr(39);
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "<a>";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "not an ISO 10303-28 document"},
      {"ISO-10303-21;\nHEADER;\n", "line 1: not an ISO 10303-28 document"},
      {"<?xml version=\"1.0\"?>\n<html><body/></html>\n", "not an ISO 10303-28 document: the root element is <html>"},
      {doc(kPoint).substr(0, 300), "line "},
      {doc(kPoint) + "<trailing/>", "line 7: "},
      {xxe, "document type declarations are not accepted"},
      {laughs, "line 1: "},  // refused by the XML library's own entity checks or by ours
      {external, "document type declarations are not accepted"},
      {doc(nested), "line 4: "},
      {doc("<Cartesian_point id=\"i1\"><Name>\xC3\x28</Name></Cartesian_point>"), "line 4: "},
  };
  // Every case must give no design and at least one error, and the message must contain the
  // fragment. A firstError holding "root:" would show that text from the file the external entity
  // names had been read in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    RoseReadResult r = read(c.text);
    EXPECT_FALSE(r.design);
    EXPECT_GE(r.errors, 1u);
    EXPECT_NE(r.firstError.find(c.message), std::string::npos) << r.firstError;
    EXPECT_EQ(r.firstError.find("root:"), std::string::npos) << "external entity expanded";
  }
}

// Eighty nested aggregates go past the reader's own depth limit, well below the XML library's
// limit, so the reader itself reports the instance and keeps kPoint.
TEST(P28Reader, NestingDeeperThanTheLimitSkipsTheInstance) {
  step_test::QuietReporter quiet;
  std::string value = "<exp:integer>1</exp:integer>";
  for (int i = 0; i < 80; ++i) value = "<exp:aggregate exp:cType=\"list\">" + value + "</exp:aggregate>";
  RoseReadResult r = read(doc(std::string(kPoint) + "<User_thing id=\"i2\"><exp:attribute pos=\"1\">" + value +
                              "</exp:attribute></User_thing>\n"));
  ASSERT_TRUE(r.design) << r.firstError;
  EXPECT_EQ(r.errors, 1u);
  EXPECT_NE(r.firstError.find("nested too deeply"), std::string::npos) << r.firstError;
  EXPECT_EQ(r.design->instanceCount(), 1u);
}

// libxml2 ends a whole read at 256 open elements: deeper nesting is cut
// before it and only the instance holding it is skipped, as for Part 21.
TEST(P28Reader, NestingBeyondTheXmlLibrarysLimitSkipsOnlyThatInstance) {
  step_test::QuietReporter quiet;
  // Both depths go past the 256 open elements. Each opening tag has its own line, so the text also
  // grows by that many lines.
  for (int levels : {300, 5000}) {
    SCOPED_TRACE(levels);
    std::string value = "<exp:integer>1</exp:integer>";
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += "<exp:aggregate exp:cType=\"list\">\n";
      close += "</exp:aggregate>";
    }
    // i2 holds the deep value and i3 an empty deep list; both must be skipped, each with its own
    // error, while i4, which follows them, must still be read. That shows the read continues after
    // the cut.
    RoseReadResult r =
        read(doc(std::string(kPoint) + "<User_thing id=\"i2\"><exp:attribute pos=\"1\">" + open + value + close +
                 "</exp:attribute></User_thing>\n" + "<Direction id=\"i3\"><Direction_ratios exp:cType=\"list\">" +
                 open + close + "</Direction_ratios></Direction>\n" +
                 "<Cartesian_point id=\"i4\"><Name>after</Name></Cartesian_point>\n"));
    ASSERT_TRUE(r.design) << r.firstError;
    EXPECT_EQ(r.errors, 2u) << r.firstError;
    EXPECT_NE(r.firstError.find("nested too deeply"), std::string::npos) << r.firstError;
    ASSERT_EQ(r.design->instanceCount(), 2u);
    // Position 1 holds i4 because i2 and i3 were dropped.
    EXPECT_STREQ(r.design->instances()[1]->getString("name"), "after");
  }
}

// libxml2 checks an element's attributes in quadratic time: an element with
// more than any element of the form has ends the read at once.
TEST(P28Reader, AnElementWithTooManyXmlAttributesEndsTheRead) {
  step_test::QuietReporter quiet;
  std::string many;
  // 200000 attributes on one element are far more than 64, the limit named in the expected
  // message.
  for (int i = 0; i < 200000; ++i) many += " a" + std::to_string(i) + "='x'";
  std::string namespaces;  // a root with a dozen declarations is still fine
  for (int i = 0; i < 12; ++i) namespaces += " xmlns:n" + std::to_string(i) + "=\"urn:x:" + std::to_string(i) + "\"";
  std::string rich = doc(kPoint);
  // The twelve extra namespace declarations go on the root ahead of xmlns:exp, and this document
  // must still read.
  rich.insert(rich.find("xmlns:exp"), namespaces + " ");
  RoseReadResult good = read(rich);
  ASSERT_TRUE(good.design) << good.firstError;
  // One case puts the crowded element inside a valid document and the other uses it as the root;
  // both must end with no design.
  for (const std::string& text : {doc("<Cartesian_point id=\"i1\"\n" + many + "/>"), "<x" + many + ">"}) {
    RoseReadResult r = read(text);
    EXPECT_FALSE(r.design);
    EXPECT_NE(r.firstError.find("more than 64 XML attributes"), std::string::npos) << r.firstError.substr(0, 200);
  }
}

// Byte-order marks and UTF-16: the file is still found to be XML and reads
// like its UTF-8 form.
TEST(P28Reader, ByteOrderMarksAndUtf16ReadAsXml) {
  step_test::QuietReporter quiet;
  // Done before the reads through the context further down.
  rose_p28::registerFormats();
  const std::string name = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // two- and three-byte, and a surrogate pair
  std::string utf8 = doc("<Product id=\"i1\"><Id>" + name + "</Id><Name>n</Name></Product>\n");
  // utf8 is only the source for the UTF-16 forms, so its declaration names UTF-16; utf8Declared
  // puts UTF-8 back for the case with the UTF-8 mark.
  utf8.replace(utf8.find("UTF-8"), 5, "UTF-16");
  // Decodes utf8 into code points, encodes them as UTF-16 code units, then writes the units as
  // bytes in the order chosen, with or without a byte-order mark.
  auto utf16 = [&](bool big, bool mark) {
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {  // the text is valid UTF-8
      unsigned char c = static_cast<unsigned char>(utf8[i]);
      // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
      // three, otherwise four.
      int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
      // four.
      unsigned cp = len == 1 ? c : c & (0xFF >> (len + 1));
      // Each continuation byte adds its low six bits.
      for (int k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
      i += size_t(len);
      // Code points past the 16-bit range become a surrogate pair; for 0x10437 the offset 0x437
      // gives a high unit of 0xD801 and a low unit of 0xDC37.
      if (cp >= 0x10000) {
        units += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        units += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        units += char16_t(cp);
      }
    }
    // FE FF marks big-endian order and FF FE marks little-endian order.
    std::string bytes = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char16_t u : units) {
      // Big-endian writes the high byte first, little-endian the low byte first.
      char hi = char(u >> 8), lo = char(u & 0xFF);
      bytes += big ? hi : lo;
      bytes += big ? lo : hi;
    }
    return bytes;
  };
  std::string utf8Declared = utf8;
  utf8Declared.replace(utf8Declared.find("UTF-16"), 6, "UTF-8");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8Declared},
      {"UTF-16LE with a mark", utf16(false, true)},
      {"UTF-16BE with a mark", utf16(true, true)},
      {"UTF-16LE without a mark", utf16(false, false)},
  };
  // Each case overwrites the same part.stp. Because the name says Part 21, the read through the
  // context has to recognise the file as XML from its bytes.
  std::filesystem::path dir = step_test::freshTempDir("p28-encodings");
  ASSERT_FALSE(dir.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::path path = dir / "part.stp";
    std::ofstream(path, std::ios::binary) << c.bytes;
    // The same bytes are read straight from memory and through the context from the file.
    RoseReadResult direct = RoseP28Reader::readBuffer(c.bytes, "part.xml");
    ASSERT_TRUE(direct.design) << direct.firstError;
    RoseDesign* d = RoseContext::instance().readDesign(path.string());
    ASSERT_TRUE(d);
    ASSERT_EQ(d->instanceCount(), 1u);
    // The id attribute must match the UTF-8 name, so every encoding must decode to the same text.
    EXPECT_EQ(std::string(d->instances()[0]->getString("id")), name);
    RoseContext::instance().deleteDesign(d);
  }
  // Dropping the last byte leaves an odd byte count, half of a UTF-16 unit, and that read must
  // give no design.
  std::string cut = utf16(false, true);
  RoseReadResult odd = RoseP28Reader::readBuffer(cut.substr(0, cut.size() - 1), "odd.xml");
  EXPECT_FALSE(odd.design);
  std::filesystem::remove_all(dir);
}

// i9 names no instance, so Axis must come back null with a single warning and no error, while
// Location still resolves to i1.
TEST(P28Reader, DanglingReferencesReadAsNullWithAWarning) {
  step_test::QuietReporter quiet;
  RoseReadResult r = read(doc(std::string(kPoint) +
                              "<Axis2_placement_3d id=\"i2\"><Name/><Location><Cartesian_point ref=\"i1\"/></Location>"
                              "<Axis><Direction ref=\"i9\" xsi:nil=\"true\"/></Axis></Axis2_placement_3d>"));
  ASSERT_TRUE(r.design) << r.firstError;
  EXPECT_EQ(r.errors, 0u);
  EXPECT_EQ(r.warnings, 1u);
  const RoseObject* a = r.design->instances()[1];
  EXPECT_EQ(a->getObject("location"), r.design->instances()[0]);
  EXPECT_EQ(a->getObject("axis"), nullptr);
}

// Files from other writers: ids of any form, instances written in place,
// whitespace around numbers, CDATA and comments inside values.
TEST(P28Reader, AcceptsOtherWritersConventions) {
  step_test::QuietReporter quiet;
  // The ids are words rather than i-numbers, the point is written inside Location, and the
  // Direction is referenced before it appears. The Name mixes CDATA, a comment and text, and the
  // numbers are padded with whitespace.
  RoseReadResult r =
      read(doc("<Axis2_placement_3d id=\"placement\"><Name><![CDATA[a<b]]><!-- note --> c</Name>"
               "<Location><Cartesian_point id=\"origin\"><Name/>"
               "<Coordinates exp:cType=\"list\" exp:itemType=\"exp:double\">\n 0 0.5E1\t-1. "
               "</Coordinates></Cartesian_point></Location>"
               "<Axis><Direction ref=\"up\"/></Axis></Axis2_placement_3d>"
               "<Direction id=\"up\"><Name/><Direction_ratios exp:cType=\"list\"><exp:double> 0 </exp:double>"
               "<exp:double>0</exp:double><exp:double>1</exp:double></Direction_ratios></Direction>"));
  ASSERT_TRUE(r.design) << r.firstError;
  EXPECT_EQ(r.errors, 0u) << r.firstError;
  ASSERT_EQ(r.design->instanceCount(), 3u);
  const RoseObject* point = r.design->instances()[0];  // written in place: stored before its user
  const RoseObject* placement = r.design->instances()[1];
  // The CDATA "a<b" joined to the text " c", with the comment dropped, gives "a<b c".
  EXPECT_STREQ(placement->getString("name"), "a<b c");
  EXPECT_EQ(placement->getObject("location"), point);
  EXPECT_EQ(placement->getObject("axis"), r.design->instances()[2]);
  // "0.5E1", the second coordinate after the leading whitespace, reads as 5.0.
  EXPECT_EQ(point->getAggregate("coordinates")->getReal(1), 5.0);
  EXPECT_EQ(r.design->instances()[2]->getAggregate("direction_ratios")->getReal(2), 1.0);
  std::set<uint32_t> ids;
  for (const RoseObject* o : r.design->instances()) ids.insert(o->entityId());
  // Entity ids are numbered 1 to 3 whatever ids the text used.
  EXPECT_EQ(ids, (std::set<uint32_t>{1, 2, 3}));
}

TEST(P28Reader, SchemaAndProgressHooksAsForPart21) {
  step_test::QuietReporter quiet;
  std::string instances;
  // 250 instances and no interval set give progress calls at 100 and 200, which is what the checks
  // below expect.
  for (int i = 1; i <= 250; ++i)
    instances += "<Cartesian_point id=\"i" + std::to_string(i) + "\"><Name>p</Name></Cartesian_point>\n";
  std::vector<std::string> schemas;
  std::vector<unsigned long> counts;
  int schema_answer = 0;
  unsigned long stop_at = 0;
  RoseReadHooks hooks;
  // The schema hook receives the express names of the uos elements and returns schema_answer; any
  // value other than 0 refuses the schema.
  hooks.schema = [&](RoseDesign*, const std::vector<std::string>& names) {
    schemas = names;
    return schema_answer;
  };
  // Returning 1 when the count reaches stop_at ends the read.
  hooks.progress = [&](RoseDesign*, unsigned long count) {
    counts.push_back(count);
    return count == stop_at ? 1 : 0;
  };
  auto read_hooked = [&](const std::string& text) { return RoseP28Reader::readBuffer(text, "test.xml", &hooks); };
  RoseReadResult r = read_hooked(doc(instances));
  ASSERT_TRUE(r.design);
  EXPECT_EQ(schemas, std::vector<std::string>{"AUTOMOTIVE_DESIGN"});
  EXPECT_EQ(counts, (std::vector<unsigned long>{100, 200}));

  // stop_at stays at 200 for the refused read too, and the expected message shows that the schema
  // refusal is the error reported.
  stop_at = 200;
  EXPECT_FALSE(read_hooked(doc(instances)).design);
  schema_answer = 1;
  RoseReadResult refused = read_hooked(doc(instances));
  EXPECT_FALSE(refused.design);
  EXPECT_NE(refused.firstError.find("schema not accepted"), std::string::npos);
}

// Reads through the context, in either form, report to the hooks given to
// each read and to no other: two readers in one process keep apart.
TEST(P28Reader, HooksGivenToAReadServeItAlone) {
  rose_p28::registerFormats();
  std::string points, elements;
  // The same 250 points are written as Part 21 and as Part 28, so one set of expectations covers
  // both forms.
  for (int i = 1; i <= 250; ++i) {
    points += "#" + std::to_string(i) + "=CARTESIAN_POINT('p',(0.,0.,0.));\n";
    elements += "<Cartesian_point id=\"i" + std::to_string(i) + "\"><Name>p</Name></Cartesian_point>\n";
  }
  const struct {
    const char* file;
    std::string text;
  } forms[] = {{"points.stp", step_test::p21(points)}, {"points.stpx", doc(elements)}};
  TestFolder folder;
  RoseContext& ctx = RoseContext::instance();
  for (const auto& form : forms) {
    SCOPED_TRACE(form.file);
    const std::string path = (folder.path() / form.file).string();
    std::ofstream(path, std::ios::binary) << form.text;
    struct Seen {
      int schemas = 0;
      std::vector<unsigned long> counts;
    } first, second;
    // Each Seen is filled only through its own hooks. The comma expressions record the call and
    // then return 0, which accepts the schema and lets the read go on.
    auto hooks_for = [](Seen* seen, unsigned interval) {
      RoseReadHooks hooks;
      hooks.schema = [seen](RoseDesign*, const std::vector<std::string>&) { return ++seen->schemas, 0; };
      hooks.progress = [seen](RoseDesign*, unsigned long n) { return seen->counts.push_back(n), 0; };
      hooks.progressInterval = interval;
      return hooks;
    };
    const RoseReadHooks first_hooks = hooks_for(&first, 100);
    const RoseReadHooks second_hooks = hooks_for(&second, 50);
    // The three reads use the first hooks, then the second, then none. Each Seen must show one
    // schema call and counts at its own interval, up to 200 or 250, with nothing added by the
    // other reads.
    for (const RoseReadHooks* hooks : {&first_hooks, &second_hooks, static_cast<const RoseReadHooks*>(nullptr)}) {
      RoseDesign* design = ctx.readDesign(path, hooks);  // no hooks: reports to neither
      ASSERT_TRUE(design);
      ctx.deleteDesign(design);
    }
    EXPECT_EQ(first.schemas, 1);
    EXPECT_EQ(first.counts, (std::vector<unsigned long>{100, 200}));
    EXPECT_EQ(second.schemas, 1);
    EXPECT_EQ(second.counts, (std::vector<unsigned long>{50, 100, 150, 200, 250}));
  }
}

// Writes the design to a .zp28 file in a test folder and returns the archive's bytes.
std::string zipOf(RoseDesign& d) {
  TestFolder folder;
  auto path = folder / "design.zp28";
  EXPECT_TRUE(RoseP28Writer::writeFile(d, path.string(), true));
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(P28Reader, DamagedZipArchivesGiveAClearError) {
  step_test::QuietReporter quiet;
  RoseReadResult p21 = step_test::readText(
      step_test::p21("#1=CARTESIAN_POINT('a point with a long name to have something to deflate',(0.,0.,0.));"
                     "#2=CARTESIAN_POINT('a point with a long name to have something to deflate',(1.,1.,1.));"));
  ASSERT_TRUE(p21.design);
  std::string zip = zipOf(*p21.design);
  // "PK" opens a zip archive, so the write produced an archive, and reading it back must match the
  // Part 21 design.
  ASSERT_EQ(zip.substr(0, 2), "PK");
  RoseReadResult good = RoseP28Reader::readBuffer(zip, "good.zp28");
  ASSERT_TRUE(good.design) << good.firstError;
  EXPECT_EQ(step_test::compareDesigns(*p21.design, *good.design), "");

  std::string flipped = zip;
  flipped[60] = char(flipped[60] ^ 0x55);  // inside the deflated entry
  // The bad inputs are half the archive, the archive with a damaged byte, a local-header signature
  // followed by only zero bytes, and the first 30 bytes, which is the size of a local header
  // without the data after it.
  std::string cases[] = {zip.substr(0, zip.size() / 2), flipped, std::string("PK\3\4") + std::string(100, '\0'),
                         zip.substr(0, 30)};
  // Each must give no design, at least one error and a message that is not empty.
  for (const std::string& c : cases) {
    RoseReadResult r = RoseP28Reader::readBuffer(c, "bad.zp28");
    EXPECT_FALSE(r.design);
    EXPECT_GE(r.errors, 1u);
    EXPECT_FALSE(r.firstError.empty());
  }
}

// A small archive that unpacks to far more than a document of its size can be
// is refused before it fills memory.
TEST(P28Reader, AZipEntryUnpackingFarBeyondItsArchiveIsRefused) {
  step_test::QuietReporter quiet;
  // The 200-letter name must read. 8 << 20 is 8388608 letters, which packs so tightly that the
  // check below must hold before the refusal is expected.
  for (size_t length : {size_t(200), size_t(8) << 20}) {
    RoseReadResult p21 =
        step_test::readText(step_test::p21("#1=PRODUCT('" + std::string(length, 'a') + "','n','',());"));
    ASSERT_TRUE(p21.design);
    std::string zip = zipOf(*p21.design);
    RoseReadResult r = RoseP28Reader::readBuffer(zip, "bomb.zp28");
    if (length == 200) {
      EXPECT_TRUE(r.design) << r.firstError;
    } else {
      ASSERT_LT(zip.size() * 200, length);  // deflate packs the run of one letter tightly
      EXPECT_FALSE(r.design);
      EXPECT_NE(r.firstError.find("times the archive's size"), std::string::npos) << r.firstError;
    }
  }
}

}  // namespace

namespace {

// The fuzz seeds and every input that once broke the reader: each reads or fails cleanly.
TEST(P28Reader, FuzzSeedsAndRegressionsReadOrFailCleanly) {
  // Seeds must read with no errors and survive a write to a string and a read back unchanged.
  // Regression inputs only have to report at least one error.
  step_test::QuietReporter quiet;
  size_t files = 0;
  for (const char* sub : {"p28-seeds", "p28-regressions"}) {
    // directory_iterator throws if either directory is missing, so a wrong STEP_FUZZ_DIR fails the
    // test rather than passing it.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(STEP_FUZZ_DIR) / sub)) {
      SCOPED_TRACE(e.path().string());
      RoseReadResult r = RoseP28Reader::readFile(e.path().string());
      if (std::string(sub) == "p28-seeds") {
        ASSERT_TRUE(r.design) << r.firstError;
        EXPECT_EQ(r.errors, 0u) << r.firstError;
        RoseReadResult back = RoseP28Reader::readBuffer(RoseP28Writer::writeString(*r.design), "back.xml");
        ASSERT_TRUE(back.design);
        EXPECT_EQ(step_test::compareDesigns(*r.design, *back.design), "");
      } else {
        EXPECT_GT(r.errors, 0u);
      }
      ++files;
    }
  }
  // Requiring at least eight files over both directories keeps empty directories from passing
  // unnoticed.
  EXPECT_GE(files, 8u);
}

}  // namespace
