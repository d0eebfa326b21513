// Assemblies, colours, layers, visibility and properties through STEP2gav and
// gav2STEP, read back by Open CASCADE's document reader: the tree, instance
// placements, part names, surface colours, visibility and properties of the
// output match its reading of the source; instance names and layers match the
// GAV file the output was written from. The external-reference output (one file per
// part) reads back as the same tree, by Open CASCADE and by STEP2gav.
#include "SharedDir.h"
#include <gtest/gtest.h>

#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <Quantity_Color.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_Area.hxx>
#include <XCAFDoc_Centroid.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_LayerTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_Volume.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "dravon/dravon.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// Returns the shared data folder as a string, so callers can append "/" and a relative file name
// to it.
std::string SharedDir() { return pellam_test::SharedDir().string(); }

// A fixed point carried through each part's accumulated placement, so placements can be compared
// as points. A translation by (10,0,0) gives (11,2,3); a 90° turn about z gives (-2,1,3).
constexpr double kProbe[3] = {1.0, 2.0, 3.0};
using Point = std::array<double, 3>;

// What Open CASCADE's document reader makes of a file.
struct Document {
  // Stays false unless the file was read and transferred; every other field is then left empty.
  bool read = false;
  // One point per path through the tree, so a part placed twice gives two points.
  std::vector<Point> leaves;                  // a probe point of each placed part, per path
  // Only components whose referred shape was found are counted; unnamed ones count as "".
  std::multiset<std::string> instance_names;  // of the components
  std::multiset<std::string> part_names;      // of the parts placed, per path
  // Rounded to thousandths so that small float differences do not split equal colours. It is a
  // set, so how often a colour occurs is not compared; 0.8 becomes 800.
  std::set<std::array<long, 3>> colours;      // in thousandths
  // Member counts only; the layers' names play no part.
  std::multiset<int> layer_sizes;             // shapes on each layer
  int hidden = 0;                             // labels not shown
  // Sorted so that two lists can be compared entry by entry.
  std::vector<double> volumes;                // validation volumes found, sorted
  // Gathered by Walk, so that colours set on instances are checked as well; emptied before the
  // document closes.
  TDF_LabelSequence components;
};

// An empty string when there is no name attribute, so unnamed labels still count in the multisets.
std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  return TCollection_AsciiString(name->Get()).ToCString();
}

// Depth-first walk from a root: assembly labels recurse into their components, and every other
// label is a leaf that records one probe point and its part name.
void Walk(const TDF_Label& label, const gp_Trsf& placement, Document* document, int depth) {
  // A failed ASSERT returns from this void function, so recursion stops at 64 levels however deep
  // or looped the tree is.
  ASSERT_LT(depth, 64);
  if (!XCAFDoc_ShapeTool::IsAssembly(label)) {
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
    // Null shapes and shapes with no sub-shapes, such as empty compounds, add no probe point and
    // no name.
    if (shape.IsNull() || !TopoDS_Iterator(shape).More()) return;
    const gp_Pnt point = gp_Pnt(kProbe[0], kProbe[1], kProbe[2]).Transformed(placement);
    document->leaves.push_back({point.X(), point.Y(), point.Z()});
    document->part_names.insert(NameOf(label));
    return;
  }
  TDF_LabelSequence components;
  XCAFDoc_ShapeTool::GetComponents(label, components);
  // Open CASCADE sequences are indexed from 1.
  for (Standard_Integer i = 1; i <= components.Length(); ++i) {
    TDF_Label referred;
    // A component whose referred shape is not found is skipped entirely: no name, no colour label
    // and no descent.
    if (!XCAFDoc_ShapeTool::GetReferredShape(components.Value(i), referred)) continue;
    document->instance_names.insert(NameOf(components.Value(i)));
    document->components.Append(components.Value(i));
    const gp_Trsf local = XCAFDoc_ShapeTool::GetLocation(components.Value(i)).Transformation();
    // The local location acts first, then the parent's. A parent shift of (0,0,5) with a local
    // shift of (10,0,0) puts the probe at (11,2,8).
    Walk(referred, placement * local, document, depth + 1);
  }
}

// Reads with colour, layer, name and property modes on, so that the transfer brings in everything
// the fields below collect.
Document ReadDocument(const fs::path& path) {
  Document result;
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetColorMode(true);
  reader.SetLayerMode(true);
  reader.SetNameMode(true);
  reader.SetPropsMode(true);
  // On failure the result goes back with read still false and every field empty.
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) return result;
  result.read = true;
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence roots;
  shapes->GetFreeShapes(roots);
  // Each free shape is a root and starts from the identity placement.
  for (Standard_Integer i = 1; i <= roots.Length(); ++i) Walk(roots.Value(i), gp_Trsf(), &result, 0);

  // Surface colours of parts and faces. Curve colours are left out: a face's
  // boundary style carries a colour class of its own.
  Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
  TDF_LabelSequence labels;
  shapes->GetShapes(labels);
  // count is fixed before the loop starts, so sub-shapes appended here are not expanded again;
  // only one level of sub-shapes is added.
  for (Standard_Integer i = 1, count = labels.Length(); i <= count; ++i) {
    TDF_LabelSequence subshapes;
    XCAFDoc_ShapeTool::GetSubShapes(labels.Value(i), subshapes);
    labels.Append(subshapes);
  }
  // An instance's colour sits on its component.
  labels.Append(result.components);
  // The surface colour is tried first and the generic colour second; a label with neither adds
  // nothing, and one with both adds only its surface colour.
  for (Standard_Integer i = 1; i <= labels.Length(); ++i) {
    Quantity_Color colour;
    if (!colours->GetColor(labels.Value(i), XCAFDoc_ColorSurf, colour) &&
        !colours->GetColor(labels.Value(i), XCAFDoc_ColorGen, colour))
      continue;
    double r = 0, g = 0, b = 0;
    colour.Values(r, g, b, Quantity_TOC_RGB);
    // For example, RGB (1.0, 0.5, 0.0) is stored as {1000, 500, 0}.
    result.colours.insert({std::lround(r * 1000), std::lround(g * 1000), std::lround(b * 1000)});
  }

  Handle(XCAFDoc_LayerTool) layers = XCAFDoc_DocumentTool::LayerTool(document->Main());
  TDF_LabelSequence layer_labels;
  layers->GetLayerLabels(layer_labels);
  for (Standard_Integer i = 1; i <= layer_labels.Length(); ++i) {
    TDF_LabelSequence members;
    layers->GetShapesOfLayer(layer_labels.Value(i), members);
    // Two layers of three shapes each give {3, 3}.
    result.layer_sizes.insert(members.Length());
  }

  TDF_LabelSequence all;
  shapes->GetShapes(all);
  for (Standard_Integer i = 1; i <= all.Length(); ++i) {
    // Every shape label that is not visible adds one, whatever its depth.
    if (!colours->IsVisible(all.Value(i))) ++result.hidden;
    Handle(XCAFDoc_Volume) volume;
    // Volume attributes come from validation properties, read because property mode is on.
    if (all.Value(i).FindAttribute(XCAFDoc_Volume::GetID(), volume)) result.volumes.push_back(volume->Get());
  }
  // Sorting pairs the i-th smallest volume of each file for the tolerance check.
  std::sort(result.volumes.begin(), result.volumes.end());
  // These labels belong to the document closed next, so they are not kept.
  result.components.Clear();
  application->Close(document);
  return result;
}

// What the GAV file holds that the writer must carry: instance names per
// path through the tree, and the volumes on each layer.
struct GavModel {
  // One entry per instance at every level, "" when the instance has no name.
  std::multiset<std::string> instance_names;
  // Counts of volumes per layer, without layer numbers, to match Document::layer_sizes.
  std::multiset<int> layer_sizes;
};

// Records every instance's name and recurses only into instances whose content is an assembly;
// other content adds only its instance's name.
void WalkGav(dv_Handle assembly, GavModel* model, int depth) {
  ASSERT_LT(depth, 64);
  int count = 0;
  dv_Handle* instances = nullptr;
  // A non-zero return ends this branch with a fatal failure.
  ASSERT_EQ(dv_GetAssemblyInstance(assembly, &count, &instances), 0);
  for (int i = 0; i < count; ++i) {
    std::string name;
    // The name is inserted even if this call fails, leaving it empty.
    dv_GetInstanceName(instances[i], &name);
    model->instance_names.insert(name);
    int kind = -1;
    dv_Handle element = nullptr;
    if (dv_GetContent(instances[i], &kind, &element) == 0 && kind == dv_KindAssembly)
      WalkGav(element, model, depth + 1);
  }
  dv_free(&instances);
}

GavModel ReadGav(const fs::path& path) {
  GavModel model;
  dv_clrall();
  // A read failure is recorded without stopping the test, and an empty model is returned, so the
  // comparisons that follow report too.
  if (dv_stflrd(path.c_str()) != 0 || dv_rednut() != 0) {
    ADD_FAILURE() << "GAV file not read back: " << path;
    return model;
  }
  int count = 0;
  dv_Handle* tops = nullptr;
  dv_CollectTopAssembly(&count, &tops);
  for (int i = 0; i < count; ++i) WalkGav(tops[i], &model, 0);
  dv_free(&tops);
  // Layer number to volume count. Volumes on layers 3, 3 and 7 give {3:2, 7:1} and then sizes {1,
  // 2}; a layer below 0 or a failed query is skipped.
  std::map<int, int> layers;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &count, &bodies);
  for (int i = 0; i < count; ++i) {
    int volume_count = 0;
    dv_Handle* volumes = nullptr;
    // A body whose volumes cannot be listed adds nothing.
    if (dv_GetAllVolume(bodies[i], &volume_count, &volumes) != 0) continue;
    for (int j = 0; j < volume_count; ++j) {
      int layer = -1;
      if (dv_GetVolLayer(volumes[j], &layer) == 0 && layer >= 0) ++layers[layer];
    }
    dv_free(&volumes);
  }
  dv_free(&bodies);
  for (const auto& [layer, size] : layers) model.layer_sizes.insert(size);
  dv_clrall();
  return model;
}

// Each probe point of one tree lies within 1e-9 (relative) of a distinct one of the other.
void ExpectSamePlacements(const std::vector<Point>& ours, const std::vector<Point>& theirs) {
  // A size mismatch stops the check, since the matching below needs equal counts.
  ASSERT_EQ(ours.size(), theirs.size());
  std::vector<bool> used(theirs.size(), false);
  for (const Point& point : ours) {
    bool matched = false;
    for (std::size_t j = 0; j < theirs.size() && !matched; ++j) {
      if (used[j]) continue;
      // size starts at 1, so the tolerance is never below 1e-9 absolute. Against (1e6,0,0) it
      // becomes 1e-3; distance is the largest per-axis difference.
      double distance = 0.0, size = 1.0;
      for (int k = 0; k < 3; ++k) {
        distance = std::max(distance, std::fabs(point[k] - theirs[j][k]));
        size = std::max(size, std::fabs(theirs[j][k]));
      }
      // Greedy: each point takes the first unused match and marks it, so no source point is
      // matched twice.
      if (distance <= 1e-9 * size) used[j] = matched = true;
    }
    EXPECT_TRUE(matched) << "(" << point[0] << ", " << point[1] << ", " << point[2] << ") not in the source";
  }
}

struct Case {
  const char* name;
  const char* file;            // below the shared folder
  bool source_colours = true;  // false: Open CASCADE reads no colour from this AP203 source
  // Sets whether validation volumes must be found in the source and compared after writing.
  bool properties = false;     // the source has validation properties
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class AssemblyRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(AssemblyRoundTrip, TreePlacementsColoursLayersAndPropertiesMatchTheSource) {
  const fs::path source = SharedDir() + "/" + GetParam().file;
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  const Document expected = ReadDocument(source);
  ASSERT_TRUE(expected.read);
  // Checks the properties flag against the source: volumes are found exactly when the case says it
  // has properties.
  EXPECT_EQ(expected.volumes.empty(), !GetParam().properties);
  ScratchFolder folder;
  // Converted once; the same model.gav feeds every protocol in the loop.
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + source.string(), "-omodel.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const GavModel model = ReadGav(folder / "model.gav");

  // Passed to every gav2STEP run in the loop; the rewrite from back.gav below runs without it.
  const std::map<std::string, std::string> properties = {{"KOR_2STEP_CONV_MASS_PROPERTY", "1"}};
  for (const char* protocol : {"203", "214", "242"}) {
    SCOPED_TRACE(std::string("-f") + protocol);
    const std::string out = std::string("out") + protocol + ".stp";
    run =
        RunProgram(GAV2STEP_PATH, {"-imodel.gav", "-o" + out, std::string("-f") + protocol}, folder.path(), properties);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const Document written = ReadDocument(folder / out);
    ASSERT_TRUE(written.read);
    // Placements and part names are judged against the source, instance names against the GAV file
    // the writer read.
    ExpectSamePlacements(written.leaves, expected.leaves);
    EXPECT_EQ(written.instance_names, model.instance_names);
    EXPECT_EQ(written.part_names, expected.part_names);
    // AP203 first edition carries no presentation.
    const bool styled = std::string(protocol) != "203";
    using Colours = std::set<std::array<long, 3>>;
    // STEP2gav reads the output back to the same placements.
    run = RunProgram(STEP2GAV_PATH, {"-i" + out, "-oback.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    // Rewritten with the same protocol, so the second output is read back under the same schema.
    run = RunProgram(GAV2STEP_PATH, {"-iback.gav", "-oback.stp", std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    // again.read is not asserted; a failed read leaves no points, which the size check then
    // reports unless the source has none.
    const Document again = ReadDocument(folder / "back.stp");
    ExpectSamePlacements(again.leaves, expected.leaves);
    EXPECT_EQ(again.instance_names, model.instance_names);
    // Colours are only compared where Open CASCADE reads them from the source.
    if (GetParam().source_colours) {
      EXPECT_EQ(written.colours, styled ? expected.colours : Colours());
    }
    // Layers are compared with the GAV model's per-layer volume counts; under 203 none may be
    // written.
    EXPECT_EQ(written.layer_sizes, styled ? model.layer_sizes : std::multiset<int>{});
    EXPECT_EQ(written.hidden, styled ? expected.hidden : 0);
    // The tolerance is relative above 1: a volume of 5000 allows ±0.005, a volume of 0.2 allows
    // ±1e-6.
    if (styled && !expected.volumes.empty()) {
      ASSERT_EQ(written.volumes.size(), expected.volumes.size());
      for (std::size_t i = 0; i < expected.volumes.size(); ++i)
        EXPECT_NEAR(written.volumes[i], expected.volumes[i], 1e-6 * std::max(1.0, expected.volumes[i]));
    }
  }
}

// Test names come from Case::name; the two trailing values, where given, set source_colours and
// properties.
INSTANTIATE_TEST_SUITE_P(
    FixturesAndCorpus, AssemblyRoundTrip,
    ::testing::Values(Case{"Asm214", "fixtures-occt/ap214/asm.stp"}, Case{"Asm242", "fixtures-occt/ap242/asm.stp"},
                      Case{"AsmColour214", "fixtures-occt/ap214/asm_colour.stp"},
                      Case{"Colours214", "fixtures-occt/ap214/colours.stp"},
                      Case{"Colours242", "fixtures-occt/ap242/colours.stp"},
                      Case{"ValidationProperties214", "fixtures-occt/ap214/valprops.stp", true, true},
                      Case{"ExternalReferences214", "fixtures-occt/ap214/extref/extref.stp"},
                      Case{"As1Unigraphics203", "corpus/cax-if/trj2_as1-ug-203.stp", false, true},
                      Case{"As1ProE203", "corpus/cax-if/trj3_as1-pe-203.stp", false, true},
                      Case{"As1Md214", "corpus/cax-if/trj2_as1-md-214.stp", true, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Relative paths with '/' separators, folders included, over the whole tree below the folder.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(entry.path(), folder).generic_string());
  return names;
}

// The ids of the document files the main file refers to.
std::set<std::string> DocumentIds(const std::string& text) {
  std::set<std::string> ids;
  for (std::size_t at = text.find("DOCUMENT_FILE('"); at != std::string::npos;
       at = text.find("DOCUMENT_FILE('", at + 1)) {
    // 15 is the length of "DOCUMENT_FILE('".
    const std::size_t begin = at + 15;
    // With no closing quote, find gives npos and the id runs to the end of the text.
    ids.insert(text.substr(begin, text.find('\'', begin) - begin));
  }
  return ids;
}

std::string ReadText(const fs::path& path) {
  // Binary mode, so the text comes back byte for byte.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One file per part (E = 1 and 2, each protocol): Open CASCADE and STEP2gav read the main
// file back as the same tree as the source, every part file it names exists,
// and bodies named like paths or devices still land in the output folder.
TEST(ExternalReferenceOutput, OneFilePerPartReadsBackAsTheSource) {
  const fs::path source = SharedDir() + "/fixtures-occt/ap214/asm.stp";
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  const Document expected = ReadDocument(source);
  ASSERT_TRUE(expected.read);
  ScratchFolder folder;
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + source.string(), "-omodel.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;

  // The same model with hostile body names.
  dv_clrall();
  // Reopens the converted model so its bodies can be renamed.
  ASSERT_EQ(dv_stflrd((folder / "model.gav").c_str()), 0);
  ASSERT_EQ(dv_rednut(), 0);
  int count = 0;
  dv_Handle* bodies = nullptr;
  ASSERT_EQ(dv_GetModelAllBody(dv_GetModel(), &count, &bodies), 0);
  // The fixture's model must have exactly three bodies, one for each hostile name below.
  ASSERT_EQ(count, 3);
  // A parent-folder step, a separator, and a name Windows reserves for a device.
  const char* const hostile[] = {"../x", "a/b", "con"};
  for (int i = 0; i < count; ++i) ASSERT_EQ(dv_SetBodyName(bodies[i], hostile[i]), 0);
  dv_free(&bodies);
  // The renamed model is written beside model.gav, so both feed the same loops.
  ASSERT_EQ(dv_stflwt((folder / "hostile.gav").c_str(), 198, 0, 198001, 7, 2, 1), 0);
  ASSERT_EQ(dv_wrtall(), 0);
  dv_CloseNeutralFiles();
  dv_clrall();

  // 2 inputs × 2 modes × 3 protocols is 12 runs, each in its own folder, such as out1214model.gav.
  for (const char* gav : {"model.gav", "hostile.gav"}) {
    for (const char* mode : {"1", "2"}) {
      for (const char* protocol : {"203", "214", "242"}) {
        SCOPED_TRACE(std::string(gav) + " -E" + mode + " -f" + protocol);
        const fs::path out = folder / (std::string("out") + mode + protocol + gav);
        fs::create_directory(out);
        // Runs inside out, and reaches the GAV file through "../" in the scratch folder.
        run = RunProgram(
            GAV2STEP_PATH,
            {"-i../" + std::string(gav), "-oassy.stp", std::string("-f") + protocol, std::string("-E") + mode}, out);
        ASSERT_EQ(run.exit_status, 0) << run.console;
        // Only the main file, the log and three part files, all in the folder.
        const std::set<std::string> files = FilesIn(out);
        EXPECT_EQ(files.size(), 5u);
        // Paths are relative with '/' separators, so a path without '/' means nothing was written
        // below a subfolder.
        for (const std::string& file : files) EXPECT_EQ(file.find('/'), std::string::npos) << file;
        const std::set<std::string> ids = DocumentIds(ReadText(out / "assy.stp"));
        // One id per body; each must name a file present in the folder.
        EXPECT_EQ(ids.size(), 3u);
        for (const std::string& id : ids) EXPECT_EQ(files.count(id), 1u) << id;

        const Document written = ReadDocument(out / "assy.stp");
        ASSERT_TRUE(written.read);
        // Only placements are compared for this output.
        ExpectSamePlacements(written.leaves, expected.leaves);

        // Read back inside out, where the part files lie.
        run = RunProgram(STEP2GAV_PATH, {"-iassy.stp", "-oback.gav"}, out);
        ASSERT_EQ(run.exit_status, 0) << run.console;
        // Always rewritten as AP214, whatever protocol wrote assy.stp.
        run = RunProgram(GAV2STEP_PATH, {"-iback.gav", "-oback.stp", "-f214"}, out);
        ASSERT_EQ(run.exit_status, 0) << run.console;
        const Document again = ReadDocument(out / "back.stp");
        ExpectSamePlacements(again.leaves, expected.leaves);
      }
    }
  }
}

}  // namespace
