/*
 * Computes the parts of a section that need no view or document: a colour, clip planes, arc-length
 * stations along a path curve, and the screen trace lines, handles, arrows and disc rim.
 * BuildCurveSamples places stations one step apart. It guesses each parameter in proportion to the
 * remaining length, and CorrectStationParameter refines the guess to the exact arc length.
 * StationAtDistance later interpolates between those stations and refines its guess the same way.
 * ComputeTraceLine orients a screen direction and spans it across the screen, and
 * ParallelTraceLine, HandleRect and SideArrowDirection build on its result. Failed measurements
 * and exhausted loops are logged through LogSectionFault, not thrown.
 */
#include "SectionGeometry.h"

#include <algorithm>
#include <cmath>

#include "nubrabase/NbbTypes.h"
#include "nubrabase/NubraBaseEnv.h"

namespace nb4rhino {

namespace {

// kTiny is the floor for lengths and distances treated as zero. kStationTolerance is the accepted
// arc-length error in document units. kLengthTolerance is the fractional tolerance handed to
// GetLength.
constexpr double kTiny = 1e-12;
constexpr double kLengthTolerance = 1e-8;
constexpr double kStationTolerance = 1e-5;
// These cap the parameter correction loop and the number of stations one curve may produce.
constexpr int kMaxCorrections = 15;
constexpr std::size_t kMaxSamples = 100000;

// Gives the arc length of the curve between parameters b and e, and returns false when openNURBS
// cannot measure it.
bool LengthOf(const ON_Curve& curve, double b, double e, double& length) {
  const ON_Interval part(b, e);
  return curve.GetLength(&length, kLengthTolerance, &part);
}

}  // namespace

// No message text is passed, so the entry carries only the severity, the unit name and the
// caller's line.
void LogSectionFault(int type, int line) {
  nbbase::g_NbWriteLog(type, nullptr, 0, false, "Nubra4RhinoSectionData", line);
}

std::array<unsigned char, 4> PickSectionColor(const std::function<int()>& draw, int& counter) {
  int v[3];
  // For a non-negative draw the values before sorting lie in 200..254, 200..249 and 100..254.
  v[0] = 200 + draw() % 55;
  v[1] = 200 + draw() % 50;
  v[2] = 100 + draw() % 155;
  std::sort(v, v + 3);
  int lo = v[0], mid = v[1], hi = v[2];
  // Too little contrast between the channels: darken one of them.
  if (hi - lo < 40) hi = lo <= 40 ? 0 : lo - 40;
  // After darkening, hi is below lo. For example, draws of 210, 220 and 230 have a spread of 20
  // and become channels 210, 220 and 170.
  static constexpr int kOrders[6][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
  const int channel[3] = {lo, mid, hi};
  // The double modulo keeps the row in 0..5 even for a negative counter. Counter 1 picks {2, 0,
  // 1}, so red takes hi, green lo and blue mid.
  const int* order = kOrders[((counter % 6) + 6) % 6];
  counter = (counter + 1) % 6;
  return {static_cast<unsigned char>(channel[order[0]]), static_cast<unsigned char>(channel[order[1]]),
          static_cast<unsigned char>(channel[order[2]]), 255};
}

bool BuildSectionClipPlanes(nbbase::NbvClipPlanes& planes, int mode, double thickness, const double origin[3],
                            const double normal[3]) {
  if (mode < SLICE_PLUS_SIDE || mode > SLICE_WITH_THICKNESS) return false;
  // The section's frame: local y = 0 is the plane and local -y its normal.
  // The engine's matrix multiplies on the right, so the translation comes
  // first to place the rotated frame at the origin.
  nbbase::NbbMatrix4 placement;
  placement.Translate({origin[0], origin[1], origin[2]});
  placement.Rotate({0, -1, 0}, {normal[0], normal[1], normal[2]});
  // The one-sided modes use a box of zero thickness, so faces 2 and 3 both lie on the section
  // plane and differ only in which one is enabled.
  const double half = mode == SLICE_WITH_THICKNESS ? thickness / 2 : 0;
  const double box[6] = {-1000, -half, -1000, 1000, half, 1000};
  // The work is done on a copy, so a failed placement leaves the caller's planes as they were.
  nbbase::NbvClipPlanes placed = planes;
  // The engine enables every face it places, so the faces to use are chosen
  // afterwards: 2 keeps the minus side, 3 the plus side.
  if (!placed.SetAllPlanesByBox(box, placement)) return false;
  // The box's other faces stay disabled, so its ±1000 extents never clip.
  placed.SetEnabledPlaneAll(false);
  // In thickness mode both faces stay on, which keeps the slab between them.
  if (mode != SLICE_PLUS_SIDE) placed.SetEnabledPlane(2, true);
  if (mode != SLICE_MINUS_SIDE) placed.SetEnabledPlane(3, true);
  planes = placed;
  return true;
}

double CorrectStationParameter(const ON_Curve& curve, double b, double e, double length, double* measured) {
  double seg = length;
  if (measured != nullptr) *measured = length;
  // If the first guess cannot be measured, it is returned as is.
  if (!LengthOf(curve, b, e, seg)) {
    LogSectionFault(2, __LINE__);
    return e;
  }
  // Scaling the step by length / seg alone swings for ever between two
  // guesses where the curve's speed changes (a polyline's corner). Once the
  // target is bracketed the guess comes from the bracket instead (regula
  // falsi, Illinois variant), which converges on such curves too.
  double lo = b, f_lo = -length, hi = 0, f_hi = 0;
  bool bracketed = false;
  int kept_side = 0;
  for (int corrections = 0;; ++corrections) {
    // The clamp keeps the proportional step below from dividing by zero.
    if (seg <= kTiny) seg = kTiny;
    const double f = seg - length;
    if (std::fabs(f) < kStationTolerance) break;
    if (corrections == kMaxCorrections) {
      LogSectionFault(1, __LINE__);
      break;
    }
    // An undershoot replaces lo and an overshoot replaces hi. When the same side is replaced twice
    // in a row, the kept end's error is halved, which pulls the next guess towards that end.
    if (f < 0) {
      lo = e, f_lo = f;
      if (kept_side == 1) f_hi /= 2;
      kept_side = 1;
    } else {
      hi = e, f_hi = f, bracketed = true;
      if (kept_side == -1) f_lo /= 2;
      kept_side = -1;
    }
    // Before a bracket exists, the guess is rescaled from b: a target of 10 measured as 8
    // stretches e - b by 1.25. With lo at error -2 and hi at +3, the guess sits 2/5 of the way
    // from lo to hi.
    e = bracketed ? lo + (hi - lo) * (-f_lo) / (f_hi - f_lo) : b + (e - b) * length / seg;
    // On a failed measurement the new, unmeasured guess is returned.
    if (!LengthOf(curve, b, e, seg)) {
      LogSectionFault(2, __LINE__);
      break;
    }
  }
  if (measured != nullptr) *measured = seg;
  return e;
}

std::vector<CurveSample> BuildCurveSamples(const ON_Curve& curve, double step_mm, double scale) {
  std::vector<CurveSample> samples;
  const ON_Interval domain = curve.Domain();
  const double t0 = domain[0], t1 = domain[1];
  double length = 0;
  // The length is in document units, as are a and remaining below. Stored distances and points are
  // divided by scale to give mm.
  if (!curve.GetLength(&length, kLengthTolerance)) {
    LogSectionFault(2, __LINE__);
    return samples;
  }
  const auto at = [&](double t) { return curve.PointAt(t) / scale; };
  // The start station is pushed before the step is checked, so even a rejected step yields it.
  samples.push_back({t0, 0, at(t0)});
  const double a = step_mm * scale;
  // A step of zero would creep to the sample cap and a negative one walk
  // backwards: such a step gives the two ends only.
  if (!(a > 0) || !std::isfinite(a)) {
    LogSectionFault(2, __LINE__);
    samples.push_back({t1, length / scale, at(t1)});
    return samples;
  }
  double remaining = length, sum = 0, b = t0;
  // A curve no longer than one step has no inner station.
  while (remaining > a + kStationTolerance) {
    double seg = a;
    // The first guess spreads the remaining parameter span in proportion to the remaining length,
    // and the correction then fixes the arc length to a.
    const double e = CorrectStationParameter(curve, b, b + (t1 - b) * a / remaining, a, &seg);
    // sum grows by the exact step while remaining shrinks by the measured length. For example, a
    // 25000 mm curve with step 10000 and scale 1 gets stations at 0, 10000 and 20000, and its end
    // at 25000.
    sum += a;
    samples.push_back({e, sum / scale, at(e)});
    remaining -= seg;
    if (samples.size() == kMaxSamples) {
      LogSectionFault(1, __LINE__);
      return samples;
    }
    b = e;
  }
  samples.push_back({t1, length / scale, at(t1)});
  return samples;
}

bool StationAtDistance(const ON_Curve& curve, const std::vector<CurveSample>& samples, double x_mm, double scale,
                       CurveSample& station) {
  if (samples.empty()) return false;
  if (x_mm < kTiny) {
    station = samples.front();
    return true;
  }
  // Distances are compared in document units, so each stored mm distance is scaled back.
  const double d = x_mm * scale;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double here = scale * samples[i].distance;
    // A distance within 1e-12 of a station returns that station without any correction.
    if (std::fabs(d - here) < kTiny) {
      station = samples[i];
      return true;
    }
    if (i == 0) continue;
    if (d < here) {
      const CurveSample& before = samples[i - 1];
      const double e = scale * before.distance, f = here - e;
      // Two stations at the same distance leave nothing to interpolate, so the later one is
      // returned.
      if (f < kTiny) {
        station = samples[i];
        return true;
      }
      const double c = before.t;
      // The guess is linear in distance between the two stations, then corrected to an arc length
      // of d - e from the earlier one. For example, stations at t 0 and 0.4 with distances 0 and
      // 10000, and x 2500 at scale 1, start from t 0.1.
      const double g = CorrectStationParameter(curve, c, c + (samples[i].t - c) * (d - e) / f, d - e, nullptr);
      // The station's distance is x itself, not a measured value.
      station = {g, x_mm, curve.PointAt(g) / scale};
      return true;
    }
  }
  station = samples.back();
  return true;
}

bool GetViewDirection(const ON_Viewport& viewport, double dir[3]) {
  ON_Line line;
  if (!viewport.GetFrustumLine(viewport.ScreenPortWidth() / 2, viewport.ScreenPortHeight() / 2, line)) {
    LogSectionFault(2, __LINE__);
    return false;
  }
  const ON_3dVector v = line.to - line.from;
  const double length = v.Length();
  // The negated test also rejects a NaN length. This failure is not logged.
  if (!(length >= kTiny)) return false;
  dir[0] = v.x / length, dir[1] = v.y / length, dir[2] = v.z / length;
  return true;
}

bool ClipLineToViewport(const double point[2], const double direction[2], double width, double height, double start[2],
                        double end[2]) {
  constexpr double kSlack = 0.01, kParallel = 1e-8;
  double hits[4][2];
  int count = 0;
  // Each lambda intersects one screen edge and skips it when the line is parallel to it. kSlack
  // accepts hits up to 0.01 outside the screen, so rounding at a corner still counts.
  const auto vertical = [&](double x) {
    if (std::fabs(direction[0]) <= kParallel) return;
    const double y = point[1] + (x - point[0]) / direction[0] * direction[1];
    if (y >= -kSlack && y <= height + kSlack) hits[count][0] = x, hits[count][1] = y, ++count;
  };
  const auto horizontal = [&](double y) {
    if (std::fabs(direction[1]) <= kParallel) return;
    const double x = point[0] + (y - point[1]) / direction[1] * direction[0];
    if (x >= -kSlack && x <= width + kSlack) hits[count][0] = x, hits[count][1] = y, ++count;
  };
  vertical(0);
  horizontal(0);
  vertical(width);
  horizontal(height);
  if (count == 0) return false;
  // With a single hit, start and end coincide. For example, point (50, 50) with direction (1, 0)
  // on a 100 x 80 screen meets only the two vertical edges, giving (0, 50) to (100, 50).
  int first = 0, second = count > 1 ? 1 : 0;
  double best = -1;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      const double dx = hits[j][0] - hits[i][0], dy = hits[j][1] - hits[i][1];
      if (dx * dx + dy * dy > best) best = dx * dx + dy * dy, first = i, second = j;
    }
  start[0] = hits[first][0], start[1] = hits[first][1];
  end[0] = hits[second][0], end[1] = hits[second][1];
  return true;
}

bool ArrowHeadPoints(const double from[2], const double to[2], double head_plus[2], double head_minus[2]) {
  const double bx = from[0] - to[0], by = from[1] - to[1];
  const double length = std::hypot(bx, by);
  if (length < kTiny) return false;
  constexpr double kHead = 12;
  // u points from the tip back along the shaft, and c and s are the cosine and sine of 45 degrees.
  // From (0, 0) to (100, 0), u is (-1, 0) and the heads land near (91.5, -8.5) and (91.5, 8.5).
  const double ux = bx / length, uy = by / length, c = std::sqrt(0.5), s = std::sqrt(0.5);
  head_plus[0] = to[0] + kHead * (c * ux - s * uy), head_plus[1] = to[1] + kHead * (s * ux + c * uy);
  head_minus[0] = to[0] + kHead * (c * ux + s * uy), head_minus[1] = to[1] + kHead * (-s * ux + c * uy);
  return true;
}

TraceLine ComputeTraceLine(const double screen_origin[2], const double screen_dir[2], double width, double height) {
  TraceLine trace;
  double dx = screen_dir[0], dy = screen_dir[1];
  const double x0 = screen_origin[0], y0 = screen_origin[1];
  // Equal components fall to the vertical branch.
  if (std::fabs(dx) > std::fabs(dy)) {
    if (dx < 0) dx = -dx, dy = -dy;
    trace.horizontal = true;
    const double m = dy / dx;
    // The line runs from x 0 to x W, and its y ends follow the slope without being limited to [0,
    // H]. For example, origin (50, 40) with direction (-2, -1) is flipped to (2, 1), giving slope
    // 0.5 and start (0, 15).
    trace.start[0] = 0, trace.start[1] = y0 - m * x0;
    trace.end[0] = width, trace.end[1] = y0 + m * (width - x0);
  } else {
    // Screen y grows downwards: the line is made to point up the screen.
    if (dy > 0) dx = -dx, dy = -dy;
    trace.horizontal = false;
    // dy is zero here only when dx is too, which gives a straight vertical line.
    const double m = dy != 0 ? dx / dy : 0;
    // The line starts on the bottom edge and ends on the top one, so the end is the upper point.
    trace.start[0] = x0 + m * (height - y0), trace.start[1] = height;
    trace.end[0] = x0 - m * y0, trace.end[1] = 0;
  }
  trace.dir[0] = dx, trace.dir[1] = dy;
  return trace;
}

void ParallelTraceLine(const TraceLine& trace, const double point[2], double width, double height, double start[2],
                       double end[2]) {
  // trace.dir is already oriented, so ComputeTraceLine does not flip it, and the new line keeps
  // the same direction and end side.
  const TraceLine line = ComputeTraceLine(point, trace.dir, width, height);
  start[0] = line.start[0], start[1] = line.start[1];
  end[0] = line.end[0], end[1] = line.end[1];
}

ScreenRect HandleRect(const TraceLine& trace) {
  const double xe = trace.end[0], ye = trace.end[1];
  // The box is 7 pixels wide and sits beside the end. A horizontal trace ends on the right edge,
  // so the box lies left of the end and spans ±7 in y; a vertical one ends on the top edge, so the
  // box lies below. For example, a horizontal trace ending at (800, 300) gives [793, 800] x [293,
  // 307].
  if (trace.horizontal) return {xe - 7, ye - 7, xe, ye + 7};
  return {xe - 7, ye, xe + 7, ye + 7};
}

void SideArrowDirection(const double dir[2], const double plus_side[2], int mode, double arrow[2]) {
  // (dy, -dx) is the trace direction turned a quarter turn. It is reversed only when a one-sided
  // mode keeps the other side; the slab mode leaves it as is. Direction (1, 0) gives (0, -1),
  // which points up the screen.
  double px = dir[1], py = -dir[0];
  const bool towards_plus = px * plus_side[0] + py * plus_side[1] > 0;
  if ((mode == SLICE_PLUS_SIDE && !towards_plus) || (mode == SLICE_MINUS_SIDE && towards_plus)) px = -px, py = -py;
  arrow[0] = px, arrow[1] = py;
}

const std::array<std::array<double, 2>, 21>& DiscRim() {
  static const std::array<std::array<double, 2>, 21> rim = [] {
    std::array<std::array<double, 2>, 21> r{};
    // The last point matches the first up to rounding, so drawing consecutive pairs closes the
    // circle.
    for (int i = 0; i <= 20; ++i) r[static_cast<std::size_t>(i)] = {std::cos(i * ON_PI / 10), std::sin(i * ON_PI / 10)};
    return r;
  }();
  return rim;
}

}  // namespace nb4rhino
