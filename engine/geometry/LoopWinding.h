// Points along a kernel loop and how often it winds about a point of its
// surface: which side of its loops a face on a closed surface lies, a loop
// bounding the face on its left seen against the surface's normal.
#pragma once

#include <array>
#include <vector>

#include "dravon/topology.h"

using LoopPoint = std::array<double, 3>;

// The loop's points in its own sense, each edge sampled evenly.
std::vector<LoopPoint> SampledLoopPoints(dv_Handle loop);

// Turns of the points (a closed ring) about `centre`, seen from the side
// `normal` points to: +1 when they run counter-clockwise round it, so that
// the centre lies on their left; 0 when they do not go round it.
double WindingAbout(const std::vector<LoopPoint>& points, const LoopPoint& centre, const LoopPoint& normal);
