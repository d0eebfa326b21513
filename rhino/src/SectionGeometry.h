#pragma once
// The arithmetic of sections that needs no view, document or renderer: the
// colour of a new section, its clip planes, stations along a path curve,
// the trace line of a marker on screen and the arrow and disc shapes.
// Positions held by sections are point-cloud units (mm); `scale` is the draw
// scale, document units per mm.

#include <array>
#include <functional>
#include <vector>

#include "nubrabase/NbvClipPlanes.h"
#include "opennurbs/opennurbs.h"

namespace nb4rhino {

enum SliceMode { SLICE_PLUS_SIDE = 0, SLICE_MINUS_SIDE = 1, SLICE_WITH_THICKNESS = 2 };

// One station on a path curve: curve parameter, arc length from the start
// (mm) and the curve point (mm).
struct CurveSample {
  double t = 0;
  double distance = 0;
  ON_3dPoint point;
};

// Log entry of the section unit (type 2 error, 1 warning).
void LogSectionFault(int type, int line);

// The colour of a new section from three draws of `draw` (the C library's
// rand in the plug-in); `counter` picks the channel order and advances
// modulo 6. RGBA, alpha 255, every channel at most 254.
std::array<unsigned char, 4> PickSectionColor(const std::function<int()>& draw, int& counter);

// Clip planes of a section at origin (mm) with unit normal: the plus side,
// the minus side, or a slab of the thickness (mm) centred on the plane.
// False, planes unchanged, for any other mode.
bool BuildSectionClipPlanes(nbbase::NbvClipPlanes& planes, int mode, double thickness, const double origin[3],
                            const double normal[3]);

// Moves the end e of [b, e] until the arc length of [b, e] is `length`
// (document units), at most 15 corrections; a failed measurement keeps the
// guess. Logs as the section unit does. `measured` gets the last length
// measured (`length` when none could be).
double CorrectStationParameter(const ON_Curve& curve, double b, double e, double length, double* measured);

// Stations one step (mm) apart along the curve, from its start to its end:
// distances are exact multiples of the step, the last interval up to the
// curve end is at most one step plus 1e-5 long. Empty when the curve length
// cannot be measured; start and end only for a step that is not positive.
// At most 100000 stations (then without the end station).
std::vector<CurveSample> BuildCurveSamples(const ON_Curve& curve, double step_mm, double scale);

// The station at arc length x (mm) along the curve, interpolated between the
// stations (the last full step to the curve's end too); the first station for
// x < 1e-12, the last one beyond it. False when there are no stations.
bool StationAtDistance(const ON_Curve& curve, const std::vector<CurveSample>& samples, double x_mm, double scale,
                       CurveSample& station);

// The viewing direction through the centre of the viewport's screen port.
bool GetViewDirection(const ON_Viewport& viewport, double dir[3]);

// The line P + tD clipped to the screen [0, W] x [0, H]; false when it
// misses. Several hits through a corner: the pair farthest apart.
bool ClipLineToViewport(const double point[2], const double direction[2], double width, double height, double start[2],
                        double end[2]);

// The two head strokes of an arrow from `from` to `to`: 12 pixels from `to`
// back along the shaft turned by +45 and -45 degrees. False for a shaft
// shorter than 1e-12.
bool ArrowHeadPoints(const double from[2], const double to[2], double head_plus[2], double head_minus[2]);

// The trace line of a normal section's marker across a W x H screen: the
// screen direction is made to point right (mostly horizontal lines) or up
// (mostly vertical ones), and the line runs from edge to edge through the
// origin on screen. The handle sits at the line's end.
struct TraceLine {
  double dir[2] = {0, 0};
  bool horizontal = true;
  double start[2] = {0, 0};
  double end[2] = {0, 0};
};
TraceLine ComputeTraceLine(const double screen_origin[2], const double screen_dir[2], double width, double height);
// The same edge-to-edge line through another point with the trace's slope.
void ParallelTraceLine(const TraceLine& trace, const double point[2], double width, double height, double start[2],
                       double end[2]);

// Handle rectangle at the trace end: [x0, x1] x [y0, y1], edges included.
struct ScreenRect {
  double x0, y0, x1, y1;
  bool Contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
ScreenRect HandleRect(const TraceLine& trace);

// The side arrow's screen direction: perpendicular to the trace direction
// (dx, dy), towards the kept side, whose screen offset is `plus_side` for the
// plus side of the plane.
void SideArrowDirection(const double dir[2], const double plus_side[2], int mode, double arrow[2]);

// Rim of the origin disc: 21 points at angles 0, pi/10, ..., 2 pi, as
// (cos, sin) pairs, computed once per process.
const std::array<std::array<double, 2>, 21>& DiscRim();

}  // namespace nb4rhino
