// The translator's command line and the bounded wait for it, against a fake
// translator whose behaviour the environment chooses.
#include "ConverterProcess.h"

#include <thread>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "PlugInHostTest.h"
#include "win32/MessageQueue.h"
#include "win32/Processes.h"

namespace nubra4rhino_test {
namespace {

using nb4rhino::ConverterOutcome;

struct ConverterProcessTest : PlugInHostTest {
  void SetUp() override {
    PlugInHostTest::SetUp();
    record = root / "record.txt";
    // The fake translator writes what it received to this file, which Recorded reads back; the
    // value 1 replaces any value left over.
    setenv("NUBRA4RHINO_FAKE_TRANSLATOR_RECORD", record.c_str(), 1);
  }
  void TearDown() override {
    // Both variables are removed so no later test starts a fake with this test's mode or record
    // path.
    unsetenv("NUBRA4RHINO_FAKE_TRANSLATOR");
    unsetenv("NUBRA4RHINO_FAKE_TRANSLATOR_RECORD");
    PlugInHostTest::TearDown();
  }
  // Pid, working folder, then the arguments, as the fake received them.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The mode string chooses what the fake does; the input and output paths are fixed, the working
  // folder is root, and code, when given, receives the exit code.
  ConverterOutcome Run(const char* mode, unsigned int limit_ms, unsigned long* code = nullptr) {
    setenv("NUBRA4RHINO_FAKE_TRANSLATOR", mode, 1);
    const std::wstring line =
        nb4rhino::BuildConverterCommandLine(win32::Utf8ToWide(FAKE_GAV2STEP), L"in\\a.gav", L"out\\a.stp");
    return nb4rhino::RunConverter(line, win32::Utf8ToWide(root.string().c_str()), limit_ms, code);
  }
  fs::path record;
};

TEST_F(ConverterProcessTest, CommandLineReachesTheTranslatorIntact) {
  struct Case {
    const wchar_t* translator;
    const wchar_t* gav;
    const wchar_t* step;
  };
  // The cases cover spaces, a double space, non-ASCII names, a path with several dots and a UNC
  // output path, all with backslashes mixed in.
  const Case cases[] = {
      {L"/opt/nubra/STEP\\gav2STEP.exe", L"/data/p\\CadModel\\part.gav", L"/data/p\\CadModel\\part.stp"},
      {L"/opt/my plug in/STEP\\gav2STEP.exe", L"/data/my  project/CadModel\\part one.gav",
       L"/data/my  project/CadModel\\part one.stp"},
      {L"/opt/プラグイン/STEP\\gav2STEP.exe", L"/データ/設計 図\\CadModel\\部品.gav",
       L"/データ/設計 図\\CadModel\\部品.stp"},
      {L"C:\\Program Files\\Nubra\\STEP\\gav2STEP.exe", L"C:\\Users\\山田\\a b\\CadModel\\x.y.gav",
       L"\\\\server\\share\\CadModel\\x.y.stp"},
  };
  for (const Case& c : cases) {
    const std::wstring line = nb4rhino::BuildConverterCommandLine(c.translator, c.gav, c.step);
    // Six arguments in this order: the translator, -i glued to the input, -o glued to the output,
    // then three fixed switches.
    const std::vector<std::wstring> expected = {
        c.translator, std::wstring(L"-i") + c.gav, std::wstring(L"-o") + c.step, L"-f214", L"-E0", L"-L1"};
    // Splitting the built line must give back exactly these arguments, so the quoting survives
    // every case.
    EXPECT_EQ(win32::SplitCommandLine(line), expected) << win32::WideToUtf8(line);
  }
  // Through a real process: the arguments arrive as they were, "\" and all.
  setenv("NUBRA4RHINO_FAKE_TRANSLATOR", "exit:0", 1);
  const std::wstring folder = win32::Utf8ToWide((root / "モデル 1").string().c_str());
  fs::create_directories(root / "モデル 1");
  const Case& japanese = cases[2];
  const std::wstring line =
      nb4rhino::BuildConverterCommandLine(win32::Utf8ToWide(FAKE_GAV2STEP), japanese.gav, japanese.step);
  EXPECT_EQ(nb4rhino::RunConverter(line, folder, 10000), ConverterOutcome::kSucceeded);
  const std::vector<std::string> got = Recorded();
  // Seven lines: the pid, the working folder and the five arguments after the program name.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[1], (root / "モデル 1").string());
  EXPECT_EQ(got[2], "-i/データ/設計 図\\CadModel\\部品.gav");
  EXPECT_EQ(got[3], "-o/データ/設計 図\\CadModel\\部品.stp");
  EXPECT_EQ(got[4], "-f214");
  EXPECT_EQ(got[5], "-E0");
  EXPECT_EQ(got[6], "-L1");

  // What cannot be quoted is refused, not split.
  EXPECT_TRUE(nb4rhino::IsQuotablePath(L"/a b/c.stp"));
  EXPECT_FALSE(nb4rhino::IsQuotablePath(L"/a\"b/c.stp"));
  // A trailing backslash is refused as well as a quote and an empty path.
  EXPECT_FALSE(nb4rhino::IsQuotablePath(L"C:\\dir\\"));
  EXPECT_FALSE(nb4rhino::IsQuotablePath(L""));
}

TEST_F(ConverterProcessTest, FailureExitsAndAMissingProgramAreFailures) {
  for (int code : {30, 40, 99, 101, 110, 120, 130, 210, 220}) {
    unsigned long got = 0;
    // Every non-zero exit code listed is a failure, and the code is passed back unchanged.
    EXPECT_EQ(Run(("exit:" + std::to_string(code)).c_str(), 10000, &got), ConverterOutcome::kFailed) << code;
    EXPECT_EQ(got, static_cast<unsigned long>(code));
  }
  unsigned long got = 0;
  EXPECT_EQ(Run("exit:0", 10000, &got), ConverterOutcome::kSucceeded);
  EXPECT_EQ(got, 0u);
  // The missing program's error is printed to stdout, so stdout is captured to check that text.
  testing::internal::CaptureStdout();
  const std::wstring missing = nb4rhino::BuildConverterCommandLine(
      win32::Utf8ToWide((root / "STEP" / "gav2STEP.exe").string().c_str()), L"a.gav", L"a.stp");
  EXPECT_EQ(nb4rhino::RunConverter(missing, WorkDir(), 10000), ConverterOutcome::kNotStarted);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CreateProcess Error: 2\n");
}

TEST_F(ConverterProcessTest, HungTranslatorIsStoppedAtTheLimitOrByEscape) {
  const auto before = std::chrono::steady_clock::now();
  // The fake never ends, so a 1000 ms limit ends in kTimedOut no sooner than that limit.
  EXPECT_EQ(Run("hang", 1000), ConverterOutcome::kTimedOut);
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  const std::vector<std::string> got = Recorded();
  ASSERT_FALSE(got.empty());
  const pid_t pid = std::stoi(got[0]);
  // Signal 0 sends nothing and only checks the pid; failing with ESRCH means no such process
  // remains.
  EXPECT_EQ(::kill(pid, 0), -1) << "the translator is gone";
  EXPECT_EQ(errno, ESRCH);

  // What the translator started goes with it.
  const fs::path helper_file = root / "helper.txt";
  // The fake starts a child and writes that child's pid to helper_file, which is read back below.
  EXPECT_EQ(Run(("hang-with-child:" + helper_file.string()).c_str(), 1000), ConverterOutcome::kTimedOut);
  pid_t helper = 0;
  std::ifstream(helper_file) >> helper;
  ASSERT_GT(helper, 0);
  // Killed at once; the system reaps it soon after its parent is gone.
  bool gone = false;
  // Polls for up to 500 times 10 ms; the helper counts as gone once kill fails, its /proc entry is
  // missing or its State line shows Z.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = ::kill(helper, 0) == -1 || !fs::exists("/proc/" + std::to_string(helper) + "/status") || [&] {
      std::ifstream status("/proc/" + std::to_string(helper) + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
      return false;
    }();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the translator's helper still runs";

  // Escape pressed while it runs stops it; the queue is emptied meanwhile.
  win32::ClearMessageQueueForHost();
  // A mouse move ahead of the Escape key checks that other messages in the queue do not stop the
  // wait.
  win32::PostMessageW(nullptr, win32::WM_MOUSEMOVE, 0, 0);
  win32::PostMessageW(nullptr, win32::WM_KEYDOWN, 0x1B, 0);
  // The ten-minute limit means only the Escape key can end this run.
  EXPECT_EQ(Run("hang", 600000), ConverterOutcome::kStopped);
  win32::MSG message;
  // Both posted messages have been taken off the queue.
  EXPECT_FALSE(win32::PeekMessageW(&message, nullptr, 0, 0, win32::PM_NOREMOVE));
}

TEST_F(ConverterProcessTest, TimeLimitComesFromTheSettingsAndItsEndIsShown) {
  SaveWorkFolder(WorkDir());
  // With no setting saved the limit is 600 seconds; a negative value is ignored and gives 600
  // again.
  EXPECT_EQ(nb4rhino::TranslationTimeLimitSeconds(), 600);
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"ImportCAD", L"TranslationTimeLimit", -5));
  EXPECT_EQ(nb4rhino::TranslationTimeLimitSeconds(), 600);
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"ImportCAD", L"TranslationTimeLimit", 1));
  EXPECT_EQ(nb4rhino::TranslationTimeLimitSeconds(), 1);

  setenv("NUBRA4RHINO_FAKE_TRANSLATOR", "hang", 1);
  const std::wstring line = nb4rhino::BuildConverterCommandLine(win32::Utf8ToWide(FAKE_GAV2STEP), L"a.gav", L"a.stp");
  // One second against a hanging fake: the shown text names the limit as "(1 s)" and leaves the
  // command line out.
  EXPECT_FALSE(RunConverterProcess(line, WorkDir()));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(L"(1 s)"), std::wstring::npos) << win32::WideToUtf8(boxes[0]);
  EXPECT_EQ(boxes[0].find(line), std::wstring::npos) << "the command line goes to the log only";

  // A loaded machine may take more than a second to start a child.
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"ImportCAD", L"TranslationTimeLimit", 120));
  setenv("NUBRA4RHINO_FAKE_TRANSLATOR", "exit:0", 1);
  EXPECT_TRUE(RunConverterProcess(line, WorkDir()));
  setenv("NUBRA4RHINO_FAKE_TRANSLATOR", "exit:30", 1);
  EXPECT_FALSE(RunConverterProcess(line, WorkDir()));
  ASSERT_EQ(boxes.size(), 2u) << "a failure exit is shown";
  EXPECT_NE(boxes[1].find(L"ImportCAD.ModelNotRead"), std::wstring::npos) << win32::WideToUtf8(boxes[1]);
  EXPECT_EQ(boxes[1].find(line), std::wstring::npos);

  // A folder the translator cannot write in is named, and nothing is started.
  setenv("NUBRA4RHINO_FAKE_TRANSLATOR", "exit:0", 1);
  const std::wstring missing = WorkDir() + L"\\missing";
  // The folder does not exist, so the run fails and the shown text names the folder after the
  // ImportCAD.FolderNotWritable key.
  EXPECT_FALSE(RunConverterProcess(line, missing));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[2].find(L"ImportCAD.FolderNotWritable\n" + missing), std::wstring::npos)
      << win32::WideToUtf8(boxes[2]);
}

}  // namespace
}  // namespace nubra4rhino_test
