// The CAD import end to end: a corpus solid made into the project's GAV
// model by STEP2gav, translated back by our own gav2STEP installed where the
// plug-in looks for it, read by the host's import through Open CASCADE, and
// placed where the project puts the model.
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "FilePageTestSupport.h"
#include "SessionTestSupport.h"
#include "SharedDir.h"
#include "rhino_sdk/StepImport.h"

namespace nubra4rhino_test {
namespace {

std::string Native(const std::wstring& path) {
  std::string text = win32::WideToUtf8(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// The end points of every edge whose ends differ (closed edges have no chord),
// in mm.
std::optional<std::vector<std::pair<ON_3dPoint, ON_3dPoint>>> EdgeChords(const std::string& step_file) {
  STEPControl_Reader reader;
  if (reader.ReadFile(step_file.c_str()) != IFSelect_RetDone) return std::nullopt;
  reader.TransferRoots();
  std::vector<std::pair<ON_3dPoint, ON_3dPoint>> chords;
  for (TopExp_Explorer e(reader.OneShape(), TopAbs_EDGE); e.More(); e.Next()) {
    TopoDS_Vertex a, b;
    TopExp::Vertices(TopoDS::Edge(e.Current()), a, b);
    if (a.IsNull() || b.IsNull()) continue;
    const gp_Pnt p = BRep_Tool::Pnt(a), q = BRep_Tool::Pnt(b);
    if (p.Distance(q) == 0) continue;
    chords.push_back({ON_3dPoint(p.X(), p.Y(), p.Z()), ON_3dPoint(q.X(), q.Y(), q.Z())});
  }
  return chords;
}

TEST_F(FilePageTest, CorpusSolidIsTranslatedByOurTranslatorImportedAndPlaced) {
  const fs::path solid = pellam_test::SharedDir() / "corpus" / "nist" / "nist_ftc_11_asme1_rb.stp";
  if (!fs::exists(solid)) SHARED_DATA_ABSENT() << solid;
  const auto original = EdgeChords(solid.string());
  ASSERT_TRUE(original.has_value() && !original->empty());

  // The project: its model made from the corpus solid, in a folder whose
  // name has blanks and Japanese characters; the translator where the
  // plug-in looks for it.
  const fs::path folder = root / "現場 data", models = folder / "CadModel";
  fs::create_directories(models);
  const std::string step2gav = std::string("\"") + STEP2GAV_PROGRAM + "\" \"-i" + solid.string() + "\" \"-o" +
                               (models / "bracket.gav").string() + "\" > /dev/null";
  ASSERT_EQ(std::system(step2gav.c_str()), 0);
  fs::create_directories(root / "plugin" / "STEP");
  fs::copy_file(GAV2STEP_PROGRAM, root / "plugin" / "STEP" / TRANSLATOR_NAME);
  // A quarter turn about z, then (100, -50, 25) mm; the document is in cm.
  RefModel model{"CadModel\\bracket.gav"};
  model.matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, -50, 25, 1};
  WriteProject(folder / "site.nbprojx", {}, {model});

  LoadWithDocument(ON::LengthUnitSystem::Centimeters);
  // The import brings the file's millimetres into the document's units, as
  // the modeller's own import does.
  host.SetImporter([](CRhinoDoc& doc, const std::wstring& path) {
    const auto chords = EdgeChords(Native(path));
    if (!chords.has_value()) return false;
    const double s = ON::UnitScale(ON::LengthUnitSystem::Millimeters, doc.UnitSystem());
    for (const auto& [p, q] : *chords) doc.AddCurveObject(ON_LineCurve(ON_Line(p * s, q * s)))->Select(true);
    return !chords->empty();
  });
  ASSERT_NE(Page(), nullptr);
  OpenProject(folder / "site.nbprojx");
  const ON_UUID user =
      host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0))))->Id();
  Button(kImport).TestClick();
  ASSERT_TRUE(fs::exists(models / "bracket.stp")) << "gav2STEP wrote the model";
  EXPECT_TRUE(boxes.empty());

  // Every imported chord is the original one, turned, moved and in cm.
  const std::vector<ON_UUID> ids = Data()->m_cadObjectIds;
  ASSERT_EQ(ids.size(), original->size());
  ON_BoundingBox expected, got;
  for (const auto& [p, q] : *original)
    for (const ON_3dPoint& v : {p, q})
      expected.Set(ON_3dPoint((-v.y + 100) / 10, (v.x - 50) / 10, (v.z + 25) / 10), true);
  for (const ON_UUID& id : ids) {
    const CRhinoObject* object = host.ActiveDoc()->LookupObject(id);
    ASSERT_NE(object, nullptr);
    const auto* line = dynamic_cast<const ON_Curve*>(object->Geometry());
    got.Set(line->PointAtStart(), true);
    got.Set(line->PointAtEnd(), true);
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(got.m_min[k], expected.m_min[k], 1e-4) << k;
    EXPECT_NEAR(got.m_max[k], expected.m_max[k], 1e-4) << k;
  }

  // A second import with the user's line selected: exactly the listed
  // objects go, the translation is not run again.
  const auto written = fs::last_write_time(models / "bracket.stp");
  host.ActiveDoc()->LookupObject(user)->Select(true);
  Button(kImport).TestClick();
  for (const ON_UUID& id : ids) EXPECT_EQ(host.ActiveDoc()->LookupObject(id), nullptr);
  EXPECT_NE(host.ActiveDoc()->LookupObject(user), nullptr);
  EXPECT_EQ(Data()->m_cadObjectIds.size(), ids.size());
  EXPECT_EQ(host.ActiveDoc()->Objects().size(), ids.size() + 1);
  EXPECT_EQ(fs::last_write_time(models / "bracket.stp"), written);
}

// The example project in a folder whose name has two blanks in a row: the
// import script carries the path as the platform writes it, unquoted, and the
// host's STEP import puts the box's twelve edges where the project places it;
// a second import replaces them.
TEST_F(FilePageTest, ExampleProjectsBoxIsImportedWhereTheProjectPlacesItAndReplacedByASecondImport) {
  const fs::path folder = root / "two  blanks";
  fs::create_directories(folder / "CadModel");
  for (const char* file : {"site.nbprojx", "grid.poc", "CadModel/box.stp"})
    fs::copy_file(fs::path(EXAMPLES_DIR) / file, folder / file);
  LoadWithDocument(ON::LengthUnitSystem::Centimeters);
  host.SetImporter(rhino_host::ImportStepEdges);
  ASSERT_NE(Page(), nullptr);
  OpenProject(folder / "site.nbprojx");

  auto imported = [&] {
    ON_BoundingBox box;
    for (const ON_UUID& id : Data()->m_cadObjectIds) {
      const CRhinoObject* object = host.ActiveDoc()->LookupObject(id);
      if (object == nullptr) return ON_BoundingBox();
      const auto* line = dynamic_cast<const ON_LineCurve*>(object->Geometry());
      if (line == nullptr) return ON_BoundingBox();
      box.Set(line->PointAtStart(), box.IsValid());
      box.Set(line->PointAtEnd(), true);
    }
    return box;
  };
  const std::wstring script = L"~_-Import " + win32::Utf8ToWide((folder / "CadModel" / "box.stp").c_str()) + L" _Enter";
  for (int round = 0; round < 2; ++round) {
    const std::vector<ON_UUID> before = Data()->m_cadObjectIds;
    Button(kImport).TestClick();
    EXPECT_TRUE(boxes.empty()) << round;
    EXPECT_NE(std::find(host.ScriptLog().begin(), host.ScriptLog().end(), script), host.ScriptLog().end()) << round;
    // 2 x 2 x 1 mm placed at (1.5, 1.5, 0) mm, in cm.
    ASSERT_EQ(Data()->m_cadObjectIds.size(), 12u) << round;
    EXPECT_EQ(host.ActiveDoc()->Objects().size(), 12u) << round;
    const ON_BoundingBox box = imported();
    ASSERT_TRUE(box.IsValid()) << round;
    EXPECT_LT(box.m_min.DistanceTo(ON_3dPoint(0.15, 0.15, 0)), 1e-9) << round;
    EXPECT_LT(box.m_max.DistanceTo(ON_3dPoint(0.35, 0.35, 0.1)), 1e-9) << round;
    for (const ON_UUID& id : before) EXPECT_EQ(host.ActiveDoc()->LookupObject(id), nullptr) << round;
  }
}

// The plug-in as the build leaves it: its translator in "STEP" beside it.
// The example project with its box as a GAV file only: the Import button
// translates it with that translator and the box's edges lie over the grid.
using BuiltPlugInSessionTest = SessionTest;
TEST_F(BuiltPlugInSessionTest, TheBuiltPlugInFindsItsTranslatorAndImportsAGavModel) {
  const fs::path site = root / "site";
  fs::create_directories(site / "CadModel");
  for (const char* file : {"site.nbprojx", "grid.poc"}) fs::copy_file(fs::path(EXAMPLES_DIR) / file, site / file);
  const std::string step2gav = std::string("\"") + STEP2GAV_PROGRAM +
                               "\" \"-i" EXAMPLES_DIR "/CadModel/box.stp\" \"-o" +
                               (site / "CadModel" / "box.gav").string() + "\" > /dev/null";
  ASSERT_EQ(std::system(step2gav.c_str()), 0);
  module = NUBRA4RHINO_PLUGIN;
  ASSERT_EQ(Run(Start() + "project " + Quoted((site / "site.nbprojx").string()) +
                "\nclick 5004\nclick 5005\nactivate Top\nzoom Top\ndraw Top " + Quoted(Picture("top")) + "\n"),
            "")
      << output;
  EXPECT_TRUE(fs::exists(site / "CadModel" / "box.stp")) << "translated beside its model";
  EXPECT_EQ(output.find("message:"), std::string::npos) << output;
  EXPECT_EQ(Data()->m_cadObjectIds.size(), 12u) << "the box's edges";

  // Each corner of the box's top, 2 x 2 mm at (1.5, 1.5, 1), where two of
  // its edges meet; the middle of the grid's cell under it holds nothing.
  const gl_test_support::Image top = ReadPicture("top");
  CRhinoView& view = *host.FindView(L"Top");
  for (const ON_3dPoint& corner :
       {ON_3dPoint(1.5, 1.5, 1), ON_3dPoint(3.5, 1.5, 1), ON_3dPoint(1.5, 3.5, 1), ON_3dPoint(3.5, 3.5, 1)}) {
    const ON_2iPoint p = Pixel(view, corner);
    EXPECT_GT(DrawnPixels(top, p.x - 1, p.y - 1, p.x + 2, p.y + 2), 0) << p.x << ", " << p.y;
  }
  const ON_2iPoint middle = Pixel(view, ON_3dPoint(2.5, 2.5, 0));
  EXPECT_EQ(DrawnPixels(top, middle.x - 3, middle.y - 3, middle.x + 4, middle.y + 4), 0);
}

// Our translator takes a model path of at most 260 bytes: a project whose
// model path is 260 bytes long imports its model, one of 261 bytes is
// refused by the translator (code 120), and the user reads the limit it
// keeps, in the user's language.
struct ModelPathLimitSessionTest : SessionTest, ::testing::WithParamInterface<const char*> {};
TEST_P(ModelPathLimitSessionTest, TheTranslatorsLimitIsToldAsItKeepsIt) {
  const std::string language = GetParam();
  const struct {
    const char* language;
    const char* too_long;
  } texts[] = {
      {"ENG", "The path of the CAD model file is too long for the translator (at most 260 bytes)."},
      {"JPN", "CAD モデルファイルのパスが長すぎて、変換プログラムで扱えません（260 バイトまで）。"},
      {"CHS", "CAD 模型文件的路径过长，转换程序无法处理（最多 260 字节）。"},
  };
  const auto& text = TextsOf(texts, language);
  fs::create_directories(root / "plugin" / "STEP");
  fs::copy_file(GAV2STEP_PROGRAM, root / "plugin" / "STEP" / TRANSLATOR_NAME);
  const fs::path gav = root / "box.gav";
  const std::string step2gav = std::string("\"") + STEP2GAV_PROGRAM +
                               "\" \"-i" EXAMPLES_DIR "/CadModel/box.stp\" \"-o" + gav.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(step2gav.c_str()), 0);
  ASSERT_EQ(Run(Start(language.c_str())), "") << output;
  for (const std::size_t bytes : {std::size_t{260}, std::size_t{261}}) {
    SCOPED_TRACE(bytes);
    // A folder whose name pads "<folder>/CadModel/m.gav" to the length.
    const std::string prefix = (root / std::to_string(bytes)).string() + "-";
    ASSERT_LT(prefix.size() + 15, bytes);
    const fs::path folder = prefix + std::string(bytes - 15 - prefix.size(), 'a');
    const fs::path model = folder / "CadModel" / "m.gav";
    ASSERT_EQ(model.string().size(), bytes);
    WriteProject(folder / "p.nbprojx", {}, {RefModel{"CadModel\\m.gav"}});
    fs::create_directories(model.parent_path());
    fs::copy_file(gav, model);
    const std::size_t from = output.size();
    ASSERT_EQ(Run("project " + Quoted((folder / "p.nbprojx").string()) + "\nclick 5004\nclick 5005\n"), "") << output;
    if (bytes == 260) {
      EXPECT_EQ(output.find("message:", from), std::string::npos) << output.substr(from);
      EXPECT_TRUE(fs::exists(folder / "CadModel" / "m.stp"));
      EXPECT_EQ(Data()->m_cadObjectIds.size(), 12u) << "the box's edges";
    } else {
      EXPECT_EQ(output.substr(from),
                "message: " + win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"ImportCAD", L"TranslationFailed")) + "\n" +
                    model.string() + "\n" + text.too_long + "\n");
      EXPECT_FALSE(fs::exists(folder / "CadModel" / "m.stp"));
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Languages, ModelPathLimitSessionTest, ::testing::Values("ENG", "JPN", "CHS"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace nubra4rhino_test
