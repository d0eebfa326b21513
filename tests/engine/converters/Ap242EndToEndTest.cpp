// NIST AP242 files through STEP2gav and gav2STEP -f242 with every PMI, view,
// user-attribute and validation-property option on. Our reader must find in
// the file written what it found in the source (products, solids, colours,
// layers, annotations, views with their cameras and shown annotations,
// attributes), the written PMI validation properties must count what was
// written, and Open CASCADE must read the solids, colours and views of the
// source from the file written, each view showing our annotations.
#include <STEPCAFControl_Reader.hxx>
#include <Quantity_Color.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_View.hxx>
#include <XCAFDoc_ViewTool.hxx>
#include <XCAFView_Object.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "PmiKernelSupport.h"
#include "ProgramRunner.h"
#include "SharedDir.h"

namespace fs = std::filesystem;
using testing_support::RunProgram;

namespace {

using Vec = std::array<double, 3>;

// Returns the absolute path of a file under the shared data folder, or an empty string when it is
// not a regular file, which the test treats as absent data.
std::string SharedFile(const std::string& relative) {
  const fs::path path = pellam_test::SharedDir() / relative;
  return fs::is_regular_file(path) ? fs::absolute(path).string() : std::string();
}

// Every PMI kind, views and user attributes both ways; geometric validation
// properties read; every validation property written (a failing one warns).
std::map<std::string, std::string> EverythingOn() {
  // The same map is passed unchanged to all three program runs.
  std::map<std::string, std::string> set;
  // Each of the nine kinds sets both a KOR_STEP2_ and a KOR_2STEP_ key to "1", eighteen keys in
  // all.
  for (const char* kind :
       {"NOTE", "GDT", "DIMENSION", "SURF_FINISH", "SPOT_WELD", "LINE_WELD", "LOCATOR", "SYMBOL", "VIEW"}) {
    set[std::string("KOR_STEP2_CONVERT_") + kind] = "1";
    set[std::string("KOR_2STEP_CONVERT_") + kind] = "1";
  }
  set["KOR_STEP2_CONV_USER_PROPERTY"] = "1";
  set["KOR_2STEP_CONV_USER_PROPERTY"] = "1";
  set["KOR_STEP2_CALC_MASS_PROPERTY"] = "2";
  set["KOR_2STEP_CONV_VALIDATION_PROPERTY"] = "15";
  set["KOR_2STEP_AVOID_ERROR_FOR_FAILED_VALIDATION_PROPERTY"] = "1";
  return set;
}

// ---- What our reader made: the GAV file -----------------------------------------------------

struct ViewSeen {
  // One camera as read from a GAV file; the views of two files are compared field by field after
  // both lists are sorted by name.
  std::string name;
  Vec eye{}, target{}, x{}, y{}, z{};
  double zoom_x = 0, zoom_y = 0;
  std::vector<std::string> shown;  // feature names of the annotations shown, sorted
};

// Declared ahead of the struct so gtest can print AnnotationSeen values when a comparison fails.
struct AnnotationSeen;
void PrintTo(const AnnotationSeen& seen, std::ostream* out);

// One annotation reduced to what must survive the round trip: its kind, its feature name, the
// count of its related elements and the sorted names of the annotations stacked on it.
struct AnnotationSeen {
  int kind = 0;
  std::string name;
  int related = 0;
  std::vector<std::string> stack;
  // Ordered by name first, so sorting both models lines up equal annotations whatever order the
  // reader met them in.
  bool operator<(const AnnotationSeen& o) const {
    return std::tie(name, kind, related, stack) < std::tie(o.name, o.kind, o.related, o.stack);
  }
  bool operator==(const AnnotationSeen& o) const {
    return std::tie(name, kind, related, stack) == std::tie(o.name, o.kind, o.related, o.stack);
  }
};

// Prints only the size of the stack, not its names.
void PrintTo(const AnnotationSeen& seen, std::ostream* out) {
  *out << "{" << seen.kind << " '" << seen.name << "' related " << seen.related << " stack " << seen.stack.size()
       << "}";
}

using Colour = std::array<long, 3>;  // thousandths
using Attribute = std::tuple<int, std::string, std::string>;

// Everything compared between the two GAV files. The multisets keep duplicates, so two bodies with
// one name count twice, while colours form a set and repeats collapse.
struct GavModel {
  std::multiset<std::string> products;                          // bodies and assemblies by name
  std::multiset<std::pair<std::string, int>> solids;            // body name, closed volumes
  std::set<Colour> colours;                                     // of volumes and faces
  std::map<int, int> layers;                                    // layer -> volumes and faces on it
  std::vector<AnnotationSeen> annotations;                      // sorted
  std::vector<ViewSeen> views;                                  // sorted by name
  std::multiset<std::pair<std::string, Attribute>> attributes;  // body name, attribute
  std::set<std::string> drawn;  // annotations drawn with curves (what Open CASCADE reads)
};

// Calls a kernel getter that fills a count and an allocated array, and copies the handles only
// when the getter returns 0. The array goes to dv_free either way, so callers only ever hold the
// copied vector.
template <class T>
std::vector<dv_Handle> KernelList(T get) {
  int count = 0;
  dv_Handle* list = nullptr;
  std::vector<dv_Handle> out;
  if (get(&count, &list) == 0)
    for (int i = 0; i < count && list != nullptr; ++i) out.push_back(list[i]);
  dv_free(&list);
  return out;
}

// Follows an element reference to its alias, resolves that, and reads the annotation from the
// first resolved element's attribute. It returns null when nothing resolves or that read fails.
dv_Handle ShownAnnotation(dv_Handle element) {
  dv_Handle alias = g3_GetElementReferenceAlias(g3_CastElementToElementReference(element));
  std::vector<dv_Handle> resolved =
      KernelList([&](int* c, dv_Handle** l) { return g3_ResolveElementAlias(alias, c, l); });
  dv_Handle annotation = nullptr;
  if (resolved.empty() || g3_GetAttributeGav2Attribute(g3_CastElementToAttribute(resolved[0]), &annotation) != 0)
    return nullptr;
  return annotation;
}

// Appends one ViewSeen for every camera attribute on the component that owns the body's
// representation. Nothing is added when either link cannot be read, and a camera whose attribute
// cannot be read is skipped.
void ReadViews(dv_Handle body, std::vector<ViewSeen>* views) {
  dv_Handle representation = nullptr, component = nullptr;
  if (g3_GetBodyGav3CompRep(body, &representation) != 0 || g3_GetCompRepOwnerComponent(representation, &component) != 0)
    return;
  for (dv_Handle attribute : KernelList([&](int*c, dv_Handle**l) {
         return g3_GetElementAllRelatedAttributeOfType(g3_CastComponentToElement(component), g3_AttrTypeCamera, c, l);
       })) {
    dv_Handle camera = nullptr;
    if (g3_GetGav2Attribute(attribute, &camera) != 0) continue;
    ViewSeen view;
    int kind = 0, reserved = 0, found = 0, has_target = 0;
    dv_GetCameraData(camera, &kind, view.x.data(), view.y.data(), view.z.data(), view.eye.data(), &reserved);
    dv_GetCameraTarget(camera, view.target.data(), &has_target);
    dv_GetCameraZoom(camera, &view.zoom_x, &view.zoom_y);
    dv_GetCameraName(camera, &found, &view.name);
    for (dv_Handle element :
         KernelList([&](int*c, dv_Handle**l) { return dv_GetCameraVisibilitySpecifiedPmi(camera, 1, c, l); }))
      if (dv_Handle annotation = ShownAnnotation(element)) view.shown.push_back(pmi_test::FeatureName(annotation));
    // Shown annotations are kept by feature name and sorted, so their order in the file does not
    // matter.
    std::sort(view.shown.begin(), view.shown.end());
    views->push_back(view);
  }
}

// Rounds each channel to thousandths, so colours that differ only by small float noise compare
// equal: 0.5004 gives 500 and 0.2 gives 200.
Colour Thousandths(const double rgb[3]) {
  return {std::lround(rgb[0] * 1000), std::lround(rgb[1] * 1000), std::lround(rgb[2] * 1000)};
}

// Reads a GAV file into a GavModel. dv_clrall runs before and after, so the kernel holds only this
// file while it is read and nothing afterwards. A file that cannot be read records a failure and
// gives an empty model, which then differs from the other model.
GavModel ReadGav(const fs::path& path) {
  GavModel model;
  dv_clrall();
  if (dv_stflrd(path.c_str()) != 0 || dv_rednut() != 0) {
    ADD_FAILURE() << "not read back: " << path;
    return model;
  }
  // Top assemblies and bodies go into the same products multiset by name.
  for (dv_Handle assembly : KernelList([](int*c, dv_Handle**l) { return dv_CollectTopAssembly(c, l); })) {
    std::string name;
    dv_GetAssemblyName(assembly, &name);
    model.products.insert(name);
  }
  for (dv_Handle body : KernelList([](int*c, dv_Handle**l) { return dv_GetModelAllBody(dv_GetModel(), c, l); })) {
    std::string name;
    dv_GetBodyName(body, &name);
    model.products.insert(name);
    int closed_volumes = 0;
    for (dv_Handle volume : KernelList([&](int*c, dv_Handle**l) { return dv_GetAllVolume(body, c, l); })) {
      // layer starts at -1 and negative layers are ignored; rgb is used only when has is non-zero.
      // The same variables are reused for the faces below.
      int closed = 0, layer = -1, has = 0;
      double rgb[3];
      // Only volumes that report closed == 1 count toward the body's solids.
      if (dv_GetVolOpenClose(volume, &closed) == 0 && closed == 1) ++closed_volumes;
      if (dv_GetVolLayer(volume, &layer) == 0 && layer >= 0) ++model.layers[layer];
      if (dv_GetVolMaterialColorRgb(volume, rgb, &has) == 0 && has != 0) model.colours.insert(Thousandths(rgb));
      for (dv_Handle shell : KernelList([&](int*c, dv_Handle**l) { return dv_GetVolAllShell(volume, c, l); }))
        for (dv_Handle use : KernelList([&](int*c, dv_Handle**l) { return dv_GetShellAllTFace(shell, c, l); })) {
          dv_Handle face = nullptr;
          if (dv_GetTFaceFace(use, &face) != 0) continue;
          if (dv_GetFaceLayer(face, &layer) == 0 && layer >= 0) ++model.layers[layer];
          if (dv_GetFaceMaterialColorRgb(face, rgb, &has) == 0 && has != 0) model.colours.insert(Thousandths(rgb));
        }
    }
    model.solids.emplace(name, closed_volumes);
    for (dv_Handle annotation : pmi_test::AnnotationsOf(body)) {
      AnnotationSeen seen;
      seen.kind = pmi_test::PmiKind(annotation);
      seen.name = pmi_test::FeatureName(annotation);
      seen.related = static_cast<int>(pmi_test::RelatedElements(annotation).size());
      for (dv_Handle stacked : pmi_test::Stack(annotation)) seen.stack.push_back(pmi_test::FeatureName(stacked));
      std::sort(seen.stack.begin(), seen.stack.end());
      for (dv_Handle element : pmi_test::GraphicElements(annotation))
        if (!pmi_test::Polylines3D(element).empty()) model.drawn.insert(seen.name);
      model.annotations.push_back(seen);
    }
    ReadViews(body, &model.views);
    for (dv_Handle attribute :
         KernelList([&](int*c, dv_Handle**l) { return dv_GetElementUserAttribute(body, c, l); })) {
      int type = -1;
      char *key = nullptr, *value = nullptr, *extra = nullptr;
      // A null key or value becomes an empty string, and all three strings are freed whether or
      // not the read worked.
      if (dv_GetUserAttributeData2(attribute, &type, &key, &value, &extra) == 0)
        model.attributes.emplace(name, Attribute(type, key ? key : "", value ? value : ""));
      dv_free(&key);
      dv_free(&value);
      dv_free(&extra);
    }
  }
  // Sorted so the two files' lists compare element by element; views sort by name, so index i of
  // both lists names the same view when names are unique.
  std::sort(model.annotations.begin(), model.annotations.end());
  std::sort(model.views.begin(), model.views.end(),
            [](const ViewSeen& a, const ViewSeen& b) { return a.name < b.name; });
  dv_clrall();
  return model;
}

// Within 1e-9 of the larger of 1 and the value (lengths in mm).
void ExpectSameVector(const Vec& a, const Vec& b, const char* what) {
  // The tolerance on each component is 1e-9 times the larger of 1 and |b|: for b = 250 it is
  // 2.5e-7, and for b = 0.3 it is 1e-9.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-9 * std::max(1.0, std::fabs(b[k]))) << what << "[" << k << "]";
}

// ---- What Open CASCADE's document reader makes of a file ------------------------------------

struct OcctView {
  // One view as Open CASCADE's view tool gives it: its type, view and up directions, window size,
  // and how many GDT labels it references.
  std::string name;
  int type = 0;
  Vec direction{}, up{};
  double width = 0, height = 0;  // in the file's unit
  int annotations = 0;           // PMI objects it shows
};

struct OcctDocument {
  bool read = false;
  std::multiset<std::pair<std::string, int>> parts;  // name, solids
  std::set<Colour> colours;
  std::vector<OcctView> views;  // sorted by name
};

// Returns the label's name attribute, or an empty string when it has none.
std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  return TCollection_AsciiString(name->Get()).ToCString();
}

Vec Triple(double x, double y, double z) { return {x, y, z}; }

// Reads a STEP file into a fresh XCAF document with colour, layer, name and view modes on. read is
// set only after ReadFile returns done and Transfer succeeds. A Standard_Failure thrown later
// records a failure and keeps whatever was gathered so far, and the document is closed on every
// path.
OcctDocument ReadWithOpenCascade(const std::string& path) {
  OcctDocument result;
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  try {
    STEPCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetLayerMode(true);
    reader.SetNameMode(true);
    reader.SetViewMode(true);
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
      application->Close(document);
      return result;
    }
    result.read = true;
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence labels;
    shapes->GetShapes(labels);
    // Label sequences are 1-based. Assemblies are skipped, and every other shape label adds its
    // name with the number of solids the explorer finds in it.
    for (Standard_Integer i = 1; i <= labels.Length(); ++i) {
      if (XCAFDoc_ShapeTool::IsAssembly(labels.Value(i))) continue;
      int solids = 0;
      for (TopExp_Explorer e(XCAFDoc_ShapeTool::GetShape(labels.Value(i)), TopAbs_SOLID); e.More(); e.Next()) ++solids;
      result.parts.emplace(NameOf(labels.Value(i)), solids);
    }
    Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
    TDF_LabelSequence colour_labels;
    colours->GetColors(colour_labels);
    for (Standard_Integer i = 1; i <= colour_labels.Length(); ++i) {
      Quantity_Color colour;
      if (!colours->GetColor(colour_labels.Value(i), colour)) continue;
      double rgb[3];
      colour.Values(rgb[0], rgb[1], rgb[2], Quantity_TOC_RGB);
      // Uses the same thousandths rounding as the GAV reader, so colours from both sides compare.
      result.colours.insert(Thousandths(rgb));
    }
    Handle(XCAFDoc_ViewTool) views = XCAFDoc_DocumentTool::ViewTool(document->Main());
    TDF_LabelSequence view_labels;
    views->GetViewLabels(view_labels);
    for (Standard_Integer i = 1; i <= view_labels.Length(); ++i) {
      Handle(XCAFDoc_View) view;
      if (!view_labels.Value(i).FindAttribute(XCAFDoc_View::GetID(), view)) continue;
      Handle(XCAFView_Object) object = view->GetObject();
      OcctView seen;
      // A view without a name gets an empty one.
      seen.name = object->Name().IsNull() ? "" : object->Name()->ToCString();
      seen.type = static_cast<int>(object->Type());
      const gp_Dir d = object->ViewDirection();
      const gp_Dir u = object->UpDirection();
      seen.direction = Triple(d.X(), d.Y(), d.Z());
      seen.up = Triple(u.X(), u.Y(), u.Z());
      seen.width = object->WindowHorizontalSize();
      seen.height = object->WindowVerticalSize();
      TDF_LabelSequence shown;
      views->GetRefGDTLabel(view_labels.Value(i), shown);
      // The count of GDT labels the view refers to is what gets compared with our shown
      // annotations.
      seen.annotations = shown.Length();
      result.views.push_back(seen);
    }
    // Sorted by name, so the views of two documents pair up by index.
    std::sort(result.views.begin(), result.views.end(),
              [](const OcctView& a, const OcctView& b) { return a.name < b.name; });
  } catch (const Standard_Failure& failure) {
    ADD_FAILURE() << "Open CASCADE failed on " << path << ": " << failure.GetMessageString();
  }
  application->Close(document);
  return result;
}

// ---- The PMI validation properties written --------------------------------------------------

// The values of the "number of annotations" and "number of views" items, in file order.
std::vector<long> CountItems(const std::string& text, const char* name) {
  // Matches INTEGER_REPRESENTATION_ITEM('name',N) written with no spaces and collects each N,
  // negatives included: INTEGER_REPRESENTATION_ITEM('number of views',3) gives 3.
  std::vector<long> values;
  const std::regex item(std::string("INTEGER_REPRESENTATION_ITEM\\('") + name + "',(-?[0-9]+)\\)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator(); ++it)
    values.push_back(std::stol((*it)[1]));
  return values;
}

std::string ReadText(const fs::path& path) {
  // Binary mode, so the text holds the file's bytes unchanged.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One source file and the length of its unit in millimetres, 25.4 for files in inches; the
// source's view window sizes are scaled by it before comparing.
struct Case {
  const char* file;    // below corpus/nist
  double mm_per_unit;  // of its lengths
};

// Names a case by its file in the test output.
void PrintTo(const Case& c, std::ostream* out) { *out << c.file; }

class Ap242EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(Ap242EndToEnd, OurReaderAndOpenCascadeFindTheSourceInTheFileWritten) {
  const std::string source = SharedFile(std::string("corpus/nist/") + GetParam().file);
  // A missing source is reported through SHARED_DATA_ABSENT with the path that was looked for.
  if (source.empty()) SHARED_DATA_ABSENT() << pellam_test::SharedDir() / "corpus/nist" / GetParam().file;
  testing_support::ScratchFolder folder;
  const auto options = EverythingOn();
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-opass1.gav"}, folder.path(), options);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(GAV2STEP_PATH, {"-ipass1.gav", "-oout.stp", "-f242"}, folder.path(), options);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(STEP2GAV_PATH, {"-iout.stp", "-opass2.gav"}, folder.path(), options);
  ASSERT_EQ(run.exit_status, 0) << run.console;

  const GavModel first = ReadGav(folder.path() / "pass1.gav");
  const GavModel second = ReadGav(folder.path() / "pass2.gav");
  // pass1 must have views; the test stops with a failure otherwise.
  ASSERT_FALSE(first.views.empty());
  EXPECT_EQ(second.products, first.products);
  EXPECT_EQ(second.solids, first.solids);
  EXPECT_EQ(second.colours, first.colours);
  EXPECT_EQ(second.layers, first.layers);
  EXPECT_EQ(second.annotations, first.annotations);
  EXPECT_EQ(second.attributes, first.attributes);
  // Views are paired by index, which the name sort in ReadGav turns into a pairing by name.
  ASSERT_EQ(second.views.size(), first.views.size());
  std::size_t shown = 0;
  for (std::size_t i = 0; i < first.views.size(); ++i) {
    const ViewSeen& a = first.views[i];
    const ViewSeen& b = second.views[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    ExpectSameVector(b.eye, a.eye, "eye");
    ExpectSameVector(b.target, a.target, "target");
    ExpectSameVector(b.x, a.x, "X");
    ExpectSameVector(b.y, a.y, "Y");
    ExpectSameVector(b.z, a.z, "Z");
    EXPECT_NEAR(b.zoom_x, a.zoom_x, 1e-9 * std::max(1.0, a.zoom_x));
    EXPECT_NEAR(b.zoom_y, a.zoom_y, 1e-9 * std::max(1.0, a.zoom_y));
    EXPECT_EQ(b.shown, a.shown);
    // shown counts every appearance of an annotation in a view, once for each view that shows it.
    shown += a.shown.size();
  }
  // Annotations drawn as polylines only are not read: no view shows one then.
  EXPECT_EQ(shown > 0, !first.annotations.empty()) << "no view shows an annotation";

  // PMI validation properties: one per body with its annotation and view
  // counts, then one per view with the annotations it shows.
  const std::string written = ReadText(folder.path() / "out.stp");
  // Two annotations and one view showing both give a body item of 2 and a view item of 2 under
  // "number of annotations", total 4 = 2 annotations + 2 shown, while "number of views" sums to 1.
  const std::vector<long> views = CountItems(written, "number of views");
  const std::vector<long> annotations = CountItems(written, "number of annotations");
  long view_total = 0;
  for (long v : views) view_total += v;
  EXPECT_EQ(view_total, static_cast<long>(first.views.size()));
  long annotation_total = 0;
  for (long a : annotations) annotation_total += a;
  EXPECT_EQ(annotation_total, static_cast<long>(first.annotations.size() + shown));

  // Open CASCADE: the solids and colours of the source, and its views (window
  // and zoom it leaves in the file's unit); where it finds no view in the
  // source, it finds ours.
  const OcctDocument expected = ReadWithOpenCascade(source);
  // Both the source and the written file go through Open CASCADE; what it reads from the source is
  // the expectation.
  const OcctDocument got = ReadWithOpenCascade((folder.path() / "out.stp").string());
  ASSERT_TRUE(expected.read);
  ASSERT_TRUE(got.read) << "Open CASCADE cannot read the file written";
  // Solids are compared as totals over all parts, not part by part.
  const auto solids = [](const OcctDocument& d) {
    int total = 0;
    for (const auto& part : d.parts) total += part.second;
    return total;
  };
  EXPECT_EQ(solids(got), solids(expected));
  // Every source colour must be among the written file's colours; extra colours in the written
  // file are allowed.
  for (const Colour& colour : expected.colours)
    EXPECT_EQ(got.colours.count(colour), 1u) << colour[0] << " " << colour[1] << " " << colour[2];
  // Each view shows the annotations of ours that it reads as PMI objects.
  std::multiset<int> shown_drawn;
  // For each of our views, this counts how many of its shown annotations are drawn with curves. As
  // a multiset, these counts must equal the per-view counts Open CASCADE reads, whatever the view
  // names or order.
  for (const ViewSeen& view : first.views)
    shown_drawn.insert(static_cast<int>(std::count_if(
        view.shown.begin(), view.shown.end(), [&](const std::string& name) { return first.drawn.count(name); })));
  std::multiset<int> shown_read;
  for (const OcctView& view : got.views) shown_read.insert(view.annotations);
  EXPECT_EQ(shown_read, shown_drawn);
  // Without views in the source, Open CASCADE must find as many views in the written file as our
  // reader found, and the per-view comparison is skipped.
  if (expected.views.empty()) {
    EXPECT_EQ(got.views.size(), first.views.size());
    return;
  }
  ASSERT_EQ(got.views.size(), expected.views.size());
  // The source's window sizes times millimetres per unit must match the written ones: a window 10
  // wide in a 25.4 case must be read as 254.
  const double unit = GetParam().mm_per_unit;
  for (std::size_t i = 0; i < expected.views.size(); ++i) {
    const OcctView& a = expected.views[i];
    const OcctView& b = got.views[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.type, a.type);
    ExpectSameVector(b.direction, a.direction, "view direction");
    ExpectSameVector(b.up, a.up, "up direction");
    EXPECT_NEAR(b.width, a.width * unit, 1e-9 * std::max(1.0, b.width));
    EXPECT_NEAR(b.height, a.height * unit, 1e-9 * std::max(1.0, b.height));
  }
}

// Files Open CASCADE reads in a few seconds, among them one in inches and
// ones with many views.
INSTANTIATE_TEST_SUITE_P(Nist, Ap242EndToEnd,
                         ::testing::Values(Case{"nist_ctc_01_asme1_ap242-e1.stp", 1.0},
                                           Case{"nist_ctc_03_asme1_ap242-e2.stp", 1.0},
                                           Case{"nist_ctc_05_asme1_ap242-e1.stp", 25.4},
                                           Case{"nist_ftc_07_asme1_ap242-e2.stp", 25.4},
                                           Case{"nist_ftc_08_asme1_ap242-e1.stp", 25.4}),
                         [](const auto& info) {
                           // The test name is the file name up to its first dot, with dashes
                           // turned to underscores: "nist_ctc_01_asme1_ap242-e1.stp" becomes
                           // "nist_ctc_01_asme1_ap242_e1".
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
