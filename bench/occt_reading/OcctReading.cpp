// What Open CASCADE reads from a STEP file, as one line: the distinct solids,
// shells, faces, edges and vertices, the volume and area of the whole shape
// and whether it checks valid; then the product structure its document
// reader builds: the assemblies (distinct products with components), the
// leaf instances (placements of parts, each free part once, each part as
// often as the assemblies above it place it), the free shapes, and the
// distinct products, their names sorted; then where each leaf instance lies
// (its product's name and the centre of its shape placed by the assemblies
// above it: of its solids' volume, else of its faces' area, else of its
// edges' length), the colours of the shapes (solids, faces, ... each with
// its colour) and the layers (each with the number of shapes on it).
// bench/compare-outputs compares these lines between two builds' outputs and
// the source.
//
// Output: "solids=1 shells=1 faces=6 edges=12 vertices=8 volume=1000 area=600
// valid=1 assemblies=0 instances=1 free=1 products=1 names=box
// placed=box@5:5:5 colours=solid:ff0000*1,face:00ff00*2 layers=top*2", or
// "unread" when Open CASCADE transfers nothing. Names, colours and layers
// are separated by commas, each with '%', ',', '=', blanks and bytes outside
// printable ASCII written as %XX of their UTF-8; "-" is a shape without a
// centre, "placed=over:N" more leaf instances (N) than are listed, and
// "failed" a list Open CASCADE failed on. Exit 0 either way, 2 on a wrong
// call, 3 when Open CASCADE fails while measuring.
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <Quantity_Color.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_LayerTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Below this the integration of B-spline faces is off by 1e-3 of the volume,
// more than the changes the comparison looks for.
constexpr double kRelativeAccuracy = 1e-7;

// More leaf instances are only counted: the line stays a few megabytes.
constexpr std::size_t kMostPlaced = 20000;

struct Structure {
  int assemblies = 0;
  long long instances = 0;
  int free = 0;
  std::vector<std::string> names;   // one a distinct product
  std::vector<std::string> placed;  // "name@x:y:z", one a leaf instance
  bool placed_over = false;         // more than kMostPlaced
};

// The centre of a shape's solids' volume, else of its faces' area, else of
// its edges' length; "-" without any.
std::string Centre(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return "-";
  GProp_GProps properties;
  if (TopExp_Explorer(shape, TopAbs_SOLID).More()) {
    BRepGProp::VolumeProperties(shape, properties, 1e-7);
  } else if (TopExp_Explorer(shape, TopAbs_FACE).More()) {
    BRepGProp::SurfaceProperties(shape, properties, 1e-7);
  } else if (TopExp_Explorer(shape, TopAbs_EDGE).More()) {
    BRepGProp::LinearProperties(shape, properties);
  } else {
    return "-";
  }
  if (!(properties.Mass() > 0.0)) return "-";
  const gp_Pnt centre = properties.CentreOfMass();
  char text[96];
  std::snprintf(text, sizeof text, "%.9g:%.9g:%.9g", centre.X(), centre.Y(), centre.Z());
  return text;
}

// A name as one comma-separated field of the line.
std::string Escaped(const char* utf8) {
  std::string escaped;
  for (const char* c = utf8; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte <= 0x20 || byte >= 0x7f || byte == '%' || byte == ',' || byte == '=') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      escaped += hex;
    } else {
      escaped += *c;
    }
  }
  return escaped;
}

// The products under the free shapes, each counted once however often it is
// placed; an assembly's leaf instances are summed once and reused, so a
// subassembly placed many times costs no more than once.
class StructureWalk {
 public:
  explicit StructureWalk(Structure& structure) : structure_(structure) {}

  long long Leaves(const TDF_Label& label) {
    const std::string key = Key(label);
    if (const auto found = leaves_.find(key); found != leaves_.end()) return found->second;
    leaves_[key] = 0;  // an assembly placing itself adds nothing
    structure_.names.push_back(NameOf(label));
    if (!XCAFDoc_ShapeTool::IsAssembly(label)) return leaves_[key] = 1;
    ++structure_.assemblies;
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(label, components, false);
    long long leaves = 0;
    for (int i = 1; i <= components.Length(); ++i) {
      TDF_Label referred;
      if (XCAFDoc_ShapeTool::GetReferredShape(components.Value(i), referred)) leaves += Leaves(referred);
    }
    return leaves_[key] = leaves;
  }

  // Each leaf instance under the label, placed by `placement`, in order.
  void Place(const TDF_Label& label, const gp_Trsf& placement, int depth) {
    if (structure_.placed.size() >= kMostPlaced) {
      structure_.placed_over = true;
      return;
    }
    if (!XCAFDoc_ShapeTool::IsAssembly(label)) {
      std::string& centre = centres_[Key(label)];
      if (centre.empty()) centre = Centre(XCAFDoc_ShapeTool::GetShape(label));
      structure_.placed.push_back(NameOf(label) + "@" + Placed(centre, placement));
      return;
    }
    if (depth > kDeepest) return;  // an assembly placing itself
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(label, components, false);
    for (int i = 1; i <= components.Length(); ++i) {
      TDF_Label referred;
      if (!XCAFDoc_ShapeTool::GetReferredShape(components.Value(i), referred)) continue;
      Place(referred, placement * XCAFDoc_ShapeTool::GetLocation(components.Value(i)).Transformation(), depth + 1);
    }
  }

 private:
  static constexpr int kDeepest = 64;

  static std::string Key(const TDF_Label& label) {
    TCollection_AsciiString entry;
    TDF_Tool::Entry(label, entry);
    return entry.ToCString();
  }

  static std::string NameOf(const TDF_Label& label) {
    Handle(TDataStd_Name) name;
    return label.FindAttribute(TDataStd_Name::GetID(), name) ? Escaped(TCollection_AsciiString(name->Get()).ToCString())
                                                             : "";
  }

  // A centre "x:y:z" of the part's coordinates where the placement puts it.
  static std::string Placed(const std::string& centre, const gp_Trsf& placement) {
    double x = 0.0, y = 0.0, z = 0.0;
    if (std::sscanf(centre.c_str(), "%lf:%lf:%lf", &x, &y, &z) != 3) return centre;
    const gp_Pnt moved = gp_Pnt(x, y, z).Transformed(placement);
    char text[96];
    std::snprintf(text, sizeof text, "%.9g:%.9g:%.9g", moved.X(), moved.Y(), moved.Z());
    return text;
  }

  Structure& structure_;
  std::map<std::string, long long> leaves_;
  std::map<std::string, std::string> centres_;  // of each part, in its own coordinates
};

// Each kind of item and its colour, and each layer, with how many shapes
// have it: "solid:ff0000*2" (sRGB, kind of the shape coloured), "top*2".
struct Presentation {
  std::string colours = "failed", layers = "failed";
};

struct Reading {
  TopoDS_Shape shape;
  Structure structure;
  Presentation presentation;
};

std::string Counted(const std::map<std::string, int>& counts) {
  std::string text;
  for (const auto& [key, count] : counts) text += (text.empty() ? "" : ",") + key + "*" + std::to_string(count);
  return text;
}

const char* KindOf(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return "none";
  switch (shape.ShapeType()) {
    case TopAbs_COMPOUND:
    case TopAbs_COMPSOLID:
    case TopAbs_SOLID: return "solid";
    case TopAbs_SHELL: return "shell";
    case TopAbs_FACE: return "face";
    case TopAbs_WIRE:
    case TopAbs_EDGE: return "edge";
    default: return "vertex";
  }
}

// The colours of every shape, sub-shape and component of the document, and
// its layers.
Presentation ListPresentation(const Handle(TDocStd_Document) & document) {
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
  const Handle(XCAFDoc_LayerTool) layers = XCAFDoc_DocumentTool::LayerTool(document->Main());
  TDF_LabelSequence labels;
  shapes->GetShapes(labels);
  for (int i = 1; i <= labels.Length(); ++i) {
    TDF_LabelSequence more;
    XCAFDoc_ShapeTool::GetSubShapes(labels.Value(i), more);
    if (XCAFDoc_ShapeTool::IsAssembly(labels.Value(i))) XCAFDoc_ShapeTool::GetComponents(labels.Value(i), more, false);
    labels.Append(more);
  }
  std::map<std::string, int> coloured;
  for (int i = 1; i <= labels.Length(); ++i) {
    Quantity_Color colour;
    if (!colours->GetColor(labels.Value(i), XCAFDoc_ColorSurf, colour) &&
        !colours->GetColor(labels.Value(i), XCAFDoc_ColorGen, colour) &&
        !colours->GetColor(labels.Value(i), XCAFDoc_ColorCurv, colour))
      continue;
    double r = 0.0, g = 0.0, b = 0.0;
    colour.Values(r, g, b, Quantity_TOC_sRGB);
    char text[32];
    std::snprintf(text, sizeof text, "%s:%02x%02x%02x", KindOf(XCAFDoc_ShapeTool::GetShape(labels.Value(i))),
                  static_cast<int>(r * 255.0 + 0.5), static_cast<int>(g * 255.0 + 0.5),
                  static_cast<int>(b * 255.0 + 0.5));
    ++coloured[text];
  }
  std::map<std::string, int> layered;
  TDF_LabelSequence layer_labels;
  layers->GetLayerLabels(layer_labels);
  for (int i = 1; i <= layer_labels.Length(); ++i) {
    TCollection_ExtendedString name;
    layers->GetLayer(layer_labels.Value(i), name);
    TDF_LabelSequence on_layer;
    layers->GetShapesOfLayer(layer_labels.Value(i), on_layer);
    layered[Escaped(TCollection_AsciiString(name).ToCString())] += on_layer.Length();
  }
  return Presentation{Counted(coloured), Counted(layered)};
}

// The document reader's product structure, colours and layers and, for a
// file whose parts lie in files it names, its free shapes as read following
// the names. Where Open CASCADE fails on the colours or layers, the structure
// is read again without them; a structure it fails on is -1 of each count.
Reading ReadDocument(const char* path, bool with_presentation = true) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  Reading reading;
  bool failed = false;
  try {
    STEPCAFControl_Reader reader;
    // Products, names, colours and layers only: the rest costs time.
    reader.SetColorMode(with_presentation);
    reader.SetLayerMode(with_presentation);
    reader.SetPropsMode(false);
    reader.SetGDTMode(false);
    reader.SetMatMode(false);
    reader.SetViewMode(false);
    if (reader.ReadFile(path) == IFSelect_RetDone && reader.Transfer(document)) {
      TDF_LabelSequence roots;
      XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
      StructureWalk walk(reading.structure);
      reading.structure.free = roots.Length();
      for (int i = 1; i <= roots.Length(); ++i) reading.structure.instances += walk.Leaves(roots.Value(i));
      for (int i = 1; i <= roots.Length(); ++i) walk.Place(roots.Value(i), gp_Trsf(), 0);
      std::sort(reading.structure.names.begin(), reading.structure.names.end());
      std::sort(reading.structure.placed.begin(), reading.structure.placed.end());
      if (with_presentation) reading.presentation = ListPresentation(document);
      if (reader.ExternFiles().Extent() > 0) {
        TopoDS_Compound shape;
        BRep_Builder builder;
        builder.MakeCompound(shape);
        for (int i = 1; i <= roots.Length(); ++i) builder.Add(shape, XCAFDoc_ShapeTool::GetShape(roots.Value(i)));
        reading.shape = shape;
      }
    } else if (with_presentation) {
      reading.presentation = Presentation{"", ""};
    }
  } catch (const Standard_Failure& failure) {
    std::fprintf(stderr, "Open CASCADE failed reading the product structure%s: %s\n",
                 with_presentation ? ", colours and layers" : "", failure.GetMessageString());
    reading.structure = Structure{-1, -1, -1, {}, {"failed"}, false};
    failed = true;
  }
  application->Close(document);
  return failed && with_presentation ? ReadDocument(path, false) : reading;
}

// The shape as the plain reader transfers its roots; the document's free
// shapes when it transfers none and the file names others.
Reading Read(const char* path) {
  Reading reading = ReadDocument(path);
  TopoDS_Shape referenced = reading.shape;
  reading.shape.Nullify();
  STEPControl_Reader reader;
  if (reader.ReadFile(path) == IFSelect_RetDone && reader.TransferRoots() > 0) {
    reading.shape = reader.OneShape();
  } else {
    reading.shape = referenced;
  }
  return reading;
}

// Shapes of a kind counted once however often they are placed.
int CountDistinct(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
  std::set<const void*> distinct;
  for (TopExp_Explorer e(shape, kind); e.More(); e.Next()) distinct.insert(e.Current().TShape().get());
  return static_cast<int>(distinct.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s file.stp\n", argv[0]);
    return 2;
  }
  try {
    const Reading reading = Read(argv[1]);
    const TopoDS_Shape& shape = reading.shape;
    if (shape.IsNull()) {
      std::printf("unread\n");
      return 0;
    }
    GProp_GProps volume, area;
    BRepGProp::VolumeProperties(shape, volume, kRelativeAccuracy);
    BRepGProp::SurfaceProperties(shape, area, kRelativeAccuracy);
    const bool valid = BRepCheck_Analyzer(shape).IsValid();
    std::string names, placed;
    for (const std::string& name : reading.structure.names) names += (names.empty() ? "" : ",") + name;
    for (const std::string& instance : reading.structure.placed) placed += (placed.empty() ? "" : ",") + instance;
    if (reading.structure.placed_over) placed = "over:" + std::to_string(reading.structure.instances);
    const std::string& colours = reading.presentation.colours;
    const std::string& layers = reading.presentation.layers;
    std::printf(
        "solids=%d shells=%d faces=%d edges=%d vertices=%d volume=%.10g area=%.10g valid=%d "
        "assemblies=%d instances=%lld free=%d products=%zu names=%s placed=%s colours=%s layers=%s\n",
        CountDistinct(shape, TopAbs_SOLID), CountDistinct(shape, TopAbs_SHELL), CountDistinct(shape, TopAbs_FACE),
        CountDistinct(shape, TopAbs_EDGE), CountDistinct(shape, TopAbs_VERTEX), volume.Mass(), area.Mass(),
        valid ? 1 : 0, reading.structure.assemblies, reading.structure.instances, reading.structure.free,
        reading.structure.names.size(), names.c_str(), placed.c_str(), colours.c_str(), layers.c_str());
    return 0;
  } catch (const Standard_Failure& failure) {
    std::fprintf(stderr, "Open CASCADE failed: %s\n", failure.GetMessageString());
    return 3;
  }
}
