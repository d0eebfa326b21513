// B-spline surfaces in their four STEP forms.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "geometry/GeometryReading.h"
#include "geometry/STEPPoint.h"
#include "geometry/STEPSurface.h"
#include "geometry/STEPSurfaceInternal.h"

using namespace surface_detail;

namespace {

// Message catalogue numbers for ReportMessage; each knot and closure message has a u variant and a
// v variant one apart.
constexpr int kCouldNotLoadMessage = 3001;
constexpr int kUnsupportedSurfaceMessage = 3002;
constexpr int kUKnotMessage = 3004;
constexpr int kVKnotMessage = 3005;
constexpr int kUClosedMessage = 3006;
constexpr int kVClosedMessage = 3007;

// Direction 0 selects the u message; any other value selects v.
void ReportKnots(const RoseObject* entity, int direction) {
  ReportMessage("LoadBSplineCurveWithKnots", direction == 0 ? kUKnotMessage : kVKnotMessage,
                InstanceText(entity).c_str());
}

// Order from a STEP degree; 0, named in a warning, when the degree is
// outside what the library takes.
int OrderOf(const RoseObject* entity, long degree, const char* direction) {
  // For example, degree 3 gives order 4; the largest order accepted is kNbMaxOrder.
  if (degree >= 1 && degree < kNbMaxOrder) return static_cast<int>(degree) + 1;
  const std::string text = std::string(direction) + " degree " + std::to_string(degree) + " of bspline surface #" +
                           InstanceText(entity) + " is outside 1 to " + std::to_string(kNbMaxOrder - 1) +
                           ": the surface is not read";
  ShowMessage(kWarningMessage, 0, text.c_str());
  return 0;
}

// Knots from distinct values and multiplicities. Stops as soon as more than
// `wanted` knots are made, so that a huge multiplicity costs nothing.
std::vector<double> ExpandKnots(const ListOfDouble* knots, const ListOfInteger* multiplicities, std::size_t wanted) {
  std::vector<double> out;
  // Lists of different lengths give an empty vector, which the callers then reject as the wrong
  // size.
  if (knots->size() != multiplicities->size()) return out;
  // The loop stops once there is one knot more than wanted, so a knot vector that is too long
  // comes back as wanted + 1 entries and fails the caller's size check. A zero or negative
  // multiplicity adds nothing.
  for (std::size_t i = 0; i < knots->size() && out.size() <= wanted; ++i) {
    const std::int64_t m = multiplicities->get(i);
    for (std::int64_t r = 0; r < m && out.size() <= wanted; ++r) out.push_back(knots->get(i));
  }
  return out;
}

bool NonDecreasing(const std::vector<double>& knots) {
  for (std::size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i - 1] <= knots[i])) return false;
  return true;
}

std::vector<double> UniformKnots(int n, int k) {
  std::vector<double> knots;
  // n + k knots from 1 - k to n with spacing 1: n = 4, k = 3 gives -2 .. 4, seven knots.
  for (int i = 1 - k; i <= n; ++i) knots.push_back(i);
  return knots;
}

std::vector<double> QuasiUniformKnots(int n, int k) {
  // k zeros, then 1 .. n - k, then k copies of n - k + 1, which is n + k knots when n >= k: n = 5,
  // k = 3 gives 0 0 0 1 2 3 3 3. For n < k it gives 2k knots, which the size check rejects.
  std::vector<double> knots(static_cast<std::size_t>(k), 0.0);
  for (int i = 1; i <= n - k; ++i) knots.push_back(i);
  knots.insert(knots.end(), static_cast<std::size_t>(k), static_cast<double>(n - k + 1));
  return knots;
}

// Empty unless n = p d + 1: other counts do not make a piecewise Bezier net.
std::vector<double> BezierKnots(int n, int k) {
  // k ends plus d interior copies of each break give 2k + n - 1 - d = n + k knots: k = 4, n = 7
  // gives two pieces and 0 0 0 0 1 1 1 2 2 2 2.
  const int d = k - 1;
  std::vector<double> knots;
  if (d < 1 || n < k || (n - 1) % d != 0) return knots;
  const int pieces = (n - 1) / d;
  knots.assign(static_cast<std::size_t>(k), 0.0);
  for (int i = 1; i < pieces; ++i) knots.insert(knots.end(), static_cast<std::size_t>(d), static_cast<double>(i));
  knots.insert(knots.end(), static_cast<std::size_t>(k), static_cast<double>(pieces));
  return knots;
}

// A plane form is always tagged; any other analytic form is tagged only when its bit is set in
// type_mask, and otherwise the surface gets kNbfNone.
int TagOf(int type_mask, stp_b_spline_surface_form form) {
  switch (form) {
    case stp_b_spline_surface_form::plane_surf: return kNbfPlane;
    case stp_b_spline_surface_form::cylindrical_surf: return (type_mask & 4) ? kNbfCylinder : kNbfNone;
    case stp_b_spline_surface_form::conical_surf: return (type_mask & 8) ? kNbfCone : kNbfNone;
    case stp_b_spline_surface_form::spherical_surf: return (type_mask & 2) ? kNbfSphere : kNbfNone;
    case stp_b_spline_surface_form::toroidal_surf: return (type_mask & 16) ? kNbfTorus : kNbfNone;
    case stp_b_spline_surface_form::surf_of_revolution: return (type_mask & 32) ? kNbfRevolution : kNbfNone;
    case stp_b_spline_surface_form::surf_of_linear_extrusion: return (type_mask & 64) ? kNbfTabCyl : kNbfNone;
    default: return kNbfNone;
  }
}

void CheckClosure(const stp_b_spline_surface* entity, RoseLogical stated, int found, int code) {
  // Only a definite stated value that contradicts the check is reported; an Unknown statement, or
  // a found value left at -1, reports nothing.
  if ((stated == RoseLogical::True && found == 0) || (stated == RoseLogical::False && found == 1))
    ReportMessage("SetBSplineFlags", code, InstanceText(entity).c_str());
}

// Analytic tag, clamped end knots and the closure checks of a new surface.
void SetBSplineFlags(const FileUnits& units, int type_mask, const stp_b_spline_surface* entity, NbfHandle* surface) {
  ac_SetNbfType(*surface, TagOf(type_mask, entity->surface_form()));
  int changed = 0;
  NbfHandle replacement = nullptr;
  // The old surface is freed only when a replacement actually came back, so *surface always holds
  // a live handle.
  if (nfMltTermKnt(*surface, &changed, &replacement) == 0 && changed != 0 && replacement != nullptr) {
    nfFreNbf(surface);
    *surface = replacement;
  }
  const DefaultTolerances tol(units);
  gm_CheckNbfFlagAll(tol.record, tol.point(), *surface);
  // -1 stands for a closure the check did not determine.
  int u_closed = -1, v_closed = -1;
  gm_CheckNbfOpnCls(tol.record, tol.point(), *surface, &u_closed, &v_closed);
  CheckClosure(entity, entity->u_closed(), u_closed, kUClosedMessage);
  CheckClosure(entity, entity->v_closed(), v_closed, kVClosedMessage);
}

}  // namespace

// Fills points with four doubles per control point at 4 * (row * columns + column): weighted x, y,
// z and the weight, which is 1 for a non-rational net. The counts and the rational flag are
// written only on success, while points may already have been overwritten when it fails.
bool STEPSurface::LoadControlPoints(const stp_b_spline_surface* entity, int* u_count, int* v_count,
                                    std::vector<double>* points, bool* rational) {
  const ListOfListOfstp_cartesian_point* net = entity->control_points_list();
  if (net == nullptr || net->empty() || net->get(0) == nullptr || net->get(0)->empty()) return false;
  const std::size_t rows = net->size();
  const std::size_t columns = net->get(0)->size();
  const auto refuse = [entity] {
    ReportMessage("LoadControlPoints", kCouldNotLoadMessage, InstanceText(entity).c_str());
    return false;
  };
  // The size limit is checked before any memory is assigned for the net.
  if (rows * columns > static_cast<std::size_t>(kNbMaxControlPoints)) return refuse();
  const auto* weighted = rose_cast<stp_rational_b_spline_surface>(entity);
  const ListOfListOfDouble* weights = weighted != nullptr ? weighted->weights_data() : nullptr;
  // Fewer weight rows than point rows is refused; extra weight rows are ignored.
  if (weighted != nullptr && (weights == nullptr || weights->size() < rows)) return refuse();

  points->assign(4 * rows * columns, 0.0);
  for (std::size_t i = 0; i < rows; ++i) {
    const ListOfstp_cartesian_point* row = net->get(i);
    // Every row must be as long as the first: a ragged net has no layout.
    if (row == nullptr || row->size() != columns) return refuse();
    const ListOfDouble* weight_row = weights != nullptr ? weights->get(i) : nullptr;
    if (weights != nullptr && (weight_row == nullptr || weight_row->size() < columns)) return refuse();
    for (std::size_t j = 0; j < columns; ++j) {
      const stp_cartesian_point* point = row->get(j);
      if (point == nullptr) return refuse();
      double* out = &(*points)[4 * (i * columns + j)];
      STEPPoint::GetCoordinates(point, out, -1.0);
      out[3] = 1.0;
      if (weight_row != nullptr) {
        const double w = weight_row->get(j);
        // !(w > 0.0) also catches NaN, and isfinite catches infinity.
        if (!(w > 0.0) || !std::isfinite(w)) return refuse();
        for (int c = 0; c < 3; ++c) out[c] *= w;
        out[3] = w;
      }
    }
  }
  *u_count = static_cast<int>(rows);
  *v_count = static_cast<int>(columns);
  *rational = weighted != nullptr;
  return true;
}

NbfHandle STEPSurface::LoadBSplineSurface(RoseObject* entity, bool same_sense) {
  // The knotted form is tested first; the other three forms get their knots from fixed rules.
  if (const auto* with_knots = rose_cast<stp_b_spline_surface_with_knots>(entity))
    return LoadBSplineSurfaceWithKnots(with_knots, same_sense);
  const auto* surface = rose_cast<stp_b_spline_surface>(entity);
  if (entity->isa(stp_bezier_surface::type())) return LoadBezierSurface(surface, same_sense);
  if (entity->isa(stp_quasi_uniform_surface::type())) return LoadQuasiUniformSurface(surface, same_sense);
  if (entity->isa(stp_uniform_surface::type())) return LoadUniformSurface(surface, same_sense);
  // Any other kind of b-spline surface reports 3002 and gives null.
  ReportMessage("STEPSurface", kUnsupportedSurfaceMessage, "Unknown");
  return nullptr;
}

namespace {

// The NURBS surface of a net and its knots, with the flags set and the sense
// applied; every length is checked before the library reads it.
NbfHandle BuildSurface(const FileUnits& units, int type_mask, const stp_b_spline_surface* entity, int u_order,
                       int v_order, int u_count, int v_count, const std::vector<double>& points,
                       const std::vector<double>& u_knots, const std::vector<double>& v_knots, bool same_sense) {
  NbfHandle surface = nullptr;
  // Any nonzero result from nfStNURB gives null.
  if (nfStNURB(u_order, v_order, u_count, v_count, std::span<const double>(points), std::span<const double>(u_knots),
               std::span<const double>(v_knots), &surface) != 0)
    return nullptr;
  SetBSplineFlags(units, type_mask, entity, &surface);
  // The flags are set on the surface as built; only the opposite sense returns the Transposed
  // form.
  return same_sense ? surface : Transposed(surface);
}

// Knot vectors made by rule: refused with the knot message of the direction
// when the rule cannot give one for the net.
NbfHandle LoadGeneratedKnots(const FileUnits& units, int type_mask, const stp_b_spline_surface* entity, bool same_sense,
                             std::vector<double> (*rule)(int n, int k)) {
  const int u_order = OrderOf(entity, entity->u_degree(), "U");
  // The v degree is checked only when the u degree passed, so a bad surface raises at most one
  // degree warning.
  const int v_order = u_order == 0 ? 0 : OrderOf(entity, entity->v_degree(), "V");
  if (u_order == 0 || v_order == 0) return nullptr;
  int u_count = 0, v_count = 0;
  bool rational = false;
  std::vector<double> points;
  if (!STEPSurface::LoadControlPoints(entity, &u_count, &v_count, &points, &rational)) return nullptr;
  const std::vector<double> u_knots = rule(u_count, u_order);
  const std::vector<double> v_knots = rule(v_count, v_order);
  // A rule that cannot fit the net returns a vector of some other length, which is caught here.
  if (u_knots.size() != static_cast<std::size_t>(u_count + u_order)) {
    ReportKnots(entity, 0);
    return nullptr;
  }
  if (v_knots.size() != static_cast<std::size_t>(v_count + v_order)) {
    ReportKnots(entity, 1);
    return nullptr;
  }
  return BuildSurface(units, type_mask, entity, u_order, v_order, u_count, v_count, points, u_knots, v_knots,
                      same_sense);
}

}  // namespace

NbfHandle STEPSurface::LoadBSplineSurfaceWithKnots(const stp_b_spline_surface_with_knots* entity, bool same_sense) {
  const ListOfDouble* u_values = entity->u_knots();
  const ListOfDouble* v_values = entity->v_knots();
  const ListOfInteger* u_multiplicities = entity->u_multiplicities();
  const ListOfInteger* v_multiplicities = entity->v_multiplicities();
  // Missing knot or multiplicity lists give null without a message.
  if (u_values == nullptr || v_values == nullptr || u_multiplicities == nullptr || v_multiplicities == nullptr)
    return nullptr;
  const int u_order = OrderOf(entity, entity->u_degree(), "U");
  const int v_order = u_order == 0 ? 0 : OrderOf(entity, entity->v_degree(), "V");
  if (u_order == 0 || v_order == 0) return nullptr;
  int u_count = 0, v_count = 0;
  bool rational = false;
  std::vector<double> points;
  if (!LoadControlPoints(entity, &u_count, &v_count, &points, &rational)) return nullptr;

  // A knot vector that does not fit the net, or that decreases, has no
  // surface: the library would read past it or refuse it.
  const std::size_t u_wanted = static_cast<std::size_t>(u_count + u_order);
  // For example, 4 points of order 4 want 8 knots: values (0, 1) with multiplicities (4, 4) fit,
  // while (4, 5) expands to 9 and is refused.
  const std::size_t v_wanted = static_cast<std::size_t>(v_count + v_order);
  const std::vector<double> u_knots = ExpandKnots(u_values, u_multiplicities, u_wanted);
  const std::vector<double> v_knots = ExpandKnots(v_values, v_multiplicities, v_wanted);
  if (u_knots.size() != u_wanted || !NonDecreasing(u_knots)) {
    ReportKnots(entity, 0);
    return nullptr;
  }
  if (v_knots.size() != v_wanted || !NonDecreasing(v_knots)) {
    ReportKnots(entity, 1);
    return nullptr;
  }
  // The read's units and this surface's type mask go to the shared builder.
  return BuildSurface(Reading.Units, SurfaceTypeMask, entity, u_order, v_order, u_count, v_count, points, u_knots,
                      v_knots, same_sense);
}

NbfHandle STEPSurface::LoadBezierSurface(const stp_b_spline_surface* entity, bool same_sense) {
  // The Bezier rule needs count - 1 to be a multiple of the degree; any other net is refused with
  // the knot message.
  return LoadGeneratedKnots(Reading.Units, SurfaceTypeMask, entity, same_sense, BezierKnots);
}

NbfHandle STEPSurface::LoadQuasiUniformSurface(const stp_b_spline_surface* entity, bool same_sense) {
  return LoadGeneratedKnots(Reading.Units, SurfaceTypeMask, entity, same_sense, QuasiUniformKnots);
}

NbfHandle STEPSurface::LoadUniformSurface(const stp_b_spline_surface* entity, bool same_sense) {
  return LoadGeneratedKnots(Reading.Units, SurfaceTypeMask, entity, same_sense, UniformKnots);
}
