// Real files from other systems: every loop closes, every vertex lies on its
// edges' curves and its faces' surfaces, and the solids, shells and faces are
// those Open CASCADE reads from the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include "BrepTestSupport.h"
#include "DataDrivenSuite.h"

namespace {

namespace fs = std::filesystem;
using namespace brep_test;

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  const fs::path root = SharedDir() + "/corpus";
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (entry.is_regular_file() && (extension == ".stp" || extension == ".step"))
      files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Distinct solids, shells and faces of shells of what Open CASCADE transfers
// (shared parts once; none from a file of parts in other files, which its
// plain reader does not follow, nor from CSG or tessellated shapes), or all -1
// with the reason in *unread when it does not read the file. Faces outside
// shells (free surfaces of a geometric set) are the free-element loaders' and
// not counted: the reader's shells are compared.
std::array<int, 3> OpenCascadeCounts(const std::string& path, const char** unread) {
  STEPControl_Reader reader;
  *unread = nullptr;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
    *unread = "Open CASCADE does not read the file";
    return {-1, -1, -1};
  }
  if (reader.TransferRoots() == 0 || reader.NbShapes() == 0) return {0, 0, 0};
  const TopoDS_Shape shape = reader.OneShape();
  std::set<const void*> solids, shells, faces;
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) solids.insert(e.Current().TShape().get());
  for (TopExp_Explorer e(shape, TopAbs_SHELL); e.More(); e.Next()) {
    shells.insert(e.Current().TShape().get());
    for (TopExp_Explorer f(e.Current(), TopAbs_FACE); f.More(); f.Next()) faces.insert(f.Current().TShape().get());
  }
  return {static_cast<int>(solids.size()), static_cast<int>(shells.size()), static_cast<int>(faces.size())};
}

// Vertices of spherical faces that lie beyond the file's uncertainty from the
// kernel's sphere patch, sized to the face's box (at most 0.001 of the
// file's unit past the patch's border): mm allowed per file.
const std::map<std::string, double> kSphereCorners = {{"cax-if/trj9_ap209-td.stp", 0.01},
                                                      {"nist/nist_ftc_07_asme1_rd.stp", 0.06},
                                                      {"nist/nist_stc_07_asme1_ap242-e3.stp", 0.03}};

bool Mentions(RoseDesign* design, const char* type) { return !design->instancesOf(type).empty(); }

class BrepCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(BrepCorpus, LoopsCloseVerticesLieOnTheirGeometryAndCountsMatch) {
  const std::string path = SharedDir() + "/corpus/" + GetParam();
  LoadedDesign design(path);
  ASSERT_NE(design.design(), nullptr);
  ko_QnStepToGavOpt options;
  options.ConvertGroup = true;  // keeps EntityMap, which tells solids from closed surface models
  STEP2VOD reader(&options);
  testing::internal::CaptureStdout();
  const dv_Handle body = LoadAllShapeRepresentations(&reader);
  const std::string console = testing::internal::GetCapturedStdout();
  // The file's own uncertainty, the largest of its shape representations,
  // without the reader's cap.
  options.MaxAllowableFileTol = 0.0;
  double tolerance_mm = 1e-3;
  for (RoseObject* object : design.design()->instancesOf("shape_representation")) {
    const ContextUnits units = reader.LoadContextUnits(rose_cast<stp_representation>(object)->context_of_items(), 0.0);
    tolerance_mm = std::max(tolerance_mm, units.UncertaintyMm());
  }

  const Consistency c = CheckConsistency({body});
  EXPECT_LE(c.loop_gap, tolerance_mm);
  EXPECT_LE(c.vertex_off_curve, tolerance_mm);
  const auto known = kSphereCorners.find(GetParam());
  EXPECT_LE(c.vertex_off_surface, known != kSphereCorners.end() ? known->second : tolerance_mm);

  // The solids and shells of b-reps and surface models are compared, beside
  // whatever else a file holds: tessellated items (which Open CASCADE does not
  // translate) become polygons, and geometric sets free elements, neither in a
  // shell. A faceted brep is a solid to Open CASCADE and polygons to the reader.
  RoseDesign* d = design.design();
  if (Mentions(d, "faceted_brep")) GTEST_SKIP() << "counts not compared: the file holds a faceted_brep";
  const char* unread = nullptr;
  const std::array<int, 3> occt = OpenCascadeCounts(path, &unread);
  if (unread != nullptr) GTEST_SKIP() << "counts not compared: " << unread;
  EXPECT_EQ(console.find("Failed to convert STEP entity"), std::string::npos) << console.substr(0, 2000);
  const TopologyCounts ours = CountTopology({body});
  EXPECT_EQ(ours.faces, occt[2]);
  EXPECT_EQ(ours.shells, occt[1]);
  std::set<dv_Handle> solids;
  for (const auto& [entity, element] : reader.EntityMap)
    if (entity->isa("manifold_solid_brep")) solids.insert(element);
  EXPECT_EQ(static_cast<int>(solids.size()), occt[0]);
}

std::string Name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

TEST(BrepCorpusFiles, AreFound) { pellam_test::ExpectCases(CorpusFiles().size(), SharedDir() + "/corpus"); }

INSTANTIATE_TEST_SUITE_P(Files, BrepCorpus, ::testing::ValuesIn(CorpusFiles()), Name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BrepCorpus);

}  // namespace
