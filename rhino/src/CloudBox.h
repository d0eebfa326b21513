#pragma once
// The clouds' box as views are fitted and clipped to it.

// Point-cloud units (mm): the side of the cube a box without size becomes.
inline constexpr double kPointBoxSide = 1.0;

// A box (min x, y, z, max x, y, z; mm) of one point, or of points all at one
// place, grows about its centre to a cube of kPointBoxSide: a view fitted to
// a box of no size would see nothing around the point (its frustum a few
// nanometres wide), and near and far planes made from it would have no
// depth. Any other box is left as it is.
void GiveBoxASize(double box[6]);
