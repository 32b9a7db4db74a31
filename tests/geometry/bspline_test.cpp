#include "geometry/bspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/segment.h"

namespace geometry {
namespace {

void ExpectNear(const Vec3& actual, const Vec3& expected, double tolerance) {
  EXPECT_LT(Distance(actual, expected), tolerance)
      << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") instead of (" << expected[0] << ", "
      << expected[1] << ", " << expected[2] << ")";
}

// A cubic with one span and its end knots repeated: the Bezier curve of its four poles.
BSplineCurve CubicBezier() { return {3, {{0, 0, 0}, {30, 0, 0}, {30, 30, 10}, {60, 30, 10}}, {}, {0, 2}, {4, 4}}; }

// A quarter of the circle of radius 10 about the origin in the XY plane, exactly, as a rational quadratic.
BSplineCurve QuarterCircle() {
  return {2, {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {1, std::sqrt(0.5), 1}, {0, 1}, {3, 3}};
}

struct ProblemCase {
  const char* name;
  BSplineCurve curve;
  std::string part;
  std::string detail;  // a part of the message
};

TEST(BSplineTest, RefusesPartsThatDoNotFitTogether) {
  const Vec3 p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 1, 0}, p3{2, 1, 0};
  const ProblemCase cases[] = {
      {"degree 0", {0, {p0, p1}, {}, {0, 1}, {1, 1}}, "degree", "from 1 to 25"},
      {"degree too high", {26, {p0, p1}, {}, {0, 1}, {27, 27}}, "degree", "from 1 to 25"},
      {"one knot", {1, {p0, p1}, {}, {0}, {2}}, "knots", "at least 2"},
      {"knots not increasing", {1, {p0, p1, p2}, {}, {0, 1, 1}, {2, 1, 2}}, "knots[2]", "must exceed knots[1]"},
      {"knot not finite", {1, {p0, p1}, {}, {0, NAN}, {2, 2}}, "knots[1]", "finite"},
      {"a multiplicity short", {1, {p0, p1}, {}, {0, 1}, {2}}, "multiplicities", "2 knots but 1 multiplicities"},
      {"end multiplicity above degree + 1", {1, {p0, p1, p2}, {}, {0, 1}, {3, 2}}, "multiplicities[0]", "from 1 to 2"},
      {"inner multiplicity above the degree",
       {2, {p0, p1, p2, p3}, {}, {0, 1, 2}, {3, 3, 3}},
       "multiplicities[1]",
       "from 1 to 2"},
      {"zero multiplicity", {1, {p0, p1}, {}, {0, 1}, {0, 2}}, "multiplicities[0]", "from 1 to 2"},
      {"a pole too many", {3, {p0, p1, p2, p3, p0}, {}, {0, 1}, {4, 4}}, "poles", "expected 4 poles"},
      {"too few poles for the degree", {3, {p0, p1, p2}, {}, {0, 1, 2}, {3, 1, 3}}, "poles", "at least 4 poles"},
      {"pole not finite", {1, {p0, {0, INFINITY, 0}}, {}, {0, 1}, {2, 2}}, "poles[1]", "finite"},
      {"a weight short", {1, {p0, p1}, {1}, {0, 1}, {2, 2}}, "weights", "2 poles but 1 weights"},
      {"zero weight", {1, {p0, p1}, {1, 0}, {0, 1}, {2, 2}}, "weights[1]", "positive"},
      {"poles that coincide", {2, {p0, p0, p0}, {}, {0, 1}, {3, 3}}, "poles", "coincide"},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<BSplineProblem> problem = CheckBSpline(c.curve);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->part, c.part);
    EXPECT_NE(problem->detail.find(c.detail), std::string::npos) << problem->detail;
  }
  EXPECT_FALSE(CheckBSpline(CubicBezier()).has_value());
  EXPECT_FALSE(CheckBSpline(QuarterCircle()).has_value());
}

// The Bezier form: B(s) = (1-s)^3 P0 + 3 (1-s)^2 s P1 + 3 (1-s) s^2 P2 + s^3 P3 with s = t / 2.
TEST(BSplineTest, OneSpanCubicIsItsBezierCurve) {
  const BSplineCurve curve = CubicBezier();
  EXPECT_EQ(FirstParameter(curve), 0);
  EXPECT_EQ(LastParameter(curve), 2);
  for (double t : {0.0, 0.3, 1.0, 1.7, 2.0}) {
    SCOPED_TRACE(t);
    const double s = t / 2, u = 1 - s;
    Vec3 expected{};
    const double basis[4] = {u * u * u, 3 * u * u * s, 3 * u * s * s, s * s * s};
    for (int i = 0; i < 4; ++i) expected = Add(expected, Scale(curve.poles[i], basis[i]));
    const CurveDerivatives at = Evaluate(curve, t);
    ExpectNear(at.point, expected, 1e-12);
    // The first derivative agrees with a central difference of the point (inside), with 3/2 (P1 - P0) and
    // 3/2 (P3 - P2) at the ends.
    const double h = 1e-5;
    if (t > 0 && t < 2) {
      ExpectNear(at.first, Scale(Sub(Evaluate(curve, t + h).point, Evaluate(curve, t - h).point), 0.5 / h), 1e-4);
    }
  }
  ExpectNear(Evaluate(curve, 0).first, Scale(Sub(curve.poles[1], curve.poles[0]), 1.5), 1e-12);
  ExpectNear(Evaluate(curve, 2).first, Scale(Sub(curve.poles[3], curve.poles[2]), 1.5), 1e-12);
  ExpectNear(BSplineEndTangent(curve, false), {1, 0, 0}, 1e-15);
  ExpectNear(BSplineEndTangent(curve, true), {1, 0, 0}, 1e-15);
}

TEST(BSplineTest, RationalQuarterCircleIsExact) {
  const BSplineCurve curve = QuarterCircle();
  for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
    SCOPED_TRACE(t);
    const CurveDerivatives at = Evaluate(curve, t);
    EXPECT_NEAR(Norm(at.point), 10, 1e-12);
    EXPECT_NEAR(Dot(at.point, at.first), 0, 1e-9);  // the tangent of a circle is normal to its radius
    // Curvature |p' x p''| / |p'|^3 of a circle of radius 10.
    EXPECT_NEAR(Norm(Cross(at.first, at.second)) / std::pow(Norm(at.first), 3), 0.1, 1e-9);
  }
  ExpectNear(Evaluate(curve, 0.5).point, {10 * std::sqrt(0.5), 10 * std::sqrt(0.5), 0}, 1e-12);
  EXPECT_NEAR(BSplineLength(curve), 5 * M_PI, 1e-10);
}

TEST(BSplineTest, UnclampedCurveRunsBetweenItsInnerKnots) {
  // A uniform cubic: it starts at (P0 + 4 P1 + P2) / 6, not at its first pole.
  const BSplineCurve curve{
      3, {{0, 0, 0}, {6, 0, 0}, {12, 6, 0}, {18, 6, 6}}, {}, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 1, 1}};
  ASSERT_FALSE(CheckBSpline(curve).has_value());
  EXPECT_EQ(FirstParameter(curve), 3);
  EXPECT_EQ(LastParameter(curve), 4);
  const Segment segment = BSplineSegment(curve);
  ExpectNear(segment.start, {6, 1, 0}, 1e-12);
  ExpectNear(segment.end, {12, 5, 1}, 1e-12);
}

// A repeated end pole leaves the first derivative zero there; the curve still leaves toward the next pole.
TEST(BSplineTest, EndTangentOfARepeatedPoleFollowsTheNextPole) {
  const BSplineCurve curve{3, {{0, 0, 0}, {0, 0, 0}, {0, 10, 0}, {20, 10, 0}}, {}, {0, 1}, {4, 4}};
  ExpectNear(BSplineEndTangent(curve, false), {0, 1, 0}, 1e-12);
  ExpectNear(BSplineEndTangent(curve, true), {1, 0, 0}, 1e-12);
}

TEST(BSplineTest, SegmentOfABSplineMeetsByItsEnds) {
  const Segment segment = BSplineSegment(QuarterCircle());
  EXPECT_STREQ(KindName(segment.kind), "bspline");
  ExpectNear(segment.start, {10, 0, 0}, 1e-15);
  ExpectNear(segment.end, {0, 10, 0}, 1e-15);
  EXPECT_NEAR(SegmentLength(segment), 5 * M_PI, 1e-10);
  ExpectNear(SegmentTangent(segment, false), {0, 1, 0}, 1e-15);
  ExpectNear(SegmentTangent(segment, true), {-1, 0, 0}, 1e-15);
}

}  // namespace
}  // namespace geometry
