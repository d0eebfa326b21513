// The faces of a shell as advanced faces on shared STEP surfaces, with their
// names, senses and bounds.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/LoopWinding.h"
#include "geometry/STEPPoint.h"
#include "geometry/STEPSurface.h"
#include "nimbrel/analytic.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterNames.h"
#include "writer/WriterState.h"

namespace {

constexpr std::size_t kNameLimit = 512;

// The analytic kinds whose STEP normal is fixed by the surface itself, so a
// kernel NURBS running the other way turns same_sense round.
bool FlipsSameSense(stp_surface* surface, NbfHandle nurbs) {
  if (surface->isa(stp_surface_of_linear_extrusion::type())) {
    int rotation = -1;
    ac_GetNbfRotationParam(nurbs, &rotation);
    return rotation == 0;
  }
  const bool analytic = surface->isa(stp_conical_surface::type()) || surface->isa(stp_spherical_surface::type()) ||
                        surface->isa(stp_toroidal_surface::type()) || surface->isa(stp_cylindrical_surface::type()) ||
                        surface->isa(stp_surface_of_revolution::type());
  if (!analytic) return false;
  bool outer = true;
  if (auto* degenerate = rose_cast<stp_degenerate_toroidal_surface>(surface)) outer = degenerate->select_outer();
  int normal = -1;
  ac_GetNbfNormalDirection(nurbs, &normal);
  bool flip = (normal == 0 && outer) || (normal == 1 && !outer);
  if (surface->isa(stp_surface_of_revolution::type())) {
    int rotation = -1;
    ac_GetNbfRotationParam(nurbs, &rotation);
    if (rotation == 1) flip = !flip;
  }
  return flip;
}

// A control point of the surface in model coordinates.
bool ControlPoint(NbfHandle surface, int i, int j, double xyz[3]) {
  double p[4] = {0.0, 0.0, 0.0, 1.0};
  if (ac_GetNbfCntrolPoint(surface, i, j, p) != 0 || !(p[3] > 0.0)) return false;
  for (int k = 0; k < 3; ++k) xyz[k] = p[k] / p[3];
  return true;
}

// Whether the control rows at both ends of one direction meet, or each
// collapses to a point: then the surface has no edge on that side. Rows of
// a clamped NURBS are its boundary curves, so their points decide.
bool BoundlessIn(NbfHandle surface, int direction, int nu, int nv, double tolerance) {
  const int rows = direction == 0 ? nu : nv, across = direction == 0 ? nv : nu;
  auto at = [&](int row, int k, double xyz[3]) {
    return direction == 0 ? ControlPoint(surface, row, k, xyz) : ControlPoint(surface, k, row, xyz);
  };
  auto near = [tolerance](const double a[3], const double b[3]) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= tolerance;
  };
  bool meet = true, first_point = true, last_point = true;
  double first0[3], last0[3];
  if (!at(0, 0, first0) || !at(rows - 1, 0, last0)) return false;
  for (int k = 0; k < across; ++k) {
    double first[3], last[3];
    if (!at(0, k, first) || !at(rows - 1, k, last)) return false;
    meet = meet && near(first, last);
    first_point = first_point && near(first, first0);
    last_point = last_point && near(last, last0);
  }
  return meet || (first_point && last_point);
}

stp_face_bound* VertexBound(GeometryWriting& writing, const double point[3]) {
  auto* vertex = stp_vertex_point::create();
  vertex->name("");
  vertex->vertex_geometry(STEPPoint::CreatePoint(writing, point, nullptr));
  auto* loop = stp_vertex_loop::create();
  loop->name("");
  loop->loop_vertex(vertex);
  auto* bound = stp_face_bound::create();
  bound->name("");
  bound->bound(loop);
  bound->orientation(true);
  return bound;
}

// The surface's NURBS and its control net's size, when it is a net of at
// least 2 x 2 points.
bool ControlNet(dv_Handle surface, NbfHandle* nurbs, int* nu, int* nv) {
  return dv_GetSurfGeometryPtr(surface, nurbs) == 0 && *nurbs != nullptr && ac_GetNbfNumCpt(*nurbs, nu, nv) == 0 &&
         *nu >= 2 && *nv >= 2;
}

// The kernel's point tolerance (1e-6 when it has none set).
double PointTolerance() {
  double tolerance = 1e-6;
  dv_GetTolByIndex(0, &tolerance);
  return tolerance;
}

// The bound of a face that covers a closed surface whole (a sphere, a
// torus): one vertex loop at a corner point of the surface, or null when
// the surface has an edge somewhere and so cannot be the whole face.
stp_face_bound* WholeSurfaceBound(GeometryWriting& writing, dv_Handle surface) {
  NbfHandle nurbs = nullptr;
  int nu = 0, nv = 0;
  if (!ControlNet(surface, &nurbs, &nu, &nv)) return nullptr;
  const double tolerance = PointTolerance();
  double corner[3];
  if (!BoundlessIn(nurbs, 0, nu, nv, tolerance) || !BoundlessIn(nurbs, 1, nu, nv, tolerance) ||
      !ControlPoint(nurbs, 0, 0, corner))
    return nullptr;
  return VertexBound(writing, corner);
}

// The surface's normal at a pole: the mean of the normals a little way in
// from the end row at `at` of `direction` (0: u), whose slant averages out.
LoopPoint PoleNormal(NbfHandle nurbs, int direction, bool at_start) {
  double range[2][2] = {{0.0, 1.0}, {0.0, 1.0}};
  for (int d = 0; d < 2; ++d) {
    ac_GetNbfStartParam(nurbs, d, &range[d][0]);
    ac_GetNbfEndParam(nurbs, d, &range[d][1]);
  }
  const double* along = range[direction];
  const double* across = range[1 - direction];
  const double near = at_start ? along[0] + 1e-3 * (along[1] - along[0]) : along[1] - 1e-3 * (along[1] - along[0]);
  LoopPoint sum{};
  for (int k = 0; k < 8; ++k) {
    const double other = across[0] + (k + 0.5) / 8.0 * (across[1] - across[0]);
    double p[3], du[3], dv[3];
    if (nfGtPtVc(nullptr, 0, direction == 0 ? near : other, direction == 0 ? other : near, nurbs, p, du, dv) != 0)
      continue;
    const double n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const double length = std::hypot(n[0], n[1], n[2]);
    if (length > 0.0)
      for (int i = 0; i < 3; ++i) sum[i] += n[i] / length;
  }
  const double length = std::hypot(sum[0], sum[1], sum[2]);
  if (!(length > 0.0)) return {};
  return {sum[0] / length, sum[1] / length, sum[2] / length};
}

// Whether some loop of the face runs round the pole with the face on its far
// side: then the pole lies outside the face.
bool PoleOutsideFace(dv_Handle face, const LoopPoint& pole, const LoopPoint& normal) {
  if (normal == LoopPoint{}) return false;
  int count = 0;
  dv_Handle* loops = nullptr;
  if (dv_GetFaceAllLoop(face, &count, &loops) != 0) return false;
  bool outside = false;
  for (int i = 0; i < count && !outside; ++i) {
    const std::vector<LoopPoint> points = SampledLoopPoints(loops[i]);
    outside = points.size() >= 3 && WindingAbout(points, pole, normal) < -0.5;
  }
  dv_free(&loops);
  return outside;
}

// A vertex loop at each pole of a surface (each end row of its control net
// that collapses to a point) that the face holds: on a closed surface cut by
// holes alone they say that the rest of the surface is the face, as readers
// otherwise take each hole's inside. A pole a loop turns the face away from
// gets none, or readers take the face for the side of that pole.
std::vector<stp_face_bound*> PoleBounds(GeometryWriting& writing, dv_Handle surface, dv_Handle face) {
  std::vector<stp_face_bound*> bounds;
  NbfHandle nurbs = nullptr;
  int nu = 0, nv = 0;
  if (!ControlNet(surface, &nurbs, &nu, &nv)) return bounds;
  const double tolerance = PointTolerance();
  std::vector<std::array<double, 3>> poles;
  for (int direction = 0; direction < 2; ++direction)
    for (int row : {0, (direction == 0 ? nu : nv) - 1}) {
      const int across = direction == 0 ? nv : nu;
      double first[3], point[3];
      auto at = [&](int k, double xyz[3]) {
        return direction == 0 ? ControlPoint(nurbs, row, k, xyz) : ControlPoint(nurbs, k, row, xyz);
      };
      bool pole = at(0, first);
      for (int k = 1; k < across && pole; ++k)
        pole = at(k, point) && std::hypot(point[0] - first[0], point[1] - first[1], point[2] - first[2]) <= tolerance;
      bool known = false;
      for (const auto& p : poles)
        known = known || std::hypot(p[0] - first[0], p[1] - first[1], p[2] - first[2]) <= tolerance;
      if (!pole || known) continue;
      poles.push_back({first[0], first[1], first[2]});
      if (PoleOutsideFace(face, poles.back(), PoleNormal(nurbs, direction, row == 0))) continue;
      bounds.push_back(VertexBound(writing, first));
    }
  return bounds;
}

}  // namespace

SetOfstp_face* VOD2STEP::ConvertShellFaces(dv_Handle shell, const char* volume_name, int* layer, std::string* text,
                                           bool reversed) {
  int count = 0;
  dv_Handle* uses = nullptr;
  if (dv_GetShellAllTFace(shell, &count, &uses) != 0 || count <= 0) {
    ReportWriteFailure(nullptr, shell, "a shell", "", 0);
    dv_free(&uses);
    return nullptr;
  }
  const std::string base = Names.ShellFaceBase(volume_name != nullptr ? volume_name : "");

  SetOfstp_face* faces = SetOfstp_face::create(nullptr, RoseAggKind::Set);
  bool tracking = true;
  for (int i = 0; i < count; ++i) {
    stp_advanced_face* face = ConvertFaceUse(uses[i], base.c_str(), tracking, layer, text, reversed);
    if (face != nullptr) faces->add(face);
    if (tracking && layer != nullptr && *layer < 0) tracking = false;
  }
  dv_free(&uses);
  return faces;
}

stp_advanced_face* VOD2STEP::ConvertFaceUse(dv_Handle use, const char* base, bool tracking, int* layer,
                                            std::string* text, bool reversed) {
  int sense = 0;
  dv_GetTFaceDirection(use, &sense);
  if (reversed) sense = sense == -1 ? 1 : -1;
  dv_Handle face = nullptr;
  const int rc = dv_GetTFaceFace(use, &face);
  if (tracking && layer != nullptr && face != nullptr) {
    const int old = *layer;
    int current = -1;
    if (dv_GetFaceLayer(face, &current) != 0) current = -1;
    *layer = current;
    if (old < 0 && current >= 0 && text != nullptr) {
      char* layer_text = nullptr;
      if (dv_GetFaceLayerText(face, &layer_text) == 0 && layer_text != nullptr) *text = layer_text;
      dv_free(&layer_text);
    } else if (old >= 0 && current != old) {
      *layer = -1;
    }
  }
  dv_Handle surface = nullptr;
  stp_advanced_face* made = ConvertFace(face, sense, base, &surface);
  if (made == nullptr) ReportWriteFailure(nullptr, face != nullptr ? face : use, "a face", "", rc);
  return made;
}

stp_advanced_face* VOD2STEP::ConvertFace(dv_Handle face, int sense, const char* base, dv_Handle* surface_out) {
  if (face == nullptr || surface_out == nullptr) return nullptr;
  dv_Handle trimmed = nullptr;
  dv_Handle surface = nullptr;
  if (dv_GetFaceTSur(face, &trimmed) != 0 || dv_GetTSurSurface(trimmed, &surface) != 0) surface = nullptr;
  *surface_out = surface;
  stp_surface* step_surface = GetStepSurface(surface, "");
  if (step_surface == nullptr) {
    ReportWriteFailure(nullptr, face, "a surface", "", 0);
    return nullptr;
  }

  std::string name;
  int id = 0;
  if (dv_getidx(face, &id) == 0) {
    name = NameFromNotes(face, Options->AttachKey);
    if (name.empty()) {
      if (Options->UseVolumeNameAsFaceName && base != nullptr)
        name = std::string(base).substr(0, kNameLimit);
      else
        name = std::to_string(id);
    }
  }

  const bool bound_sense = sense != -1;
  bool same_sense = bound_sense;
  NbfHandle nurbs = nullptr;
  if (dv_GetSurfGeometryPtr(surface, &nurbs) == 0 && nurbs != nullptr && FlipsSameSense(step_surface, nurbs))
    same_sense = !same_sense;

  SetOfstp_face_bound* bounds = ConvertFaceLoops(face, bound_sense, step_surface);
  if (bounds == nullptr) return nullptr;
  // A face needs a bound: without loops it covers its surface whole, which
  // only a closed surface can be.
  if (bounds->size() == 0) {
    int loop_count = 0;
    dv_Handle* loops = nullptr;
    const bool loopless = dv_GetFaceAllLoop(face, &loop_count, &loops) == 0 && loop_count == 0;
    dv_free(&loops);
    stp_face_bound* whole = loopless ? WholeSurfaceBound(CurrentWriterState.Geometry, surface) : nullptr;
    if (whole == nullptr) {
      ReportWriteFailure(nullptr, face,
                         loopless ? "a face without loops on a surface that is not closed"
                                  : "a face none of whose loops could be written",
                         name.c_str(), 0);
      return nullptr;
    }
    bounds->add(whole);
  } else {
    bool outer = false;
    for (std::size_t i = 0; i < bounds->size(); ++i) outer = outer || bounds->get(i)->isa(stp_face_outer_bound::type());
    if (!outer)
      for (stp_face_bound* pole : PoleBounds(CurrentWriterState.Geometry, surface, face)) bounds->add(pole);
  }
  auto* made = stp_advanced_face::create();
  made->name(name.c_str());
  made->bounds(bounds);
  made->face_geometry(step_surface);
  made->same_sense(same_sense);
  ExportFaceAttributes(face, made);
  Written.FaceMap.emplace(face, made);
  ++CurrentWriterState.Progress.FaceCount;
  TickWriteProgress(CurrentWriterState.Progress);
  return made;
}

stp_surface* VOD2STEP::GetStepSurface(dv_Handle surface, const char* name, bool keep_extent) {
  if (surface == nullptr) return nullptr;
  if (auto found = Written.SurfaceMap.find(surface); found != Written.SurfaceMap.end())
    return rose_cast<stp_surface>(found->second);
  NbfHandle nurbs = nullptr;
  if (dv_GetSurfGeometryPtr(surface, &nurbs) != 0 || nurbs == nullptr) return nullptr;
  auto mask = static_cast<unsigned>(Options->AnalyticSurfaceMask);
  // An analytic STEP surface is unbounded or whole: one standing alone keeps
  // its extent only as a b-spline, unless the kernel's is unbounded too.
  int type = kNbfNone;
  if (keep_extent && (ac_GetNbfType(nurbs, &type) != 0 || type != kNbfInfinitePlane)) mask = 0;
  stp_surface* made = STEPSurface::CreateSurface(
      CurrentWriterState.Geometry, nurbs, mask, RecognitionTolerance(surface), Options->ForceUnspecifiedSurfaceForm,
      Options->ForceUnspecifiedCurveForm, name, static_cast<int>(Options->DebugLevel));
  if (made == nullptr) return nullptr;
  Written.SurfaceMap.emplace(surface, made);
  ExportSurfaceAttributes(surface, made, name != nullptr && *name != '\0');
  return made;
}

SetOfstp_face_bound* VOD2STEP::ConvertFaceLoops(dv_Handle face, bool sense, stp_surface* surface) {
  int count = 0;
  dv_Handle* loops = nullptr;
  const int rc = dv_GetFaceAllLoop(face, &count, &loops);
  if (rc != 0) {
    ReportWriteFailure(nullptr, face, "face loops", "", rc);
    return nullptr;
  }
  SetOfstp_face_bound* bounds = SetOfstp_face_bound::create(nullptr, RoseAggKind::Set);
  for (int i = 0; i < count; ++i) {
    stp_edge_loop* loop = ConvertLoop(loops[i], surface);
    if (loop == nullptr) {
      ReportWriteFailure(nullptr, loops[i], "a loop", "", 0);
      continue;
    }
    // The first loop is the outer one, unless the face has holes alone (a
    // sphere less some caps).
    int type = -1;
    const bool outer = i == 0 && (dv_GetLoopType(loops[i], &type) != 0 || type != 1);
    stp_face_bound* bound = outer ? stp_face_outer_bound::create() : stp_face_bound::create();
    bound->name("");
    bound->bound(loop);
    bound->orientation(sense);
    bounds->add(bound);
  }
  dv_free(&loops);
  return bounds;
}
