// The CAD import of the File page with a fake translator installed where the
// plug-in looks for the real one, and an importer that makes one line per
// STEP file.
#include <stdlib.h>

#include <chrono>
#include <sstream>

#include "FilePageTestSupport.h"
#include "SessionTestSupport.h"
#include "Runner.h"

namespace nubra4rhino_test {
namespace {

std::string Native(const std::wstring& path) {
  std::string text = win32::WideToUtf8(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

struct CadImportTest : FilePageTest {
  void SetUp() override {
    FilePageTest::SetUp();
    fs::create_directories(root / "plugin" / "STEP");
    fs::copy_file(FAKE_GAV2STEP, root / "plugin" / "STEP" / TRANSLATOR_NAME);
    record = root / "translator-runs.txt";
    setenv("NUBRA4RHINO_FAKE_TRANSLATOR_RECORD", record.c_str(), 1);
    source = root / "made.stp";
    std::ofstream(source) << "ISO-10303-21;\n";
    setenv("NUBRA4RHINO_FAKE_TRANSLATOR", ("copy:" + source.string()).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("NUBRA4RHINO_FAKE_TRANSLATOR");
    unsetenv("NUBRA4RHINO_FAKE_TRANSLATOR_RECORD");
    FilePageTest::TearDown();
  }
  // A project in a folder with a blank and Japanese characters: "part"
  // placed at (10, 20, 30) mm, "hidden" not shown, "ready" with its STEP
  // file there already. Every import makes a line from (0, 0, 0) to (1, 1, 1).
  void OpenCadProject(ON::LengthUnitSystem units = ON::LengthUnitSystem::Centimeters) {
    LoadWithDocument(units);
    folder = root / "設計 data";
    RefModel part{"CadModel\\part.gav"}, hidden{"CadModel/hidden.gav", false}, ready{"CadModel\\ready.gav"};
    part.matrix[12] = 10, part.matrix[13] = 20, part.matrix[14] = 30;
    WriteProject(folder / "site.nbprojx", {}, {part, hidden, ready});
    fs::create_directories(folder / "CadModel");
    std::ofstream(folder / "CadModel" / "part.gav") << "gav";
    std::ofstream(folder / "CadModel" / "hidden.gav") << "gav";
    std::ofstream(folder / "CadModel" / "ready.stp") << "step";
    host.SetImporter([this](CRhinoDoc& doc, const std::wstring& path) {
      imported.push_back(path);
      if (!fs::exists(Native(path)) || fs::file_size(Native(path)) == 0) return false;
      if (path.find(L"nothing") != std::wstring::npos) return true;  // an import that makes nothing
      doc.AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))))->Select(true);
      return true;
    });
    ASSERT_NE(Page(), nullptr);
    OpenProject(folder / "site.nbprojx");
    user = host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(5, 5, 5), ON_3dPoint(6, 5, 5))))->Id();
  }
  std::wstring ModelPath(const char* name) const { return win32::Utf8ToWide((folder / "CadModel" / name).c_str()); }
  std::vector<std::string> TranslatorArguments() const {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines.size() > 2 ? std::vector<std::string>(lines.begin() + 2, lines.end()) : lines;
  }
  // The lines in the document other than the user's, by their start point.
  std::vector<ON_3dPoint> ImportedStarts() {
    std::vector<ON_3dPoint> starts;
    for (const CRhinoObject* object : host.ActiveDoc()->Objects())
      if (object->Id() != user) starts.push_back(dynamic_cast<const ON_Curve*>(object->Geometry())->PointAtStart());
    return starts;
  }
  bool UserLineUntouched() {
    const CRhinoObject* object = host.ActiveDoc()->LookupObject(user);
    return object != nullptr &&
           dynamic_cast<const ON_Curve*>(object->Geometry())->PointAtStart() == ON_3dPoint(5, 5, 5);
  }

  fs::path record, source, folder;
  std::vector<std::wstring> imported;
  ON_UUID user;
};

TEST_F(CadImportTest, ShownModelsAreTranslatedImportedPlacedAndClearedByTheNextImport) {
  OpenCadProject();
  Button(kImport).TestClick();
  // hidden.gav is not translated; ready.stp is reused without translation.
  EXPECT_EQ(TranslatorArguments(),
            (std::vector<std::string>{"-i" + win32::WideToUtf8(ModelPath("part.gav")),
                                      "-o" + win32::WideToUtf8(ModelPath("part.stp")), "-f214", "-E0", "-L1"}));
  EXPECT_EQ(imported, (std::vector<std::wstring>{ModelPath("part.stp"), ModelPath("ready.stp")}));
  // (10, 20, 30) mm in a document in centimetres.
  std::vector<ON_3dPoint> starts = ImportedStarts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NEAR(starts[0].x, 1.0, 1e-12);
  EXPECT_NEAR(starts[0].y, 2.0, 1e-12);
  EXPECT_NEAR(starts[0].z, 3.0, 1e-12);
  EXPECT_EQ(starts[1], ON_3dPoint(0, 0, 0));
  EXPECT_EQ(Data()->m_cadObjectIds.size(), 2u);
  EXPECT_TRUE(boxes.empty());

  // The user's selection survives the clearing: only the listed objects go.
  fs::remove(record);
  host.ActiveDoc()->LookupObject(user)->Select(true);
  const std::vector<ON_UUID> first = Data()->m_cadObjectIds;
  Button(kImport).TestClick();
  EXPECT_FALSE(fs::exists(record)) << "part.stp is there now: no translation";
  EXPECT_TRUE(UserLineUntouched());
  for (const ON_UUID& id : first) EXPECT_EQ(host.ActiveDoc()->LookupObject(id), nullptr);
  EXPECT_EQ(ImportedStarts().size(), 2u);
  EXPECT_EQ(Data()->m_cadObjectIds.size(), 2u);

  // Clearing off: a second copy, both listed.
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"ImportCAD", L"ClearCADModels", false));
  Button(kImport).TestClick();
  EXPECT_EQ(ImportedStarts().size(), 4u);
  EXPECT_EQ(Data()->m_cadObjectIds.size(), 4u);
  EXPECT_TRUE(UserLineUntouched());
}

TEST_F(CadImportTest, FailedOrEmptyTranslationsSkipTheModelAndTouchNothingOfTheUser) {
  OpenCadProject();
  for (const char* mode : {"exit:30", "exit:130", "exit:999", "empty"}) {
    setenv("NUBRA4RHINO_FAKE_TRANSLATOR", mode, 1);
    host.ActiveDoc()->LookupObject(user)->Select(true);
    imported.clear();
    Button(kImport).TestClick();
    EXPECT_EQ(imported, (std::vector<std::wstring>{ModelPath("ready.stp")})) << mode;
    EXPECT_FALSE(fs::exists(Native(ModelPath("part.stp")))) << mode;
    EXPECT_EQ(ImportedStarts().size(), 1u) << mode;
    EXPECT_TRUE(UserLineUntouched()) << mode;
  }
  // Each failed translation is shown with what its exit code means, not the
  // translator's command line; an empty result (success reported, nothing
  // written) only goes to the log.
  ASSERT_EQ(boxes.size(), 3u);
  // 999 as the system keeps it (231).
  const wchar_t* reasons[] = {L"ImportCAD.ModelNotRead", L"ImportCAD.ModelNotRead", L"ImportCAD.TranslatorError"};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_NE(boxes[i].find(L"ImportCAD.TranslationFailed\n" + ModelPath("part.gav") + L"\n"), std::wstring::npos)
        << win32::WideToUtf8(boxes[i]);
    EXPECT_NE(boxes[i].find(reasons[i]), std::wstring::npos) << win32::WideToUtf8(boxes[i]);
    EXPECT_EQ(boxes[i].find(L" -i"), std::wstring::npos) << win32::WideToUtf8(boxes[i]);
  }

  // An import that makes nothing places nothing and asks for nothing: the
  // user's answer queued for a getter stays unused.
  fs::rename(folder / "CadModel" / "ready.stp", folder / "CadModel" / "nothing.stp");
  WriteProject(folder / "site.nbprojx", {}, {RefModel{"CadModel\\nothing.gav"}});
  OpenProject(folder / "site.nbprojx");
  host.ActiveDoc()->LookupObject(user)->Select(true);
  host.QueueInput(rhino_host::Input::Objects({user}));
  Button(kImport).TestClick();
  EXPECT_EQ(imported.back(), ModelPath("nothing.stp"));
  EXPECT_TRUE(host.HasInput());
  EXPECT_TRUE(Data()->m_cadObjectIds.empty());
  EXPECT_TRUE(UserLineUntouched());
  Button(kImport).TestClick();
  EXPECT_TRUE(UserLineUntouched());

  // An import that fails is shown with the file's path.
  std::ofstream(folder / "CadModel" / "nothing.stp", std::ios::trunc).close();  // the importer refuses it
  boxes.clear();
  Button(kImport).TestClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(ModelPath("nothing.stp")), std::wstring::npos) << win32::WideToUtf8(boxes[0]);
}

TEST_F(CadImportTest, HungTranslatorIsStoppedAtTheLimitTheUserIsToldAndTheRestIsImported) {
  OpenCadProject();
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"ImportCAD", L"TranslationTimeLimit", 1));
  setenv("NUBRA4RHINO_FAKE_TRANSLATOR", "hang", 1);
  Button(kImport).TestClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(L"(1 s)"), std::wstring::npos);
  EXPECT_NE(boxes[0].find(ModelPath("part.gav")), std::wstring::npos);
  EXPECT_EQ(imported, (std::vector<std::wstring>{ModelPath("ready.stp")}));
  EXPECT_FALSE(fs::exists(Native(ModelPath("part.stp"))));
}

// What the import cannot do it says, naming the files: models whose GAV file
// is missing (and no STEP file beside it), and a translator that is not
// where the plug-in looks for it, with where that is. Nothing is imported.
using CadImportSessionTest = SessionTest;
TEST_F(CadImportSessionTest, MissingModelsAndAMissingTranslatorAreNamed) {
  const fs::path site = root / "site";
  WriteCloudFile(site / "grid.poc", 10);
  WriteProject(site / "site.nbprojx", {"grid.poc"},
               {RefModel{"CadModel\\nothere.gav"}, RefModel{"CadModel/gone.gav"}, RefModel{"CadModel\\part.gav"}});
  fs::create_directories(site / "CadModel");
  std::ofstream(site / "CadModel" / "part.gav") << "gav";
  ASSERT_FALSE(fs::exists(root / "plugin" / "STEP"));
  ASSERT_EQ(Run(Start("JPN") + "project " + Quoted((site / "site.nbprojx").string()) +
                "\nclick 5004\nactivate Top\nzoom Top\nclick 5005\npage 0 " + Quoted(Picture("files")) + "\ndraw Top " +
                Quoted(Picture("top")) + "\n"),
            "")
      << output;

  auto text = [](const wchar_t* key) {
    const std::string told = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"ImportCAD", key));
    EXPECT_EQ(told.find("ImportCAD."), std::string::npos) << "a text of the pool: " << told;
    return told;
  };
  const std::string models = (site / "CadModel").string() + "/";
  EXPECT_NE(output.find("message: " + text(L"ModelMissing") + "\n" + models + "nothere.gav\n" + models + "gone.gav\n"),
            std::string::npos)
      << output;
  // Named as the build makes it.
  const std::string translator = (root / "plugin").string() + "/STEP/" TRANSLATOR_NAME;
  EXPECT_NE(output.find("message: " + text(L"TranslatorMissing") + "\n" + translator + "\n" +
                        text(L"ModelsNotTranslated") + "\n" + models + "part.gav\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("CreateProcess"), std::string::npos) << output;
  EXPECT_TRUE(host.ActiveDoc()->Objects().empty());
  EXPECT_TRUE(Data()->m_cadObjectIds.empty());
  // The cloud is there, alone: its end points drawn, nothing between them.
  const gl_test_support::Image top = ReadPicture("top");
  CRhinoView& view = *host.FindView(L"Top");
  const ON_2iPoint first = Pixel(view, ON_3dPoint(0, 0, 0)), last = Pixel(view, ON_3dPoint(9, 0, 0));
  EXPECT_GT(DrawnPixels(top, first.x - 1, first.y - 1, first.x + 2, first.y + 2), 0);
  EXPECT_GT(DrawnPixels(top, last.x - 1, last.y - 1, last.x + 2, last.y + 2), 0);
  EXPECT_EQ(DrawnPixels(top, 0, 0, top.width, first.y - 4) + DrawnPixels(top, 0, first.y + 5, top.width, top.height),
            0);
}

// A translator that is there but cannot be started is named by its path,
// with the system's reason in the user's language (its number says no
// more); nothing is imported.
TEST_F(CadImportSessionTest, ATranslatorThatCannotStartIsNamedWithTheSystemsReason) {
  const fs::path site = root / "site", program = root / "plugin" / "STEP" / TRANSLATOR_NAME;
  WriteProject(site / "site.nbprojx", {}, {RefModel{"CadModel\\part.gav"}});
  fs::create_directories(site / "CadModel");
  std::ofstream(site / "CadModel" / "part.gav") << "gav";
  fs::create_directories(program.parent_path());
  fs::copy_file(FAKE_GAV2STEP, program);
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);  // not to be run
  ASSERT_EQ(Run(Start("JPN") + "project " + Quoted((site / "site.nbprojx").string()) + "\nclick 5004\nclick 5005\n"),
            "")
      << output;
  const std::string heading = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"ImportCAD", L"TranslationFailed"));
  const std::string reason = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"ImportCAD", L"StartDenied"));
  EXPECT_EQ(reason.find("ImportCAD."), std::string::npos) << "a text of the pool: " << reason;
  EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](char c) { return (c & 0x80) != 0; })) << reason;
  EXPECT_NE(output.find("message: " + heading + "\n" + (site / "CadModel").string() + "/part.gav\n" + program.string() +
                        ": " + reason + "\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("CreateProcess error"), std::string::npos) << output;
  EXPECT_TRUE(host.ActiveDoc()->Objects().empty());
}

// Escape pressed while a model translates stops that translation only, as a
// script presses it: the user chose it, so nothing is said.
TEST_F(CadImportTest, EscapeInAScriptStopsTheTranslationAndTheRestIsImported) {
  OpenCadProject();
  setenv("NUBRA4RHINO_FAKE_TRANSLATOR", "hang", 1);
  std::istringstream script("key escape\nclick 5005\n");
  std::ostringstream log;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(rhino_host::RunHostScript(script, log, &error), 0) << error << log.str();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(log.str().find("message:"), std::string::npos) << log.str();
  EXPECT_EQ(imported, (std::vector<std::wstring>{ModelPath("ready.stp")}));
  EXPECT_FALSE(fs::exists(Native(ModelPath("part.stp"))));
}

// A translation that fails is told in the user's words and language: a
// translator ended by a signal stopped unexpectedly, and each code the
// translator documents says what it means; a number follows only a code it
// does not document.
struct TranslatorFailureSessionTest : SessionTest, ::testing::WithParamInterface<const char*> {
  void TearDown() override {
    unsetenv("NUBRA4RHINO_FAKE_TRANSLATOR");
    SessionTest::TearDown();
  }
};
TEST_P(TranslatorFailureSessionTest, EachFailureIsToldInTheUsersWords) {
  const std::string language = GetParam();
  const fs::path site = root / "site";
  WriteProject(site / "site.nbprojx", {}, {RefModel{"CadModel\\part.gav"}});
  fs::create_directories(site / "CadModel");
  std::ofstream(site / "CadModel" / "part.gav") << "gav";
  fs::create_directories(root / "plugin" / "STEP");
  fs::copy_file(FAKE_GAV2STEP, root / "plugin" / "STEP" / TRANSLATOR_NAME);
  ASSERT_EQ(Run(Start(language.c_str()) + "project " + Quoted((site / "site.nbprojx").string()) + "\nclick 5004\n"), "")
      << output;
  auto told = [&](const wchar_t* key) {
    const std::string text = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"ImportCAD", key));
    EXPECT_EQ(text.find("ImportCAD."), std::string::npos) << "a text of the pool: " << text;
    EXPECT_EQ(language != "ENG", std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) << text;
    return text;
  };
  const struct {
    const char* mode;
    const wchar_t* key;
    const char* number;
  } cases[] = {
      {"signal:11", L"TranslatorStopped", ""},  // a crash
      {"signal:9", L"TranslatorStopped", ""},   // killed
      {"exit:120", L"ModelPathTooLong", ""},
      {"exit:220", L"StepPathTooLong", ""},
      {"exit:101", L"TranslatorNotSetUp", ""},
      {"exit:110", L"TranslatorArguments", ""},
      {"exit:999", L"TranslatorError", ""},  // 231 as the system keeps it
      {"exit:30", L"ModelNotRead", ""},
      {"exit:40", L"StepNotWritten", ""},
      {"exit:7", L"TranslatorUnknownCode", " (7)"},
  };
  const std::string heading =
      "message: " + told(L"TranslationFailed") + "\n" + (site / "CadModel").string() + "/part.gav\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    setenv("NUBRA4RHINO_FAKE_TRANSLATOR", c.mode, 1);
    const std::size_t from = output.size();
    ASSERT_EQ(Run("click 5005\n"), "") << output;
    EXPECT_EQ(output.substr(from), heading + told(c.key) + c.number + "\n");
  }
  EXPECT_TRUE(host.ActiveDoc()->Objects().empty());
}

// A project folder whose name holds a double quote cannot be passed to the
// translator: the import names the path and says why, in the user's words.
TEST_P(TranslatorFailureSessionTest, AFolderWithADoubleQuoteIsNamedWithWhy) {
  const std::string language = GetParam();
  const fs::path site = root / "si\"te";  // a quote the runner's quoted word keeps
  WriteProject(site / "site.nbprojx", {}, {RefModel{"CadModel\\part.gav"}});
  fs::create_directories(site / "CadModel");
  std::ofstream(site / "CadModel" / "part.gav") << "gav";
  fs::create_directories(root / "plugin" / "STEP");
  fs::copy_file(FAKE_GAV2STEP, root / "plugin" / "STEP" / TRANSLATOR_NAME);
  const std::size_t from = output.size();
  ASSERT_EQ(Run(Start(language.c_str()) + "project " + Quoted((site / "site.nbprojx").string()) +
                "\nclick 5004\nclick 5005\n"),
            "")
      << output;
  const auto told = [](const wchar_t* key) { return win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"ImportCAD", key)); };
  EXPECT_NE(output.find("message: " + told(L"ImportFailed") + "\n" + (site / "CadModel").string() +
                            "/part.stp: " + told(L"StartBadText") + "\n",
                        from),
            std::string::npos)
      << output;
  EXPECT_TRUE(host.ActiveDoc()->Objects().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatorFailureSessionTest, ::testing::Values("ENG", "JPN", "CHS"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace nubra4rhino_test
