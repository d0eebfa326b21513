/*
 * Decides whether a surface is flat. The general test samples a grid of points and checks them
 * against a plane built from three of them; ON_PlaneSurface answers from the plane it stores.
 */
#include "opennurbs/Surface.h"

#include <cmath>
#include <vector>

const ON_Surface* ON_Surface::Cast(const ON_Geometry* geometry) { return dynamic_cast<const ON_Surface*>(geometry); }
ON_Surface* ON_Surface::Cast(ON_Geometry* geometry) { return dynamic_cast<ON_Surface*>(geometry); }

// Samples 17 x 17 = 289 points evenly across both domains. Any sample farther than tolerance from
// the candidate plane makes the answer false, and plane is written only on success.
bool ON_Surface::IsPlanar(ON_Plane* plane, double tolerance) const {
  if (!IsValid()) return false;
  constexpr int kGrid = 17;
  const ON_Interval u = Domain(0), v = Domain(1);
  std::vector<ON_3dPoint> samples;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j)
      samples.push_back(PointAt(u.ParameterAt(i / double(kGrid - 1)), v.ParameterAt(j / double(kGrid - 1))));
  // Three well-spread samples span the candidate plane.
  const ON_3dPoint& p0 = samples.front();
  std::size_t i1 = 0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (samples[i].DistanceTo(p0) > samples[i1].DistanceTo(p0)) i1 = i;
  const ON_3dVector axis = samples[i1] - p0;
  // The third point is the sample farthest from the line through p0 along axis, measured by the
  // cross-product length, so the frame is spread as widely as the grid allows.
  std::size_t i2 = 0;
  double farthest = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double d = ON_CrossProduct(axis, samples[i] - p0).Length();
    if (d > farthest) farthest = d, i2 = i;
  }
  ON_Plane candidate;
  // If CreateFromFrame rejects these vectors, the surface is reported as not planar.
  if (!candidate.CreateFromFrame(p0, axis, samples[i2] - p0)) return false;
  for (const ON_3dPoint& p : samples)
    if (std::fabs(candidate.DistanceTo(p)) > tolerance) return false;
  if (plane != nullptr) *plane = candidate;
  return true;
}

bool ON_PlaneSurface::IsValid() const {
  return m_plane.IsValid() && m_extents[0].IsValid() && m_extents[1].IsValid() && m_extents[0].Length() != 0 &&
         m_extents[1].Length() != 0;
}

bool ON_PlaneSurface::IsPlanar(ON_Plane* plane, double) const {
  if (!IsValid()) return false;
  if (plane != nullptr) *plane = m_plane;
  return true;
}
