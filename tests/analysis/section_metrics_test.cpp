#include "analysis/section_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/centerline_position.h"
#include "analysis/section_analysis.h"
#include "loop_fixtures.h"

namespace {

using analysis::BoreFigures;
using analysis::Point2;
using analysis::SectionMetrics;
using analysis::WallThickness;
using analysis_test::Circle;
using analysis_test::kPi;
using analysis_test::Rectangle;
using analysis_test::RoundedSquare;
using geometry::LoopView;

// The integral of sqrt(x^2 + c^2) over x from a to b.
double RootIntegral(double a, double b, double c) {
  const auto f = [c](double x) {
    const double r = std::sqrt(x * x + c * c);
    return 0.5 * (x * r + c * c * std::log(x + r));
  };
  return f(b) - f(a);
}

// The moment of area about the axis through the centroid at `degrees` from the x axis.
double MomentAbout(const analysis::SecondMoments& m, double degrees) {
  const double t = degrees * kPi / 180;
  return m.ixx * std::cos(t) * std::cos(t) + m.iyy * std::sin(t) * std::sin(t) - 2 * m.ixy * std::sin(t) * std::cos(t);
}

struct Expected {
  Point2 centroid;
  double min_caliper;
  double max_caliper;
  double ixx;  // NAN: not checked
  double iyy;
  double ixy;
  std::optional<BoreFigures> bore;
  std::optional<WallThickness> wall;
  double tolerance;  // relative
};

void ExpectFigures(const SectionMetrics& m, const Point2& point, const Expected& e) {
  const auto near = [&e](double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, e.tolerance * (1 + std::abs(expected))) << what;
  };
  near(m.centroid.x, e.centroid.x, "centroid x");
  near(m.centroid.y, e.centroid.y, "centroid y");
  near(m.centroid_offset, std::hypot(point.x - e.centroid.x, point.y - e.centroid.y), "centroid offset");
  near(m.min_caliper, e.min_caliper, "min caliper");
  near(m.max_caliper, e.max_caliper, "max caliper");
  near(m.ovality, (e.max_caliper - e.min_caliper) / ((e.max_caliper + e.min_caliper) / 2), "ovality");
  const analysis::SecondMoments& s = m.second_moments;
  if (!std::isnan(e.ixx)) {
    near(s.ixx, e.ixx, "ixx");
    near(s.iyy, e.iyy, "iyy");
    near(s.ixy, e.ixy, "ixy");
  }
  // The principal values are the extremes of the moment over all axes, the major one about its stated axis.
  near(s.major + s.minor, s.ixx + s.iyy, "principal sum");
  near(s.major * s.minor, s.ixx * s.iyy - s.ixy * s.ixy, "principal product");
  EXPECT_GE(s.major, s.minor);
  near(MomentAbout(s, s.major_axis_deg), s.major, "moment about the major axis");
  EXPECT_GT(s.major_axis_deg, -90);
  EXPECT_LE(s.major_axis_deg, 90);
  ASSERT_EQ(m.bore.has_value(), e.bore.has_value());
  if (e.bore) {
    near(m.bore->area, e.bore->area, "bore area");
    near(m.bore->perimeter, e.bore->perimeter, "bore perimeter");
    near(m.bore->hydraulic_diameter, e.bore->hydraulic_diameter, "hydraulic diameter");
  }
  ASSERT_EQ(m.wall_thickness.has_value(), e.wall.has_value());
  if (e.wall) {
    // Exact to 1e-6 mm, as the thickness is sampled and refined.
    EXPECT_NEAR(m.wall_thickness->min, e.wall->min, 1e-6) << "thinnest wall";
    EXPECT_NEAR(m.wall_thickness->max, e.wall->max, 1e-6) << "thickest wall";
    if (!std::isnan(e.wall->mean)) {
      EXPECT_NEAR(m.wall_thickness->mean, e.wall->mean, 1e-6) << "mean wall";
    }
  }
}

TEST(SectionMetrics, FiguresMatchClosedForms) {
  // A rectangle 40 x 20 with a hole of radius 3 off its centre, the point in the hole.
  const double plate = 800, hole = 9 * kPi;
  const double area = plate - hole;
  const double cx = (plate * 20 - hole * 28) / area, cy = (plate * 10 - hole * 12) / area;
  const double disc_moment = kPi * 81 / 4;
  const double plate_ixx =
      40.0 * 20 * 20 * 20 / 12 + plate * (10 - cy) * (10 - cy) - disc_moment - hole * (12 - cy) * (12 - cy);
  const double plate_iyy =
      20.0 * 40 * 40 * 40 / 12 + plate * (20 - cx) * (20 - cx) - disc_moment - hole * (28 - cx) * (28 - cx);
  const double plate_ixy = plate * (20 - cx) * (10 - cy) - hole * (28 - cx) * (12 - cy);
  // The wall: from each point of the rectangle's sides to the hole's circle, averaged over the perimeter of 120.
  const double mean_wall =
      (RootIntegral(-28, 12, 12) + RootIntegral(-28, 12, 8) + RootIntegral(-12, 8, 28) + RootIntegral(-12, 8, 12)) /
          120 -
      3;

  // An ellipse of semi-axes 6 and 3 turned by 30 degrees: moments 162 pi about its minor axis and 40.5 pi about
  // its major axis.
  const double phi = kPi / 6;
  const double about_u = kPi * 216 * 3 / 4, about_v = kPi * 6 * 27 / 4;
  const double c2 = std::cos(phi) * std::cos(phi), s2 = std::sin(phi) * std::sin(phi);

  struct Case {
    const char* name;
    std::vector<LoopView> loops;
    Point2 point;
    Expected expected;
  };
  const Case cases[] = {
      {"annulus, the point in the bore off its centre",
       {Circle(1, 2, 5), Circle(1, 2, 4, true)},
       {1.5, 2.3},
       {{1, 2},
        10,
        10,
        kPi / 4 * (625 - 256),
        kPi / 4 * (625 - 256),
        0,
        BoreFigures{16 * kPi, 8 * kPi, 8},
        WallThickness{1, 1, 1},
        1e-9}},
      {"solid rod", {Circle(0, 0, 5)}, {0, 0}, {{0, 0}, 10, 10, kPi * 625 / 4, kPi * 625 / 4, 0, {}, {}, 1e-9}},
      {"rectangle with an off-centre hole",
       {Rectangle(0, 0, 40, 20), Circle(28, 12, 3)},
       {28, 12},
       {{cx, cy},
        20,
        std::hypot(40, 20),
        plate_ixx,
        plate_iyy,
        plate_ixy,
        BoreFigures{hole, 6 * kPi, 6},
        WallThickness{5, mean_wall, std::hypot(28, 12) - 3},
        1e-9}},
      {"rounded square and its inward offset",
       {RoundedSquare(0, 0, 10, 3), RoundedSquare(0, 0, 8.5, 1.5)},
       {0.5, 0},
       {{0, 0},
        20,
        2 * (7 * std::sqrt(2.0) + 3),
        NAN,
        NAN,
        NAN,
        BoreFigures{17 * 17 - (4 - kPi) * 2.25, 56 + 3 * kPi, 4 * (17 * 17 - (4 - kPi) * 2.25) / (56 + 3 * kPi)},
        WallThickness{1.5, 1.5, 1.5},
        1e-9}},
      // The island is material inside the bore: it takes its area from the bore and wets it with its perimeter.
      {"ring with a rod island in its bore",
       {Circle(0, 0, 10), Circle(0, 0, 8, true), Circle(5, 0, 2)},
       {-3, 0},
       {{0.5, 0}, 20, 20, NAN, NAN, NAN, BoreFigures{60 * kPi, 20 * kPi, 12}, WallThickness{2, 2, 2}, 1e-9}},
      {"ellipse turned by 30 degrees",
       {analysis_test::Ellipse(2, -1, 6, 3, phi)},
       {2, -1},
       {{2, -1},
        6,
        12,
        about_u * s2 + about_v * c2,
        about_u * c2 + about_v * s2,
        (about_u - about_v) * std::sin(phi) * std::cos(phi),
        {},
        {},
        2e-6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const analysis::SectionFigures figures = analysis::AnalyseSection(c.loops, c.point);
    ASSERT_TRUE(figures.has_region);
    ExpectFigures(analysis::MeasureSection(c.loops, figures, c.point), c.point, c.expected);
  }
  // The major axis of the turned ellipse's moments is its minor axis, at 120 degrees, reported as -60.
  const std::vector<LoopView> ellipse{analysis_test::Ellipse(2, -1, 6, 3, phi)};
  const SectionMetrics turned =
      analysis::MeasureSection(ellipse, analysis::AnalyseSection(ellipse, {2, -1}), Point2{2, -1});
  EXPECT_NEAR(turned.second_moments.major_axis_deg, -60, 1e-4);
  EXPECT_NEAR(turned.second_moments.major, about_u, 2e-6 * about_u);
}

// The mean over a whole turn of the distance from (x0, y0) to the points of the circle of radius `radius` about
// the origin, by the trapezoid rule, which converges geometrically for a smooth periodic integrand.
double MeanDistanceFromCircle(double radius, double x0, double y0) {
  constexpr int kSteps = 20000;
  double sum = 0;
  for (int i = 0; i < kSteps; ++i) {
    const double t = 2 * kPi * i / kSteps;
    sum += std::hypot(radius * std::cos(t) - x0, radius * std::sin(t) - y0);
  }
  return sum / kSteps;
}

// A circle of two half arcs, the second clockwise from the end of the first when `clockwise`.
LoopView HalvedCircle(double cx, double cy, double radius, bool clockwise) {
  const double sweep = clockwise ? -kPi : kPi;
  return analysis_test::Loop({analysis_test::ArcCurve(cx, cy, radius, 1.0, sweep),
                              analysis_test::ArcCurve(cx, cy, radius, 1.0 + sweep, sweep)},
                             kPi * radius * radius);
}

// The wall around a round bore has a closed form; it must agree with the exact figures, and with the sampled
// thickness within the sampling's stated bound (half the spacing for the extremes, a quarter for the mean). Where the
// bore is no whole circle both ways sample, and agree exactly.
TEST(SectionMetrics, WallThicknessInClosedFormAgreesWithSampling) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<LoopView> loops;
    Point2 point;
    std::optional<WallThickness> exact;  // NAN fields: not known apart from sampling
    double exact_tolerance = 1e-9;       // mm
  };
  const Case cases[] = {
      {"eccentric annulus",
       {Circle(0, 0, 5), Circle(1, 0, 3, true)},
       {1, 0},
       WallThickness{1, MeanDistanceFromCircle(5, 1, 0) - 3, 3}},
      {"bore of two half arcs, far off centre",
       {Circle(2, 1, 10), HalvedCircle(-4, 4.5, 2, true)},
       {-4, 4.5},
       WallThickness{10 - std::hypot(6, 3.5) - 2, MeanDistanceFromCircle(10, -6, 3.5) - 2,
                     10 + std::hypot(6, 3.5) - 2}},
      {"bore of two half arcs, counterclockwise",
       {Circle(0, 0, 4), HalvedCircle(0.5, 0.5, 1, false)},
       {0.5, 0.5},
       WallThickness{4 - std::hypot(0.5, 0.5) - 1, MeanDistanceFromCircle(4, 0.5, 0.5) - 1,
                     4 + std::hypot(0.5, 0.5) - 1}},
      {"rectangle round a hole",
       {Rectangle(0, 0, 40, 20), Circle(28, 12, 3)},
       {28, 12},
       WallThickness{5, nan, std::hypot(28, 12) - 3}},
      {"rounded square round a hole",
       {RoundedSquare(0, 0, 10, 3), Circle(1, -1, 4)},
       {1, -1},
       WallThickness{10 - 1 - 4, nan, std::hypot(7 + 1, 7 + 1) + 3 - 4}},
      {"freeform wall round a hole",
       {analysis_test::Ellipse(0, 0, 8, 5, 0.4), Circle(0.5, 0, 2)},
       {0.5, 0},
       std::nullopt},
      // The chords of a freeform curve that traces a circle stand for it within 2e-6 mm.
      {"freeform bore tracing a circle",
       {Circle(0, 0, 5), analysis_test::Ellipse(1, 0, 3, 3, 0)},
       {1, 0},
       WallThickness{1, MeanDistanceFromCircle(5, 1, 0) - 3, 3},
       3e-6},
      {"freeform wall and bore tracing circles",
       {analysis_test::Ellipse(0, 0, 5, 5, 0), analysis_test::Ellipse(0.5, -0.5, 4, 4, 0)},
       {0.5, -0.5},
       WallThickness{5 - std::hypot(0.5, 0.5) - 4, MeanDistanceFromCircle(5, 0.5, -0.5) - 4,
                     5 + std::hypot(0.5, 0.5) - 4},
       3e-6},
      {"rounded square bore (sampled both ways)",
       {RoundedSquare(0, 0, 10, 3), RoundedSquare(0, 0, 8.5, 1.5)},
       {0, 0},
       WallThickness{1.5, 1.5, 1.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const analysis::SectionFigures figures = analysis::AnalyseSection(c.loops, c.point);
    ASSERT_TRUE(figures.has_region);
    const SectionMetrics closed = analysis::MeasureSection(c.loops, figures, c.point);
    const SectionMetrics sampled = analysis::MeasureSection(c.loops, figures, c.point, analysis::WallMethod::kSampled);
    ASSERT_TRUE(closed.wall_thickness && sampled.wall_thickness);
    const WallThickness& a = *closed.wall_thickness;
    const WallThickness& b = *sampled.wall_thickness;
    const double length = c.loops[0].length;
    const double spacing = length / std::clamp(std::ceil(length / 0.01), 1024.0, 20000.0);
    // The sampled minimum is a thickness found, never below the least; likewise the maximum.
    EXPECT_LE(a.min, b.min + 1e-12);
    EXPECT_GE(a.max, b.max - 1e-12);
    EXPECT_NEAR(a.min, b.min, spacing / 2);
    EXPECT_NEAR(a.max, b.max, spacing / 2);
    EXPECT_NEAR(a.mean, b.mean, spacing / 4);
    if (c.exact) {
      EXPECT_NEAR(a.min, c.exact->min, c.exact_tolerance);
      EXPECT_NEAR(a.max, c.exact->max, c.exact_tolerance);
      if (!std::isnan(c.exact->mean)) {
        EXPECT_NEAR(a.mean, c.exact->mean, c.exact_tolerance);
      }
    }
  }
}

TEST(SectionMetrics, EmptyRegionHasNoFigures) {
  const std::vector<LoopView> loops{Circle(0, 0, 5)};
  const SectionMetrics m = analysis::MeasureSection(loops, analysis::AnalyseSection(loops, {20, 0}), Point2{20, 0});
  EXPECT_EQ(m.min_caliper, 0);
  EXPECT_EQ(m.second_moments.major, 0);
  EXPECT_FALSE(m.bore.has_value());
  EXPECT_FALSE(m.wall_thickness.has_value());
}

TEST(SectionMetrics, ObliquenessIsTheAngleBetweenNormalAndTangent) {
  struct Case {
    const char* name;
    geometry::Vec3 normal;
    geometry::Vec3 tangent;
    double degrees;
  };
  const Case cases[] = {
      {"square", {0, 0, 1}, {0, 0, 2}, 0},
      {"square, tangent reversed", {0, 0, 1}, {0, 0, -1}, 0},
      {"30 degrees", {1, 0, 0}, {std::cos(kPi / 6), std::sin(kPi / 6), 0}, 30},
      {"a hair off square", {1, 0, 0}, {1, 1e-9, 0}, 1e-9 * 180 / kPi},
      {"in the plane", {0, 1, 0}, {1, 0, 0}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(analysis::ObliquenessDegrees(c.normal, c.tangent), c.degrees, 1e-12 * (1 + c.degrees));
  }
}

TEST(SectionMetrics, CenterlinePositionsAlongLinesAndArcs) {
  using geometry::Segment;
  // A line of 40 along x, a quarter arc of radius 20 turning up to z, and a line of 10 up z.
  const std::vector<Segment> centerline{
      {Segment::Kind::kLine, {0, 0, 0}, {}, {40, 0, 0}},
      {Segment::Kind::kArc, {40, 0, 0}, {40 + 20 * std::sin(kPi / 4), 0, 20 - 20 * std::cos(kPi / 4)}, {60, 0, 20}},
      {Segment::Kind::kLine, {60, 0, 20}, {}, {60, 0, 30}}};
  const double quarter = 10 * kPi;
  struct Case {
    const char* name;
    std::size_t index;
    geometry::Vec3 point;
    double arc_length;
    geometry::Vec3 tangent;
  };
  const Case cases[] = {
      {"on the first line", 0, {15, 0, 0}, 15, {1, 0, 0}},
      {"off the first line, taken to it", 0, {15, 3, 4}, 15, {1, 0, 0}},
      {"the arc's start", 1, {40, 0, 0}, 40, {1, 0, 0}},
      {"the arc's middle",
       1,
       {40 + 20 * std::sin(kPi / 4), 0, 20 - 20 * std::cos(kPi / 4)},
       40 + quarter / 2,
       {std::cos(kPi / 4), 0, std::sin(kPi / 4)}},
      {"the arc's end", 1, {60, 0, 20}, 40 + quarter, {0, 0, 1}},
      {"the last line", 2, {60, 0, 25}, 45 + quarter, {0, 0, 1}},
      // Off the arc's ends, a point is taken to the end nearer in angle.
      {"just past the arc's end",
       1,
       {40 + 20 * std::cos(kPi / 18), 0, 20 + 20 * std::sin(kPi / 18)},
       40 + quarter,
       {0, 0, 1}},
      {"just before the arc's start",
       1,
       {40 - 20 * std::sin(kPi / 18), 0, 20 - 20 * std::cos(kPi / 18)},
       40,
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const analysis::CenterlinePosition position = analysis::LocateOnCenterline(centerline, c.index, c.point);
    EXPECT_NEAR(position.arc_length, c.arc_length, 1e-9);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(position.tangent[k], c.tangent[k], 1e-9) << k;
  }
  EXPECT_NEAR(analysis::SegmentMiddle(centerline, 1).arc_length, 40 + quarter / 2, 1e-9);
  EXPECT_NEAR(analysis::SegmentMiddle(centerline, 2).arc_length, 45 + quarter, 1e-9);
}

}  // namespace
