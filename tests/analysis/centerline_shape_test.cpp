#include "analysis/centerline_shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "analysis/bend_table.h"
#include "analysis/bspline_derivatives.h"
#include "geometry/bspline.h"
#include "geometry/chain_rules.h"
#include "geometry/segment.h"

namespace analysis {
namespace {

using geometry::BSplineCurve;
using geometry::Segment;
using geometry::Vec3;

constexpr double kPi = geometry::kPi;

void ExpectNear(const Vec3& actual, const Vec3& expected, double tolerance) {
  EXPECT_LT(geometry::Distance(actual, expected), tolerance)
      << geometry::FormatPoint(actual) << " instead of " << geometry::FormatPoint(expected);
}

// The B-spline basis function of pole i and degree p on the flat knot vector, by the Cox-de Boor recursion, with
// the last basis function 1 at the last knot.
double Basis(const std::vector<double>& flat, std::size_t i, int p, double u) {
  if (p == 0) {
    if (u == flat.back()) return flat[i] < u && flat[i + 1] == u ? 1.0 : 0.0;
    return flat[i] <= u && u < flat[i + 1] ? 1.0 : 0.0;
  }
  const std::size_t q = static_cast<std::size_t>(p);
  double value = 0;
  if (flat[i + q] > flat[i]) value += (u - flat[i]) / (flat[i + q] - flat[i]) * Basis(flat, i, p - 1, u);
  if (flat[i + q + 1] > flat[i + 1]) {
    value += (flat[i + q + 1] - u) / (flat[i + q + 1] - flat[i + 1]) * Basis(flat, i + 1, p - 1, u);
  }
  return value;
}

// A square system of bandwidth kBand: row k holds the entries of columns k - kBand to k + kBand.
constexpr std::size_t kBand = 3;
struct BandedSystem {
  std::vector<std::array<double, 2 * kBand + 1>> rows;
  std::vector<Vec3> right;
  double& At(std::size_t row, std::size_t col) { return rows[row][col + kBand - row]; }
};

// Gaussian elimination without pivoting, which the system of a B-spline's interpolation (totally positive) allows.
std::vector<Vec3> Solve(BandedSystem system) {
  const std::size_t n = system.rows.size();
  for (std::size_t col = 0; col < n; ++col) {
    for (std::size_t row = col + 1; row < n && row <= col + kBand; ++row) {
      const double factor = system.At(row, col) / system.At(col, col);
      for (std::size_t i = col; i < n && i <= col + kBand; ++i) system.At(row, i) -= factor * system.At(col, i);
      system.right[row] = geometry::Sub(system.right[row], geometry::Scale(system.right[col], factor));
    }
  }
  std::vector<Vec3> solution(n);
  for (std::size_t row = n; row-- > 0;) {
    Vec3 sum = system.right[row];
    for (std::size_t i = row + 1; i < n && i <= row + kBand; ++i) {
      sum = geometry::Sub(sum, geometry::Scale(solution[i], system.At(row, i)));
    }
    solution[row] = geometry::Scale(sum, 1.0 / system.At(row, row));
  }
  return solution;
}

// The cubic B-spline that interpolates the points at equally spaced parameters 0..1, its inner knots the averages
// of three consecutive parameters (so equally spaced as well).
BSplineCurve InterpolatingCubic(const std::vector<Vec3>& points) {
  const std::size_t n = points.size();
  BSplineCurve curve;
  curve.degree = 3;
  curve.knots.push_back(0);
  curve.multiplicities.push_back(4);
  for (std::size_t j = 1; j + 3 < n; ++j) {
    curve.knots.push_back(static_cast<double>(j + 1) / static_cast<double>(n - 1));
    curve.multiplicities.push_back(1);
  }
  curve.knots.push_back(1);
  curve.multiplicities.push_back(4);
  std::vector<double> flat;
  for (std::size_t i = 0; i < curve.knots.size(); ++i) flat.insert(flat.end(), curve.multiplicities[i], curve.knots[i]);
  // The basis functions at a parameter are those of at most kBand poles either side of its own index.
  BandedSystem system{std::vector<std::array<double, 2 * kBand + 1>>(n), points};
  for (std::size_t k = 0; k < n; ++k) {
    system.rows[k].fill(0);
    const double u = static_cast<double>(k) / static_cast<double>(n - 1);
    for (std::size_t i = k > kBand ? k - kBand : 0; i < n && i <= k + kBand; ++i)
      system.At(k, i) = Basis(flat, i, 3, u);
  }
  curve.poles = Solve(std::move(system));
  return curve;
}

Vec3 HelixPoint(double r, double c, double t) { return {r * std::cos(t), r * std::sin(t), c * t}; }

// The full circle of radius r about the center in the XY plane as a rational quadratic of four quarter arcs.
BSplineCurve RationalCircle(const Vec3& center, double r) {
  const double w = std::sqrt(0.5);
  std::vector<Vec3> poles;
  const double corners[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  for (const auto& corner : corners) poles.push_back({center[0] + r * corner[0], center[1] + r * corner[1], center[2]});
  return {2, poles, {1, w, 1, w, 1, w, 1, w, 1}, {0, 1, 2, 3, 4}, {3, 2, 2, 2, 3}};
}

// The point and the first two derivatives agree with the geometry's own evaluation; the third with a central
// difference of the second; and a cubic's third derivative is constant on its one span.
TEST(BSplineDerivativesTest, AgreeWithTheCurveAndWithEachOther) {
  const BSplineCurve cubic{3, {{0, 0, 0}, {30, 0, 0}, {30, 30, 10}, {60, 30, 10}}, {}, {0, 2}, {4, 4}};
  const BSplineCurve curves[] = {
      cubic,
      RationalCircle({1, 2, 3}, 10),
      {3, {{0, 0, 0}, {10, 5, 0}, {20, -5, 3}, {25, 0, 9}, {40, 2, 1}}, {1, 2, 0.5, 1, 3}, {0, 0.4, 1}, {4, 1, 4}}};
  for (const BSplineCurve& curve : curves) {
    const double first = geometry::FirstParameter(curve), last = geometry::LastParameter(curve);
    for (double f : {0.0, 0.13, 0.5, 0.77, 1.0}) {
      const double t = first + f * (last - first);
      SCOPED_TRACE(t);
      const std::vector<Vec3> d = BSplineDerivatives(curve, t, 3);
      ASSERT_EQ(d.size(), 4u);
      const geometry::CurveDerivatives expected = geometry::Evaluate(curve, t);
      ExpectNear(d[0], expected.point, 1e-12);
      ExpectNear(d[1], expected.first, 1e-10);
      ExpectNear(d[2], expected.second, 1e-9);
      // Second-order one-sided: forward within the span that starts at t, backward at the last parameter.
      const double h = (f < 1 ? 1e-5 : -1e-5) * (last - first);
      const auto second = [&](double at) { return geometry::Evaluate(curve, at).second; };
      const Vec3 difference =
          geometry::Scale(geometry::Add(geometry::Sub(geometry::Scale(second(t + h), 4), geometry::Scale(second(t), 3)),
                                        geometry::Scale(second(t + 2 * h), -1)),
                          1.0 / (2 * h));
      ExpectNear(d[3], difference, 1e-6 * std::max(1.0, geometry::Norm(d[3])));
    }
  }
  // (P3 - 3 P2 + 3 P1 - P0) 6 / T^3 on a span of length T = 2.
  const Vec3 third = BSplineDerivatives(cubic, 0.7, 3)[3];
  ExpectNear(third, geometry::Scale({60, -60, -20}, 6.0 / 8), 1e-12);
  EXPECT_EQ(BSplineDerivatives(cubic, 0.7, 5)[5], (Vec3{0, 0, 0}));
}

// One turn about the origin (z centered on 0, which halves the rounding of the poles' heights). The interpolant's
// second derivative is within O(h^2) of the helix's; its third errs by O(h) along the normal only, which torsion does
// not see, then by O(h^2). Rounding grows as h^-3, since the third derivative comes from third differences of poles:
// 3600 spans per turn put both errors of torsion below 1e-6 away from the ends (about 7e-7 at worst; finer fits are
// worse).
TEST(CenterlineShapeTest, HelixFittedAsACubicBSplineHasTheHelixCurvatureAndTorsion) {
  const double r = 20, c = 5;  // pitch 2 pi c
  const int spans = 3600;
  std::vector<Vec3> points;
  for (int k = 0; k <= spans; ++k) points.push_back(HelixPoint(r, c, 2 * kPi * k / spans - kPi));
  const std::vector<Segment> helix = {geometry::BSplineSegment(InterpolatingCubic(points))};
  const double length = 2 * kPi * std::sqrt(r * r + c * c);
  const double curvature = r / (r * r + c * c), torsion = c / (r * r + c * c);
  const std::vector<ShapeSample> samples = SampleCenterlineShape(helix, length / 97);
  ASSERT_EQ(samples.size(), 98u);

  EXPECT_NEAR(samples.back().arc_length_mm, length, 1e-6);
  int checked = 0;
  for (const ShapeSample& sample : samples) {
    const double f = sample.arc_length_mm / length;
    if (f < 0.25 || f > 0.75) continue;
    SCOPED_TRACE(f);
    ++checked;
    EXPECT_NEAR(sample.shape.curvature / curvature, 1, 1e-6);
    EXPECT_NEAR(sample.shape.torsion / torsion, 1, 1e-6);
    ASSERT_TRUE(sample.shape.bend_radius_mm.has_value());
    EXPECT_NEAR(*sample.shape.bend_radius_mm * curvature, 1, 1e-6);
    // The point at a fraction of the arc length is on the helix at that fraction of its turn.
    ExpectNear(sample.shape.point, HelixPoint(r, c, 2 * kPi * f - kPi), 1e-6);
  }
  EXPECT_GT(checked, 40);
  EXPECT_NEAR(TotalTurningAngle(helix), curvature * length, 1e-6 * curvature * length);
}

// A rational B-spline circle is not parametrised by arc length: the point at a fraction of its length is where the
// arc length puts it, with the circle's curvature and no torsion.
TEST(CenterlineShapeTest, RationalCircleHasConstantCurvatureAndNoTorsion) {
  const Vec3 center{5, -3, 2};
  const double r = 12.5;
  const Segment circle = geometry::BSplineSegment(RationalCircle(center, r));
  for (double f : {0.0, 0.1, 0.2, 0.375, 0.6, 0.99, 1.0}) {
    SCOPED_TRACE(f);
    const LocalShape shape = SegmentShapeAt(circle, f);
    EXPECT_NEAR(shape.curvature * r, 1, 1e-12);
    EXPECT_NEAR(shape.torsion, 0, 1e-12);
    ASSERT_TRUE(shape.bend_radius_mm.has_value());
    EXPECT_NEAR(*shape.bend_radius_mm, r, 1e-10);
    const double angle = 2 * kPi * f;
    ExpectNear(shape.point, {center[0] + r * std::cos(angle), center[1] + r * std::sin(angle), center[2]}, 1e-9);
    ExpectNear(shape.tangent, {-std::sin(angle), std::cos(angle), 0}, 1e-9);
  }
  EXPECT_NEAR(SegmentTurningAngle(circle), 2 * kPi, 1e-10);
  EXPECT_FALSE(Tortuosity({circle}).has_value());
}

struct StraightCase {
  const char* name;
  Segment segment;
};

TEST(CenterlineShapeTest, StraightCurvesHaveNoCurvatureAndNoBendRadius) {
  const Vec3 a{1, 2, 3}, b{31, -2, 9};
  const auto along = [&](double f) { return geometry::Add(a, geometry::Scale(geometry::Sub(b, a), f)); };
  const StraightCase cases[] = {
      {"a line", {Segment::Kind::kLine, a, {}, b, {}}},
      {"a cubic B-spline with unevenly spaced collinear poles",
       geometry::BSplineSegment({3, {a, along(0.1), along(0.15), along(0.7), b}, {}, {0, 0.3, 1}, {4, 1, 4}})},
  };
  for (const StraightCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (double f : {0.0, 0.3, 0.5, 1.0}) {
      const LocalShape shape = SegmentShapeAt(c.segment, f);
      EXPECT_NEAR(shape.curvature, 0, 1e-12);
      EXPECT_EQ(shape.torsion, 0);
      EXPECT_FALSE(shape.bend_radius_mm.has_value() && *shape.bend_radius_mm < 1e9);
      ExpectNear(shape.point, along(f), 1e-9);
      ExpectNear(shape.tangent, geometry::Unit(geometry::Sub(b, a)), 1e-12);
    }
    EXPECT_NEAR(SegmentTurningAngle(c.segment), 0, 1e-12);
    ASSERT_TRUE(Tortuosity({c.segment}).has_value());
    EXPECT_NEAR(*Tortuosity({c.segment}), 0, 1e-12);
  }
}

struct TubeCase {
  const char* name;
  BendProgram program;
  double chord;  // from start to end, worked out by hand
};

// Tubes bent from a program: curvature 1/r in the bends and 0 on the straights, a step at each joint, the turning
// angle the sum of the bend angles, and tortuosity from the cut length and the chord.
TEST(CenterlineShapeTest, BentTubeTurnsByItsBendAnglesAndIsAsTortuousAsItsChordSays) {
  const TubeCase cases[] = {
      {"a U-bend", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{100, 0, 180, 50}}, 100}, 100},
      {"a quarter bend", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {{40, 0, 90, 25}}, 60}, std::hypot(40.0 + 25, 25.0 + 60)},
      {"an offset", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{30, 0, 90, 10}, {0, 180, 90, 10}}, 30}, std::hypot(80.0, 20.0)},
      {"a helix made of arcs",
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, std::vector<BendStep>(6, BendStep{0, 20, 45, 40}), 0},
       0},
  };
  for (const TubeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Segment> segments = SegmentsFromBendTable(c.program);
    double length = c.program.last_straight_mm, angle = 0;
    for (const BendStep& step : c.program.bends) {
      length += step.length_mm + step.radius_mm * step.angle_deg * kPi / 180;
      angle += step.angle_deg * kPi / 180;
    }
    EXPECT_NEAR(TotalTurningAngle(segments), angle, 1e-9);
    if (c.chord > 0) {
      ASSERT_TRUE(Tortuosity(segments).has_value());
      EXPECT_NEAR(*Tortuosity(segments), length / c.chord - 1, 1e-9);
    }
    const std::vector<ShapeSample> samples = SampleCenterlineShape(segments, 7);
    ASSERT_FALSE(samples.empty());
    EXPECT_NEAR(samples.back().arc_length_mm, length, 1e-9);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const Segment& segment = segments[samples[i].segment];
      const bool arc = segment.kind == Segment::Kind::kArc;
      const double radius = arc ? geometry::CircleThrough(segment.start, segment.through, segment.end).radius : 0;
      EXPECT_NEAR(samples[i].shape.curvature, arc ? 1 / radius : 0, 1e-12);
      EXPECT_EQ(samples[i].shape.torsion, 0);
      EXPECT_EQ(samples[i].shape.bend_radius_mm.has_value(), arc);
      if (i == 0) continue;
      const double step = samples[i].arc_length_mm - samples[i - 1].arc_length_mm;
      EXPECT_LE(step, 7 + 1e-9);
      // A joint: the end of one segment and the start of the next, at one arc length and one point.
      if (samples[i].segment != samples[i - 1].segment) {
        EXPECT_NEAR(step, 0, 1e-9);
        ExpectNear(samples[i].shape.point, samples[i - 1].shape.point, 1e-9);
      } else {
        EXPECT_GT(step, 0);
      }
    }
  }
  EXPECT_THROW(SampleCenterlineShape({}, 0), std::invalid_argument);
}

}  // namespace
}  // namespace analysis
