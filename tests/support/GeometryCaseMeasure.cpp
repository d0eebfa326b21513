// What Open CASCADE reads from one STEP file, measured for the geometry case
// generator (tests/support/geometry_cases.py), which judges it against exact
// figures: a first line "solids=N shells=N faces=N valid=0|1 volume=V area=A"
// (lengths in mm whatever the file's unit), then one line per distinct edge,
// "edge length=L first=x,y,z mid=x,y,z last=x,y,z", the points at the ends and
// at the middle of the edge's parameter range; then for each point given
// after the file, "point distance=D", its distance to the nearest edge.
// "unread" when nothing is transferred. Exit 0 either way, 2 on a wrong
// call, 3 when measuring throws.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <cstdio>
#include <cstdlib>

namespace {

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(shape, kind, map);
  return map.Extent();
}

void PrintEdges(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
    try {
      BRepAdaptor_Curve curve(edge);
      // Adaptive: the linear properties' fixed Gauss rule is 1e-3 off on an ellipse.
      std::printf("edge length=%.17g", GCPnts_AbscissaPoint::Length(curve, 1e-12));
      const double first = curve.FirstParameter(), last = curve.LastParameter();
      const double at[3] = {first, (first + last) / 2, last};
      const char* names[3] = {"first", "mid", "last"};
      for (int k = 0; k < 3; ++k) {
        const gp_Pnt p = curve.Value(at[k]);
        std::printf(" %s=%.17g,%.17g,%.17g", names[k], p.X(), p.Y(), p.Z());
      }
    } catch (const Standard_Failure&) {
      GProp_GProps length;
      BRepGProp::LinearProperties(edge, length);
      std::printf("edge length=%.17g nocurve", length.Mass());
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.stp [x,y,z ...]\n", argv[0]);
    return 2;
  }
  try {
    STEPControl_Reader reader;
    if (reader.ReadFile(argv[1]) != IFSelect_RetDone || reader.TransferRoots() == 0) {
      std::printf("unread\n");
      return 0;
    }
    const TopoDS_Shape shape = reader.OneShape();
    if (shape.IsNull()) {
      std::printf("unread\n");
      return 0;
    }
    // The adaptive integration, to a relative 1e-9: the fixed Gauss rule
    // misses by 1e-4 on rational faces bounded away from their seams.
    GProp_GProps volume, area;
    BRepGProp::VolumeProperties(shape, volume, 1e-9);
    BRepGProp::SurfaceProperties(shape, area, 1e-9);
    const bool valid = BRepCheck_Analyzer(shape).IsValid();
    std::printf("solids=%d shells=%d faces=%d valid=%d volume=%.17g area=%.17g\n", Count(shape, TopAbs_SOLID),
                Count(shape, TopAbs_SHELL), Count(shape, TopAbs_FACE), valid ? 1 : 0, volume.Mass(), area.Mass());
    PrintEdges(shape);
    for (int i = 2; i < argc; ++i) {
      double c[3] = {0, 0, 0};
      if (std::sscanf(argv[i], "%lf,%lf,%lf", &c[0], &c[1], &c[2]) != 3) return 2;
      const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(c[0], c[1], c[2])).Shape();
      BRepExtrema_DistShapeShape distance(vertex, shape);
      std::printf("point distance=%.17g\n", distance.IsDone() ? distance.Value() : 1e300);
    }
  } catch (const Standard_Failure& failure) {
    std::fprintf(stderr, "Open CASCADE failed: %s\n", failure.GetMessageString());
    return 3;
  }
  return 0;
}
