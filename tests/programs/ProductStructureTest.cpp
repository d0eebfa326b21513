// STEP2gav carries the product structure of real assemblies into the GAV
// file: read back through the kernel, every placed part lands where Open
// CASCADE puts it when it reads the same STEP file.
#include "SharedDir.h"
#include <gtest/gtest.h>

#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "dravon/dravon.h"
#include "dravon/g3.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

fs::path SharedDir() { return pellam_test::SharedDir(); }

// One placed part: where a known point of the part's own frame ends up in the
// model, in millimetres.
struct Leaf {
  std::array<double, 3> point;
  bool operator<(const Leaf& other) const { return point < other.point; }
};

constexpr double kProbe[3] = {1.0, 2.0, 3.0};

using Matrix = std::array<double, 16>;
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      for (int k = 0; k < 4; ++k) out[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
  return out;
}

Leaf Apply(const Matrix& m) {
  Leaf leaf{};
  for (int row = 0; row < 3; ++row)
    leaf.point[row] = m[row * 4] * kProbe[0] + m[row * 4 + 1] * kProbe[1] + m[row * 4 + 2] * kProbe[2] + m[row * 4 + 3];
  return leaf;
}

// The tree of a GAV file as the kernel reads it back.
struct GavTree {
  std::vector<Leaf> leaves;
  int assemblies = 0;  // distinct assemblies reached from the top
  int instances = 0;   // instances met on the way down, counted per path
  int invisible = 0;   // leaves below an invisible instance
  std::vector<std::string> top_names;
};

void Walk(dv_Handle assembly, const Matrix& placement, bool visible, GavTree* tree, std::vector<dv_Handle>* seen,
          int depth) {
  ASSERT_LT(depth, 64);
  if (std::find(seen->begin(), seen->end(), assembly) == seen->end()) {
    seen->push_back(assembly);
    ++tree->assemblies;
  }
  int count = 0;
  dv_Handle* instances = nullptr;
  ASSERT_EQ(dv_GetAssemblyInstance(assembly, &count, &instances), 0);
  for (int i = 0; i < count; ++i) {
    ++tree->instances;
    Matrix local{};
    ASSERT_EQ(dv_GetInstanceMatrix44(instances[i], local.data()), 0);
    int shown = 1;
    dv_GetInstanceDispAttr(instances[i], 1, &shown);
    const Matrix world = Multiply(placement, local);
    int kind = -1;
    dv_Handle element = nullptr;
    ASSERT_EQ(dv_GetContent(instances[i], &kind, &element), 0);
    if (kind == dv_KindAssembly) {
      Walk(element, world, visible && shown != 0, tree, seen, depth + 1);
    } else {
      tree->leaves.push_back(Apply(world));
      if (!(visible && shown != 0)) ++tree->invisible;
    }
  }
  dv_free(&instances);
}

GavTree ReadGavTree(const fs::path& path) {
  GavTree tree;
  dv_clrall();
  if (dv_stflrd(path.c_str()) != 0 || dv_rednut() != 0) {
    ADD_FAILURE() << "GAV file not read back: " << path;
    return tree;
  }
  int count = 0;
  dv_Handle* tops = nullptr;
  dv_CollectTopAssembly(&count, &tops);
  std::vector<dv_Handle> seen;
  for (int i = 0; i < count; ++i) {
    std::string name;
    dv_GetAssemblyName(tops[i], &name);
    tree.top_names.push_back(name);
    Walk(tops[i], kIdentity, true, &tree, &seen, 0);
  }
  dv_free(&tops);
  // Parts placed nowhere stand in the model at its origin.
  int bodies = 0;
  dv_Handle* all = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &bodies, &all);
  for (int i = 0; i < bodies; ++i) {
    int placed = 0;
    dv_GetBodyInstances(all[i], &placed, nullptr);
    if (placed == 0) tree.leaves.push_back(Apply(kIdentity));
  }
  dv_free(&all);
  dv_clrall();
  return tree;
}

// Open CASCADE's tree of the same STEP file.
struct OcctTree {
  std::vector<Leaf> leaves;
  int roots = 0;
};

void WalkOcct(const Handle(XCAFDoc_ShapeTool) & shapes, const TDF_Label& label, const gp_Trsf& placement,
              OcctTree* tree, int depth) {
  ASSERT_LT(depth, 64);
  if (!XCAFDoc_ShapeTool::IsAssembly(label)) {
    // A part without geometry has no position worth comparing.
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
    if (shape.IsNull() || !TopoDS_Iterator(shape).More()) return;
    const gp_Pnt point = gp_Pnt(kProbe[0], kProbe[1], kProbe[2]).Transformed(placement);
    tree->leaves.push_back(Leaf{{point.X(), point.Y(), point.Z()}});
    return;
  }
  TDF_LabelSequence components;
  XCAFDoc_ShapeTool::GetComponents(label, components);
  for (Standard_Integer i = 1; i <= components.Length(); ++i) {
    TDF_Label referred;
    if (!XCAFDoc_ShapeTool::GetReferredShape(components.Value(i), referred)) continue;
    const gp_Trsf local = XCAFDoc_ShapeTool::GetLocation(components.Value(i)).Transformation();
    WalkOcct(shapes, referred, placement * local, tree, depth + 1);
  }
}

OcctTree ReadOcctTree(const fs::path& path) {
  OcctTree tree;
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
    ADD_FAILURE() << "Open CASCADE cannot read " << path;
    return tree;
  }
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence roots;
  shapes->GetFreeShapes(roots);
  tree.roots = roots.Length();
  for (Standard_Integer i = 1; i <= roots.Length(); ++i) WalkOcct(shapes, roots.Value(i), gp_Trsf(), &tree, 0);
  application->Close(document);
  return tree;
}

// Every placement of the smaller tree is found in the larger one. The trees
// may differ by the own shapes of assemblies, which the two readers place
// differently (an empty own shape, or one read from an external file).
void ExpectSameLeaves(const std::vector<Leaf>& ours, const std::vector<Leaf>& theirs) {
  const bool ours_smaller = ours.size() <= theirs.size();
  const std::vector<Leaf>& smaller = ours_smaller ? ours : theirs;
  const std::vector<Leaf>& larger = ours_smaller ? theirs : ours;
  std::string listed;
  for (const Leaf& leaf : larger)
    listed += " (" + std::to_string(leaf.point[0]) + ", " + std::to_string(leaf.point[1]) + ", " +
              std::to_string(leaf.point[2]) + ")";
  std::vector<bool> used(larger.size(), false);
  for (const Leaf& leaf : smaller) {
    bool matched = false;
    for (std::size_t j = 0; j < larger.size() && !matched; ++j) {
      if (used[j]) continue;
      double distance = 0.0;
      for (int k = 0; k < 3; ++k) distance = std::max(distance, std::fabs(leaf.point[k] - larger[j].point[k]));
      if (distance < 1e-6 * (1.0 + std::fabs(leaf.point[0]) + std::fabs(leaf.point[1]) + std::fabs(leaf.point[2]))) {
        used[j] = matched = true;
      }
    }
    EXPECT_TRUE(matched) << (ours_smaller ? "ours" : "Open CASCADE's") << " at (" << leaf.point[0] << ", "
                         << leaf.point[1] << ", " << leaf.point[2] << ") not in" << listed;
  }
}

struct StructureCase {
  const char* name;
  const char* file;  // below the shared folder
  int assemblies;    // distinct assemblies below the top ones, the top ones included
  int leaves;        // placed parts, counted per path
  int invisible;
  bool oracle = true;               // false where Open CASCADE reads no assembly at all
  const char* waits_for = nullptr;  // a loader this case needs that is not built yet
};

void PrintTo(const StructureCase& c, std::ostream* out) { *out << c.name; }

class ProductStructure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(ProductStructure, PartsLandWhereOpenCascadePutsThem) {
  const StructureCase& c = GetParam();
  const fs::path input = SharedDir() / c.file;
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  if (c.waits_for != nullptr) GTEST_SKIP() << "waits for " << c.waits_for;
  ScratchFolder folder;
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(run.console.find("not found"), std::string::npos) << run.console;

  const GavTree ours = ReadGavTree(folder / "out.gav");
  EXPECT_EQ(ours.assemblies, c.assemblies);
  EXPECT_EQ(static_cast<int>(ours.leaves.size()), c.leaves);
  EXPECT_EQ(ours.invisible, c.invisible);
  EXPECT_LE(ours.top_names.size(), 1u);
  if (!c.oracle) return;
  const OcctTree theirs = ReadOcctTree(input);
  ExpectSameLeaves(ours.leaves, theirs.leaves);
}

// A faceted part read as polygons and used twice: one body holds the
// polygons, both instances place it, and no part is reported as failed.
TEST(ProductStructurePolygons, PolygonPartIsReadOnceAndPlacedByEveryInstance) {
  const fs::path input = SharedDir() / "corpus/brlcad/ap203e2_mapped_assembly.stp";
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(run.console.find("Failed to convert"), std::string::npos) << run.console;

  dv_clrall();
  ASSERT_EQ(dv_stflrd((folder / "out.gav").c_str()), 0);
  ASSERT_EQ(dv_rednut(), 0);
  int count = 0;
  dv_Handle* bodies = nullptr;
  ASSERT_EQ(dv_GetModelAllBody(dv_GetModel(), &count, &bodies), 0);
  ASSERT_EQ(count, 1);
  int instances = 0;
  dv_GetBodyInstances(bodies[0], &instances, nullptr);
  EXPECT_EQ(instances, 2);
  int reps = 0;
  dv_Handle* list = nullptr;
  ASSERT_EQ(g3_GetBodyAllCompRep(bodies[0], &reps, &list), 0);
  int polygon_reps = 0;
  for (int i = 0; i < reps; ++i)
    if (g3_CastCompRepToPolygonRep(list[i]) != nullptr) ++polygon_reps;
  EXPECT_EQ(polygon_reps, 1);
  dv_free(&list);
  dv_free(&bodies);
  // Nothing is left for the writer to turn into a body placed nowhere.
  g3_CnvOccTreeToV2AssemblyAll(0);
  ASSERT_EQ(dv_GetModelAllBody(dv_GetModel(), &count, &bodies), 0);
  EXPECT_EQ(count, 1);
  dv_free(&bodies);
  dv_clrall();
}

// The names along each instance path with a colour, and the colour in thousandths.
std::multiset<std::string> PathColours(const fs::path& gav) {
  std::multiset<std::string> found;
  dv_clrall();
  if (dv_stflrd(gav.c_str()) != 0 || dv_rednut() != 0) {
    ADD_FAILURE() << "GAV file not read back: " << gav;
    return found;
  }
  std::vector<dv_InstancePathColor> colours;
  EXPECT_EQ(dv_GetInstancePathColors(&colours), 0);
  for (const dv_InstancePathColor& colour : colours) {
    std::string text;
    for (dv_Handle instance : colour.path) {
      std::string name;
      dv_GetInstanceName(instance, &name);
      text += name + "/";
    }
    for (double c : colour.rgb) text += " " + std::to_string(std::lround(c * 1000));
    found.insert(text);
  }
  dv_clrall();
  return found;
}

int ColouredVolumes(const fs::path& gav) {
  dv_clrall();
  int coloured = 0;
  if (dv_stflrd(gav.c_str()) != 0 || dv_rednut() != 0) return -1;
  int count = 0;
  dv_Handle* bodies = nullptr;
  if (dv_GetModelAllBody(dv_GetModel(), &count, &bodies) != 0) return -1;
  for (int b = 0; b < count; ++b) {
    int volumes = 0;
    dv_Handle* list = nullptr;
    if (dv_GetAllVolume(bodies[b], &volumes, &list) != 0) continue;
    for (int v = 0; v < volumes; ++v) {
      double rgb[3] = {0, 0, 0};
      int has = 0;
      if (dv_GetVolMaterialColorRgb(list[v], rgb, &has) == 0 && has != 0) ++coloured;
    }
    dv_free(&list);
  }
  dv_free(&bodies);
  dv_clrall();
  return coloured;
}

// The orange of the nut in instance SUB:2 is a style in that occurrence's
// context: it is kept on the instance path from SUB:2 down to the nut only,
// no part turns orange on every instance, and gav2STEP writes it back so that
// STEP2gav finds the same path again.
TEST(ProductStructureStyles, OccurrenceColourStaysOnItsInstancePath) {
  for (const char* file : {"ap203/asm_colour.stp", "ap214/asm_colour.stp", "ap242/asm_colour.stp"}) {
    SCOPED_TRACE(file);
    const fs::path input = SharedDir() / "fixtures-occt" / file;
    if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
    ScratchFolder folder;
    const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    const std::multiset<std::string> colours = PathColours(folder / "out.gav");
    ASSERT_EQ(colours.size(), 1u);
    const std::string path = *colours.begin();
    EXPECT_NE(path.find("/ 1000 502 0"), std::string::npos) << path;
    EXPECT_EQ(std::count(path.begin(), path.end(), '/'), 2) << path;
    EXPECT_EQ(ColouredVolumes(folder / "out.gav"), 0);

    for (const char* protocol : {"214", "242"}) {
      SCOPED_TRACE(protocol);
      const ProgramRun back =
          RunProgram(GAV2STEP_PATH, {"-iout.gav", "-oback.stp", std::string("-f") + protocol}, folder.path());
      ASSERT_EQ(back.exit_status, 0) << back.console;
      const ProgramRun again = RunProgram(STEP2GAV_PATH, {"-iback.stp", "-oagain.gav"}, folder.path());
      ASSERT_EQ(again.exit_status, 0) << again.console;
      EXPECT_EQ(PathColours(folder / "again.gav"), colours);
      EXPECT_EQ(ColouredVolumes(folder / "again.gav"), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    FixturesAndCorpus, ProductStructure,
    ::testing::Values(StructureCase{"Ap203Asm", "fixtures-occt/ap203/asm.stp", 2, 7, 0},
                      StructureCase{"Ap214Asm", "fixtures-occt/ap214/asm.stp", 2, 7, 0},
                      StructureCase{"Ap242Asm", "fixtures-occt/ap242/asm.stp", 2, 7, 0},
                      StructureCase{"Ap214AsmColour", "fixtures-occt/ap214/asm_colour.stp", 2, 7, 0},
                      StructureCase{"Ap242AsmColour", "fixtures-occt/ap242/asm_colour.stp", 2, 7, 0},
                      StructureCase{"Ap203ExternalReferences", "fixtures-occt/ap203/extref/extref.stp", 2, 7, 0},
                      StructureCase{"Ap214ExternalReferences", "fixtures-occt/ap214/extref/extref.stp", 2, 7, 0},
                      StructureCase{"Ap242ExternalReferences", "fixtures-occt/ap242/extref/extref.stp", 2, 7, 0},
                      StructureCase{"As1Ideas203", "corpus/cax-if/trj2_as1-id-203.stp", 4, 18, 0},
                      StructureCase{"As1ProE203", "corpus/cax-if/trj3_as1-pe-203.stp", 4, 18, 0},
                      StructureCase{"As1MappedItems214", "corpus/cax-if/trj6_as1-tu-214.stp", 4, 18, 0},
                      StructureCase{"As1Ideas214", "corpus/cax-if/trj7_as1-id-214.stp", 4, 18, 0},
                      StructureCase{"As1OpenCascade214", "corpus/stepcode/as1-oc-214.stp", 4, 18, 0},
                      StructureCase{"SharedSubassemblies", "corpus/cax-if/trj12_is1-oc-214.stp", 1, 5, 0},
                      StructureCase{"MappedAndUsages", "corpus/cax-if/trj3_s1-db-214.stp", 1, 10, 0},
                      StructureCase{"ExternalReferencesXr1", "corpus/cax-if/xr1-db/trj4_xr1-db-214.stp", 4, 28, 0},
                      StructureCase{"ExternalReferencesTwoLevels", "corpus/stepcode/s1-c5-214/s1-c5-214.stp", 5, 11, 0},
                      StructureCase{"TwoLevelWireframe", "corpus/brlcad/ap203_referenced_two_level.stp", 2, 1, 0},
                      StructureCase{"MappedAssembly", "corpus/brlcad/ap203e2_mapped_assembly.stp", 1, 2, 0, false}),
    [](const ::testing::TestParamInfo<StructureCase>& info) { return std::string(info.param.name); });

}  // namespace
