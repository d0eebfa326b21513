/*
 * Reads a STEP file with Open CASCADE and reports measures of what it transfers, so tests can
 * check what the writer produced. Each public function reads the file again through ReadShape.
 * ReadShape takes the plain reader's shape and, only when that transfers nothing, falls back to
 * the document reader, which follows references to other files. The results are counts of distinct
 * topology, volumes and areas integrated to one relative accuracy, meshed estimates set beside
 * exact integrals, boxes, and parts placed through assembly components. No state survives between
 * calls apart from the constant accuracy.
 */
#include "WriterTestSupport.h"

#include <algorithm>
#include <set>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Sinert.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

namespace writer_test {

namespace {
// Relative accuracy passed to the BRepGProp volume and surface integrations below; the note above
// the whole-shape volume integration says why one is given.
constexpr double kRelativeAccuracy = 1e-7;

// Open CASCADE's document reader on a file, for the length of a call.
class OcctDocument {
 public:
  // Reading and transfer both happen here, so read_ records both steps; a failing ReadFile skips
  // Transfer through the short-circuit &&.
  explicit OcctDocument(const std::string& path) {
    application_ = XCAFApp_Application::GetApplication();
    application_->NewDocument("MDTV-XCAF", document_);
    // Name mode makes the reader put product names on labels as TDataStd_Name attributes, which
    // LabelName reads back.
    reader_.SetNameMode(true);
    read_ = reader_.ReadFile(path.c_str()) == IFSelect_RetDone && reader_.Transfer(document_);
  }
  // Closes the document the constructor created, so a shape tool returned by Shapes belongs to a
  // closed document once this object is gone; copying is deleted so only one object closes it.
  ~OcctDocument() { application_->Close(document_); }
  OcctDocument(const OcctDocument&) = delete;
  OcctDocument& operator=(const OcctDocument&) = delete;

  bool Read() const { return read_; }
  // True only for a file that was read and transferred and whose reader lists external files;
  // ReadWithReferencedFiles uses this to decide whether the fallback applies.
  bool NamesOtherFiles() const { return read_ && reader_.ExternFiles().Extent() > 0; }
  Handle(XCAFDoc_ShapeTool) Shapes() const { return XCAFDoc_DocumentTool::ShapeTool(document_->Main()); }

 private:
  Handle(XCAFApp_Application) application_;
  Handle(TDocStd_Document) document_;
  STEPCAFControl_Reader reader_;
  bool read_ = false;
};

// Every free shape of a file whose parts lie in files it names, as the
// document reader reads them, following the names; null for other files.
TopoDS_Shape ReadWithReferencedFiles(const std::string& path) {
  const OcctDocument document(path);
  // A file that names no other files gives a null shape, so ReadShape reports that nothing was
  // read rather than returning an empty compound.
  if (!document.NamesOtherFiles()) return {};
  TDF_LabelSequence roots;
  document.Shapes()->GetFreeShapes(roots);
  TopoDS_Compound shape;
  BRep_Builder builder;
  builder.MakeCompound(shape);
  // Label sequences count from 1; each free shape becomes one child of the compound, so the caller
  // gets a single shape, as OneShape gives from the plain reader.
  for (int i = 1; i <= roots.Length(); ++i) builder.Add(shape, XCAFDoc_ShapeTool::GetShape(roots.Value(i)));
  return shape;
}

// What Open CASCADE transfers from a file; null when it reads nothing. Its
// plain reader does not follow references to other files.
TopoDS_Shape ReadShape(const std::string& path) {
  STEPControl_Reader reader;
  // The plain reader's shape is used whenever at least one root transfers; the document reader is
  // tried only otherwise.
  if (reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.TransferRoots() > 0) return reader.OneShape();
  return ReadWithReferencedFiles(path);
}

// The label's name converted to UTF-8, or an empty string when the label carries no name
// attribute.
std::string LabelName(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return {};
  const TCollection_ExtendedString& text = name->Get();
  // LengthOfCString gives the bytes the UTF-8 form needs; one more byte holds the terminator that
  // ToUTF8CString writes.
  std::string utf8(static_cast<std::size_t>(text.LengthOfCString()) + 1, '\0');
  char* out = utf8.data();
  text.ToUTF8CString(out);
  // Cuts the string at the first terminator, so no trailing null bytes remain.
  utf8.resize(std::char_traits<char>::length(utf8.c_str()));
  return utf8;
}

// The parts below an assembly's label, each placed as the path of components
// from the root places it.
void AddPlacedParts(const TDF_Label& label, const gp_Trsf& placement, int depth, std::vector<PlacedPart>& parts) {
  constexpr int kDeepest = 64;  // a cycle of assemblies is no model
  // Depth counts nesting levels, so a cycle stops after 64 levels instead of recursing without
  // end.
  if (depth > kDeepest) return;
  // A label that is not an assembly is a part: its name and the accumulated placement are
  // recorded, and nothing below it is visited.
  if (!XCAFDoc_ShapeTool::IsAssembly(label)) {
    PlacedPart part{LabelName(label), {}};
    // The placement fills the first 12 entries as a row-major 3x4 matrix: row r holds the rotation
    // row in columns 0 to 2 and the translation in column 3, so entry 7 is the y translation.
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column)
        part.placement[row * 4 + column] = placement.Value(row + 1, column + 1);
      part.placement[row * 4 + 3] = placement.Value(row + 1, 4);
    }
    parts.push_back(part);
    return;
  }
  TDF_LabelSequence components;
  // Only direct components are listed; the recursion reaches deeper levels.
  XCAFDoc_ShapeTool::GetComponents(label, components, false);
  for (int i = 1; i <= components.Length(); ++i) {
    TDF_Label referred;
    // A component whose referred shape cannot be found is skipped, and its parts are left out of
    // the list.
    if (!XCAFDoc_ShapeTool::GetReferredShape(components.Value(i), referred)) continue;
    const gp_Trsf component = XCAFDoc_ShapeTool::GetLocation(components.Value(i)).Transformation();
    // The component's location is applied first, then its parents': a part shifted by x = 10
    // inside a subassembly shifted by y = 5 ends at (10, 5, 0).
    AddPlacedParts(referred, placement * component, depth + 1, parts);
  }
}

// Widens the box by the face's surface where the face's boundary encloses
// it: the best point of a grid over its parameter range for each side, then
// grids a quarter as wide around it, down to a step far below the model's
// tolerances.
void AddTrimmedFace(const TopoDS_Face& face, std::array<double, 6>& box) {
  const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
  // Passing false keeps the adaptor's parameter range that of the underlying surface rather than
  // the face's bounds, which the clamps below depend on.
  const BRepAdaptor_Surface surface(forward, false);
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  BRepTools::UVBounds(forward, u0, u1, v0, v1);
  // A pcurve may run a little past a bounded surface's range.
  if (!surface.IsUPeriodic()) u0 = std::max(u0, surface.FirstUParameter()), u1 = std::min(u1, surface.LastUParameter());
  if (!surface.IsVPeriodic()) v0 = std::max(v0, surface.FirstVParameter()), v1 = std::min(v1, surface.LastVParameter());
  // An empty or inverted range after clamping leaves the box unchanged.
  if (!(u0 < u1 && v0 < v1)) return;
  // Points on the boundary count: an extreme often lies there.
  BRepTopAdaptor_FClass2d inside(forward, 1e-9 * std::max(u1 - u0, v1 - v0));
  // The coarse grid has 33 by 33 points. Each level then tries 9 by 9 points around the best one,
  // with steps a quarter of the previous ones, so after 16 levels the step is (1/32)·4^-16 of the
  // range, about 7e-12 of it.
  constexpr int kCoarse = 32, kHalf = 4, kLevels = 16;  // kHalf: points each way of the best
  // Sides 0 to 2 are the minima of x, y and z, and sides 3 to 5 the maxima, matching the order
  // Bnd_Box::Get uses in MeasureTrimmedBoxes.
  for (int side = 0; side < 6; ++side) {
    const int axis = side % 3;
    // Negating coordinates for minima lets a single rule, larger is better, serve all six sides.
    const double sign = side < 3 ? -1.0 : 1.0;  // a minimum, or a maximum
    bool found = false;
    double best = 0.0, best_u = 0.0, best_v = 0.0;
    auto try_point = [&](double u, double v) {
      // Refined points near the end of the range collapse onto it, so the search never evaluates
      // the surface outside its range.
      u = std::clamp(u, u0, u1);
      v = std::clamp(v, v0, v1);
      const double value = sign * surface.Value(u, v).Coord(axis + 1);
      // The cheap comparison runs before the classifier, so only improving points are classified;
      // on a tie the earlier point stays.
      if (found && value <= best) return;
      // Points ON the boundary are kept; only OUT points are rejected.
      if (inside.Perform(gp_Pnt2d(u, v)) == TopAbs_OUT) return;
      found = true;
      best = value, best_u = u, best_v = v;
    };
    double du = (u1 - u0) / kCoarse, dv = (v1 - v0) / kCoarse;
    for (int i = 0; i <= kCoarse; ++i)
      for (int j = 0; j <= kCoarse; ++j) try_point(u0 + i * du, v0 + j * dv);
    // When no coarse point lies inside, the face gets no refinement and adds nothing. cu and cv
    // hold the centre fixed for the whole level, because try_point moves best_u and best_v during
    // the loops.
    for (int level = 0; found && level < kLevels; ++level) {
      const double cu = best_u, cv = best_v;
      du /= kHalf, dv /= kHalf;
      for (int i = -kHalf; i <= kHalf; ++i)
        for (int j = -kHalf; j <= kHalf; ++j) try_point(cu + i * du, cv + j * dv);
    }
    if (!found) continue;
    const double coordinate = sign * best;
    // The box only grows: a face can push a side outward but never pull it in.
    box[side] = side < 3 ? std::min(box[side], coordinate) : std::max(box[side], coordinate);
  }
}

// How far a degenerated edge's curve on the face runs from its vertex (mm).
double DegeneratedEdgeSpan(const TopoDS_Edge& edge, const TopoDS_Face& face) {
  double first = 0.0, last = 0.0;
  const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  TopLoc_Location location;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
  // A missing curve on the face or a missing surface gives a span of 0.
  if (curve.IsNull() || surface.IsNull()) return 0.0;
  // A degenerated edge stands for a single point in space, taken here from its first vertex.
  const gp_Pnt vertex = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
  constexpr int kSamples = 16;
  double span = 0.0;
  for (int k = 0; k <= kSamples; ++k) {
    // Seventeen parameters, evenly spaced and including both ends, are mapped through the surface
    // and the face's location; the span is the largest distance to the vertex, and it is 0 when
    // the curve truly collapses onto the vertex.
    const gp_Pnt2d uv = curve->Value(first + (last - first) * k / kSamples);
    span = std::max(span, surface->Value(uv.X(), uv.Y()).Transformed(location.Transformation()).Distance(vertex));
  }
  return span;
}
}  // namespace

OcctShape ReadWithOpenCascade(const std::string& path) {
  OcctShape result;
  const TopoDS_Shape shape = ReadShape(path);
  // A null shape leaves read false and every measure at its default.
  if (shape.IsNull()) return result;
  result.read = true;
  // The counts are stored in this order: solids, shells, faces, edges, vertices.
  const TopAbs_ShapeEnum kinds[5] = {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX};
  for (int k = 0; k < 5; ++k) {
    std::set<const void*> distinct;
    // Shapes are told apart by their TShape pointer, so a solid placed twice, or a face reached in
    // both orientations, counts once.
    for (TopExp_Explorer e(shape, kinds[k]); e.More(); e.Next()) distinct.insert(e.Current().TShape().get());
    result.counts[k] = static_cast<int>(distinct.size());
  }
  // A face counts as without a shell when its TShape appears in no shell of the shape.
  std::set<const void*> in_shells, without_shell;
  for (TopExp_Explorer s(shape, TopAbs_SHELL); s.More(); s.Next())
    for (TopExp_Explorer e(s.Current(), TopAbs_FACE); e.More(); e.Next()) in_shells.insert(e.Current().TShape().get());
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next())
    if (in_shells.count(e.Current().TShape().get()) == 0) without_shell.insert(e.Current().TShape().get());
  result.faces_without_shell = static_cast<int>(without_shell.size());
  // Holds every edge and vertex reachable through some face; edges and vertices not in it count as
  // loose.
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
  std::set<const void*> seen;
  std::vector<gp_Pnt> points;
  // Each loose vertex is taken once, with its point placed as the shape places it.
  for (TopExp_Explorer e(shape, TopAbs_VERTEX); e.More(); e.Next())
    if (on_faces.count(e.Current().TShape().get()) == 0 && seen.insert(e.Current().TShape().get()).second)
      points.push_back(BRep_Tool::Pnt(TopoDS::Vertex(e.Current())));
  constexpr double kCoincident = 1e-6;
  // Sorting by x lets the inner loop stop once the x gap reaches 1e-6. Each pair closer than that
  // counts once, so three loose vertices at one point add 3.
  std::sort(points.begin(), points.end(), [](const gp_Pnt& a, const gp_Pnt& b) { return a.X() < b.X(); });
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size() && points[j].X() - points[i].X() < kCoincident; ++j)
      if (points[i].Distance(points[j]) < kCoincident) ++result.coincident_loose_vertices;
  result.valid = BRepCheck_Analyzer(shape).IsValid();
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    const GeomAbs_SurfaceType type = BRepAdaptor_Surface(TopoDS::Face(e.Current())).GetType();
    // The flag is set by any face whose surface is none of plane, cylinder, cone, sphere or torus.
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
  // face_volume equals the whole-shape volume unless loose vertices exist.
  result.face_volume = result.volume;
  // When loose vertices exist, the volume is integrated again over a compound that holds only the
  // faces.
  if (result.loose_vertices > 0) {
    // Every placed face, as the whole shape places them: a map of distinct
    // faces would tell placements apart by their location objects, which
    // differ between two files for equal transformations.
    TopoDS_Compound only_faces;
    BRep_Builder builder;
    builder.MakeCompound(only_faces);
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) builder.Add(only_faces, e.Current());
    GProp_GProps face_volume;
    BRepGProp::VolumeProperties(only_faces, face_volume, kRelativeAccuracy);
    result.face_volume = face_volume.Mass();
  }
  // Each degenerated edge is measured once, on the first face through which the explorer reaches
  // it.
  std::set<const void*> degenerated;
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
    for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
      if (!BRep_Tool::Degenerated(edge) || !degenerated.insert(edge.TShape().get()).second) continue;
      result.degenerated_edge_spans.push_back(DegeneratedEdgeSpan(edge, TopoDS::Face(f.Current())));
    }
  std::set<const void*> infinite;
  for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
    double first = 0.0, last = 0.0;
    // Edges without a 3D curve are skipped; an edge counts as infinite when either end of its
    // curve's range is infinite.
    if (BRep_Tool::Curve(TopoDS::Edge(e.Current()), first, last).IsNull()) continue;
    if (Precision::IsInfinite(first) || Precision::IsInfinite(last)) infinite.insert(e.Current().TShape().get());
  }
  result.infinite_edges = static_cast<int>(infinite.size());
  // A face left without curves on its surface has no box: the shape's box is
  // then left empty, and its invalidity tells.
  Bnd_Box box;
  try {
    // The two false flags keep triangulation and shape tolerances out of the box, leaving the box
    // of the exact geometry.
    BRepBndLib::AddOptimal(shape, box, false, false);
  } catch (const Standard_Failure&) {
    box.SetVoid();
  }
  // A void box leaves result.box at its default values.
  if (!box.IsVoid()) box.Get(result.box[0], result.box[1], result.box[2], result.box[3], result.box[4], result.box[5]);
  return result;
}

std::vector<FaceMeasuredTwoWays> MeasureFacesTwoWays(const std::string& path, double deflection_mm, bool bsplines_too) {
  std::vector<FaceMeasuredTwoWays> measures;
  const TopoDS_Shape shape = ReadShape(path);
  // An unreadable file gives an empty list.
  if (shape.IsNull()) return measures;
  // Meshes the whole shape once, with an absolute deflection and a 0.05 rad angular deflection;
  // the triangulations stay on the faces and are read below.
  BRepMesh_IncrementalMesh(shape, deflection_mm, false, 0.05);
  const gp_Pnt origin(0.0, 0.0, 0.0);
  TopTools_IndexedMapOfShape faces;
  // The map keeps one entry per face and location, so a face placed twice is measured twice.
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    FaceMeasuredTwoWays measure;
    const GeomAbs_SurfaceType type = BRepAdaptor_Surface(face).GetType();
    // Set for faces on extrusion surfaces and, when bsplines_too is set, also for b-spline faces.
    measure.on_extrusion = type == GeomAbs_SurfaceOfExtrusion || (bsplines_too && type == GeomAbs_BSplineSurface);
    BRepGProp_Face integrand(face);
    BRepGProp_Domain area_domain(face), volume_domain(face);  // each integration walks its edges once
    // Both integrals are taken about the origin, so the volume is this face's signed share of the
    // enclosed volume.
    measure.area = BRepGProp_Sinert(integrand, area_domain, origin, kRelativeAccuracy).Mass();
    measure.volume = BRepGProp_Vinert(integrand, volume_domain, origin, kRelativeAccuracy).Mass();
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
    if (!mesh.IsNull()) {
      const gp_Trsf placement = location.Transformation();
      // Triangles follow the surface's own orientation; swapping two corners on a reversed face
      // makes the triangle normals agree with the face, so the signed volumes below match the
      // exact integral.
      const bool reversed = face.Orientation() == TopAbs_REVERSED;
      for (int k = 1; k <= mesh->NbTriangles(); ++k) {
        int a = 0, b = 0, c = 0;
        mesh->Triangle(k).Get(a, b, c);
        if (reversed) std::swap(b, c);
        const gp_XYZ p = mesh->Node(a).Transformed(placement).XYZ(), q = mesh->Node(b).Transformed(placement).XYZ(),
                     r = mesh->Node(c).Transformed(placement).XYZ();
        measure.meshed_area += 0.5 * ((q - p) ^ (r - p)).Modulus();
        // Signed volume of the tetrahedron formed by the origin and the triangle, p·(q×r)/6:
        // corners (1,0,0), (0,1,0) and (0,0,1) give 1/6.
        measure.meshed_volume += p * (q ^ r) / 6.0;
      }
    }
    measures.push_back(measure);
  }
  return measures;
}

// One entry per face and location in map order, holding its area and its volume integrated about
// the origin.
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

Joins MeasureJoins(const std::string& path) {
  constexpr double kCoincident = 1e-6;
  Joins result;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return result;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    TopTools_IndexedMapOfShape vertices;
    // Within each face, every pair of its distinct vertices closer than 1e-6 counts once, so two
    // separate vertices at one point add 1.
    TopExp::MapShapes(faces(i), TopAbs_VERTEX, vertices);
    for (int a = 1; a <= vertices.Extent(); ++a)
      for (int b = a + 1; b <= vertices.Extent(); ++b)
        if (BRep_Tool::Pnt(TopoDS::Vertex(vertices(a))).Distance(BRep_Tool::Pnt(TopoDS::Vertex(vertices(b)))) <
            kCoincident)
          ++result.coincident_face_vertices;
  }
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_edges;
  // Unique ancestors list each face once per edge, so a seam used twice by one face does not make
  // the edge count as shared; only an edge bounding two or more faces counts.
  TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces_of_edges);
  for (int i = 1; i <= faces_of_edges.Extent(); ++i)
    if (faces_of_edges(i).Extent() > 1) ++result.shared_edges;
  return result;
}

PlacedSolids MeasurePlacedSolids(const std::string& path) {
  PlacedSolids result;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return result;
  std::set<const void*> seen;
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) {
    // placed counts every occurrence, but distinct_volume adds each TShape once: one solid placed
    // three times gives placed 3 and the volume of one copy.
    ++result.placed;
    if (!seen.insert(e.Current().TShape().get()).second) continue;
    GProp_GProps volume;
    BRepGProp::VolumeProperties(e.Current(), volume, kRelativeAccuracy);
    result.distinct_volume += volume.Mass();
  }
  return result;
}

std::vector<PlacedSolid> EachPlacedSolid(const std::string& path) {
  std::vector<PlacedSolid> solids;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return solids;
  // One entry per occurrence with its placement applied, so two placements of one solid give equal
  // volumes and different centres.
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) {
    GProp_GProps volume;
    BRepGProp::VolumeProperties(e.Current(), volume, kRelativeAccuracy);
    const gp_Pnt centre = volume.CentreOfMass();
    solids.push_back({volume.Mass(), {centre.X(), centre.Y(), centre.Z()}});
  }
  return solids;
}

std::vector<double> EdgeLengths(const std::string& path) {
  std::vector<double> lengths;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return lengths;
  TopTools_IndexedMapOfShape edges;
  // One length per distinct edge and location, in map order.
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    GProp_GProps length;
    BRepGProp::LinearProperties(edges(i), length);
    lengths.push_back(length.Mass());
  }
  return lengths;
}

std::vector<ApexFace> MeasureApexFaces(const std::string& path, double deflection_mm) {
  std::vector<ApexFace> measures;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return measures;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    const BRepAdaptor_Surface surface(face);
    // Only cone faces that have a vertex within that vertex's tolerance of the apex are measured.
    if (surface.GetType() != GeomAbs_Cone) continue;
    const gp_Pnt apex = surface.Cone().Apex();
    bool through_apex = false;
    // The loop stops at the first vertex found at the apex.
    for (TopExp_Explorer v(face, TopAbs_VERTEX); v.More() && !through_apex; v.Next()) {
      const TopoDS_Vertex& vertex = TopoDS::Vertex(v.Current());
      through_apex = BRep_Tool::Pnt(vertex).Distance(apex) <= BRep_Tool::Tolerance(vertex);
    }
    if (!through_apex) continue;
    ApexFace measure;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
      if (BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) ++measure.degenerated_edges;
    GProp_GProps area;
    BRepGProp::SurfaceProperties(face, area, kRelativeAccuracy);
    measure.area = area.Mass();
    // Meshes this face on its own, with the same angular deflection MeasureFacesTwoWays uses.
    BRepMesh_IncrementalMesh(face, deflection_mm, false, 0.05);
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
    // Nodes are used as stored, without the face's location; a null mesh leaves meshed_area at 0.
    for (int k = 1; !mesh.IsNull() && k <= mesh->NbTriangles(); ++k) {
      int a = 0, b = 0, c = 0;
      mesh->Triangle(k).Get(a, b, c);
      const gp_XYZ p = mesh->Node(a).XYZ(), q = mesh->Node(b).XYZ(), r = mesh->Node(c).XYZ();
      measure.meshed_area += 0.5 * ((q - p) ^ (r - p)).Modulus();
    }
    measures.push_back(measure);
  }
  return measures;
}

// Sums each face's volume integral about the given point, for every face as the explorer places
// it; an unreadable file gives 0.
double VolumeAbout(const std::string& path, const std::array<double, 3>& point_mm) {
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return 0.0;
  const gp_Pnt point(point_mm[0], point_mm[1], point_mm[2]);
  double volume = 0.0;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    BRepGProp_Face face(TopoDS::Face(e.Current()));
    BRepGProp_Domain domain(TopoDS::Face(e.Current()));
    volume += BRepGProp_Vinert(face, domain, point, kRelativeAccuracy).Mass();
  }
  return volume;
}

std::vector<PlacedPart> PlacedParts(const std::string& path) {
  std::vector<PlacedPart> parts;
  const OcctDocument document(path);
  // Uses the document reader directly, so a file that fails to read or transfer gives an empty
  // list.
  if (!document.Read()) return parts;
  TDF_LabelSequence roots;
  document.Shapes()->GetFreeShapes(roots);
  // Each free shape is walked from the identity placement at depth 0.
  for (int i = 1; i <= roots.Length(); ++i) AddPlacedParts(roots.Value(i), gp_Trsf(), 0, parts);
  return parts;
}

TrimmedBoxes MeasureTrimmedBoxes(const std::string& path) {
  TrimmedBoxes result;
  const TopoDS_Shape shape = ReadShape(path);
  if (shape.IsNull()) return result;
  TopTools_IndexedMapOfShape edges, faces;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  Bnd_Box edge_box;
  for (int i = 1; i <= edges.Extent(); ++i)
    if (BRep_Tool::IsGeometric(TopoDS::Edge(edges(i)))) BRepBndLib::AddOptimal(edges(i), edge_box, false, false);
  // With no edge box, both boxes keep their defaults.
  if (edge_box.IsVoid()) return result;
  std::array<double, 6>& e = result.edges;
  edge_box.Get(e[0], e[1], e[2], e[3], e[4], e[5]);
  // The face box starts as the edge box, and each face can only push its sides outward.
  result.faces = result.edges;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) AddTrimmedFace(TopoDS::Face(faces(i)), result.faces);
  return result;
}

}  // namespace writer_test
