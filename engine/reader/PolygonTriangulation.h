#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Cutting a planar polygon with holes into triangles, for faces that the
// kernel cannot keep as polygons with holes.

using PolygonPoint = std::array<double, 3>;
using PolygonTriangle = std::array<std::uint32_t, 3>;

// rings[0] is the outer bound, every further ring a hole, each a list of
// points in the bound's order. Vertices are numbered through the rings in
// order (the outer ring's first point is 0). The result holds exactly
// n - 2 + 2h triangles for n points in all and h non-empty holes (none when
// the outer ring has fewer than three points); an ear that has no area
// (collinear or repeated points) still counts, so that every point of the
// bound is used. Triangles wind like the outer ring, whatever the holes'
// winding. Holes are bridged to a vertex they can see, so no triangle crosses
// the bound. Time about n log n on ordinary polygons (a spatial index of the
// vertices answers the ear tests), plus n per hole for the bridges.
std::vector<PolygonTriangle> TriangulatePolygon(const std::vector<std::vector<PolygonPoint>>& rings);
