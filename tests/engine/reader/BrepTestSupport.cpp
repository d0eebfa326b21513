/*
 * Loads STEP designs into the rose context, either from a file or from bare DATA lines, turns
 * their representations into kernel bodies through the reader, and measures what the kernel built.
 * LoadedDesign makes its design current and restores the previous one when destroyed; the load
 * helpers read whichever design is current, so a LoadedDesign must be alive before they run. Both
 * load helpers clear the whole kernel model first. CountTopology, Measure and CheckConsistency
 * walk each body from volumes through shells, face uses, faces, loops and edge uses. Measure gets
 * area and volume by Gauss quadrature over each face's parameter region, and a box from sampled
 * points refined by pattern search. ScopedLayerConversion swaps the global conversion flags for
 * its lifetime.
 */
#include "BrepTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "nimbrel/curve.h"
#include "nimbrel/projection.h"
#include "nimbrel/surface.h"

namespace brep_test {

// ---- Designs ----------------------------------------------------------------------------------

LoadedDesign::LoadedDesign(const std::string& path) {
  // Kept so the destructor can put back whatever was current; if readDesign gives null, Adopt
  // leaves the current design unchanged.
  previous_ = rose_context().currentDesign();
  Adopt(rose_context().readDesign(path));
}

// Snippets hold only entity lines such as "#10=CARTESIAN_POINT(...);"; the header, the schema name
// and the closing section are wrapped around them here.
std::unique_ptr<LoadedDesign> LoadedDesign::FromText(const std::string& data_lines) {
  const std::string text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
      "FILE_NAME('snippet','2026-01-01T00:00:00',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n" +
      data_lines + "\nENDSEC;\nEND-ISO-10303-21;\n";
  // A parse failure leaves read.design null, which gives a LoadedDesign whose design() is null;
  // tests check that with ASSERT_NE before going on.
  RoseReadResult read = RoseP21Reader::readBuffer(text, "snippet");
  std::unique_ptr<LoadedDesign> loaded(new LoadedDesign());
  loaded->previous_ = rose_context().currentDesign();
  // adoptDesign takes the parsed design into the context, and the destructor later deletes it
  // through the same context.
  loaded->Adopt(read.design ? rose_context().adoptDesign(std::move(read.design)) : nullptr);
  return loaded;
}

// A null design makes nothing current and builds nothing, so the design that was current before
// stays current.
void LoadedDesign::Adopt(RoseDesign* design) {
  design_ = design;
  if (design_ == nullptr) return;
  rose_context().currentDesign(design_);
  design_->buildBackPointers();
}

// Only an adopted design is deleted; the earlier current design is restored in every case, null
// included.
LoadedDesign::~LoadedDesign() {
  if (design_ != nullptr) rose_context().deleteDesign(design_);
  rose_context().currentDesign(previous_);
}

namespace {

// Only instances of the three listed kinds are kept, so other representations in the file make no
// body; with no current design the list is empty.
std::vector<RoseObject*> ShapeRepresentations() {
  std::vector<RoseObject*> found;
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return found;
  for (RoseObject* object : design->instancesOf("representation"))
    if (object->isa("shape_representation") || object->isa("constructive_geometry_representation") ||
        object->isa("draughting_model"))
      found.push_back(object);
  return found;
}

// The body number is what the kernel gives the new body. The call's status is not checked, and the
// handle starts null, so it stays null if the call does not set it.
dv_Handle NewBody(int number) {
  dv_Handle body = nullptr;
  dv_addbdy(number, 0, 0, &body);
  return body;
}

}  // namespace

// Clearing the model and the tolerance first means each load starts from an empty kernel model
// with body number 1.
dv_Handle EmptyModelWithBody() {
  dv_clrall();
  dv_SetDefaultTolerance();
  return NewBody(1);
}

// The unit factors and point tolerance that the reader currently holds are passed on unchanged to
// each LoadShapeRepresentation call.
ContextUnits UnitsInForce(const STEP2VOD& reader) {
  const FileUnits& units = reader.Geometry.Units;
  return ContextUnits{units.LengthUnitFactor, units.AngleUnitFactor, units.UnitPointTolerance};
}

// Every representation goes into the one body in a single call, so items of all representations
// share one body's topology.
dv_Handle LoadAllShapeRepresentations(STEP2VOD* reader) {
  dv_Handle body = EmptyModelWithBody();
  RosePtrList list;
  for (RoseObject* representation : ShapeRepresentations()) list.add(representation);
  reader->LoadShapeRepresentation(list, nullptr, body, "body", nullptr, nullptr, UnitsInForce(*reader));
  return body;
}

// One body per representation, numbered 1, 2, … in the order ShapeRepresentations returns them;
// the vector keeps that order.
std::vector<dv_Handle> LoadEachShapeRepresentation(STEP2VOD* reader) {
  dv_clrall();
  dv_SetDefaultTolerance();
  std::vector<dv_Handle> bodies;
  int number = 1;
  for (RoseObject* representation : ShapeRepresentations()) {
    dv_Handle body = NewBody(number++);
    RosePtrList list;
    list.add(representation);
    reader->LoadShapeRepresentation(list, nullptr, body, "body", nullptr, nullptr, UnitsInForce(*reader));
    bodies.push_back(body);
  }
  return bodies;
}

// ---- Walking the kernel model -----------------------------------------------------------------

namespace {

// Copies a kernel-allocated list into a vector and frees the kernel list; a null list gives an
// empty vector whatever the count says.
template <class T>
std::vector<T> TakeList(int count, T* list) {
  std::vector<T> out(list, list + (list ? count : 0));
  dv_free(&list);
  return out;
}

std::vector<dv_Handle> Volumes(dv_Handle body) {
  int n = 0;
  dv_Handle* list = nullptr;
  dv_GetAllVolume(body, &n, &list);
  return TakeList(n, list);
}
std::vector<dv_Handle> Shells(dv_Handle volume) {
  int n = 0;
  dv_Handle* list = nullptr;
  dv_GetVolAllShell(volume, &n, &list);
  return TakeList(n, list);
}
std::vector<dv_Handle> FaceUses(dv_Handle shell) {
  int n = 0;
  dv_Handle* list = nullptr;
  dv_GetShellAllTFace(shell, &n, &list);
  return TakeList(n, list);
}
std::vector<dv_Handle> Loops(dv_Handle face) {
  int n = 0;
  dv_Handle* list = nullptr;
  dv_GetFaceAllLoop(face, &n, &list);
  return TakeList(n, list);
}
// Edge uses of a loop form a ring: the walk stops when the next use is the first again or when the
// call fails. A loop with no first use gives an empty list.
std::vector<dv_Handle> EdgeUses(dv_Handle loop) {
  std::vector<dv_Handle> uses;
  dv_Handle first = nullptr;
  if (dv_GetLoopFirstUvc(loop, &first) != 0 || first == nullptr) return uses;
  for (dv_Handle use = first; use != nullptr;) {
    uses.push_back(use);
    dv_Handle next = nullptr;
    if (dv_GetUvcNextInLoop(use, &next) != 0 || next == first) break;
    use = next;
  }
  return uses;
}

// Every face of the bodies with the direction of its use and the body's unit.
struct FaceItem {
  dv_Handle face;
  int direction;
  double unit;
};
std::vector<FaceItem> Faces(const std::vector<dv_Handle>& bodies) {
  std::vector<FaceItem> faces;
  for (dv_Handle body : bodies) {
    double unit = 1.0;
    // The negated comparison also catches NaN, so a failed query, zero, negative or NaN unit all
    // fall back to 1.
    if (dv_GetBodyOrgUnit(body, &unit) != 0 || !(unit > 0.0)) unit = 1.0;
    for (dv_Handle volume : Volumes(body))
      for (dv_Handle shell : Shells(volume))
        for (dv_Handle use : FaceUses(shell)) {
          dv_Handle face = nullptr;
          int direction = 1;
          dv_GetTFaceFace(use, &face);
          dv_GetTFaceDirection(use, &direction);
          // A face enters once for each use that reaches it.
          if (face != nullptr) faces.push_back({face, direction, unit});
        }
  }
  return faces;
}

// Shared tolerances handed to every curve and surface evaluation and projection below.
const double kTol[3] = {1e-9, 1e-12, 1e-9};

// Position only: both derivative outputs are null.
void Evaluate(NbcHandle curve, double t, double p[3]) { nwGtPtVc(kTol, 0, t, curve, p, nullptr, nullptr); }

void CurveRange(NbcHandle curve, double* t0, double* t1) {
  ac_GetNbcStartParam(curve, t0);
  ac_GetNbcEndParam(curve, t1);
}

double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Points of an edge use from its start to its end.
std::vector<std::array<double, 3>> SampleUse(dv_Handle use, int samples) {
  std::vector<std::array<double, 3>> points;
  dv_Handle edge = nullptr;
  int sense = 1;
  NbcHandle curve = nullptr;
  if (dv_GetUvcEdge(use, &edge) != 0 || dv_GetEdgeGeometryPtr(edge, &curve) != 0 || curve == nullptr) return points;
  dv_GetUvcDirectionFlag(use, &sense);
  double t0 = 0.0, t1 = 1.0;
  CurveRange(curve, &t0, &t1);
  for (int i = 0; i <= samples; ++i) {
    const double s = static_cast<double>(i) / samples;
    std::array<double, 3> p{};
    Evaluate(curve, sense > 0 ? t0 + s * (t1 - t0) : t1 - s * (t1 - t0), p.data());
    points.push_back(p);
  }
  return points;
}

// ---- Surface integrals ------------------------------------------------------------------------

constexpr double kGaussX[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                               0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
// Nodes and weights of 8-point Gauss–Legendre quadrature on [-1, 1]; the weights sum to 2, so a
// piece of width h is weighted by 0.5 * h.
constexpr double kGaussW[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                               0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// A face's surface with its parameter box and whether each direction closes on itself.
struct SurfaceView {
  NbfHandle surface = nullptr;
  double u0 = 0, u1 = 1, v0 = 0, v1 = 1;
  bool u_periodic = false;
  bool v_periodic = false;

  // A non-periodic parameter is clamped into its range; a periodic one is wrapped into [u0, u1).
  // The outer fmod fixes negatives: with u0 = 0 and period 10, u = -3 gives fmod = -3, plus 10
  // gives 7.
  double WrapU(double u) const {
    if (!u_periodic) return std::clamp(u, u0, u1);
    const double p = u1 - u0;
    return u0 + std::fmod(std::fmod(u - u0, p) + p, p);
  }
  double WrapV(double v) const {
    if (!v_periodic) return std::clamp(v, v0, v1);
    const double p = v1 - v0;
    return v0 + std::fmod(std::fmod(v - v0, p) + p, p);
  }
  // Evaluates after wrapping, so unwrapped parameters from ToUv and from the box search outside
  // [u0, u1] still land on the patch.
  void At(double u, double v, double p[3], double du[3], double dv[3]) const {
    nfGtPtVc(kTol, 0, WrapU(u), WrapV(v), surface, p, du, dv);
  }
};

// A direction counts as periodic when its two opposite borders agree to 1e-7 at five evenly spaced
// points.
bool Closes(const SurfaceView& s, int direction) {
  for (int i = 0; i <= 4; ++i) {
    double a[3], b[3];
    const double w = i / 4.0;
    if (direction == 0) {
      nfGtPtVc(kTol, 0, s.u0, s.v0 + w * (s.v1 - s.v0), s.surface, a, nullptr, nullptr);
      nfGtPtVc(kTol, 1, s.u1, s.v0 + w * (s.v1 - s.v0), s.surface, b, nullptr, nullptr);
    } else {
      nfGtPtVc(kTol, 0, s.u0 + w * (s.u1 - s.u0), s.v0, s.surface, a, nullptr, nullptr);
      nfGtPtVc(kTol, 1, s.u0 + w * (s.u1 - s.u0), s.v1, s.surface, b, nullptr, nullptr);
    }
    if (Distance(a, b) > 1e-7) return false;
  }
  return true;
}

// Follows face, trimmed surface, surface, geometry; without geometry the view keeps a null
// surface, which every caller skips.
SurfaceView ViewOf(dv_Handle face) {
  SurfaceView view;
  dv_Handle tsur = nullptr, surface = nullptr;
  dv_GetFaceTSur(face, &tsur);
  dv_GetTSurSurface(tsur, &surface);
  dv_GetSurfGeometryPtr(surface, &view.surface);
  if (view.surface == nullptr) return view;
  ac_GetNbfStartParam(view.surface, 0, &view.u0);
  ac_GetNbfEndParam(view.surface, 0, &view.u1);
  ac_GetNbfStartParam(view.surface, 1, &view.v0);
  ac_GetNbfEndParam(view.surface, 1, &view.v1);
  view.u_periodic = Closes(view, 0);
  view.v_periodic = Closes(view, 1);
  return view;
}

// Area and volume densities at (u, v): |Su x Sv| and P.(Su x Sv)/3.
void Densities(const SurfaceView& s, double u, double v, double* area, double* volume) {
  double p[3], du[3], dv[3];
  s.At(u, v, p, du, dv);
  const double n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
  *area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  *volume = (p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / 3.0;
}

// Integrals over u from a to b at fixed v (composite Gauss).
void IntegrateAlongU(const SurfaceView& s, double a, double b, double v, double* area, double* volume) {
  *area = 0.0;
  *volume = 0.0;
  if (a == b) return;
  const int pieces = std::max(1, static_cast<int>(std::ceil(24.0 * std::fabs(b - a) / (s.u1 - s.u0))));
  const double h = (b - a) / pieces;
  for (int k = 0; k < pieces; ++k) {
    const double mid = a + (k + 0.5) * h;
    for (int g = 0; g < 8; ++g) {
      double fa, fv;
      Densities(s, mid + 0.5 * h * kGaussX[g], v, &fa, &fv);
      *area += 0.5 * h * kGaussW[g] * fa;
      *volume += 0.5 * h * kGaussW[g] * fv;
    }
  }
}

using UvLoop = std::vector<std::array<double, 2>>;

// The loop's points in the surface's parameters, unwrapped across seams so
// that the polygon is continuous.
UvLoop ToUv(const SurfaceView& s, const std::vector<std::array<double, 3>>& points) {
  UvLoop uv;
  double u = 0.0, v = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    double pu = 0.0, pv = 0.0, foot[3], distance = 0.0;
    if (i == 0) {
      nfPrjPnt(kTol, s.surface, points[i].data(), &pu, &pv, foot, &distance);
    } else {
      nfPrjPntFrom(kTol, s.surface, points[i].data(), s.WrapU(u), s.WrapV(v), &pu, &pv, foot, &distance);
      // The local search can stall on the patch's border: search the whole patch then.
      if (distance > 1e-7) nfPrjPnt(kTol, s.surface, points[i].data(), &pu, &pv, foot, &distance);
      if (s.u_periodic) pu += std::round((u - pu) / (s.u1 - s.u0)) * (s.u1 - s.u0);
      if (s.v_periodic) pv += std::round((v - pv) / (s.v1 - s.v0)) * (s.v1 - s.v0);
    }
    u = pu;
    v = pv;
    uv.push_back({u, v});
  }
  return uv;
}

// A pole is where the surface degenerates, such as a sphere's pole or a cone's apex: |Su x Sv| is
// tiny next to |Su||Sv|, or both derivatives nearly vanish.
bool IsPole(const SurfaceView& s, const double point[3]) {
  double u = 0.0, v = 0.0, foot[3], distance = 0.0;
  nfPrjPnt(kTol, s.surface, point, &u, &v, foot, &distance);
  double a, b;
  Densities(s, u, v, &a, &b);
  double p[3], du[3], dv[3];
  s.At(u, v, p, du, dv);
  const double scale = std::sqrt(du[0] * du[0] + du[1] * du[1] + du[2] * du[2]) *
                           std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]) +
                       1e-300;
  return a < 1e-7 * scale || scale < 1e-12;
}

// Even–odd crossing test over all loops together, so a point inside both an outer loop and a hole
// counts as outside. An empty loop makes no crossings.
bool InsideUv(const std::vector<UvLoop>& loops, double u, double v) {
  bool inside = false;
  for (const UvLoop& loop : loops)
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      const auto& a = loop[i];
      const auto& b = loop[j];
      if ((a[1] > v) != (b[1] > v) && u < (b[0] - a[0]) * (v - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
    }
  return inside;
}

// Box layout is min x, y, z, then max x, y, z, in body units times the unit factor.
void Grow(std::array<double, 6>* box, const double p[3], double unit) {
  for (int d = 0; d < 3; ++d) {
    (*box)[d] = std::min((*box)[d], p[d] * unit);
    (*box)[d + 3] = std::max((*box)[d + 3], p[d] * unit);
  }
}

// Pushes each of the six extremes of a parametric patch to its optimum by a
// shrinking pattern search from the best sample.
template <class Point, class Allowed>
void RefineExtremes(const std::vector<std::array<double, 2>>& samples, double step, Point point, Allowed allowed,
                    std::array<double, 6>* box, double unit) {
  // Each of the six extremes starts from its best sample, then moves by ±h along either parameter,
  // only to allowed places, halving h down to 1e-12 of the first step.
  if (samples.empty()) return;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = -1; side <= 1; side += 2) {
      std::array<double, 2> best = samples.front();
      double p[3];
      point(best[0], best[1], p);
      double value = side * p[axis];
      for (const auto& s : samples) {
        point(s[0], s[1], p);
        if (side * p[axis] > value) value = side * p[axis], best = s;
      }
      for (double h = step; h > step * 1e-12; h *= 0.5) {
        bool moved = true;
        // Bounded: along a pole every move gains only rounding noise.
        for (int round = 0; moved && round < 64; ++round) {
          moved = false;
          for (const auto& d : {std::array<double, 2>{h, 0}, {-h, 0}, {0, h}, {0, -h}}) {
            const double a = best[0] + d[0], b = best[1] + d[1];
            if (!allowed(a, b)) continue;
            point(a, b, p);
            // A gain must exceed a relative 1e-14, so moves that only shift rounding are refused
            // and the search settles.
            if (side * p[axis] > value + 1e-14 * (1.0 + std::fabs(value))) {
              value = side * p[axis];
              best = {a, b};
              moved = true;
            }
          }
        }
      }
      // Only the refined optimum of each axis and side is added to the box; the samples themselves
      // are not.
      point(best[0], best[1], p);
      Grow(box, p, unit);
    }
}

}  // namespace

// Faces, edges and vertices go into sets shared by all bodies, so each is counted once even if
// several uses or bodies reach it. Volumes and shells are counted per occurrence, and a volume
// with at least one closed shell counts as a solid.
TopologyCounts CountTopology(const std::vector<dv_Handle>& bodies) {
  TopologyCounts counts;
  std::set<dv_Handle> faces, edges, vertices;
  for (dv_Handle body : bodies)
    for (dv_Handle volume : Volumes(body)) {
      ++counts.volumes;
      bool closed = false;
      for (dv_Handle shell : Shells(volume)) {
        ++counts.shells;
        int is_closed = 0;
        dv_GetShellOpenClose(shell, &is_closed);
        closed = closed || is_closed == 1;
        for (dv_Handle use : FaceUses(shell)) {
          dv_Handle face = nullptr;
          dv_GetTFaceFace(use, &face);
          // A face already counted is skipped whole, since its edges and vertices are already in
          // the sets.
          if (face == nullptr || !faces.insert(face).second) continue;
          for (dv_Handle loop : Loops(face))
            for (dv_Handle edge_use : EdgeUses(loop)) {
              dv_Handle edge = nullptr, start = nullptr, end = nullptr;
              dv_GetUvcEdge(edge_use, &edge);
              if (edge == nullptr) continue;
              edges.insert(edge);
              if (dv_GetEdgeStartVertex(edge, &start) == 0 && start != nullptr) vertices.insert(start);
              if (dv_GetEdgeEndVertex(edge, &end) == 0 && end != nullptr) vertices.insert(end);
            }
        }
      }
      if (closed) ++counts.solids;
    }
  counts.faces = static_cast<int>(faces.size());
  counts.edges = static_cast<int>(edges.size());
  counts.vertices = static_cast<int>(vertices.size());
  return counts;
}

// For each face use: samples its loops, integrates area and volume by Green's theorem over the
// parameter polygon or over the whole patch, and grows the box from loop samples, a grid over the
// region and each edge's extremes.
Measures Measure(const std::vector<dv_Handle>& bodies) {
  Measures out;
  constexpr int kSamples = 400;
  for (const FaceItem& item : Faces(bodies)) {
    const SurfaceView s = ViewOf(item.face);
    if (s.surface == nullptr) continue;
    const double unit = item.unit;
    std::vector<UvLoop> uv_loops;
    double area = 0.0, volume = 0.0;
    bool inner_only = true;  // loops that are all holes leave the rest of the surface
    for (dv_Handle loop : Loops(item.face)) {
      int type = -1;
      dv_GetLoopType(loop, &type);
      // inner_only stays true only while every loop has type 1.
      inner_only = inner_only && type == 1;
      std::vector<dv_Handle> uses = EdgeUses(loop);
      if (uses.empty()) continue;
      // Start after a pole, so that the only jump across it closes the polygon.
      for (std::size_t k = 0; k < uses.size(); ++k) {
        const auto first = SampleUse(uses[k], 1);
        if (!first.empty() && IsPole(s, first.front().data())) {
          // The loop now starts at the pole-touching use; without one the order is unchanged.
          std::rotate(uses.begin(), uses.begin() + static_cast<long>(k), uses.end());
          break;
        }
      }
      std::vector<std::array<double, 3>> points;
      for (dv_Handle use : uses) {
        const auto sampled = SampleUse(use, kSamples);
        // Each later use starts where the previous one ended, so its first sample is dropped to
        // avoid a repeated point.
        points.insert(points.end(), sampled.begin() + (points.empty() ? 0 : 1), sampled.end());
        for (const auto& p : sampled) Grow(&out.box, p.data(), unit);
      }
      UvLoop uv = ToUv(s, points);
      // Green: the region integral of f is the loop integral of F dv, F(u, v)
      // the integral of f along u from u0.
      for (std::size_t i = 0; i < uv.size(); ++i) {
        const auto& a = uv[i];
        const auto& b = uv[(i + 1) % uv.size()];
        const double dv = b[1] - a[1];
        // Segments of constant v add nothing to the loop integral.
        if (dv == 0.0) continue;
        double fa = 0.0, fv = 0.0;
        // Midpoint rule along the segment: the integral along u from u0 is evaluated at the
        // segment's midpoint, then scaled by its signed change in v.
        IntegrateAlongU(s, s.u0, 0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), &fa, &fv);
        area += fa * dv;
        volume += fv * dv;
      }
      uv_loops.push_back(std::move(uv));
    }
    // With no sampled loops the face is not hole-only; it is caught by uv_loops.empty() instead.
    inner_only = inner_only && !uv_loops.empty();
    // Seams alone on a surface closed both ways (a torus cut along its two
    // seams) bound the whole surface, whichever way they run.
    bool whole = uv_loops.empty() || inner_only;
    // On a torus cut along both seams the loop spans a full period in u and in v, up to 1e-9
    // relative, so the face covers the whole surface.
    if (!whole && s.u_periodic && s.v_periodic) {
      double lu = 1e300, hu = -1e300, lv = 1e300, hv = -1e300;
      for (const UvLoop& loop : uv_loops)
        for (const auto& p : loop) {
          lu = std::min(lu, p[0]), hu = std::max(hu, p[0]);
          lv = std::min(lv, p[1]), hv = std::max(hv, p[1]);
        }
      whole = hu - lu > (s.u1 - s.u0) * (1 - 1e-9) && hv - lv > (s.v1 - s.v0) * (1 - 1e-9);
    }
    if (whole) {
      // A face without loops is its whole surface, one with holes alone that
      // less the holes (their loops run clockwise, taking their area off).
      if (!inner_only) area = volume = 0.0;
      // 64 slices in v with 8 Gauss points each, every one a full u integral of 24 pieces.
      for (int j = 0; j < 64; ++j)
        for (int g = 0; g < 8; ++g) {
          const double h = (s.v1 - s.v0) / 64;
          const double v = s.v0 + (j + 0.5) * h + 0.5 * h * kGaussX[g];
          double fa = 0.0, fv = 0.0;
          IntegrateAlongU(s, s.u0, s.u1, v, &fa, &fv);
          area += 0.5 * h * kGaussW[g] * fa;
          volume += 0.5 * h * kGaussW[g] * fv;
        }
    }
    // Area is taken unsigned since loop orientation fixes its sign; volume keeps the use
    // direction, and the unit factor scales it to the third power.
    out.area += std::fabs(area) * unit * unit;
    out.volume += item.direction * volume * unit * unit * unit;

    // Box: a grid over the region, each extreme then pushed to its optimum.
    double lo_u = s.u0, hi_u = s.u1, lo_v = s.v0, hi_v = s.v1;
    // The unwrapped loops can reach past [u0, u1] across a seam, so the search range grows to
    // cover them; evaluation wraps back.
    for (const UvLoop& loop : uv_loops)
      for (const auto& p : loop) {
        lo_u = std::min(lo_u, p[0]), hi_u = std::max(hi_u, p[0]);
        lo_v = std::min(lo_v, p[1]), hi_v = std::max(hi_v, p[1]);
      }
    const auto allowed = [&](double u, double v) {
      if (u < lo_u || u > hi_u || v < lo_v || v > hi_v) return false;
      // For a hole-only face InsideUv is true inside the holes, so comparing with inner_only
      // allows the points outside them instead.
      return uv_loops.empty() || InsideUv(uv_loops, u, v) != inner_only;
    };
    const auto point = [&](double u, double v, double p[3]) { s.At(u, v, p, nullptr, nullptr); };
    std::vector<std::array<double, 2>> grid;
    constexpr int kGrid = 60;
    for (int i = 0; i <= kGrid; ++i)
      for (int j = 0; j <= kGrid; ++j) {
        // A 61 x 61 grid over the range, keeping only points in the region.
        const double u = lo_u + (hi_u - lo_u) * i / kGrid, v = lo_v + (hi_v - lo_v) * j / kGrid;
        if (allowed(u, v)) grid.push_back({u, v});
      }
    // The first step of the search is one grid spacing along the longer parameter range.
    RefineExtremes(grid, std::max(hi_u - lo_u, hi_v - lo_v) / kGrid, point, allowed, &out.box, unit);
  }
  // Edges: the extremes along each curve.
  std::set<dv_Handle> edges;
  // Edges shared by faces are searched once; the second coordinate is held at zero by allowed, so
  // the search moves only along t.
  for (const FaceItem& item : Faces(bodies))
    for (dv_Handle loop : Loops(item.face))
      for (dv_Handle use : EdgeUses(loop)) {
        dv_Handle edge = nullptr;
        NbcHandle curve = nullptr;
        if (dv_GetUvcEdge(use, &edge) != 0 || !edges.insert(edge).second) continue;
        if (dv_GetEdgeGeometryPtr(edge, &curve) != 0 || curve == nullptr) continue;
        double t0 = 0.0, t1 = 1.0;
        CurveRange(curve, &t0, &t1);
        std::vector<std::array<double, 2>> samples;
        // 201 evenly spaced parameters seed the search along each curve.
        for (int i = 0; i <= 200; ++i) samples.push_back({t0 + (t1 - t0) * i / 200, 0.0});
        const auto allowed = [&](double t, double w) { return w == 0.0 && t >= t0 && t <= t1; };
        const auto point = [&](double t, double, double p[3]) { Evaluate(curve, t, p); };
        RefineExtremes(samples, (t1 - t0) / 200, point, allowed, &out.box, item.unit);
      }
  return out;
}

// Reports, over all faces' loops, the largest distance from a use's end to the next use's start
// (cyclic), and from each vertex to its edge's curve and to its face's surface, all times the
// body's unit factor.
Consistency CheckConsistency(const std::vector<dv_Handle>& bodies) {
  Consistency out;
  for (const FaceItem& item : Faces(bodies)) {
    const SurfaceView s = ViewOf(item.face);
    for (dv_Handle loop : Loops(item.face)) {
      const std::vector<dv_Handle> uses = EdgeUses(loop);
      if (uses.empty()) continue;
      ++out.loops;
      std::vector<std::array<double, 3>> starts, ends;
      for (dv_Handle use : uses) {
        const auto ends_of_use = SampleUse(use, 1);
        // Uses without a curve give no ends and are skipped, so the gap is measured between the
        // neighbouring uses that remain.
        if (ends_of_use.size() != 2) continue;
        starts.push_back(ends_of_use[0]);
        ends.push_back(ends_of_use[1]);
        // Vertices on the edge's curve and on the face's surface.
        dv_Handle edge = nullptr, start = nullptr, end = nullptr;
        int sense = 1;
        dv_GetUvcEdge(use, &edge);
        dv_GetUvcDirectionFlag(use, &sense);
        dv_GetEdgeStartVertex(edge, &start);
        dv_GetEdgeEndVertex(edge, &end);
        for (dv_Handle vertex : {start, end}) {
          if (vertex == nullptr) continue;
          double xyz[3];
          dv_GetVertexGeometry(vertex, xyz);
          NbcHandle curve = nullptr;
          dv_GetEdgeGeometryPtr(edge, &curve);
          double t = 0.0, foot[3], distance = 0.0;
          if (curve != nullptr && nwPrjPnt(kTol, 0.0, curve, xyz, &t, foot, &distance) == 0)
            out.vertex_off_curve = std::max(out.vertex_off_curve, distance * item.unit);
          double u = 0.0, v = 0.0;
          if (s.surface != nullptr && nfPrjPnt(kTol, s.surface, xyz, &u, &v, foot, &distance) == 0) {
            out.vertex_off_surface = std::max(out.vertex_off_surface, distance * item.unit);
          }
        }
      }
      for (std::size_t i = 0; i < ends.size(); ++i)
        out.loop_gap =
            std::max(out.loop_gap, Distance(ends[i].data(), starts[(i + 1) % starts.size()].data()) * item.unit);
    }
  }
  return out;
}

// The saved copy covers all conversion flags, and the destructor restores all of them, so any flag
// changed while this is alive is undone too.
ScopedLayerConversion::ScopedLayerConversion(long default_layer) : saved_(CurrentConversionFlags) {
  CurrentConversionFlags.convert_layer = true;
  CurrentConversionFlags.default_layer = default_layer;
}

ScopedLayerConversion::~ScopedLayerConversion() { CurrentConversionFlags = saved_; }

}  // namespace brep_test
