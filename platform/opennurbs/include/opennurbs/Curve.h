#pragma once
// Parametric curves: lines, polylines, circular arcs and NURBS curves.
// Lengths, points, tangents and closest points of lines, polylines and arcs
// are exact; a NURBS curve is integrated numerically.

#include <vector>

#include "opennurbs/Geometry.h"
#include "opennurbs/Plane.h"
#include "opennurbs/Point.h"

class ON_Curve : public ON_Geometry {
 public:
  // The geometry as a curve, or null when it is none.
  static const ON_Curve* Cast(const ON_Geometry* geometry);
  static ON_Curve* Cast(ON_Geometry* geometry);

  virtual ON_Interval Domain() const = 0;
  // Points and first derivatives at parameters of the domain; outside it the
  // curve is extended by its end piece.
  virtual ON_3dPoint PointAt(double t) const = 0;
  virtual ON_3dVector DerivativeAt(double t) const = 0;
  // The unit tangent; the zero vector when the derivative vanishes (no
  // tangent can be formed there) or t is not finite.
  ON_3dVector TangentAt(double t) const;
  ON_3dPoint PointAtStart() const { return PointAt(Domain()[0]); }
  ON_3dPoint PointAtEnd() const { return PointAt(Domain()[1]); }

  // Arc length over the domain or over sub_domain, which must lie inside the
  // domain (either direction); the result has a relative error below
  // fractional_tolerance (at most 1e-3; 0 or less means 1e-8). False for an
  // invalid curve, a sub-domain outside the domain or a failed integration.
  virtual bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                         const ON_Interval* sub_domain = nullptr) const = 0;

  // The parameter of the point of the curve (or of sub_domain) closest to
  // point; with maximum_distance > 0, false when that point is further away.
  virtual bool GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance = 0.0,
                               const ON_Interval* sub_domain = nullptr) const = 0;
};

class ON_LineCurve : public ON_Curve {
 public:
  ON_LineCurve() = default;
  // Domain [0, length of the line] unless given.
  explicit ON_LineCurve(const ON_Line& line);
  ON_LineCurve(const ON_Line& line, double t0, double t1);

  ON_Line m_line;
  ON_Interval m_t{0, 1};

  bool IsValid() const override;
  ON_Interval Domain() const override { return m_t; }
  ON_3dPoint PointAt(double t) const override;
  ON_3dVector DerivativeAt(double t) const override;
  bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                 const ON_Interval* sub_domain = nullptr) const override;
  bool GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance = 0.0,
                       const ON_Interval* sub_domain = nullptr) const override;
};

// Straight segments through the points; point i at parameter m_t[i]
// (0, 1, 2, ... unless given; strictly increasing).
class ON_PolylineCurve : public ON_Curve {
 public:
  ON_PolylineCurve() = default;
  explicit ON_PolylineCurve(const std::vector<ON_3dPoint>& points);
  ON_PolylineCurve(const std::vector<ON_3dPoint>& points, const std::vector<double>& parameters);

  std::vector<ON_3dPoint> m_pline;
  std::vector<double> m_t;

  bool IsValid() const override;
  int PointCount() const { return static_cast<int>(m_pline.size()); }
  ON_Interval Domain() const override;
  ON_3dPoint PointAt(double t) const override;
  ON_3dVector DerivativeAt(double t) const override;
  bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                 const ON_Interval* sub_domain = nullptr) const override;
  bool GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance = 0.0,
                       const ON_Interval* sub_domain = nullptr) const override;

 private:
  int SegmentIndex(double t) const;
};

// A circular arc in a plane: centre at the plane's origin, angles in radians
// from the plane's x axis towards its y axis.
class ON_Arc {
 public:
  ON_Plane plane;
  double radius = 1;
  ON_Interval angle{0, 2 * ON_PI};

  ON_Arc() = default;
  ON_Arc(const ON_Plane& plane_, double radius_, const ON_Interval& angle_)
      : plane(plane_), radius(radius_), angle(angle_) {}
  bool IsValid() const;
  ON_3dPoint Center() const { return plane.origin; }
  double Length() const;
  ON_3dPoint PointAt(double angle_rad) const;
};

// Parameters are the arc's angles.
class ON_ArcCurve : public ON_Curve {
 public:
  ON_ArcCurve() = default;
  explicit ON_ArcCurve(const ON_Arc& arc) : m_arc(arc) {}

  ON_Arc m_arc;

  bool IsValid() const override;
  ON_Interval Domain() const override { return m_arc.angle; }
  ON_3dPoint PointAt(double t) const override;
  ON_3dVector DerivativeAt(double t) const override;
  bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                 const ON_Interval* sub_domain = nullptr) const override;
  bool GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance = 0.0,
                       const ON_Interval* sub_domain = nullptr) const override;
};

// A NURBS curve in 3-D: order k (degree k - 1), cv_count >= k control points
// with weights when rational, and cv_count + k - 2 non-decreasing knots (no
// extra end knots). Domain [knot[k - 2], knot[cv_count - 1]].
class ON_NurbsCurve : public ON_Curve {
 public:
  ON_NurbsCurve() = default;
  ON_NurbsCurve(int order, const std::vector<ON_3dPoint>& cvs, const std::vector<double>& knots,
                const std::vector<double>& weights = {});

  int m_order = 0;
  std::vector<ON_3dPoint> m_cv;
  std::vector<double> m_knot;
  std::vector<double> m_weight;  // empty: not rational; else one positive weight per point

  bool IsValid() const override;
  bool IsRational() const { return !m_weight.empty(); }
  int CVCount() const { return static_cast<int>(m_cv.size()); }
  int KnotCount() const { return static_cast<int>(m_knot.size()); }
  ON_Interval Domain() const override;
  ON_3dPoint PointAt(double t) const override;
  ON_3dVector DerivativeAt(double t) const override;
  bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                 const ON_Interval* sub_domain = nullptr) const override;
  bool GetClosestPoint(const ON_3dPoint& point, double* t, double maximum_distance = 0.0,
                       const ON_Interval* sub_domain = nullptr) const override;

 private:
  void Evaluate(double t, ON_3dPoint* point, ON_3dVector* derivative) const;
};
