#include "WriterTestSupport.h"

#include <algorithm>
#include <set>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

namespace writer_test {

namespace {
constexpr double kRelativeAccuracy = 1e-7;

// What Open CASCADE transfers from a file; null when it reads nothing.
TopoDS_Shape ReadShape(const std::string& path) {
  STEPControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) return {};
  return reader.OneShape();
}

// How far a degenerated edge's curve on the face runs from its vertex (mm).
double DegeneratedEdgeSpan(const TopoDS_Edge& edge, const TopoDS_Face& face) {
  double first = 0.0, last = 0.0;
  const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  TopLoc_Location location;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
  if (curve.IsNull() || surface.IsNull()) return 0.0;
  const gp_Pnt vertex = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
  constexpr int kSamples = 16;
  double span = 0.0;
  for (int k = 0; k <= kSamples; ++k) {
    const gp_Pnt2d uv = curve->Value(first + (last - first) * k / kSamples);
    span = std::max(span, surface->Value(uv.X(), uv.Y()).Transformed(location.Transformation()).Distance(vertex));
  }
  return span;
}
}  // namespace

OcctShape ReadWithOpenCascade(const std::string& path) {
  OcctShape result;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return result;
  result.read = true;
  const TopAbs_ShapeEnum kinds[5] = {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX};
  for (int k = 0; k < 5; ++k) {
    std::set<const void*> distinct;
    for (TopExp_Explorer e(shape, kinds[k]); e.More(); e.Next()) distinct.insert(e.Current().TShape().get());
    result.counts[k] = static_cast<int>(distinct.size());
  }
  std::set<const void*> in_shells, without_shell;
  for (TopExp_Explorer s(shape, TopAbs_SHELL); s.More(); s.Next())
    for (TopExp_Explorer e(s.Current(), TopAbs_FACE); e.More(); e.Next()) in_shells.insert(e.Current().TShape().get());
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next())
    if (in_shells.count(e.Current().TShape().get()) == 0) without_shell.insert(e.Current().TShape().get());
  result.faces_without_shell = static_cast<int>(without_shell.size());
  std::set<const void*> on_faces;
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
    for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) on_faces.insert(e.Current().TShape().get());
    for (TopExp_Explorer e(f.Current(), TopAbs_VERTEX); e.More(); e.Next()) on_faces.insert(e.Current().TShape().get());
  }
  auto loose = [&](TopAbs_ShapeEnum kind) {
    std::set<const void*> distinct;
    for (TopExp_Explorer e(shape, kind); e.More(); e.Next())
      if (on_faces.count(e.Current().TShape().get()) == 0) distinct.insert(e.Current().TShape().get());
    return static_cast<int>(distinct.size());
  };
  result.loose_edges = loose(TopAbs_EDGE);
  result.loose_vertices = loose(TopAbs_VERTEX);
  result.valid = BRepCheck_Analyzer(shape).IsValid();
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    const GeomAbs_SurfaceType type = BRepAdaptor_Surface(TopoDS::Face(e.Current())).GetType();
    if (type == GeomAbs_BSplineSurface || type == GeomAbs_BezierSurface || type == GeomAbs_OtherSurface ||
        type == GeomAbs_SurfaceOfRevolution || type == GeomAbs_SurfaceOfExtrusion || type == GeomAbs_OffsetSurface)
      result.bspline_faces = true;
  }
  // Without an accuracy the integration of b-spline faces is off by 1e-3
  // of the volume, more than the differences the round trip looks for.
  GProp_GProps volume, area;
  BRepGProp::VolumeProperties(shape, volume, kRelativeAccuracy);
  BRepGProp::SurfaceProperties(shape, area, kRelativeAccuracy);
  result.volume = volume.Mass();
  result.area = area.Mass();
  result.face_volume = result.volume;
  if (result.loose_vertices > 0) {
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopoDS_Compound only_faces;
    BRep_Builder builder;
    builder.MakeCompound(only_faces);
    for (int i = 1; i <= faces.Extent(); ++i) builder.Add(only_faces, faces(i));
    GProp_GProps face_volume;
    BRepGProp::VolumeProperties(only_faces, face_volume, kRelativeAccuracy);
    result.face_volume = face_volume.Mass();
  }
  std::set<const void*> degenerated;
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
    for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
      if (!BRep_Tool::Degenerated(edge) || !degenerated.insert(edge.TShape().get()).second) continue;
      result.degenerated_edge_spans.push_back(DegeneratedEdgeSpan(edge, TopoDS::Face(f.Current())));
    }
  Bnd_Box box;
  BRepBndLib::AddOptimal(shape, box, false, false);
  if (!box.IsVoid()) box.Get(result.box[0], result.box[1], result.box[2], result.box[3], result.box[4], result.box[5]);
  return result;
}

MeshedMeasures MeasureMeshed(const std::string& path, double deflection_mm) {
  MeshedMeasures result;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return result;
  BRepMesh_IncrementalMesh(shape, deflection_mm, false, 0.05);
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    const TopoDS_Face& face = TopoDS::Face(e.Current());
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
    if (mesh.IsNull()) continue;
    const gp_Trsf placement = location.Transformation();
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    for (int k = 1; k <= mesh->NbTriangles(); ++k) {
      int a = 0, b = 0, c = 0;
      mesh->Triangle(k).Get(a, b, c);
      if (reversed) std::swap(b, c);
      const gp_XYZ p = mesh->Node(a).Transformed(placement).XYZ(), q = mesh->Node(b).Transformed(placement).XYZ(),
                   r = mesh->Node(c).Transformed(placement).XYZ();
      result.area += 0.5 * ((q - p) ^ (r - p)).Modulus();
      result.volume += p * (q ^ r) / 6.0;
    }
  }
  return result;
}

std::vector<FaceMeasures> MeasureFaces(const std::string& path) {
  std::vector<FaceMeasures> measures;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return measures;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    GProp_GProps volume, area;
    BRepGProp::VolumeProperties(faces(i), volume, kRelativeAccuracy);
    BRepGProp::SurfaceProperties(faces(i), area, kRelativeAccuracy);
    measures.push_back({area.Mass(), volume.Mass()});
  }
  return measures;
}

PlacedSolids MeasurePlacedSolids(const std::string& path) {
  PlacedSolids result;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return result;
  std::set<const void*> seen;
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) {
    ++result.placed;
    if (!seen.insert(e.Current().TShape().get()).second) continue;
    GProp_GProps volume;
    BRepGProp::VolumeProperties(e.Current(), volume, kRelativeAccuracy);
    result.distinct_volume += volume.Mass();
  }
  return result;
}

std::vector<double> EdgeLengths(const std::string& path) {
  std::vector<double> lengths;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return lengths;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    GProp_GProps length;
    BRepGProp::LinearProperties(edges(i), length);
    lengths.push_back(length.Mass());
  }
  return lengths;
}

}  // namespace writer_test
