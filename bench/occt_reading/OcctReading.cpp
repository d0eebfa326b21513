// What Open CASCADE reads from a STEP file, as one line: the distinct solids,
// shells, faces, edges and vertices, the volume and area of the whole shape
// and whether it checks valid. bench/compare-outputs compares these lines
// between two builds' outputs and the source.
//
// Output: "solids=1 shells=1 faces=6 edges=12 vertices=8 volume=1000 area=600
// valid=1", or "unread" when Open CASCADE transfers nothing. Exit 0 either
// way, 2 on a wrong call, 3 when Open CASCADE fails while measuring.
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cstdio>
#include <set>

namespace {

// Below this the integration of B-spline faces is off by 1e-3 of the volume,
// more than the changes the comparison looks for.
constexpr double kRelativeAccuracy = 1e-7;

// A file whose parts lie in files it names: its free shapes as the document
// reader reads them, following the names. Null for other files.
TopoDS_Shape ReadWithReferencedFiles(const char* path) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  TopoDS_Compound shape;
  if (reader.ReadFile(path) == IFSelect_RetDone && reader.Transfer(document) && reader.ExternFiles().Extent() > 0) {
    TDF_LabelSequence roots;
    XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
    BRep_Builder builder;
    builder.MakeCompound(shape);
    for (int i = 1; i <= roots.Length(); ++i) builder.Add(shape, XCAFDoc_ShapeTool::GetShape(roots.Value(i)));
  }
  application->Close(document);
  return shape;
}

TopoDS_Shape Read(const char* path) {
  STEPControl_Reader reader;
  if (reader.ReadFile(path) == IFSelect_RetDone && reader.TransferRoots() > 0) return reader.OneShape();
  return ReadWithReferencedFiles(path);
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
    const TopoDS_Shape shape = Read(argv[1]);
    if (shape.IsNull()) {
      std::printf("unread\n");
      return 0;
    }
    GProp_GProps volume, area;
    BRepGProp::VolumeProperties(shape, volume, kRelativeAccuracy);
    BRepGProp::SurfaceProperties(shape, area, kRelativeAccuracy);
    const bool valid = BRepCheck_Analyzer(shape).IsValid();
    std::printf("solids=%d shells=%d faces=%d edges=%d vertices=%d volume=%.10g area=%.10g valid=%d\n",
                CountDistinct(shape, TopAbs_SOLID), CountDistinct(shape, TopAbs_SHELL),
                CountDistinct(shape, TopAbs_FACE), CountDistinct(shape, TopAbs_EDGE),
                CountDistinct(shape, TopAbs_VERTEX), volume.Mass(), area.Mass(), valid ? 1 : 0);
    return 0;
  } catch (const Standard_Failure& failure) {
    std::fprintf(stderr, "Open CASCADE failed: %s\n", failure.GetMessageString());
    return 3;
  }
}
