#pragma once

#include <string>
#include <vector>

#include "nimbrel/nimbrel.h"
#include "step_toolkit/step_toolkit.h"

struct FileUnits;
struct GeometryReading;
struct GeometryWriting;
struct ko_QnStepToGavOpt;

// One STEP curve as a kernel NURBS curve (reading), and the builders of STEP
// curves from kernel curves (writing, all static).
//
// Trim data, p1 and p2: both null for the whole curve; two points (three
// doubles each) for the piece from p1 to p2 in the direction the sense gives;
// p1 alone holding two STEP parameters t1 and t2.
//
// Analytic mask bits (reading and writing): 1 line, 2 circle, 4 ellipse,
// 8 hyperbola, 16 parabola. Short-arc modes: 0 never widen, 1 widen unless the
// file comes from system kCadIdV4 or kCadIdAutodesk, 2 always widen.
//
// Reading takes the units, originating system and cycle guards of the read
// the curve belongs to.
//
// The class's files stand in layers, each calling only those below it: the
// loaded curve and its queries (this header's own file); trimming; the kinds
// (analytic, b-spline); the dispatch with the kinds built from other curves;
// the entry that hands the dispatch STEPSurface's reader.

// Reads the basis surface of a pcurve inside the box of the trim points (both
// corners zero without them): an owned surface, freed with nfFreNbf, or null.
// Surfaces are read from curves (boundaries, swept profiles), so the curve
// reader is handed this rather than calling up to them.
using PcurveSurfaceReader = NbfHandle (*)(GeometryReading& reading, RoseObject* surface, const double box_min[3],
                                          const double box_max[3]);

class STEPCurve {
 public:
  // Loads at once; the short-arc mode and analytic mask come from the options
  // (0 and 7 without them). Pcurves read their surfaces with STEPSurface.
  STEPCurve(GeometryReading& reading, RoseObject* entity, bool sense, const double* p1, const double* p2,
            const ko_QnStepToGavOpt* options);
  // The same with the reader of pcurve surfaces given; the surface readers,
  // which stand above curves, load their curves so.
  STEPCurve(GeometryReading& reading, PcurveSurfaceReader read_surface, RoseObject* entity, bool sense,
            const double* p1, const double* p2, const ko_QnStepToGavOpt* options);
  virtual ~STEPCurve();
  STEPCurve(const STEPCurve&) = delete;
  STEPCurve& operator=(const STEPCurve&) = delete;

  // --- The loaded curve -----------------------------------------------------
  NbcHandle GetCurve() const { return Curve; }
  // Hands the curve over to the caller, who frees it with nwFreNbs.
  NbcHandle TakeCurve();
  RoseObject* GetEntity() const { return Entity; }
  const std::string& GetTypeName() const { return TypeName; }
  unsigned long GetFileId() const { return FileId; }
  bool HasCompositeFailure() const { return CompositeFailure; }
  int GetSegmentCount() const { return static_cast<int>(Segments.size()); }
  // Segment i of a composite curve; null outside 0 .. count-1.
  NbcHandle GetSegment(int i) const;
  // Of segment i when i is a valid index, else of the whole curve.
  double GetStartParam(int i = -1) const;
  double GetEndParam(int i = -1) const;
  // An index outside the segments takes the first (start) or last (end) segment.
  void GetStartPoint(double out[3], int i = 0) const;
  void GetEndPoint(double out[3], int i = -1) const;
  // 1 without a curve, else the kernel's evaluation result.
  int GetPointAt(double t, double out[3]) const;
  static int EvaluatePoint(const FileUnits& units, NbcHandle curve, double t, double out[3]);
  double GetLength() const;
  // Kernel analytic tag, -1 without a curve.
  int GetAnalyticType() const;
  int ProjectPoint(const double point[3], double* parameter, double foot[3], double* distance) const;
  void StandardizeKnots();
  void Trim(const double* p1, const double* p2);
  bool TrimToBox(const double min[3], const double max[3]);

  // --- Trimming and helpers of the loaders ------------------------------------
  // Replaces *curve by its piece between p1 and p2 (points), or between the
  // parameters p1[0] and p1[1] when p2 is null. join: a piece of a closed curve
  // may run across its seam.
  static void TrimCurve(const FileUnits& units, NbcHandle* curve, const double* p1, const double* p2, bool join);
  // Cuts a long curve to the part near the box plus a margin; true when cut.
  static bool TrimCurveToBox(const FileUnits& units, NbcHandle* curve, const double min[3], const double max[3]);

  // Homogeneous control points (w x, w y, w z, w) of a b-spline curve, four
  // values each; count 0 and no points for a missing or empty list, and for a
  // rational curve whose weights are missing, too few or not positive.
  static void GetControlPoints(const stp_b_spline_curve* curve, int* count, std::vector<double>* points);
  static bool IsNonDecreasing(const double* knots, int count);
  static void SetBSplineCurveFlags(const FileUnits& units, const stp_b_spline_curve* step_curve, NbcHandle* curve,
                                   int analytic_mask);
  // The parameter-space b-spline of an edge's preferred pcurve, for the loop
  // loader: 0 with outputs (knots and homogeneous points), 0 without outputs
  // when the edge has none, else a code.
  static int GetUVParameter(const FileUnits& units, RoseObject* edge, int* order, int* count,
                            std::vector<double>* knots, std::vector<double>* points);

  // Conic helpers (angles in radians, frames as unit vectors).
  static double GetCircleAngle(const double point[3], const double centre[3], const double x[3], const double y[3]);
  static void GetCircleRange(const GeometryReading& reading, const double p1[3], const double p2[3],
                             const double centre[3], double radius, const double x[3], const double y[3],
                             int short_arc_mode, double* a0, double* a1);
  static bool GetEllipseAngles(const GeometryReading& reading, const double p1[3], const double p2[3],
                               const double centre[3], const double x[3], const double y[3], double a, double b,
                               int short_arc_mode, double* a0, double* a1);
  static double GetHyperbolaParameter(const double centre[3], const double x[3], const double y[3], double a, double b,
                                      const double point[3]);
  static double GetAxisCoordinate(const double point[3], const double origin[3], const double axis[3]);

  // --- Writing (instances in the toolkit's current design; null on failure) --
  // A free-form curve takes an analytic form of the mask only where that
  // form lies within recognition_tolerance_mm of it everywhere; otherwise it
  // is written as the b-spline it is.
  static stp_curve* CreateCurve(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                double recognition_tolerance_mm, bool force_unspecified, const char* name);
  static stp_b_spline_curve_with_knots* CreateBSplineCurve(GeometryWriting& writing, NbcHandle curve,
                                                           bool force_unspecified, const char* name);
  static stp_b_spline_curve_with_knots_and_rational_b_spline_curve* CreateRationalBSplineCurve(GeometryWriting& writing,
                                                                                               NbcHandle curve,
                                                                                               bool force_unspecified,
                                                                                               const char* name);
  // A curve in a surface's parameter space (x = u, y = v), two-coordinate
  // points, empty name; a rational one is written with its weights.
  static stp_b_spline_curve_with_knots* CreateBSplineCurveWithKnots(GeometryWriting& writing, NbcHandle curve,
                                                                    bool force_unspecified);
  static stp_line* CreateLine(GeometryWriting& writing, NbcHandle curve, const char* name);
  static stp_circle* CreateCircle(GeometryWriting& writing, NbcHandle curve, const char* name);
  static stp_ellipse* CreateEllipse(GeometryWriting& writing, NbcHandle curve, const char* name);
  static stp_parabola* CreateParabola(GeometryWriting& writing, NbcHandle curve, const char* name);
  static stp_hyperbola* CreateHyperbola(GeometryWriting& writing, NbcHandle curve, const char* name);
  static stp_trimmed_curve* CreateTrimmedCurveByPoints(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                                       double recognition_tolerance_mm, bool force_unspecified,
                                                       bool sense, const double start[3], const double end[3],
                                                       const char* name);
  // Trims are the parameters 0.0 and 1.0.
  static stp_trimmed_curve* CreateUnitTrimmedCurve(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                                   double recognition_tolerance_mm, bool force_unspecified, bool sense,
                                                   const char* name);
  static stp_trimmed_curve* CreateTrimmedCurveByParameters(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                                           double recognition_tolerance_mm, bool force_unspecified,
                                                           bool sense, const char* name);
  // Trims t1 and t2; the basis has an empty name.
  static stp_trimmed_curve* CreateTrimmedCurveByParameters(GeometryWriting& writing, NbcHandle curve, unsigned mask,
                                                           double recognition_tolerance_mm, bool force_unspecified,
                                                           bool sense, double t1, double t2, const char* name);
  static stp_b_spline_curve_form GetCurveForm(NbcHandle curve);
  static void GetKnotsAndMultiplicities(NbcHandle curve, ListOfDouble** knots, ListOfInteger** multiplicities);
  // Null when a weight is not positive: such a point has no place in space.
  static ListOfstp_cartesian_point* CreateControlPoints(GeometryWriting& writing, NbcHandle curve,
                                                        ListOfDouble** weights);
  static ListOfstp_cartesian_point* CreateUVControlPoints(GeometryWriting& writing, NbcHandle curve,
                                                          ListOfDouble** weights = nullptr);

 private:
  // A nested load that keeps the outer object's short-arc mode and mask.
  STEPCurve(GeometryReading& reading, PcurveSurfaceReader read_surface, RoseObject* entity, bool sense,
            const double* p1, const double* p2, int short_arc_mode, int analytic_mask);

  NbcHandle LoadCurve(RoseObject* entity, bool sense, const double* p1, const double* p2);
  NbcHandle LoadAnalyticCurve(RoseObject* entity, bool sense, const double* p1, const double* p2);
  NbcHandle LoadLine(const stp_line* line, bool sense, const double* p1, const double* p2);
  NbcHandle LoadCircle(const stp_circle* circle, bool sense, const double* p1, const double* p2);
  NbcHandle LoadEllipse(const stp_ellipse* ellipse, bool sense, const double* p1, const double* p2);
  NbcHandle LoadParabola(const stp_parabola* parabola, bool sense, const double* p1, const double* p2);
  NbcHandle LoadHyperbola(const stp_hyperbola* hyperbola, bool sense, const double* p1, const double* p2);
  NbcHandle LoadCurveReplica(const stp_curve_replica* replica, bool sense, const double* p1, const double* p2);
  NbcHandle LoadBoundedCurve(RoseObject* entity, bool sense, const double* p1, const double* p2);
  NbcHandle LoadBSplineCurve(const stp_b_spline_curve* curve, bool sense, const double* p1, const double* p2);
  NbcHandle LoadBSplineCurveWithKnots(const stp_b_spline_curve_with_knots* curve, bool sense, const double* p1,
                                      const double* p2);
  NbcHandle LoadUniformCurve(const stp_b_spline_curve* curve, bool sense, const double* p1, const double* p2);
  NbcHandle LoadQuasiUniformCurve(const stp_b_spline_curve* curve, bool sense, const double* p1, const double* p2);
  NbcHandle LoadBezierCurve(const stp_b_spline_curve* curve, bool sense, const double* p1, const double* p2);
  NbcHandle LoadPolyline(const stp_polyline* polyline, bool sense, const double* p1, const double* p2);
  NbcHandle LoadTrimmedCurve(const stp_trimmed_curve* curve, bool sense);
  NbcHandle LoadCompositeCurve(const stp_composite_curve* curve, bool sense, const double* p1, const double* p2);
  NbcHandle LoadPcurve(const stp_pcurve* pcurve, bool sense, const double* p1, const double* p2);
  // The b-spline from generated knots: sense, flags and trimming as for every b-spline.
  // join: a curve marked closed whose ends meet may be trimmed across them.
  NbcHandle FinishBSpline(const stp_b_spline_curve* step_curve, int order, int count, std::vector<double>& points,
                          std::vector<double>& knots, bool sense, const double* p1, const double* p2, bool join);
  void FreeSegments();

  GeometryReading& Reading;
  // Handed on to the nested loads; null reads no pcurve.
  PcurveSurfaceReader ReadPcurveSurface = nullptr;
  int ShortArcMode = 0;
  int AnalyticMask = 7;
  RoseObject* Entity = nullptr;
  NbcHandle Curve = nullptr;
  std::vector<NbcHandle> Segments;  // owned; freed by FreeSegments
  bool CompositeFailure = false;
  std::string TypeName = "unknown";
  unsigned long FileId = 0;
};
