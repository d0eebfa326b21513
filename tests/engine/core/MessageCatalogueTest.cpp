/*
 * Checks the message catalogue and how its texts reach the console, the toolkit and test code.
 * GetMessageText turns a code and an argument into a severity and a finished text in a
 * MessageEntry. ReportMessage prints that text as one tagged line through ShowMessage. Depending
 * on context, muting and whether a warning was already shown, it also reports to the toolkit's
 * error reporter. MessageCapture gives each check its own temporary log, so Text() returns only
 * the lines written since the capture began. IsForcedErrorCategory reads KOR_TEST_XML_ERROR
 * variables and remembers each name it has been asked about, so its fixture clears that memory
 * around every test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MessageCapture.h"
#include "core/MessageCatalogue.h"
#include "step_toolkit/RoseContext.h"

namespace {

// Severity 1, 2 and 3 are printed as STATUS, WARNING and ERROR by ReportMessage.
struct CatalogueCase {
  int code;
  int severity;
  const char* argument;
  const char* text;
};

// Every code the catalogue knows, with its severity and its text once the argument is in place.
TEST(MessageCatalogue, FormatsEveryCodeWithItsSeverity) {
  const CatalogueCase cases[] = {
      {1, 1, "free text", "free text"},
      {101, 2, "AP999", "Unknown STEP file schema \"AP999\" encountered"},
      {102, 3, "ignored", "Cannot find STEP file schema"},
      {103, 2, "AP214", "Default STEP file schema \"AP214\" was loaded"},
      {104, 2, "0.01", "Original STEP file tolerance of 0.01"},
      {1001, 3, "FOO", "Entity type FOO is unsupported yet"},
      {1002, 2, "FOO", "Skipped unsupported entity type FOO"},
      {2001, 3, "clothoid", "Curve type clothoid is unsupported yet"},
      {2002, 3, "", "Invalid ellipse"},
      {2003, 3, "", "Invalid pcurve"},
      {2004, 3, "57", "Invalid composite curve #57"},
      {2005, 3, "", "Invalid arc"},
      {2006, 3, "8", "Could not load curve #8"},
      {2007, 3, "9", "Invalid knot vector of b-spline curve #9"},
      {3001, 3, "10", "Could not load surface #10"},
      {3002, 3, "Unknown", "Surface type Unknown is unsupported yet"},
      {3003, 3, "", "Invalid revolved surface"},
      {3004, 3, "11", "Invalid u-knot vector of bspline surface #11"},
      {3005, 3, "12", "Invalid v-knot vector of bspline surface #12"},
      {3006, 2, "13", "Inconsistent U-Close flag of bspline surface #13"},
      {3007, 2, "14", "Inconsistent V-Close flag of bspline surface #14"},
      {4001, 3, "15", "Edge #15 in file does not have a curve"},
      {4002, 3, "16", "Edge #16 in file is missing vertex"},
      {4003, 3, "", "Edge direction flag is flipped"},
      {4004, 3, "17", "Edge vertex is not on underlying curve #17"},
      {10001, 3, "18", "Missing closed_shell in manifold_solid_brep #18. Fix STEP file!"},
      {20001, 2, "part.stp", "Externally referenced STEP file \"part.stp\" not found"},
      {20002, 3, "", "Missing reference to external STEP file"},
      {20003, 2, "", "No \"product\" defined in STEP file"},
      {20004, 2, "12",
       "As illegal character is found in STEP file line \"12\", 2byte characters may not be translated correctly."},
      {20005, 2, "", "Something is wrong with a part conversion."},
  };
  // Code 102 leaves out its argument; an empty argument leaves a text with nothing in its place,
  // as in "Invalid ellipse".
  for (const CatalogueCase& c : cases) {
    // Zeroed for each code, so a null format can only mean GetMessageText wrote none.
    MessageEntry entry{};
    GetMessageText(c.code, &entry, c.argument);
    EXPECT_EQ(entry.severity, c.severity) << c.code;
    ASSERT_NE(entry.format, nullptr) << c.code;
    EXPECT_STREQ(entry.format, c.text) << c.code;
  }
}

// Unknown codes, code 0 and a null entry all leave the entry unchanged.
TEST(MessageCatalogue, LeavesUnknownCodesAndNullsAlone) {
  MessageEntry entry{};
  GetMessageText(9999, &entry, "x");
  GetMessageText(0, &entry, "x");
  GetMessageText(2004, nullptr, "x");
  EXPECT_EQ(entry.severity, 0);
  EXPECT_EQ(entry.format, nullptr);

  // A null argument leaves the text ending where the argument would go.
  GetMessageText(2004, &entry, nullptr);
  EXPECT_STREQ(entry.format, "Invalid composite curve #");
}

// Percent signs in an argument are copied as they are and never read as format directives.
TEST(MessageCatalogue, ArgumentsAreNeverFormatsAndLongOnesAreCutAtTheBuffer) {
  MessageEntry entry{};
  GetMessageText(20001, &entry, "100%s%d.stp");
  EXPECT_STREQ(entry.format, "Externally referenced STEP file \"100%s%d.stp\" not found");

  // A 5000-character argument gives a text exactly kMessageTextCapacity characters long.
  GetMessageText(1001, &entry, std::string(5000, 'x').c_str());
  EXPECT_EQ(std::string(entry.format).size(), kMessageTextCapacity);
}

// One ReportMessage call and the exact line it should print.
struct ReportCase {
  const char* context;
  int code;
  const char* argument;
  const char* line;  // as ShowMessage prints it
};

// The tag is padded to seven characters before ": ", then comes the context, ": " and the
// catalogue text.
TEST(ReportMessage, PrintsContextAndTextWithTheTagOfTheSeverity) {
  const ReportCase cases[] = {
      {"Translating", 1, "started translation...", "STATUS : Translating: started translation...\n"},
      {"CheckFileStatus", 1, "Output file extension is automatically set as \".stp\"",
       "STATUS : CheckFileStatus: Output file extension is automatically set as \".stp\"\n"},
      {"LoadCompositeCurve", 2004, "57", "ERROR  : LoadCompositeCurve: Invalid composite curve #57\n"},
      {"STEPSurface::LoadSurface", 3002, "Unknown",
       "ERROR  : STEPSurface::LoadSurface: Surface type Unknown is unsupported yet\n"},
      {"LoadBSplineSurface", 3006, "4",
       "WARNING: LoadBSplineSurface: Inconsistent U-Close flag of bspline surface #4\n"},
      {"Reader", 0, "plain", "STATUS : Reader: plain\n"},
      // A code the catalogue lacks keeps its argument.
      {"Reader", 77777, "odd", "STATUS : Reader: odd\n"},
  };
  // A fresh capture for each case, so each expected line is compared on its own.
  for (const ReportCase& c : cases) {
    MessageCapture capture;
    ReportMessage(c.context, c.code, c.argument);
    EXPECT_EQ(capture.Text(), c.line) << c.code;
  }
}

// The log has to stay empty across four quiet calls; the final expectation reads the whole log, so
// the error is the only line ever written.
TEST(ReportMessage, StaysSilentWithoutContextWhenMutedAndForProductTypeWarnings) {
  MessageCapture capture;
  // Without a context nothing is printed.
  ReportMessage(nullptr, 3002, "Unknown");
  {
    const ReportMuting muted(true);
    ReportMessage("LoadSurface", 3002, "Unknown");
  }
  // Muting ends with its scope, also when an exception leaves it.
  try {
    const ReportMuting muted(true);
    throw 1;
  } catch (int) {
  }
  // The flag is back off once the exception has left the muted scope.
  EXPECT_FALSE(ReportMuted);
  // Warning 1002 about 'PRODUCT_TYPE' is filtered out, while error 1001 with the same argument is
  // printed below.
  ReportMessage("LoadProduct", 1002, "'PRODUCT_TYPE'");
  EXPECT_EQ(capture.Text(), "");
  // Only warnings are filtered.
  ReportMessage("LoadProduct", 1001, "'PRODUCT_TYPE'");
  EXPECT_EQ(capture.Text(), "ERROR  : LoadProduct: Entity type 'PRODUCT_TYPE' is unsupported yet\n");
}

// The toolkit hears every message, with the context as its trace, also the
// warnings the console line leaves out.
// The toolkit counts each message; the line is shown once, by the message
// channel, and a warning met again (the file's tolerance in every context) once.
TEST(ReportMessage, ReportsToTheToolkitAndShowsEachLineOnce) {
  // The reporter prints to this file during the test; the counts before the calls are kept so that
  // only this test's reports are compared.
  std::FILE* toolkit_stream = std::tmpfile();
  RoseErrorReporter* reporter = rose_context().errorReporter();
  reporter->minimumSeverity(ROSE_WARNING);
  reporter->stream(toolkit_stream);
  const unsigned warnings = reporter->count(ROSE_WARNING);
  const unsigned errors = reporter->count(ROSE_ERROR);
  // Creating the set makes repeated catalogue warnings print once; it is reset at the end so later
  // tests print every repeat.
  ShownCatalogueWarnings.emplace();  // as while a facade lives
  {
    MessageCapture capture;
    ReportMessage("LoadProduct", 1002, "'PRODUCT_TYPE'");
    ReportMessage("LoadCurve", 2006, "31");
    ReportMessage("Translating", 104, "0.5 mm");
    ReportMessage("Translating", 104, "0.5 mm");
    ReportMessage("Translating", 1, "started");
    ReportMessage("STEP2VOD", 20003, nullptr);
    ReportMessage("STEP2VOD::LoadEdge", 4001, "7");
    // 1002 does not reach the console, the second 104 is left out, "STEP2VOD" is shown as "STEP
    // reader", and the "STEP2VOD::" prefix is dropped.
    EXPECT_EQ(capture.Text(),
              "ERROR  : LoadCurve: Could not load curve #31\n"
              "WARNING: Translating: Original STEP file tolerance of 0.5 mm\n"
              "STATUS : Translating: started\n"
              "WARNING: STEP reader: No \"product\" defined in STEP file\n"
              "ERROR  : LoadEdge: Edge #7 in file does not have a curve\n");
  }
  // The contexts pushed as traces during the calls are all gone afterwards.
  EXPECT_TRUE(rose_context().traces().empty());
  // The toolkit counts four warnings (1002, both 104s, 20003) and two errors (2006, 4001); the
  // status message is not counted.
  EXPECT_EQ(reporter->count(ROSE_WARNING), warnings + 4);
  EXPECT_EQ(reporter->count(ROSE_ERROR), errors + 2);
  EXPECT_EQ(reporter->minimumSeverity(), ROSE_WARNING);
  reporter->stream(nullptr);
  // Nothing reached the toolkit's stream, so the channel line is the only place each message is
  // shown.
  EXPECT_EQ(std::ftell(toolkit_stream), 0L);
  std::fclose(toolkit_stream);
  ShownCatalogueWarnings.reset();
}

// Clears the remembered names and the three variables both before and after each test, so that no
// case depends on another.
class ForcedErrorCategory : public ::testing::Test {
 protected:
  void SetUp() override {
    SeenErrorCategories.clear();
    for (const char* name : {"KOR_TEST_XML_ERROR1", "KOR_TEST_XML_ERROR2", "KOR_TEST_XML_ERROR3"}) unsetenv(name);
  }
  void TearDown() override { SetUp(); }
};

// A named category fails on the first ask only; "face" shows that names are compared with their
// case.
TEST_F(ForcedErrorCategory, ANamedCategoryFailsExactlyOnce) {
  setenv("KOR_TEST_XML_ERROR2", "Face", 1);
  setenv("KOR_TEST_XML_ERROR3", "Body", 1);
  EXPECT_TRUE(IsForcedErrorCategory("Face"));
  EXPECT_FALSE(IsForcedErrorCategory("Face"));
  EXPECT_FALSE(IsForcedErrorCategory("Edge"));
  EXPECT_FALSE(IsForcedErrorCategory("face"));
  EXPECT_TRUE(IsForcedErrorCategory("Body"));
  EXPECT_FALSE(IsForcedErrorCategory("Body"));
}

TEST_F(ForcedErrorCategory, NothingFailsWithoutVariables) {
  for (const char* name : {"Vertex", "Edge", "Shell", "Product", ""}) EXPECT_FALSE(IsForcedErrorCategory(name)) << name;
}

// "Loop" is remembered on its first ask, so setting the variable afterwards never makes it fail.
TEST_F(ForcedErrorCategory, EachNameIsAskedOnlyOnce) {
  EXPECT_FALSE(IsForcedErrorCategory("Loop"));
  setenv("KOR_TEST_XML_ERROR1", "Loop", 1);
  EXPECT_FALSE(IsForcedErrorCategory("Loop"));
}

}  // namespace
