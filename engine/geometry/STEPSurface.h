#pragma once

#include <memory>
#include <vector>

#include "geometry/STEPCurve.h"
#include "nimbrel/nimbrel.h"
#include "step_toolkit/step_toolkit.h"

struct FileUnits;
struct GeometryReading;
struct GeometryWriting;

// One STEP surface as a kernel NURBS surface with, for a curve-bounded surface,
// its boundary curves (reading); and the builders of STEP surfaces from kernel
// surfaces (writing, all static).
//
// Region of a loader, bounding what STEP leaves unbounded: both pointers null
// for none; two corners (min x, y, z and max x, y, z, in the file's units) for
// a box in space; the first pointer holding umin, vmin, umax, vmax and the
// second null for a box in STEP parameters.
//
// Reading takes the units and cycle guards of the read the surface belongs to.
//
// The class's files stand in layers, each calling only those below it: the
// loaded surface and its queries (this header's own file); the kinds
// (elementary, b-spline, swept); the dispatch with the surfaces built from
// other surfaces. Surfaces stand above curves.
class STEPSurface {
 public:
  STEPSurface(GeometryReading& reading, RoseObject* entity, bool same_sense, const double* region_first,
              const double* region_second, int surface_type_mask, bool use_region);
  virtual ~STEPSurface();
  STEPSurface(const STEPSurface&) = delete;
  STEPSurface& operator=(const STEPSurface&) = delete;

  // --- The loaded surface ------------------------------------------------------
  RoseObject* GetEntity() const { return Entity; }
  NbfHandle GetSurface() const { return Surface; }
  // Hands the surface over to the caller, who frees it with nfFreNbf.
  NbfHandle TakeSurface();
  int GetBoundaryCount() const { return static_cast<int>(Boundaries.size()); }
  // Boundary i of a curve_bounded_surface, the outer one first; null outside 0 .. count-1.
  STEPCurve* GetBoundaryCurve(int i) const;
  // 1 without a surface, else the library's evaluation result.
  int EvaluatePoint(double u, double v, double point[3]) const;

  NbfHandle LoadSurface(RoseObject* entity, bool same_sense, const double* region_first, const double* region_second);
  // The basis of a pcurve, every surface kind, inside the box; the curves the
  // surface readers load are handed it, and so is every other curve.
  static NbfHandle ReadPcurveSurface(GeometryReading& reading, RoseObject* surface, const double box_min[3],
                                     const double box_max[3]);

  // --- Writing (instances in the toolkit's current design; null on failure) --
  // mask: 1 plane, 2 sphere, 4 cylinder, 8 cone, 16 torus, 32 self-intersecting
  // torus, 64 revolution, 128 linear extrusion; 0 in the low byte writes every
  // surface as a b-spline surface. A free-form surface takes an analytic form
  // only where that form lies within recognition_tolerance_mm of it.
  static stp_surface* CreateSurface(GeometryWriting& writing, NbfHandle surface, unsigned mask,
                                    double recognition_tolerance_mm, bool force_unspecified_surface_form,
                                    bool force_unspecified_curve_form, const char* name, int debug_level);
  static stp_plane* CreatePlane(GeometryWriting& writing, NbfHandle surface, const char* name);
  static stp_plane* CreateInfinitePlane(GeometryWriting& writing, NbfHandle surface, const char* name);
  static stp_cylindrical_surface* CreateCylindricalSurface(GeometryWriting& writing, NbfHandle surface,
                                                           const char* name);
  static stp_conical_surface* CreateConicalSurface(GeometryWriting& writing, NbfHandle surface, const char* name);
  static stp_spherical_surface* CreateSphericalSurface(GeometryWriting& writing, NbfHandle surface, const char* name);
  static stp_toroidal_surface* CreateToroidalSurface(GeometryWriting& writing, NbfHandle surface, unsigned mask,
                                                     const char* name);
  static stp_surface_of_revolution* CreateSurfaceOfRevolution(GeometryWriting& writing, NbfHandle surface,
                                                              bool force_unspecified_curve_form, const char* name);
  static stp_surface_of_linear_extrusion* CreateSurfaceOfLinearExtrusion(GeometryWriting& writing, NbfHandle surface,
                                                                         bool force_unspecified_curve_form,
                                                                         const char* name);
  static stp_b_spline_surface_with_knots* CreateBSplineSurfaceWithKnots(GeometryWriting& writing, NbfHandle surface,
                                                                        bool force_unspecified_surface_form,
                                                                        const char* name);
  static stp_b_spline_surface_with_knots_and_rational_b_spline_surface* CreateRationalBSplineSurface(
      GeometryWriting& writing, NbfHandle surface, bool force_unspecified_surface_form, const char* name);
  static stp_b_spline_surface_form GetSurfaceForm(NbfHandle surface);
  // Distinct knots (a run ends where a knot lies 1e-12 or more from the run's
  // first) and their multiplicities, in u and in v.
  static void GetKnotsAndMultiplicities(NbfHandle surface, ListOfDouble** u_knots, ListOfInteger** u_multiplicities,
                                        ListOfDouble** v_knots, ListOfInteger** v_multiplicities);
  // Null when a weight is not positive: such a point has no place in space.
  static ListOfListOfstp_cartesian_point* CreateControlPointsList(GeometryWriting& writing, NbfHandle surface,
                                                                  ListOfListOfDouble** weights);

  // --- Readers of the surface kinds ------------------------------------------
  NbfHandle LoadElementarySurface(RoseObject* entity, bool same_sense, const double* region_first,
                                  const double* region_second);
  NbfHandle LoadBoundedSurface(RoseObject* entity, bool same_sense, const double* region_first,
                               const double* region_second);
  NbfHandle LoadBSplineSurface(RoseObject* entity, bool same_sense);
  NbfHandle LoadBSplineSurfaceWithKnots(const stp_b_spline_surface_with_knots* entity, bool same_sense);
  NbfHandle LoadBezierSurface(const stp_b_spline_surface* entity, bool same_sense);
  NbfHandle LoadQuasiUniformSurface(const stp_b_spline_surface* entity, bool same_sense);
  NbfHandle LoadUniformSurface(const stp_b_spline_surface* entity, bool same_sense);
  // Homogeneous net, row by row along u; false (with message 3001) for a
  // ragged net or weights that are missing, short or not positive, and false
  // without a message when there is no net at all.
  static bool LoadControlPoints(const stp_b_spline_surface* entity, int* u_count, int* v_count,
                                std::vector<double>* points, bool* rational);
  NbfHandle LoadRectangularTrimmedSurface(const stp_rectangular_trimmed_surface* entity, bool same_sense,
                                          const double* region_first, const double* region_second);
  NbfHandle LoadCurveBoundedSurface(const stp_curve_bounded_surface* entity, bool same_sense,
                                    const double* region_first, const double* region_second);
  // The swept curve is read with read_surface for the pcurves in it.
  NbfHandle LoadSweptSurface(RoseObject* entity, bool same_sense, const double* region_first,
                             const double* region_second, PcurveSurfaceReader read_surface);
  // A non-zero normal_offset makes it the extrusion's offset by that distance
  // along its normal: only of a line, or of a circle square to the
  // extrusion, null otherwise; *degenerate set where the circle shrinks to nothing.
  NbfHandle LoadSurfaceOfLinearExtrusion(const stp_surface_of_linear_extrusion* entity, bool same_sense,
                                         const double* region_first, const double* region_second,
                                         PcurveSurfaceReader read_surface, double normal_offset = 0.0,
                                         bool* degenerate = nullptr);
  // The analytic surface of revolution (release with nfFreGeo), or null.
  // A non-zero normal_offset (same_sense true) turns the profile offset so
  // that the surface is the revolution's offset by that distance along its
  // normal: a line or circle in a plane through the axis exactly, another
  // profile in such a plane and clear of the axis fitted within the
  // uncertainty; null otherwise. *refused is set where no offset is to be
  // made at all: a line or circle crossing the axis where the region does not
  // tell which sheet the face lies on, or another profile whose offset cannot
  // be fitted.
  AcHandle LoadSurfaceOfRevolution(const stp_surface_of_revolution* entity, bool same_sense, const double* region_first,
                                   const double* region_second, PcurveSurfaceReader read_surface,
                                   double normal_offset = 0.0, bool* refused = nullptr);
  // The offset of a surface of revolution as the revolution of the offset
  // profile, or null for any other basis; *refused as LoadSurfaceOfRevolution
  // sets it.
  NbfHandle LoadOffsetRevolution(const stp_surface_of_revolution* basis, double distance, bool same_sense,
                                 const double* region_first, const double* region_second, bool* refused);
  // The offset of a cylinder, cone, sphere or torus as the surface of the
  // same kind it is, or null: *degenerate set when a radius shrinks to
  // nothing, left false for any other basis or a face whose sheet is unknown.
  NbfHandle LoadOffsetElementary(RoseObject* basis, double distance, bool same_sense, const double* region_first,
                                 const double* region_second, bool* degenerate);
  NbfHandle LoadOffsetSurface(const stp_offset_surface* entity, bool same_sense, const double* region_first,
                              const double* region_second);
  NbfHandle LoadSurfaceReplica(const stp_surface_replica* entity, bool same_sense, const double* region_first,
                               const double* region_second);

  // The conversion's state, open to the readers that take the surface and its boundaries.
  GeometryReading& Reading;
  // Analytic kinds a b-spline surface may be tagged with from its surface_form
  // (2 spherical, 4 cylindrical, 8 conical, 16 toroidal, 32 revolution,
  // 64 linear extrusion; planes always); nested conversions keep it.
  int SurfaceTypeMask = 127;
  RoseObject* Entity = nullptr;
  NbfHandle Surface = nullptr;
  std::vector<std::unique_ptr<STEPCurve>> Boundaries;
};
