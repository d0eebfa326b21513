// What Open CASCADE reads from a STEP file, as one line: the distinct solids,
// shells, faces, edges and vertices, the volume and area of the whole shape
// and whether it checks valid; then the product structure its document
// reader builds: the assemblies (distinct products with components), the
// leaf instances (placements of parts, each free part once, each part as
// often as the assemblies above it place it), the free shapes, and the
// distinct products, their names sorted. bench/compare-outputs compares
// these lines between two builds' outputs and the source.
//
// Output: "solids=1 shells=1 faces=6 edges=12 vertices=8 volume=1000 area=600
// valid=1 assemblies=0 instances=1 free=1 products=1 names=box", or "unread"
// when Open CASCADE transfers nothing. Names are separated by commas, each
// with '%', ',', '=', blanks and bytes outside printable ASCII written as %XX
// of their UTF-8. Exit 0 either way, 2 on a wrong call, 3 when Open CASCADE
// fails while measuring.
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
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
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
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

struct Structure {
  int assemblies = 0;
  long long instances = 0;
  int free = 0;
  std::vector<std::string> names;  // one a distinct product
};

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
    TCollection_AsciiString entry;
    TDF_Tool::Entry(label, entry);
    const std::string key = entry.ToCString();
    if (const auto found = leaves_.find(key); found != leaves_.end()) return found->second;
    leaves_[key] = 0;  // an assembly placing itself adds nothing
    Handle(TDataStd_Name) name;
    structure_.names.push_back(label.FindAttribute(TDataStd_Name::GetID(), name)
                                   ? Escaped(TCollection_AsciiString(name->Get()).ToCString())
                                   : "");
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

 private:
  Structure& structure_;
  std::map<std::string, long long> leaves_;
};

struct Reading {
  TopoDS_Shape shape;
  Structure structure;
};

// The document reader's product structure and, for a file whose parts lie in
// files it names, its free shapes as read following the names. A structure
// Open CASCADE fails on is -1 of each count.
Reading ReadDocument(const char* path) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  Reading reading;
  try {
    STEPCAFControl_Reader reader;
    // Products and their names only: the rest costs time and can fail alone.
    reader.SetColorMode(false);
    reader.SetLayerMode(false);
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
      std::sort(reading.structure.names.begin(), reading.structure.names.end());
      if (reader.ExternFiles().Extent() > 0) {
        TopoDS_Compound shape;
        BRep_Builder builder;
        builder.MakeCompound(shape);
        for (int i = 1; i <= roots.Length(); ++i) builder.Add(shape, XCAFDoc_ShapeTool::GetShape(roots.Value(i)));
        reading.shape = shape;
      }
    }
  } catch (const Standard_Failure& failure) {
    std::fprintf(stderr, "Open CASCADE failed reading the product structure: %s\n", failure.GetMessageString());
    reading.structure = Structure{-1, -1, -1, {}};
  }
  application->Close(document);
  return reading;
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
    std::string names;
    for (const std::string& name : reading.structure.names) names += (names.empty() ? "" : ",") + name;
    std::printf(
        "solids=%d shells=%d faces=%d edges=%d vertices=%d volume=%.10g area=%.10g valid=%d "
        "assemblies=%d instances=%lld free=%d products=%zu names=%s\n",
        CountDistinct(shape, TopAbs_SOLID), CountDistinct(shape, TopAbs_SHELL), CountDistinct(shape, TopAbs_FACE),
        CountDistinct(shape, TopAbs_EDGE), CountDistinct(shape, TopAbs_VERTEX), volume.Mass(), area.Mass(),
        valid ? 1 : 0, reading.structure.assemblies, reading.structure.instances, reading.structure.free,
        reading.structure.names.size(), names.c_str());
    return 0;
  } catch (const Standard_Failure& failure) {
    std::fprintf(stderr, "Open CASCADE failed: %s\n", failure.GetMessageString());
    return 3;
  }
}
