/*
 * Tests the quick pre-scan of STEP text that counts simple and complex instances and tallies
 * entity names. The PreScan fixture writes a text to one temporary file, points the record at it
 * and scans; tests that scan more than once free the table and reset the record between scans.
 * Fixed cases check the token rules, ReferenceScan checks random text against a one-rule-at-a-time
 * lexer, and zipped copies must scan like their plain text. Further tests cover linear time on
 * large input, the statistics STEP2VOD derives from a record, and agreement with the toolkit's
 * instance counts over a corpus.
 */
#include "MessageCapture.h"
#include "SharedDir.h"
#include "ZipArchive.h"
#include "reader/PreScanStepFile.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "TestFolder.h"
#include "core/Messages.h"
#include "reader/STEP2VOD.h"
#include "step_toolkit/step_toolkit.h"

namespace {

namespace fs = std::filesystem;

fs::path SharedDir() { return pellam_test::SharedDir(); }

// Scans a text written to a temporary file.
class PreScan : public ::testing::Test {
 protected:
  // Installs ShowMessage as the message sink before any scan, so the scanner's messages go to the
  // test's handler.
  void SetUp() override { dv_SetFuncShowMessageString(ShowMessage); }
  // Frees whatever table the last scan left; record_ is reused across scans, so tests scanning
  // more than once also free and reset it themselves.
  void TearDown() override { FreePreScanTable(&record_); }
  // Each call overwrites the same file. Binary mode keeps "\r\n" exactly as given, which the
  // carriage-return case depends on.
  int Scan(const std::string& text) {
    std::ofstream(path_, std::ios::binary) << text;
    record_.path = path_.string();
    return PreScanStepFile(&record_);
  }
  // Keyed by the name as the table spells it, so case matters here, unlike the upper-cased keys of
  // ReferenceScan.
  std::map<std::string, std::int64_t> Tally() const {
    std::map<std::string, std::int64_t> tally;
    for (const PreScanTypeEntry& entry : record_.table) tally[entry.name] = entry.count;
    return tally;
  }
  TestFolder folder_;
  // Initialised from folder_, which works because folder_ is declared first and so constructed
  // first.
  fs::path path_ = folder_.path() / "prescan.stp";
  PreScanRecord record_;
};

// Expected counts of simple and complex instances and the expected tally per name.
struct ScanCase {
  const char* name;
  std::string text;
  std::int64_t simple;
  std::int64_t complex;
  std::map<std::string, std::int64_t> tally;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class PreScanRules : public PreScan, public ::testing::WithParamInterface<ScanCase> {};

// A complex instance tallies each of its partial names, so the tally may add up to more than
// total; types must equal the number of distinct names.
TEST_P(PreScanRules, CountsInstancesAndTalliesNames) {
  const ScanCase& c = GetParam();
  ASSERT_EQ(Scan(c.text), kPreScanDone);
  EXPECT_EQ(record_.simple, c.simple);
  EXPECT_EQ(record_.complex, c.complex);
  EXPECT_EQ(record_.total, c.simple + c.complex);
  EXPECT_EQ(record_.types, static_cast<std::int64_t>(c.tally.size()));
  EXPECT_EQ(Tally(), c.tally);
}

// In NoInstanceWithoutDigitsOrName, "#=" has no digits and "#x" none either, "#1=(" counts as
// complex with no name, and "#2 = 3(4)" counts because digits are name characters, giving 1, 1 and
// the name "3".
INSTANTIATE_TEST_SUITE_P(
    Texts, PreScanRules,
    ::testing::Values(
        ScanCase{"ProductWithStringsAndReferences",
                 "DATA;\n#1=PRODUCT('a=b','it''s',*,(#2,#3));\nENDSEC;\n",
                 1,
                 0,
                 {{"PRODUCT", 1}}},
        ScanCase{"WhiteSpaceAroundEqualsAndParenthesis",
                 "#12 \n =\t\n CARTESIAN_POINT \n ('',(0.,0.,0.));\n",
                 1,
                 0,
                 {{"CARTESIAN_POINT", 1}}},
        ScanCase{"CarriageReturnLineEnds",
                 "#12\r\n=\r\nDIRECTION\r\n('',(1.,0.,0.));\r\n#13=DIRECTION('',(0.,1.,0.));\r\n",
                 2,
                 0,
                 {{"DIRECTION", 2}}},
        ScanCase{"ComplexInstanceTalliesEachPartial",
                 "#7=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1))\n"
                 "REPRESENTATION_CONTEXT('ctx','3D'));\n",
                 0,
                 1,
                 {{"GEOMETRIC_REPRESENTATION_CONTEXT", 1},
                  {"GLOBAL_UNIT_ASSIGNED_CONTEXT", 1},
                  {"REPRESENTATION_CONTEXT", 1}}},
        ScanCase{"TypedValueInsideComplexCounts",
                 "#6=(UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#4,'d',''));\n"
                 "#5=MEASURE_REPRESENTATION_ITEM('len',LENGTH_MEASURE(2.5),#4);\n",
                 1,
                 1,
                 {{"UNCERTAINTY_MEASURE_WITH_UNIT", 1}, {"LENGTH_MEASURE", 1}, {"MEASURE_REPRESENTATION_ITEM", 1}}},
        ScanCase{"NamesMeetIgnoringCaseAsFirstSpelt",
                 "#1=Product('a','b','',());\n#2=PRODUCT('c','d','',());\n",
                 2,
                 0,
                 {{"Product", 2}}},
        ScanCase{"StringsAndCommentsNeverCount",
                 "#1=PRODUCT('#2=PRODUCT(',' /* ','',());\n/* #3=PRODUCT('x'); */\n"
                 "#4=(A()B('''/*',#1));\n#5=SHAPE_REPRESENTATION('*/',(),#1);\n",
                 2,
                 1,
                 {{"PRODUCT", 1}, {"A", 1}, {"B", 1}, {"SHAPE_REPRESENTATION", 1}}},
        ScanCase{"EmptyFile", "", 0, 0, {}},
        ScanCase{"XmlFile",
                 "<?xml version=\"1.0\"?>\n<iso_10303_28 version=\"2.0\"><x id=\"i1\"/></iso_10303_28>\n",
                 0,
                 0,
                 {}},
        // A clean line is skipped whole with the clean lines after it, also
        // when one of them begins an instance that goes on below.
        ScanCase{"CleanLinesAreOneToken", "#1=A((0.,\n1.));\n#2\n=B(1);\n#3=C(2);\n", 2, 0, {{"A", 1}, {"C", 1}}},
        ScanCase{"LastLineWithoutNewline", "#1=A(1);\n#2=B(2)", 2, 0, {{"A", 1}, {"B", 1}}},
        ScanCase{"NoInstanceWithoutDigitsOrName", "#=A(1);\n#1=(;\n#2 = 3(4);\n#x=B(1);\n", 1, 1, {{"3", 1}}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A plain longest-match lexer written straight from the token rules, one
// position at a time, to hold the scanner's shortcuts to the same results.
struct ReferenceResult {
  std::int64_t simple = 0;
  std::int64_t complex = 0;
  std::map<std::string, std::int64_t> tally;  // by upper-case name
};

// At each position the current state's rules each offer a match length; the longest wins and moves
// the position by that length. Because offer needs a strictly longer match, a tie keeps the
// earlier offer, so the order of the offers is part of the rules. remembered holds the state a
// string or comment returns to.
ReferenceResult ReferenceScan(const std::string& t) {
  // Name characters: letters, digits, underscore and '!'.
  auto is_l = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '!'; };
  // Only space, tab and newline; the random pieces below hold no carriage return.
  auto is_w = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  const std::size_t n = t.size();
  auto white = [&](std::size_t i) {
    while (i < n && is_w(t[i])) ++i;
    return i;
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  ReferenceResult r;
  enum { kTop, kComplex, kString, kComment } state = kTop, remembered = kTop;
  std::size_t p = 0;
  while (p < n) {
    // Each candidate: length (0 = no match) and its action.
    std::size_t best = 0;
    int rule = 0;
    auto offer = [&](std::size_t length, int which) {
      if (length > best) {
        best = length;
        rule = which;
      }
    };
    std::string name;
    if (state == kTop) {
      // Rules 1 and 2: '#', one or more digits, optional white space, '=', optional white space,
      // then a name and '(' for a simple instance or '(' alone for a complex one.
      if (t[p] == '#') {
        std::size_t i = p + 1;
        const std::size_t digits = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        if (i > digits) {
          i = white(i);
          if (i < n && t[i] == '=') {
            i = white(i + 1);
            if (i < n && t[i] == '(') {
              offer(i + 1 - p, 2);
            } else {
              const std::size_t start = i;
              while (i < n && is_l(t[i])) ++i;
              const std::size_t end = i;
              i = white(i);
              if (end > start && i < n && t[i] == '(') {
                offer(i + 1 - p, 1);
                if (rule == 1) name = t.substr(start, end - start);
              }
            }
          }
        }
      }
      if (t[p] == '\'') offer(1, 3);
      if (t.compare(p, 2, "/*") == 0) offer(2, 4);
      if (t[p] != '\n') offer(1, 5);
      // Rule 6 swallows whole lines holding no quote, '*' or '='. From the '(' after "#1=A(" in
      // "(0.,\n1.));\n#2\n=B(1);" it takes every line through "#2\n", so that instance start is
      // never seen; a last line without a newline is never part of it.
      std::size_t i = p;
      std::size_t lines_end = p;
      for (;;) {
        std::size_t j = i;
        while (j < n && t[j] != '\'' && t[j] != '*' && t[j] != '=' && t[j] != '\n') ++j;
        if (j < n && t[j] == '\n') {
          lines_end = i = j + 1;
        } else {
          break;
        }
      }
      offer(lines_end - p, 6);
      switch (rule) {
        case 1:
          ++r.simple;
          ++r.tally[upper(name)];
          break;
        case 2:
          ++r.complex;
          state = kComplex;
          break;
        case 3:
          remembered = kTop;
          state = kString;
          break;
        case 4:
          remembered = kTop;
          state = kComment;
          break;
        default: break;
      }
    } else if (state == kComplex) {
      std::size_t i = p;
      while (i < n && is_l(t[i])) ++i;
      const std::size_t end = i;
      i = white(i);
      if (end > p && i < n && t[i] == '(') offer(i + 1 - p, 7);
      if (t[p] == '\'') offer(1, 8);
      if (t.compare(p, 2, "/*") == 0) offer(2, 9);
      if (t[p] == ';') offer(1, 10);
      offer(1, 11);
      switch (rule) {
        case 7: ++r.tally[upper(t.substr(p, end - p))]; break;
        case 8:
          remembered = kComplex;
          state = kString;
          break;
        case 9:
          remembered = kComplex;
          state = kComment;
          break;
        case 10: state = kTop; break;
        default: break;
      }
    } else if (state == kString) {
      std::size_t i = p;
      while (i < n && t[i] != '\'') ++i;
      offer(i - p, 13);
      // Offered after rule 13 so that a one-character run before a quote keeps rule 13 on the tie;
      // rule 14 wins only when t[p] is the quote itself.
      offer(1, 14);
      if (rule == 14) state = remembered;
    } else {
      std::size_t i = p;
      while (i < n && t[i] != '*') ++i;
      offer(i - p, 15);
      offer(1, 16);
      if (t.compare(p, 2, "*/") == 0) offer(2, 17);
      if (rule == 17) state = remembered;
    }
    p += best;
  }
  return r;
}

// Random texts built from fragments; the fixed seed makes each run the same, and the failing text
// is printed.
TEST_F(PreScan, AgreesWithAPlainLongestMatchLexerOnRandomText) {
  // Fragments that make instances, strings, comments and lines likely.
  const char* const pieces[] = {"#",  "#1", "#23", "=", " = ", "(",       ")",    "'", "''", "/*", "*/", "*", "/", ";",
                                "\n", " ",  "\t",  "A", "b",   "PRODUCT", "Face", "1", "42", ",",  ".",  "$", "!x"};
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 80);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
    FreePreScanTable(&record_);
    // Resets counts too, so each round's record holds only its own text.
    record_ = PreScanRecord();
    ASSERT_EQ(Scan(text), kPreScanDone);
    const ReferenceResult expected = ReferenceScan(text);
    std::map<std::string, std::int64_t> tally;
    for (const PreScanTypeEntry& entry : record_.table) {
      // Upper-cased because the scanner keeps the first spelling of a name while the reference
      // keys by upper case.
      std::string key = entry.name;
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      tally[key] = entry.count;
    }
    ASSERT_EQ(record_.simple, expected.simple) << text;
    ASSERT_EQ(record_.complex, expected.complex) << text;
    ASSERT_EQ(tally, expected.tally) << text;
  }
}

// A ZIP archive of one entry, deflated.
std::string Zipped(const std::string& text) { return pellam_test::ZipArchive({{"model.stp", text}}); }

// An archive is scanned as the text it holds, not as its own bytes (which
// hold quotes and bytes past 127 of their own): counts, names and strings
// with raw bytes as in the text unpacked. The texts are larger than the
// pieces the entry is unpacked in, and their fragments make instance starts,
// strings and comments across every piece boundary likely.
TEST_F(PreScan, AnArchiveIsScannedAsTheTextItHolds) {
  // The quoted byte above 127 makes instances with raw bytes, so their count and the first such
  // instance can be compared.
  const char* const pieces[] = {"#",  "#1", "#23", "=",    " = ", "(",       ")",    "'", "''", "/*",    "*/",
                                "\n", "\n", " ",   "\n\n", "A",   "PRODUCT", "Face", "1", ";",  "'\xE9'"};
  std::mt19937 random(20261215);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 4; ++round) {
    std::string text = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
    while (text.size() < (std::size_t(5) << 19)) text += pieces[pick(random)];
    FreePreScanTable(&record_);
    record_ = PreScanRecord();
    ASSERT_EQ(Scan(text), kPreScanDone);
    // Kept to compare with the scan of the zipped copy of the same text.
    const PreScanRecord plain = record_;
    FreePreScanTable(&record_);
    record_ = PreScanRecord();
    ASSERT_EQ(Scan(Zipped(text)), kPreScanDone);
    EXPECT_EQ(record_.simple, plain.simple);
    EXPECT_EQ(record_.complex, plain.complex);
    EXPECT_EQ(record_.types, plain.types);
    std::map<std::string, std::int64_t> expected;
    for (const PreScanTypeEntry& entry : plain.table) expected[entry.name] = entry.count;
    EXPECT_EQ(Tally(), expected);
    EXPECT_EQ(record_.raw_byte_instances, plain.raw_byte_instances);
    EXPECT_EQ(record_.first_raw_byte_instance, plain.first_raw_byte_instance);
  }
  // Pure 7-bit text, zipped: no raw byte, whatever the archive's bytes are.
  const std::string block =
      "ISO-10303-21;\nHEADER;\nFILE_NAME('block','',(''),(''),'','','');\nENDSEC;\nDATA;\n"
      "#1=PRODUCT('block','block','',(#2));\n#2=(A()B());\nENDSEC;\nEND-ISO-10303-21;\n";
  FreePreScanTable(&record_);
  record_ = PreScanRecord();
  ASSERT_EQ(Scan(Zipped(block)), kPreScanDone);
  EXPECT_EQ(record_.simple, 1);
  EXPECT_EQ(record_.complex, 1);
  EXPECT_EQ(record_.raw_byte_instances, 0);
}

// The zipped block a user met: 7-bit text, deflated.
TEST_F(PreScan, AZippedSevenBitFileHoldsNoRawBytes) {
  const fs::path archive = SharedDir() / "repro/translator6/ascii_block.zip";
  // SHARED_DATA_ABSENT handles a machine without the shared data instead of failing.
  if (!fs::exists(archive)) SHARED_DATA_ABSENT() << "no " << archive;
  record_.path = archive.string();
  ASSERT_EQ(PreScanStepFile(&record_), kPreScanDone);
  EXPECT_GT(record_.total, 0);
  EXPECT_EQ(record_.raw_byte_instances, 0);
}

TEST_F(PreScan, MissingFileCannotBeOpened) {
  record_.path = (folder_.path() / "no_such_prescan_file.stp").string();
  EXPECT_EQ(PreScanStepFile(&record_), kPreScanCannotOpen);
}

TEST_F(PreScan, ManyDistinctNamesAndLongLinesStayLinear) {
  // 200000 distinct names and one line of 4 MB without a newline: a scan that
  // searched the table linearly or looked ahead per character would not finish.
  std::string text;
  text.reserve(12 << 20);
  for (int i = 0; i < 200000; ++i) text += "#" + std::to_string(i + 1) + "=T" + std::to_string(i) + "(1);\n";
  // The last instance counts as soon as "#999999=LONG(" is matched; its 4 MiB of digits end in '='
  // with no ')' and no newline. That makes 200000 + 1 = 200001 instances, each with a name of its
  // own.
  text += "#999999=LONG(" + std::string(4 << 20, '1') + "=";
  ASSERT_EQ(Scan(text), kPreScanDone);
  EXPECT_EQ(record_.simple, 200001);
  EXPECT_EQ(record_.types, 200001);
}

TEST_F(PreScan, StatisticsSetTotalsAndExpectedCountsFromLongAndShortNames) {
  // Eleven instances under ten names, since Edge_Curve merges with EDGE_CURVE.
  ASSERT_EQ(Scan("#1=PRODUCT('a','b','',());\n#2=PRDCT('a','b','',());\n#3=ADVANCED_FACE('',(),#9,.T.);\n"
                 "#4=ADVFC('',(),#9,.T.);\n#5=POLY_LOOP('',());\n#6=EDGE_CURVE('',#1,#1,#1,.T.);\n"
                 "#7=TRMCRV('',#1,(),(),.T.,.UNSPECIFIED.);\n#8=ORIENTED_EDGE('',*,*,#6,.T.);\n"
                 "#9=VERTEX_POINT('',#1);\n#10=VRTPNT('',#1);\n#11=Edge_Curve('',#1,#1,#1,.T.);\n"),
            kPreScanDone);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  // Set to 7 to show that the report clears translated counts.
  reader.Progress.TranslatedEntityCounts[kFaceCount] = 7;
  CaptureConsole();
  reader.ReportEntityStatistics(&record_);
  const std::string console = GetCapturedConsole();

  // Expected counts: products PRODUCT and PRDCT make 2, faces ADVANCED_FACE, ADVFC and POLY_LOOP
  // make 3, edge curves EDGE_CURVE twice plus TRMCRV make 3, and vertices VERTEX_POINT and VRTPNT
  // make 2; with the one ORIENTED_EDGE they sum to 11.
  EXPECT_EQ(reader.Progress.TotalEntityCount, 11);
  EXPECT_EQ(reader.Progress.ExpectedEntityCounts[kProductCount], 2);
  EXPECT_EQ(reader.Progress.ExpectedEntityCounts[kFaceCount], 3);
  // "Edge_Curve" shares the EDGE_CURVE entry, which counts under edge curves.
  EXPECT_EQ(reader.Progress.ExpectedEntityCounts[kEdgeCurveCount], 3);
  EXPECT_EQ(reader.Progress.ExpectedEntityCounts[kOrientedEdgeCount], 1);
  EXPECT_EQ(reader.Progress.ExpectedEntityCounts[kVertexCount], 2);
  EXPECT_EQ(reader.Progress.TranslatedEntityCounts[kFaceCount], 0);
  EXPECT_EQ(reader.SumExpectedEntityCounts(), 11);

  // Entries are printed in name order, each with its count, and the list ends with a blank status
  // line.
  const std::string expected_head =
      "STATUS : Preview: \tNumber of STEP entity types = 10, Total entity count = 11\nSTATUS : Preview: \n"
      "STATUS : Preview: \t1 \tADVANCED_FACE\nSTATUS : Preview: \t1 \tADVFC\nSTATUS : Preview: \t2 \tEDGE_CURVE\n";
  EXPECT_EQ(console.substr(0, expected_head.size()), expected_head) << console;
  EXPECT_NE(console.find("STATUS : Preview: \t1 \tVRTPNT\nSTATUS : Preview: \n"), std::string::npos) << console;
}

TEST_F(PreScan, EmptyRecordPrintsZerosAndNullDoesNothing) {
  ASSERT_EQ(Scan(""), kPreScanDone);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  reader.Progress.TotalEntityCount = 5;
  // A null record leaves the totals untouched; only a real record, even an empty one, resets
  // TotalEntityCount.
  reader.ReportEntityStatistics(nullptr);
  EXPECT_EQ(reader.Progress.TotalEntityCount, 5);
  CaptureConsole();
  reader.ReportEntityStatistics(&record_);
  EXPECT_EQ(GetCapturedConsole(),
            "STATUS : Preview: \tNumber of STEP entity types = 0, Total entity count = 0\n"
            "STATUS : Preview: \nSTATUS : Preview: \n");
  EXPECT_EQ(reader.Progress.TotalEntityCount, 0);
}

// The scan must agree with the toolkit on every real file: one count per instance.
TEST(PreScanCorpus, TotalsEqualTheToolkitsInstanceCounts) {
  const fs::path corpus = SharedDir() / "corpus";
  if (!fs::is_directory(corpus)) SHARED_DATA_ABSENT() << corpus;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".stp") continue;
    PreScanRecord record;
    record.path = entry.path().string();
    ASSERT_EQ(PreScanStepFile(&record), kPreScanDone) << record.path;
    RoseReadResult read = RoseP21Reader::readFile(record.path);
    ASSERT_NE(read.design, nullptr) << record.path;
    // Each instance in the file, simple or complex, adds one to total.
    EXPECT_EQ(record.total, static_cast<std::int64_t>(read.design->instanceCount())) << record.path;
    std::int64_t tallied = 0;
    for (const PreScanTypeEntry& type : record.table) tallied += type.count;
    // A complex instance tallies each of its partial names, so the tally sum may exceed total but
    // never fall below it.
    EXPECT_GE(tallied, record.total) << record.path;
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
