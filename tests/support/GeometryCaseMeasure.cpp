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

#include <algorithm>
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

// The distance from a point to the nearest edge: the nearest of 2000 samples
// along each edge, then a ternary search between its neighbours. Extrema of
// the library itself stop at its confusion (1e-7 mm) and miss the inside of
// edges a few micrometres long.
double DistanceToEdges(const TopoDS_Shape& shape, const gp_Pnt& point) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  double best = 1e300;
  for (int i = 1; i <= edges.Extent(); ++i) {
    try {
      BRepAdaptor_Curve curve(TopoDS::Edge(edges(i)));
      const double first = curve.FirstParameter(), last = curve.LastParameter();
      if (!(last - first < 1e100)) continue;
      constexpr int kSamples = 2000;
      const double step = (last - first) / kSamples;
      int nearest = 0;
      double nearest_distance = 1e300;
      for (int k = 0; k <= kSamples; ++k) {
        const double d = curve.Value(first + k * step).Distance(point);
        if (d < nearest_distance) {
          nearest_distance = d;
          nearest = k;
        }
      }
      double lo = first + std::max(0, nearest - 1) * step, hi = first + std::min(kSamples, nearest + 1) * step;
      for (int k = 0; k < 200; ++k) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (curve.Value(a).Distance(point) < curve.Value(b).Distance(point))
          hi = b;
        else
          lo = a;
      }
      best = std::min({best, nearest_distance, curve.Value((lo + hi) / 2).Distance(point)});
    } catch (const Standard_Failure&) {
    }
  }
  return best;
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
      std::printf("point distance=%.17g\n", DistanceToEdges(shape, gp_Pnt(c[0], c[1], c[2])));
    }
  } catch (const Standard_Failure& failure) {
    std::fprintf(stderr, "Open CASCADE failed: %s\n", failure.GetMessageString());
    return 3;
  }
  return 0;
}
