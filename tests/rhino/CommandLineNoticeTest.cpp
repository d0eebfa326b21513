// What a session's command line tells when a command cannot act or a typed
// value is refused: once, in the user's words, and nothing changes.
#include "SessionTestSupport.h"

namespace nubra4rhino_test {
namespace {

using CommandLineNoticeTest = SessionTest;

// Lines of the log that start with "print: " and hold the text.
int Printed(const std::string& output, const std::string& text) {
  int count = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    count += line.rfind("print: ", 0) == 0 && line.find(text) != std::string::npos;
  return count;
}

// A cloud without points cannot be zoomed to; a section parallel to the
// Perspective view cannot be added; a thickness typed as "abc" is refused
// once, not at every key, and a new wrong text is told again.
TEST_F(CommandLineNoticeTest, CommandsThatCannotActAndRefusedTextsAreToldOnce) {
  WriteCloudFile(root / "empty.poc", 0);
  ASSERT_EQ(Run(Start() + "file " + Quoted((root / "empty.poc").string()) +
                "\nclick 5002\ncommand Nubra4Rhino_FitAll\ncommand Nubra4Rhino_Fit\nactivate Perspective\n"
                "command Nubra4Rhino_AddNormalSection\ntab 2\ntype 5076 abc\ntype 5076 -2\npage 2 " +
                Quoted(Picture("section")) + "\n"),
            "")
      << output;
  const std::string nothing = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"PocFiles", L"NothingToFit"));
  EXPECT_NE(output.find("print: " + nothing + "\ncommand Nubra4Rhino_FitAll -> 3\nprint: " + nothing +
                        "\ncommand Nubra4Rhino_Fit -> 3\n"),
            std::string::npos)
      << output;
  const std::string parallel = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"Section", L"NeedsParallelView"));
  EXPECT_NE(output.find("print: " + parallel + "\ncommand Nubra4Rhino_AddNormalSection -> 2\n"), std::string::npos)
      << output;
  EXPECT_TRUE(Data()->m_sections.empty());

  const std::string invalid = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"Section", L"InvalidNumber"));
  EXPECT_EQ(Printed(output, invalid), 2) << output;
  EXPECT_EQ(Printed(output, invalid + " (a)"), 1) << output;
  EXPECT_EQ(Printed(output, invalid + " (-)"), 1) << output;  // "-2" typed on from "-" is not told again
  EXPECT_DOUBLE_EQ(Data()->m_sliceThickness, 500.0);
}

// Typing a valid thickness key by key ("0.25", ".5", "1e3", each passing a
// text that is no number above 0 yet) tells nothing and takes the number;
// a finished text that is none ("0", "1e", whose "1" was taken) is told at
// the next idle moment, once however long the session stays idle.
TEST_F(CommandLineNoticeTest, TheThicknessIsJudgedWhenItsTextIsFinished) {
  ASSERT_EQ(Run(Start() + "tab 2\n"), "") << output;
  const std::string invalid = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"Section", L"InvalidNumber"));
  const struct {
    const char* typed;
    double thickness;  // mm, in a document in mm
    const char* told;  // "" for nothing
  } cases[] = {
      {"0.25", 0.25, ""}, {".5", 0.5, ""}, {"1e3", 1000, ""}, {"0", 1000, " (0)"}, {"1e", 1, " (1e)"}, {"2", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::size_t from = host.PromptLog().size();
    ASSERT_EQ(Run(std::string("type 5076 ") + c.typed + "\nidle\nidle 3\n"), "") << output;
    EXPECT_DOUBLE_EQ(Data()->m_sliceThickness, c.thickness);
    std::string told;
    for (std::size_t i = from; i < host.PromptLog().size(); ++i) told += win32::WideToUtf8(host.PromptLog()[i]);
    EXPECT_EQ(told, *c.told == 0 ? "" : "print: " + invalid + c.told + "\n");
  }
}

}  // namespace
}  // namespace nubra4rhino_test
