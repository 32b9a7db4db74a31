#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/bspline.h"
#include "kernel/kernel.h"

namespace kernel {
namespace {

double Distance(const Point3d& a, const Point3d& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

void ExpectNear(const Point3d& actual, const Point3d& expected, double tolerance = 1e-9) {
  EXPECT_LT(Distance(actual, expected), tolerance)
      << "(" << actual.X << ", " << actual.Y << ", " << actual.Z << ") instead of (" << expected.X << ", " << expected.Y
      << ", " << expected.Z << ")";
}

void ExpectNear(const Vector3d& actual, const Vector3d& expected, double tolerance = 1e-9) {
  ExpectNear(Point3d{actual.X, actual.Y, actual.Z}, Point3d{expected.X, expected.Y, expected.Z}, tolerance);
}

Point3d OnCircle(double radius, double degrees) {
  const double angle = degrees * M_PI / 180.0;
  return Point3d{radius * std::cos(angle), radius * std::sin(angle), 0.0};
}

TEST(CurveShapeTest, LineIsMeasuredAlongItsLength) {
  const CurveShape line = CurveShape::Line({1, 2, 3}, {5, 2, 6});
  EXPECT_EQ(line.Kind(), "line");
  EXPECT_FALSE(line.Closed());
  EXPECT_NEAR(line.Length(), 5.0, 1e-12);
  ExpectNear(line.PointAtLengthFraction(0.2), {1.8, 2, 3.6});
  ExpectNear(line.TangentAtLengthFraction(0.7), {0.8, 0, 0.6});
  EXPECT_FALSE(line.Center().has_value());
  EXPECT_EQ(line.Sample(0.01).size(), 2u);
}

// The through point sits at 20 degrees, off the middle, so the arc's midpoint (at 45 degrees) is not what the
// through point or the chord's midpoint gives.
TEST(CurveShapeTest, ArcPointAtHalfLengthIsTheArcsMidpointNotTheChords) {
  const CurveShape arc = CurveShape::ArcThroughPoints(OnCircle(10, 0), OnCircle(10, 20), OnCircle(10, 90));
  EXPECT_EQ(arc.Kind(), "arc");
  EXPECT_FALSE(arc.Closed());
  EXPECT_NEAR(arc.Length(), 10 * M_PI / 2, 1e-9);
  ExpectNear(arc.Start(), OnCircle(10, 0));
  ExpectNear(arc.End(), OnCircle(10, 90));
  ExpectNear(arc.PointAtLengthFraction(0.5), OnCircle(10, 45));
  ExpectNear(arc.PointAtLengthFraction(1.0 / 3.0), OnCircle(10, 30));
  ExpectNear(arc.TangentAtLengthFraction(0.0), {0, 1, 0});
  ExpectNear(arc.TangentAtLengthFraction(0.5), {-std::sqrt(0.5), std::sqrt(0.5), 0});
  ExpectNear(arc.TangentAtLengthFraction(1.0), {-1, 0, 0});
  ASSERT_TRUE(arc.Center().has_value());
  ExpectNear(*arc.Center(), {0, 0, 0});
  EXPECT_NEAR(arc.Radius(), 10.0, 1e-12);
}

TEST(CurveShapeTest, ArcRunsFromStartThroughTheMiddlePointToEnd) {
  // Clockwise seen from +Z: the arc must go through (0, -10) and so be three quarters of the circle.
  const CurveShape arc = CurveShape::ArcThroughPoints(OnCircle(10, 90), OnCircle(10, 270), OnCircle(10, 0));
  EXPECT_NEAR(arc.Length(), 10 * 1.5 * M_PI, 1e-9);
  ExpectNear(arc.PointAtLengthFraction(0.5), OnCircle(10, 225));
}

TEST(CurveShapeTest, SamplesRunFromStartToEndWithinTheChordTolerance) {
  const double radius = 10;
  const double tolerance = 1e-3;
  const CurveShape arc =
      CurveShape::ArcThroughPoints(OnCircle(radius, 10), OnCircle(radius, 100), OnCircle(radius, 200));
  const std::vector<Point3d> points = arc.Sample(tolerance);
  ASSERT_GE(points.size(), 3u);
  ExpectNear(points.front(), arc.Start());
  ExpectNear(points.back(), arc.End());
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(Distance(points[i], {0, 0, 0}), radius, 1e-9);
    const double half_chord = Distance(points[i], points[i + 1]) / 2;
    EXPECT_LE(radius - std::sqrt(radius * radius - half_chord * half_chord), tolerance * 1.0001);
    // Samples advance along the arc, counter-clockwise from its start.
    const double step =
        std::remainder(std::atan2(points[i + 1].Y, points[i + 1].X) - std::atan2(points[i].Y, points[i].X), 2 * M_PI);
    EXPECT_GT(step, 0.0);
  }
}

// A closed uniform B-spline loop of that degree about the origin in the XY plane: `count` poles on a circle of that
// radius, the first `degree` repeated at the end and the knots uniform, so that the loop closes smoothly as a
// periodic curve does.
geometry::BSplineCurve PeriodicLoop(int degree, int count, double radius) {
  geometry::BSplineCurve loop;
  loop.degree = degree;
  for (int i = 0; i < count + degree; ++i) {
    const Point3d pole = OnCircle(radius, 360.0 * (i % count) / count);
    loop.poles.push_back({pole.X, pole.Y, pole.Z});
  }
  for (int i = 0; i < count + 2 * degree + 1; ++i) {
    loop.knots.push_back(i);
    loop.multiplicities.push_back(1);
  }
  return loop;
}

// The whole circle of that radius about the origin as a clamped rational B-spline of degree 2 on a square of nine
// poles, as CAD files hold circles.
geometry::BSplineCurve RationalCircle(double radius) {
  const double w = std::sqrt(0.5);
  geometry::BSplineCurve circle;
  circle.degree = 2;
  const double r = radius;
  circle.poles = {{r, 0, 0},   {r, r, 0},  {0, r, 0},  {-r, r, 0}, {-r, 0, 0},
                  {-r, -r, 0}, {0, -r, 0}, {r, -r, 0}, {r, 0, 0}};
  circle.weights = {1, w, 1, w, 1, w, 1, w, 1};
  circle.knots = {0, 1, 2, 3, 4};
  circle.multiplicities = {3, 2, 2, 2, 3};
  return circle;
}

// A closed loop of `pieces` cubic Bezier arcs around the circle of that radius about the origin, joined with knots
// of multiplicity 3 spaced by their chords, as a traced section's loop is made.
geometry::BSplineCurve CubicArcsLoop(int pieces, double radius) {
  geometry::BSplineCurve loop;
  loop.degree = 3;
  const double step = 2 * M_PI / pieces;
  const double handle = 4.0 / 3.0 * std::tan(step / 4) * radius;
  for (int k = 0; k < pieces; ++k) {
    const double a = k * step;
    const double b = a + step;
    loop.poles.push_back({radius * std::cos(a), radius * std::sin(a), 0});
    loop.poles.push_back({radius * std::cos(a) - handle * std::sin(a), radius * std::sin(a) + handle * std::cos(a), 0});
    loop.poles.push_back({radius * std::cos(b) + handle * std::sin(b), radius * std::sin(b) - handle * std::cos(b), 0});
  }
  loop.poles.push_back(loop.poles.front());
  for (int k = 0; k <= pieces; ++k) {
    loop.knots.push_back(k * 2 * radius * std::sin(step / 2));
    loop.multiplicities.push_back(k == 0 || k == pieces ? 4 : 3);
  }
  return loop;
}

// Twice the signed area of the polygon in the XY plane, and how often it winds around the origin.
double TwicePolygonArea(const std::vector<Point3d>& points) {
  double twice = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    twice += points[i].X * points[i + 1].Y - points[i + 1].X * points[i].Y;
  }
  return twice;
}

int WindingAroundOrigin(const std::vector<Point3d>& points) {
  double turned = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    turned +=
        std::remainder(std::atan2(points[i + 1].Y, points[i + 1].X) - std::atan2(points[i].Y, points[i].X), 2 * M_PI);
  }
  return static_cast<int>(std::lround(turned / (2 * M_PI)));
}

// Closed B-spline loops of several degrees, clamped and periodic, sampled at a drawing's and a fine tolerance: the
// polygon closes, winds once around its centre, and its area falls short of the loop's exact area by no more than
// the chords' strip (perimeter times tolerance).
TEST(CurveShapeTest, ClosedBSplineLoopsOfAnyDegreeSampleIntoPolygonsOfTheirArea) {
  struct Case {
    const char* name;
    geometry::BSplineCurve loop;
  };
  const std::vector<Case> cases = {
      {"rational circle, degree 2", RationalCircle(7.5)},
      {"periodic loop, degree 2", PeriodicLoop(2, 6, 7.5)},
      {"periodic loop, degree 3", PeriodicLoop(3, 8, 7.5)},
      {"periodic loop, degree 5", PeriodicLoop(5, 9, 7.5)},
      {"periodic loop, degree 5, few poles", PeriodicLoop(5, 6, 20)},
      {"traced loop of 4 cubic arcs", CubicArcsLoop(4, 6)},
      {"traced loop of 24 cubic arcs", CubicArcsLoop(24, 6)},
  };
  for (const Case& c : cases) {
    const CurveShape loop = CurveShape::BSpline(c.loop);
    ASSERT_TRUE(loop.Closed()) << c.name;
    const double exact = MeasureWire(Wire{{loop}, true, 0}, {0, 0, 1}).area;
    for (const double tolerance : {0.005, 1e-6}) {
      SCOPED_TRACE(std::string(c.name) + ", chord tolerance " + std::to_string(tolerance));
      const std::vector<Point3d> points = loop.Sample(tolerance);
      ASSERT_GE(points.size(), 9u);
      ExpectNear(points.front(), points.back());
      EXPECT_EQ(WindingAroundOrigin(points), 1);
      const double area = TwicePolygonArea(points) / 2;
      EXPECT_LE(area, exact * (1 + 1e-12));
      EXPECT_GE(area, exact - loop.Length() * tolerance);
    }
  }
}

TEST(CurveShapeTest, FrameRoundTripKeepsTheCurveAndLocalCoordinatesAreTheFrames) {
  // x along world Y, y along world -X, z along world Z, origin at (1, 2, 3).
  const Frame frame{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const CurveShape arc = CurveShape::ArcThroughPoints({1, 3, 3}, {1, 2, 4}, {1, 1, 3});
  const CurveShape local = arc.ToLocal(frame);
  EXPECT_EQ(local.Kind(), "arc");
  ExpectNear(local.Start(), {1, 0, 0});
  ExpectNear(local.End(), {-1, 0, 0});
  ExpectNear(*local.Center(), {0, 0, 0});
  ExpectNear(local.PointAtLengthFraction(0.5), {0, 0, 1});

  const CurveShape back = local.ToModel(frame);
  for (double fraction : {0.0, 0.3, 0.5, 1.0}) {
    SCOPED_TRACE(fraction);
    ExpectNear(back.PointAtLengthFraction(fraction), arc.PointAtLengthFraction(fraction));
  }
  EXPECT_NEAR(back.Length(), arc.Length(), 1e-12);
}

// A quarter of the circle of radius 10 about the origin in the XY plane, exactly, as a rational quadratic B-spline.
geometry::BSplineCurve QuarterCircleSpline() {
  return {2, {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {1, std::sqrt(0.5), 1}, {0, 1}, {3, 3}};
}

// An S in the XY plane from (0, 0, 0) to (60, 0, 0) that crosses the plane x = 30 three times.
geometry::BSplineCurve SCurveSpline() {
  return {3, {{0, 0, 0}, {60, 20, 0}, {0, 40, 0}, {60, 60, 0}}, {}, {0, 1}, {4, 4}};
}

TEST(CurveShapeTest, BSplineIsMeasuredAlongItsArcLength) {
  const CurveShape quarter = CurveShape::BSpline(QuarterCircleSpline());
  EXPECT_EQ(quarter.Kind(), "bspline");
  EXPECT_FALSE(quarter.Center().has_value());
  ExpectNear(quarter.Start(), OnCircle(10, 0));
  ExpectNear(quarter.End(), OnCircle(10, 90));
  EXPECT_NEAR(quarter.Length(), 5 * M_PI, 1e-9);
  // The rational parametrisation is not the angle's, but points at fractions of the length are.
  ExpectNear(quarter.PointAtLengthFraction(1.0 / 3.0), OnCircle(10, 30));
  ExpectNear(quarter.PointAtLengthFraction(0.5), OnCircle(10, 45));
  ExpectNear(quarter.TangentAtLengthFraction(1.0), {-1, 0, 0});
  EXPECT_NEAR(CurveShape::BSpline(SCurveSpline()).Length(), geometry::BSplineLength(SCurveSpline()), 1e-9);
}

struct PieceCase {
  const char* name;
  CurveShape curve;
  double from;
  double to;
  const char* kind;
};

// A piece keeps the curve's own geometry: its points at fractions of its length are the whole curve's points at the
// matching fractions of the stretch.
TEST(CurveShapeTest, PieceBetweenTwoFractionsKeepsTheExactCurve) {
  const PieceCase cases[] = {
      {"line", CurveShape::Line({1, 2, 3}, {5, 2, 6}), 0.25, 0.75, "line"},
      {"arc", CurveShape::ArcThroughPoints(OnCircle(10, 0), OnCircle(10, 20), OnCircle(10, 90)), 0.1, 1.0, "arc"},
      {"rational B-spline", CurveShape::BSpline(QuarterCircleSpline()), 0.0, 0.4, "bspline"},
      {"cubic B-spline", CurveShape::BSpline(SCurveSpline()), 0.3, 0.9, "bspline"},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveShape piece = c.curve.Piece(c.from, c.to);
    EXPECT_EQ(piece.Kind(), c.kind);
    EXPECT_NEAR(piece.Length(), (c.to - c.from) * c.curve.Length(), 1e-9);
    for (double g : {0.0, 0.2, 0.5, 1.0}) {
      ExpectNear(piece.PointAtLengthFraction(g), c.curve.PointAtLengthFraction(c.from + g * (c.to - c.from)), 1e-8);
    }
    if (c.curve.Center()) {
      ExpectNear(*piece.Center(), *c.curve.Center());
      EXPECT_EQ(piece.Radius(), c.curve.Radius());
    }
  }
}

struct CrossingCase {
  const char* name;
  CurveShape curve;
  PlaneGeometry plane;
  std::optional<double> fraction;  // of the crossing nearest the middle; none when the plane misses the curve
};

TEST(CurveShapeTest, CrossingNearestTheMiddleOfTheArcLength) {
  const CurveShape s_curve = CurveShape::BSpline(SCurveSpline());
  const CrossingCase cases[] = {
      {"line across its middle", CurveShape::Line({0, 0, 0}, {10, 0, 0}), {{5, 3, 0}, {1, 0, 0}}, 0.5},
      {"line across a quarter", CurveShape::Line({0, 0, 0}, {10, 0, 0}), {{2.5, 0, 7}, {-1, 0, 0}}, 0.25},
      {"line lying in the plane", CurveShape::Line({0, 0, 0}, {10, 0, 0}), {{0, 0, 0}, {0, 0, 1}}, 0.5},
      {"arc across two thirds",
       CurveShape::ArcThroughPoints(OnCircle(10, 0), OnCircle(10, 20), OnCircle(10, 90)),
       {{0, 0, 0}, {-std::sin(M_PI / 3), std::cos(M_PI / 3), 0}},
       2.0 / 3.0},
      {"S crossing three times, middle crossing", s_curve, {s_curve.PointAtLengthFraction(0.5), {1, 0, 0}}, 0.5},
      {"plane missing the curve", CurveShape::Line({0, 0, 0}, {10, 0, 0}), {{11, 0, 0}, {1, 0, 0}}, std::nullopt},
  };
  for (const CrossingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CurveShape::Crossing> crossing = c.curve.CrossingNearestMiddle(c.plane);
    ASSERT_EQ(crossing.has_value(), c.fraction.has_value());
    if (!crossing) continue;
    EXPECT_NEAR(crossing->length_fraction, *c.fraction, 1e-9);
    ExpectNear(crossing->point, c.curve.PointAtLengthFraction(*c.fraction), 1e-8);
  }
  // The S meets its middle plane at three points; the outer two are farther from the middle of its length.
  const PlaneGeometry middle{s_curve.PointAtLengthFraction(0.5), {1, 0, 0}};
  const double before = s_curve.Piece(0.0, 0.45).CrossingNearestMiddle(middle)->length_fraction;
  EXPECT_LT(before * 0.45, 0.4);
}

// A curve's B-spline form is exactly the curve: an arc becomes a rational B-spline through the same points, a piece
// of a B-spline the B-spline over the piece's stretch.
TEST(CurveShapeTest, BSplineFormFollowsTheCurveExactly) {
  const CurveShape arc = CurveShape::ArcThroughPoints(OnCircle(10, 0), OnCircle(10, 20), OnCircle(10, 90));
  const CurveShape piece = CurveShape::BSpline(SCurveSpline()).Piece(0.2, 0.7);
  for (const CurveShape& curve : {arc, piece}) {
    SCOPED_TRACE(curve.Kind());
    const std::optional<geometry::BSplineCurve> form = curve.AsBSpline();
    ASSERT_TRUE(form.has_value());
    const CurveShape rebuilt = CurveShape::BSpline(*form);
    EXPECT_NEAR(rebuilt.Length(), curve.Length(), 1e-9);
    for (double fraction : {0.0, 0.25, 0.5, 1.0}) {
      ExpectNear(rebuilt.PointAtLengthFraction(fraction), curve.PointAtLengthFraction(fraction), 1e-8);
    }
  }
  EXPECT_FALSE(CurveShape::BSpline(QuarterCircleSpline()).AsBSpline()->weights.empty());
}

TEST(CurveShapeTest, RefusesUnusableInput) {
  const CurveShape line = CurveShape::Line({0, 0, 0}, {1, 0, 0});
  EXPECT_THROW(CurveShape::Line({1, 1, 1}, {1, 1, 1}), std::invalid_argument);
  EXPECT_THROW(CurveShape::Line({0, 0, 0}, {NAN, 0, 0}), std::invalid_argument);
  EXPECT_THROW(CurveShape::ArcThroughPoints({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), std::invalid_argument);
  EXPECT_THROW(line.PointAtLengthFraction(1.5), std::invalid_argument);
  EXPECT_THROW(line.PointAtLengthFraction(NAN), std::invalid_argument);
  EXPECT_THROW(line.Sample(0.0), std::invalid_argument);
  EXPECT_THROW(line.Piece(0.5, 0.5), std::invalid_argument);
  EXPECT_THROW(line.Piece(-0.1, 0.5), std::invalid_argument);
  EXPECT_THROW(CurveShape::BSpline({3, {{0, 0, 0}, {1, 0, 0}}, {}, {0, 1}, {4, 4}}), std::invalid_argument);
  EXPECT_THROW(line.ToLocal(Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), std::invalid_argument);
  EXPECT_THROW(line.ToLocal(Frame{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}}), std::invalid_argument);
}

}  // namespace
}  // namespace kernel
