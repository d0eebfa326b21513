/*
 * Writes kernel curves to STEP through STEPCurve's Create functions and reads the entities back
 * through STEPCurve to compare. Curves come from analytic descriptions converted to NURBS, or from
 * control points and knots given directly. Each write happens inside a WriterDesign whose ReadBack
 * gives a design to search by entity type. A table of cases pairs a curve maker with an analytic
 * mask and a choice of plain, point-trimmed, unit-trimmed or parameter-trimmed writing. Other
 * cases check attributes of written entities, rational parameter-space curves, and that
 * recognising an analytic form never moves the curve beyond the recognition tolerance.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CurveTestSupport.h"
#include "MessageCapture.h"
#include "WriterDesign.h"
#include "geometry/STEPPoint.h"

namespace {

// The kernel's point tolerance, the most a written analytic form may move.
constexpr double kRecognitionMm = 1e-3;

constexpr double kPi = 3.141592653589793;

// Owns a kernel curve for the length of a test.
struct Kernel {
  NbcHandle curve = nullptr;
  Kernel() = default;
  explicit Kernel(NbcHandle c) : curve(c) {}
  // Freeing here ties the handle's lifetime to the scope of the Kernel.
  ~Kernel() { nwFreNbs(&curve); }
  // Copying would leave two destructors freeing one handle, so copies are refused.
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;
};

// Origin and axes shared by every analytic maker below.
const double kO[3] = {1, 2, 3}, kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0};

// Runs the given converter on the analytic curve, then frees the analytic description with free in
// every case; a null analytic yields a null curve.
NbcHandle Convert(AcHandle analytic, int (*convert)(AcHandle, NbcHandle*)) {
  NbcHandle curve = nullptr;
  if (analytic != nullptr) convert(analytic, &curve);
  free(analytic);
  return curve;
}

// Parameters 2 to 5 along kX from kO: the segment runs from (3,2,3) to (6,2,3) and is 3 long.
NbcHandle MakeLine() {
  AcHandle a = nullptr;
  ac_CreateLine(kO, kX, 2.0, 5.0, &a);
  return Convert(a, gm_CnvLineToNURB);
}
NbcHandle MakeCircle() {
  AcHandle a = nullptr;
  // Radius 2 about kO, a full turn from 0 to 2π.
  ac_CreateCircle(kO, kX, kY, 2.0, 0.0, 2 * kPi, &a);
  return Convert(a, gm_CnvCircleToNURB);
}
NbcHandle MakeArc() {
  AcHandle a = nullptr;
  // Only 0.3 to 2.0 rad, so the curve is open and needs trimming when written as a circle.
  ac_CreateCircle(kO, kX, kY, 2.0, 0.3, 2.0, &a);
  return Convert(a, gm_CnvCircleToNURB);
}
NbcHandle MakeEllipse() {
  AcHandle a = nullptr;
  // The axis order is the reverse of the other makers: semi-axis 3 lies along kY and 1 along kX.
  ac_CreateEllipse(kO, kY, kX, 3.0, 1.0, 0.0, 2 * kPi, &a);
  return Convert(a, gm_CnvEllipseToNURB);
}
NbcHandle MakeParabola() {
  AcHandle a = nullptr;
  ac_CreateParabola(kO, kX, kY, 0.5, -1.0, 2.0, &a);
  return Convert(a, gm_CnvParabolaToNURB);
}
NbcHandle MakeHyperbola() {
  AcHandle a = nullptr;
  ac_CreateHyperbola(kO, kX, kY, 1.0, 2.0, -0.5, 0.8, &a);
  return Convert(a, gm_CnvHyperbolaToNURB);
}
NbcHandle MakeCubic() {
  // Five homogeneous control points with weight 1. Order 4 takes nine knots, clamped at 0 and 1
  // with one interior knot at 0.4.
  const double points[20] = {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 1, 1, 3, 1, 0, 1, 4, 0, 2, 1};
  const double knots[9] = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
  NbcHandle curve = nullptr;
  nwStNURB(4, 5, points, knots, &curve);
  return curve;
}

// Selects which Create function writes the case.
enum class Writer { Plain, ByPoints, Unit, ByParameters };

struct WriteCase {
  const char* what;
  NbcHandle (*make)();
  unsigned mask;
  Writer writer;
  const char* basis_type;  // type of the written basis curve
};

// Read across the rows: mask 7 keeps lines, circles and ellipses but writes the hyperbola as a
// rational b-spline. Mask 6 writes the line as a b-spline and 5 the circle as a rational b-spline.
// The parabola is kept under 17 and not under 16, and the hyperbola under 15. Mask 0 gives
// b-splines.
const WriteCase kWriteCases[] = {
    {"line", MakeLine, 7, Writer::Plain, "line"},
    {"line on the unit range", MakeLine, 7, Writer::Unit, "line"},
    {"straight b-spline", MakeLine, 6, Writer::Plain, "b_spline_curve_with_knots"},
    {"circle", MakeCircle, 7, Writer::Plain, "circle"},
    {"arc", MakeArc, 7, Writer::ByPoints, "circle"},
    {"circle as rational b-spline", MakeCircle, 5, Writer::Plain, "rational_b_spline_curve"},
    {"ellipse", MakeEllipse, 7, Writer::Plain, "ellipse"},
    {"parabola", MakeParabola, 17, Writer::ByPoints, "parabola"},
    {"parabola as b-spline", MakeParabola, 16, Writer::Plain, "b_spline_curve_with_knots"},
    {"hyperbola", MakeHyperbola, 15, Writer::ByPoints, "hyperbola"},
    {"hyperbola as b-spline", MakeHyperbola, 7, Writer::Plain, "rational_b_spline_curve"},
    {"cubic", MakeCubic, 7, Writer::Plain, "b_spline_curve_with_knots"},
    {"cubic by parameters", MakeCubic, 0, Writer::ByParameters, "b_spline_curve_with_knots"},
    {"arc as b-spline by points", MakeArc, 0, Writer::ByPoints, "rational_b_spline_curve"},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class CurveWriting : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CurveWriting, ReadsBackAsTheSameCurve) {
  GeometryWriting writing;
  GeometryReading reading;
  const WriteCase& c = GetParam();
  Kernel original(c.make());
  ASSERT_NE(original.curve, nullptr);
  Point3 start{}, end{};
  // Terminals of the original, used as trim points and as the expected ends after reading back.
  gm_GetNbcTerminals(original.curve, start.data(), end.data());
  std::unique_ptr<RoseDesign> back;
  {
    WriterDesign writer;
    RoseObject* written = nullptr;
    switch (c.writer) {
      case Writer::Plain:
        written = STEPCurve::CreateCurve(writing, original.curve, c.mask, kRecognitionMm, false, "plain");
        break;
      case Writer::ByPoints:
        written = STEPCurve::CreateTrimmedCurveByPoints(writing, original.curve, c.mask, kRecognitionMm, false, true,
                                                        start.data(), end.data(), "by points");
        break;
      case Writer::Unit:
        written =
            STEPCurve::CreateUnitTrimmedCurve(writing, original.curve, c.mask, kRecognitionMm, false, true, "unit");
        break;
      case Writer::ByParameters:
        written =
            STEPCurve::CreateTrimmedCurveByParameters(writing, original.curve, c.mask, kRecognitionMm, false, true,
                                                      StartOf(original.curve), EndOf(original.curve), "by parameters");
        break;
    }
    ASSERT_NE(written, nullptr);
    back = writer.ReadBack();
  }
  ASSERT_NE(back, nullptr);
  // Exactly one entity of the expected basis type must be written, so a wrong analytic choice
  // fails here.
  const auto bases = back->instancesOf(c.basis_type);
  ASSERT_EQ(bases.size(), 1u);
  RoseObject* top = bases[0];
  // Every writer but Plain wraps the basis in one trimmed curve, which must point at that basis.
  // Reading starts from the trimmed curve so its trims apply.
  if (c.writer != Writer::Plain) {
    const auto trimmed = back->instancesOf("trimmed_curve");
    ASSERT_EQ(trimmed.size(), 1u);
    EXPECT_EQ(rose_cast<stp_trimmed_curve>(trimmed[0])->basis_curve(), bases[0]);
    top = trimmed[0];
  }
  MessageCapture messages;
  STEPCurve loaded(reading, top, true, nullptr, nullptr, nullptr);
  ASSERT_NE(loaded.GetCurve(), nullptr) << messages.Text();
  // The call is made with the curves in both orders, so the comparison runs from each curve to the
  // other.
  EXPECT_LT(WorstDistance(original.curve, loaded.GetCurve()), 1e-6);
  EXPECT_LT(WorstDistance(loaded.GetCurve(), original.curve), 1e-6);
  Point3 loaded_start{}, loaded_end{};
  loaded.GetStartPoint(loaded_start.data());
  loaded.GetEndPoint(loaded_end.data());
  EXPECT_LT(Gap(loaded_start, start), 1e-6);
  EXPECT_LT(Gap(loaded_end, end), 1e-6);
  // Equal lengths confirm that the trims kept the same stretch of the curve.
  EXPECT_NEAR(loaded.GetLength(), CurveLength(original.curve), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CurveWriting, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(CurveWriting, AttributesOfTheWrittenEntities) {
  GeometryWriting writing;
  WriterDesign writer;
  Kernel line(MakeLine()), circle(MakeCircle()), parabola(MakeParabola()), cubic(MakeCubic());

  auto* written_line = rose_cast<stp_line>(STEPCurve::CreateCurve(writing, line.curve, 7, kRecognitionMm, false, "l"));
  ASSERT_NE(written_line, nullptr);
  EXPECT_STREQ(written_line->name(), "l");
  // The direction's magnitude carries the segment length: 5 − 2 = 3.
  EXPECT_DOUBLE_EQ(written_line->dir()->magnitude(), 3.0);
  EXPECT_DOUBLE_EQ(written_line->pnt()->coordinates()->get(0), 3.0);  // the start of the segment

  auto* written_circle =
      rose_cast<stp_circle>(STEPCurve::CreateCurve(writing, circle.curve, 7, kRecognitionMm, false, ""));
  ASSERT_NE(written_circle, nullptr);
  EXPECT_TRUE(written_circle->position().is_axis2_placement_3d());
  EXPECT_EQ(written_circle->radius(), 2.0);

  auto* circular =
      rose_cast<stp_b_spline_curve>(STEPCurve::CreateCurve(writing, circle.curve, 5, kRecognitionMm, false, ""));
  ASSERT_NE(circular, nullptr);
  // Under mask 5 the circle becomes a b-spline marked as a closed circular arc; passing true in
  // the fifth argument writes the form as unspecified.
  EXPECT_EQ(circular->curve_form(), stp_b_spline_curve_form::circular_arc);
  EXPECT_EQ(circular->self_intersect(), RoseLogical::False);
  EXPECT_EQ(circular->closed_curve(), RoseLogical::True);
  auto* forced =
      rose_cast<stp_b_spline_curve>(STEPCurve::CreateCurve(writing, circle.curve, 5, kRecognitionMm, true, ""));
  EXPECT_EQ(forced->curve_form(), stp_b_spline_curve_form::unspecified);
  auto* polyline_form =
      rose_cast<stp_b_spline_curve>(STEPCurve::CreateCurve(writing, line.curve, 6, kRecognitionMm, false, ""));
  // A straight line written as a b-spline is marked polyline form, with self-intersection unknown.
  EXPECT_EQ(polyline_form->curve_form(), stp_b_spline_curve_form::polyline_form);
  EXPECT_EQ(polyline_form->self_intersect(), RoseLogical::Unknown);

  auto* written_parabola =
      rose_cast<stp_parabola>(STEPCurve::CreateCurve(writing, parabola.curve, 17, kRecognitionMm, false, ""));
  ASSERT_NE(written_parabola, nullptr);
  EXPECT_DOUBLE_EQ(written_parabola->focal_dist(), 0.5);
  EXPECT_EQ(rose_cast<stp_parabola>(STEPCurve::CreateCurve(writing, parabola.curve, 16, kRecognitionMm, false, "")),
            nullptr);

  // Marking the cubic open makes the written closed_curve False.
  ac_SetNbcOpnCls(cubic.curve, 0);
  auto* open = rose_cast<stp_b_spline_curve_with_knots>(
      STEPCurve::CreateCurve(writing, cubic.curve, 0, kRecognitionMm, false, ""));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->closed_curve(), RoseLogical::False);
  EXPECT_EQ(open->degree(), 3);
  // Knots 0, 0.4 and 1 are written once each, with multiplicities 4, 1 and 4.
  ASSERT_EQ(open->knots()->size(), 3u);
  EXPECT_EQ(open->knot_multiplicities()->get(0), 4);
  EXPECT_EQ(open->knot_multiplicities()->get(1), 1);
  // Two curves sharing an end share its point.
  Kernel other(nwRevNbs(cubic.curve));
  auto* reversed =
      rose_cast<stp_b_spline_curve>(STEPCurve::CreateCurve(writing, other.curve, 0, kRecognitionMm, false, ""));
  // The reversed curve's first control point is the same entity as the open curve's last, so a
  // shared end is written only once.
  EXPECT_EQ(reversed->control_points_list()->get(0), open->control_points_list()->get(4));

  // Knots closer than 1e-12 are one knot.
  const double points[24] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 0, 0, 1, 4, 1, 0, 1, 5, 0, 0, 1};
  // 0.5 and 0.5 + 1e-13 merge into one knot of multiplicity 2, leaving 0, 0.5 and 1.
  const double knots[10] = {0, 0, 0, 0, 0.5, 0.5 + 1e-13, 1, 1, 1, 1};
  Kernel near(nullptr);
  ASSERT_EQ(nwStNURB(4, 6, points, knots, &near.curve), 0);
  ListOfDouble* distinct = nullptr;
  ListOfInteger* multiplicities = nullptr;
  STEPCurve::GetKnotsAndMultiplicities(near.curve, &distinct, &multiplicities);
  ASSERT_EQ(distinct->size(), 3u);
  EXPECT_EQ(multiplicities->get(1), 2);
  EXPECT_EQ(multiplicities->get(2), 4);

  // The unit range whatever the curve's own range.
  stp_trimmed_curve* unit =
      STEPCurve::CreateTrimmedCurveByParameters(writing, cubic.curve, 0, kRecognitionMm, false, false, "u");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->trim_1()->get(0)._parameter_value(), 0.0);
  EXPECT_EQ(unit->trim_2()->get(0)._parameter_value(), 1.0);
  EXPECT_FALSE(unit->sense_agreement());
  EXPECT_EQ(unit->master_representation(), stp_trimming_preference::parameter);
  EXPECT_STREQ(unit->basis_curve()->name(), "u");
  // With explicit parameters the basis curve is written without the name, and trim 2 keeps the
  // given 0.7.
  stp_trimmed_curve* given =
      STEPCurve::CreateTrimmedCurveByParameters(writing, cubic.curve, 0, kRecognitionMm, false, true, 0.2, 0.7, "g");
  EXPECT_STREQ(given->basis_curve()->name(), "");
  EXPECT_EQ(given->trim_2()->get(0)._parameter_value(), 0.7);

  // A null curve, or a line passed to CreateCircle, writes nothing and returns null.
  EXPECT_EQ(STEPCurve::CreateCurve(writing, nullptr, 7, kRecognitionMm, false, ""), nullptr);
  EXPECT_EQ(STEPCurve::CreateCircle(writing, line.curve, ""), nullptr);
}

TEST(CurveWriting, ParameterSpaceCurvesKeepTheirWeights) {
  GeometryWriting writing;
  GeometryReading reading;
  WriterDesign writer;
  // A rational quarter of the unit circle in (u, v).
  const double w = std::sqrt(0.5);
  // Coordinates are stored multiplied by the weight: the middle point (w, w) with weight w stands
  // for (1,1).
  const double points[12] = {1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1};
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  Kernel uv(nullptr);
  ASSERT_EQ(nwStNURB(3, 3, points, knots, &uv.curve), 0);
  stp_b_spline_curve_with_knots* written = STEPCurve::CreateBSplineCurveWithKnots(writing, uv.curve, false);
  ASSERT_NE(written, nullptr);
  const auto* rational = rose_cast<stp_rational_b_spline_curve>(written);
  ASSERT_NE(rational, nullptr);
  EXPECT_NEAR(rational->weights_data()->get(1), w, 1e-15);
  const stp_cartesian_point* middle = written->control_points_list()->get(1);
  // The written point divides out the weight, giving w / w = 1 for its first coordinate. It is
  // named "UV2D" and carries only two coordinates.
  EXPECT_STREQ(middle->name(), "UV2D");
  ASSERT_EQ(middle->coordinates()->size(), 2u);
  EXPECT_NEAR(middle->coordinates()->get(0), 1.0, 1e-15);
  EXPECT_EQ(written->knot_spec(), stp_knot_type::piecewise_bezier_knots);

  // Read back, it is the same quarter circle.
  std::unique_ptr<RoseDesign> back = writer.ReadBack();
  const auto curves = back->instancesOf("b_spline_curve_with_knots");
  ASSERT_EQ(curves.size(), 1u);
  STEPCurve loaded(reading, curves[0], true, nullptr, nullptr, nullptr);
  ASSERT_NE(loaded.GetCurve(), nullptr);
  EXPECT_LT(WorstDeviation(loaded.GetCurve(), [](const Point3& p) { return std::fabs(std::hypot(p[0], p[1]) - 1); }),
            1e-12);

  // Order 2 with weights 1 throughout, so the writer must not produce a rational entity.
  const double flat[8] = {0, 0, 0, 1, 1, 1, 0, 1};
  const double flat_knots[4] = {0, 0, 1, 1};
  Kernel plain(nullptr);
  ASSERT_EQ(nwStNURB(2, 2, flat, flat_knots, &plain.curve), 0);
  stp_b_spline_curve_with_knots* simple = STEPCurve::CreateBSplineCurveWithKnots(writing, plain.curve, true);
  ASSERT_NE(simple, nullptr);
  EXPECT_EQ(rose_cast<stp_rational_b_spline_curve>(simple), nullptr);
  EXPECT_EQ(simple->curve_form(), stp_b_spline_curve_form::unspecified);
}

}  // namespace

// A shallow arc (a quadratic b-spline over a chord of 0.104 mm) is written in
// an analytic form only where that form lies within the recognition tolerance
// of it everywhere: sagittas from far below to far above each tolerance, at
// the origin and far from it, each read back within the tolerance, and never
// as a line when the sagitta exceeds it.
TEST(CurveWriting, RecognitionMovesNoPointBeyondItsTolerance) {
  // Every offset, tolerance and sagitta is combined: 3 × 3 × 6 = 54 arcs.
  constexpr double kChordMm = 0.104;
  for (const double offset_mm : {0.0, 1e3, 1e6})
    for (const double tolerance_mm : {1e-6, 1e-4, 1e-3})
      for (const double sagitta_mm : {1e-7, 5e-7, 2e-6, 2e-4, 8e-4, 2e-3}) {
        SCOPED_TRACE(::testing::Message() << "at " << offset_mm << " mm, tolerance " << tolerance_mm << " mm, sagitta "
                                          << sagitta_mm << " mm");
        // The middle point twice the sagitta off the chord: the apex lies
        // half way to it.
        const double points[12] = {offset_mm,
                                   offset_mm,
                                   0,
                                   1,
                                   offset_mm + kChordMm / 2,
                                   offset_mm + 2 * sagitta_mm,
                                   0,
                                   1,
                                   offset_mm + kChordMm,
                                   offset_mm,
                                   0,
                                   1};
        const double knots[6] = {0, 0, 0, 1, 1, 1};
        NbcHandle made = nullptr;
        ASSERT_EQ(nwStNURB(3, 3, points, knots, &made), 0);
        Kernel original(made);
        GeometryWriting writing;
        GeometryReading reading;
        Point3 start{}, end{};
        gm_GetNbcTerminals(original.curve, start.data(), end.data());
        std::unique_ptr<RoseDesign> back;
        {
          WriterDesign writer;
          ASSERT_NE(STEPCurve::CreateTrimmedCurveByPoints(writing, original.curve, 7, tolerance_mm, false, true,
                                                          start.data(), end.data(), "arc"),
                    nullptr);
          back = writer.ReadBack();
        }
        ASSERT_NE(back, nullptr);
        // A sagitta above the tolerance, such as 2e-3 against 1e-3, rules out a line, since a line
        // would move the apex further than allowed.
        if (sagitta_mm > tolerance_mm) {
          EXPECT_TRUE(back->instancesOf("line").empty());
        }
        const auto trimmed = back->instancesOf("trimmed_curve");
        ASSERT_EQ(trimmed.size(), 1u);
        MessageCapture messages;
        STEPCurve loaded(reading, trimmed[0], true, nullptr, nullptr, nullptr);
        ASSERT_NE(loaded.GetCurve(), nullptr) << messages.Text();
        // Coordinates far from the origin carry their own rounding.
        const double rounding_mm = 1e-12 * (offset_mm + 1.0);
        EXPECT_LE(WorstDistance(original.curve, loaded.GetCurve()), tolerance_mm + rounding_mm);
        EXPECT_LE(WorstDistance(loaded.GetCurve(), original.curve), tolerance_mm + rounding_mm);
      }
}
