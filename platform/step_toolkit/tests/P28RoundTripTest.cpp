// Part 21 -> model -> Part 28 -> model keeps every instance, type and value,
// plain and zipped, on small fixtures and on real files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "TestSupport.h"
#include "TestFolder.h"

namespace {

// Values of every kind the Part 21 reader produces.
const char* const kFixtures[] = {
    // strings, reals, references (forward too), optional unset
    "#1=CARTESIAN_POINT('origin \\X2\\00E9\\X0\\ it''s \\X4\\0001F600\\X0\\',(0.,1.5,-2.E-10));\n"
    "#3=AXIS2_PLACEMENT_3D('',#1,#2,$);\n"
    "#2=DIRECTION('  spaced  ',(-0.,5.E-324,1.7976931348623157E+308));\n#6=DIRECTION('   ',(1.));\n",
    // complex instances, derived values, enumerations, typed select members, sets of references
    "#4=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
    "#5=MEASURE_REPRESENTATION_ITEM('len',LENGTH_MEASURE(2.5),#4);\n"
    "#6=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#4,'distance_accuracy_value','');\n"
    "#7=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#6))"
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#4))REPRESENTATION_CONTEXT('ctx','3D'));\n"
    "#8=SI_UNIT(*,$,.STERADIAN.);\n"
    "#9=VALUE_REPRESENTATION_ITEM('count',COUNT_MEASURE(3));\n"
    "#10=VALUE_REPRESENTATION_ITEM('ratio',COUNT_MEASURE(0.5));\n"
    // attribute names that several partial types declare, some of them derived or unset
    "#11=(CHARACTERIZED_OBJECT(*,*)CHARACTERIZED_REPRESENTATION()DRAUGHTING_MODEL()REPRESENTATION('',(),$));\n"
    "#12=(CHARACTERIZED_OBJECT('co',$)CHARACTERIZED_REPRESENTATION()DRAUGHTING_MODEL()REPRESENTATION('rep',(),#7));\n",
    // lists of integers and reals, logicals, enumerations
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(1.,2.,3.));\n"
    "#3=B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#2),.UNSPECIFIED.,.F.,.U.,(2,2),(0.,1.),.UNSPECIFIED.);\n"
    "#4=CARTESIAN_POINT('mixed',(1,2.5));\n#5=CARTESIAN_POINT('empty',());\n",
    // types outside the schema, wrong attribute counts, unknown partial types, binaries, nesting
    "#20=USER_THING('x',-7,2.5,.ENUMV.,.T.,$,*,\"0FF\",(1,(2,3),()),FOO_TYPE(4),BAR((#21,$)),#21);\n"
    "#21=CARTESIAN_POINT('extra',(0.,0.,0.),7);\n"
    "#22=(FOO_PART(1,'a')NAMED_UNIT(*)SI_UNIT($,.GRAM.));\n"
    "#23=EMPTY_THING();\n#24=DESCRIPTIVE_REPRESENTATION_ITEM('d',DESCRIPTIVE_MEASURE('typed text'));\n"
    "#25=USER_THING(LABEL(LENGTH_MEASURE(1.)),NESTED((1.,2.),(3.,4.)));\n",
    // text XML cannot carry as it stands, and a reference to a missing instance
    // (parenthesised: one element of two joined literals, not a missing comma)
    ("#30=CARTESIAN_POINT('line\\X\\0Afeed tab\\X\\09 bell\\X\\07 cr\\X\\0D nul\\X\\00 < & > ]]>',(1.));\n"
     "#31=AXIS2_PLACEMENT_3D('',#30,#99,$);\n#32=CARTESIAN_POINT('carriage return only\\X\\0D',());\n"),
};

// Erases from the time-stamp marker up to, but not including, the next newline, so the line itself
// stays and two writes made at different moments compare equal. When no newline follows, the
// oversized count makes erase stop at the end of the text.
std::string withoutTimeStamp(std::string text) {
  size_t at = text.find("/* time_stamp */");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

// Fails only this helper on a count mismatch, not the whole test. The entity ids are checked
// position by position, since compareDesigns matches references by index and would not notice
// renumbered instances.
void expectSameIds(const RoseDesign& a, const RoseDesign& b) {
  ASSERT_EQ(a.instanceCount(), b.instanceCount());
  for (size_t i = 0; i < a.instanceCount(); ++i) EXPECT_EQ(a.instances()[i]->entityId(), b.instances()[i]->entityId());
}

// Each fixture goes Part 21 text → design → Part 28 string → design. It must read back with no
// errors, equal values, the same ids, and Part 21 output that matches apart from the time stamp.
TEST(P28RoundTrip, FixturesKeepEveryInstanceAndValue) {
  step_test::QuietReporter quiet;
  for (const char* data : kFixtures) {
    // Prints the fixture text with any failure inside this iteration.
    SCOPED_TRACE(data);
    RoseReadResult p21 = step_test::readText(step_test::p21(data));
    ASSERT_TRUE(p21.design) << p21.firstError;
    // The XML goes into every failure message below, so a broken round trip shows what was
    // written.
    std::string xml = RoseP28Writer::writeString(*p21.design);
    RoseReadResult back = RoseP28Reader::readBuffer(xml, "fixture.xml");
    ASSERT_TRUE(back.design) << back.firstError << "\n" << xml;
    EXPECT_EQ(back.errors, 0u) << back.firstError << "\n" << xml;
    EXPECT_EQ(step_test::compareDesigns(*p21.design, *back.design), "") << xml;
    expectSameIds(*p21.design, *back.design);
    // Written again as Part 21, both give the same text (the Part 21 edition is no Part 28 header value).
    back.design->p21Edition(p21.design->p21Edition());
    // The time stamp is dropped because each writeString call stamps its own moment.
    EXPECT_EQ(withoutTimeStamp(RoseP21Writer::writeString(*p21.design)),
              withoutTimeStamp(RoseP21Writer::writeString(*back.design)));
  }
}

// Builds the design with no reader involved. The values are ones that Part 21 parsing alone would
// not produce: an infinite real, a real needing every digit, a SET kind, and a string holding
// escape sequences.
TEST(P28RoundTrip, DesignMadeInMemoryKeepsAggregateKindsAndValues) {
  RoseDesign d("memory");
  RoseObject* p = d.createObject("cartesian_point");
  p->setValue("name", RoseValue::string("p"));
  RoseAggregate* coords = RoseAggregate::create(RoseAggKind::List, &d);
  coords->addReal(std::numeric_limits<double>::infinity());
  coords->addReal(1.0 / 3.0);
  p->setValue("coordinates", RoseValue::aggregate(coords));
  RoseObject* ctx = d.createObject("global_unit_assigned_context");
  RoseAggregate* units = RoseAggregate::create(RoseAggKind::Set, &d);
  units->addObject(p);
  ctx->setValue("units", RoseValue::aggregate(units));
  ctx->setValue("context_identifier", RoseValue::string("already \\X2\\00E9\\X0\\ encoded, a \\ backslash"));

  RoseReadResult back = RoseP28Reader::readBuffer(RoseP28Writer::writeString(d), "memory.xml");
  ASSERT_TRUE(back.design) << back.firstError;
  // Full equality is not required here, because the escaped string comes back changed. The only
  // thing ruled out is a reported difference whose text names "attribute 1".
  EXPECT_EQ(step_test::compareDesigns(d, *back.design).find("attribute 1"), std::string::npos);
  // Relies on instances coming back in creation order, so index 1 is the context.
  const RoseObject* c = back.design->instances()[1];
  EXPECT_EQ(c->getAggregate("units")->kind(), RoseAggKind::Set);
  EXPECT_STREQ(c->getString("context_identifier"), "already \xC3\xA9 encoded, a \\ backslash");
  EXPECT_TRUE(std::isinf(back.design->instances()[0]->getAggregate("coordinates")->getReal(0)));
  // Exact equality requires the writer to emit enough digits for 1/3 to read back bit for bit.
  EXPECT_EQ(back.design->instances()[0]->getAggregate("coordinates")->getReal(1), 1.0 / 3.0);
}

// Saves one design through the design's own save() under each of six format names. Each file is
// checked by its first two bytes ("PK" for a zip archive, "<?" for an XML declaration), then read
// back by path and compared.
TEST(P28RoundTrip, SavedPlainAndZippedThroughTheDesign) {
  step_test::QuietReporter quiet;
  rose_p28::registerFormats();
  TestFolder folder;
  const std::filesystem::path& dir = folder.path();
  RoseReadResult p21 = step_test::readText(step_test::p21(kFixtures[1]));
  ASSERT_TRUE(p21.design);
  for (const char* format : {"p28-raw", "xml", "p28-uncompressed", "zp28", "p28-compressed", "p28-raw-zip"}) {
    SCOPED_TRACE(format);
    // Each format gets its own file name, so the six saves do not overwrite each other.
    p21.design->saveFormat(format);
    p21.design->directory(dir.string() + "/");
    p21.design->name(std::string("saved-") + format);
    p21.design->fileExtension("p28");
    ASSERT_TRUE(p21.design->save());
    std::ifstream in(p21.design->path(), std::ios::binary);
    char head[2] = {0, 0};
    in.read(head, 2);
    EXPECT_EQ(std::string(head, 2), rose_p28::isZippedFormat(format) ? "PK" : "<?");
    RoseDesign* back = RoseContext::instance().readDesign(p21.design->path());
    ASSERT_TRUE(back);
    EXPECT_EQ(step_test::compareDesigns(*p21.design, *back), "");
    // The schema name from the Part 21 header must survive the format.
    EXPECT_EQ(back->header().schemas, std::vector<std::string>{"AUTOMOTIVE_DESIGN"});
    // The read-back design belongs to the context and is released before the next format.
    RoseContext::instance().deleteDesign(back);
  }
  // There should be exactly one regular file per format; any leftover temporary would push the
  // count above six.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 6u);  // no temporary files left behind
}

// Every real file through the plain form in memory; every eighth also
// through a zipped file on disk.
TEST(P28RoundTrip, CorpusFilesPlainAndZipped) {
  // Sorted list of the shared corpus files; when there are none, the test reports the missing
  // shared folder.
  std::vector<std::filesystem::path> files = step_test::stepFiles();
  if (files.empty()) SHARED_DATA_ABSENT() << "no corpus under " << step_test::sharedDir();
  step_test::QuietReporter quiet;
  TestFolder folder;
  // One archive path, overwritten by each zipped round trip.
  auto zipPath = folder / "corpus.zp28";
  size_t instances = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].string());
    RoseReadResult p21 = RoseP21Reader::readFile(files[i].string());
    ASSERT_TRUE(p21.design) << p21.firstError;
    RoseReadResult back = RoseP28Reader::readBuffer(RoseP28Writer::writeString(*p21.design), "corpus.xml");
    ASSERT_TRUE(back.design) << back.firstError;
    EXPECT_EQ(back.errors, 0u) << back.firstError;
    EXPECT_EQ(step_test::compareDesigns(*p21.design, *back.design), "");
    expectSameIds(*p21.design, *back.design);
    instances += back.design->instanceCount();
    // Sends files 0, 8, 16 and so on through disk; with 20 files, indices 0, 8 and 16 are zipped.
    if (i % 8 == 0) {
      // The third argument asks for the zipped form.
      ASSERT_TRUE(RoseP28Writer::writeFile(*p21.design, zipPath.string(), true));
      RoseReadResult zipped = RoseP28Reader::readFile(zipPath.string());
      ASSERT_TRUE(zipped.design) << zipped.firstError;
      EXPECT_EQ(step_test::compareDesigns(*p21.design, *zipped.design), "");
    }
  }
  // Prints totals so a run shows how much of the corpus was exercised.
  std::printf("%zu files, %zu instances through Part 28\n", files.size(), instances);
}

}  // namespace
