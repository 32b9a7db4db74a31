// Whole runs of the plug-in on centerlines of B-splines: every datum plane passes through the true curve at half the
// segment's arc length, and every section lies on the walls of the tube swept along the whole chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "geometry/bspline.h"
#include "geometry/segment.h"
#include "input/model_file.h"
#include "run/model_run.h"
#include "run/plugin_library.h"
#include "standin/driver.h"

namespace {

using geometry::Vec3;

constexpr double kOuterRadius = 5;
constexpr double kInnerRadius = 4;

// A line, a cubic S climbing out of the XY plane, a quarter bend up, a rational B-spline quarter circle of radius 25
// and a polyline back along -X: tangent throughout.
constexpr char kSplineChain[] = R"([
  {"line": {"start": [0, 0, 0], "end": [40, 0, 0]}},
  {"bspline": {"degree": 3, "poles": [[40, 0, 0], [70, 0, 0], [70, 30, 10], [100, 30, 10]],
               "knots": [0, 1], "multiplicities": [4, 4]}},
  {"arc": {"start": [100, 30, 10], "through": [114.142135623731, 30, 15.857864376269], "end": [120, 30, 30]}},
  {"bspline": {"degree": 2, "poles": [[120, 30, 30], [120, 30, 55], [95, 30, 55]],
               "weights": [1, 0.707106781186548, 1], "knots": [0, 1], "multiplicities": [3, 3]}},
  {"polyline": [[95, 30, 55], [80, 30, 55], [60, 30, 55]]}])";

// The point of a segment at a parameter t from 0 (its start) to 1 (its end).
Vec3 PointOn(const geometry::Segment& segment, double t) {
  switch (segment.kind) {
    case geometry::Segment::Kind::kLine:
      return geometry::Add(segment.start, geometry::Scale(geometry::Sub(segment.end, segment.start), t));
    case geometry::Segment::Kind::kArc: {
      const geometry::Circle circle = geometry::CircleThrough(segment.start, segment.through, segment.end);
      const double angle = t * geometry::SegmentLength(segment) / circle.radius;
      const Vec3 a = geometry::Sub(segment.start, circle.center);
      return geometry::Add(circle.center,
                           geometry::Add(geometry::Scale(a, std::cos(angle)),
                                         geometry::Scale(geometry::Cross(circle.normal, a), std::sin(angle))));
    }
    case geometry::Segment::Kind::kBSpline: {
      const double first = geometry::FirstParameter(segment.bspline);
      const double last = geometry::LastParameter(segment.bspline);
      return geometry::Evaluate(segment.bspline, first + t * (last - first)).point;
    }
  }
  return {};
}

// The parameter of a segment's point nearest `point`, near the sample `guess` of `samples` (or the nearest of them,
// for a guess of -1), refined by golden section.
double NearestParameter(const geometry::Segment& segment, const Vec3& point, int samples = 400, int guess = -1) {
  const auto distance = [&](double t) { return geometry::Distance(PointOn(segment, t), point); };
  if (guess < 0) {
    guess = 0;
    for (int k = 1; k <= samples; ++k) {
      if (distance(double(k) / samples) < distance(double(guess) / samples)) guess = k;
    }
  }
  double lo = std::max(0.0, (guess - 1.0) / samples), hi = std::min(1.0, (guess + 1.0) / samples);
  const double golden = (std::sqrt(5.0) - 1) / 2;
  for (int k = 0; k < 60; ++k) {
    const double left = hi - golden * (hi - lo), right = lo + golden * (hi - lo);
    if (distance(left) < distance(right)) {
      hi = right;
    } else {
      lo = left;
    }
  }
  return (lo + hi) / 2;
}

// The distance to the nearest point of the chain: on each segment its nearest coarse sample, refined.
double DistanceToChain(const std::vector<geometry::Segment>& chain, const Vec3& point) {
  constexpr int kSamples = 200;
  double nearest = std::numeric_limits<double>::infinity();
  for (const geometry::Segment& segment : chain) {
    int best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= kSamples; ++k) {
      const double d = geometry::Distance(PointOn(segment, double(k) / kSamples), point);
      if (d < best_distance) {
        best_distance = d;
        best = k;
      }
    }
    if (best_distance > nearest + 1.0) continue;
    const double t = NearestParameter(segment, point, kSamples, best);
    nearest = std::min(nearest, geometry::Distance(PointOn(segment, t), point));
  }
  return nearest;
}

// The arc length of a segment from its start to the parameter t, by Simpson's rule over its points.
double LengthUpTo(const geometry::Segment& segment, double t) {
  constexpr int kSteps = 4000;
  double length = 0;
  for (int k = 0; k < kSteps; ++k) {
    length += geometry::Distance(PointOn(segment, t * k / kSteps), PointOn(segment, t * (k + 1) / kSteps));
  }
  return length;
}

Vec3 ToVec3(const standin::Point3d& p) { return {p.X, p.Y, p.Z}; }

struct SplineRunCase {
  const char* name;
  std::string model;
  std::size_t instances;
};

TEST(SplineCenterlineTest, DatumPlanesMeetTheTrueCurveAndSectionsLieOnTheTubeWalls) {
  const std::string tube = R"({"body": {"tube": {"outer_radius": 5, "inner_radius": 4}}, "centerline": )";
  const SplineRunCase cases[] = {
      {"one segment per curve", tube + kSplineChain + "}", 6},
      {"pieces of at most 15 mm", tube + kSplineChain + R"(, "max_segment_length": 15})", 17},
  };
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  for (const SplineRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const runner::Model model = runner::ParseModel(c.model, "spline.json");
    const runner::RunResult run = runner::RunModel(model, plugin, runner::RunOptions{});
    ASSERT_EQ(run.instances.size(), c.instances);
    for (const runner::InstanceResult& instance : run.instances) {
      SCOPED_TRACE(instance.index);
      ASSERT_TRUE(instance.datum_plane && instance.sketch);
      // A given curve is cut normal to its chord, and a cut more than 5 degrees oblique is its one warning.
      const bool oblique = instance.sketch->obliqueness_deg && *instance.sketch->obliqueness_deg > 5;
      EXPECT_EQ(instance.warnings.size(), oblique ? 1u : 0u) << (instance.warnings.empty() ? "" : instance.warnings[0]);
      EXPECT_TRUE(instance.pre_update.back() == 0 && instance.post_update.back() == 0 && !instance.handler_error);
      // The plane passes through the true curve at half the arc length of the segment, which is the model's
      // curve or a piece of it.
      const Vec3 point = ToVec3(instance.datum_plane->point);
      EXPECT_LT(DistanceToChain(model.centerline, point), 1e-7);
      const double t = NearestParameter(instance.segment, point);
      EXPECT_NEAR(LengthUpTo(instance.segment, t), geometry::SegmentLength(instance.segment) / 2, 1e-5);
      // Every loop is closed and lies on the outer or the inner wall, at half a dozen points of each curve.
      const standin::SketchView& sketch = instance.sketch->view;
      ASSERT_EQ(instance.sketch->figures.loops.size() - instance.sketch->figures.other_loop_count, 2u);
      for (const standin::LoopView& loop : sketch.loops) {
        EXPECT_TRUE(loop.closed);
        for (const standin::CurveView& curve : loop.curves) {
          const std::size_t stride = std::max<std::size_t>(1, curve.samples.size() / 6);
          for (std::size_t k = 0; k < curve.samples.size(); k += stride) {
            const Vec3& p = curve.samples[k];
            const Vec3 at{sketch.origin.X + p[0] * sketch.x_axis.X + p[1] * sketch.y_axis.X,
                          sketch.origin.Y + p[0] * sketch.x_axis.Y + p[1] * sketch.y_axis.Y,
                          sketch.origin.Z + p[0] * sketch.x_axis.Z + p[1] * sketch.y_axis.Z};
            const double radius = DistanceToChain(model.centerline, at);
            EXPECT_LT(std::min(std::abs(radius - kOuterRadius), std::abs(radius - kInnerRadius)), 1e-5) << radius;
          }
        }
      }
    }
    EXPECT_TRUE(run.misuse.empty());
  }
}

// The host's mid-curve point of an S that crosses its datum plane three times is the crossing at half its arc
// length, and a piece of the curve lies on it, as long as the stretch it stands for.
TEST(SplineCenterlineTest, MidCurvePointAndPiecesOfAHostCurve) {
  standin::ResetSession();
  const geometry::Segment s_curve =
      geometry::BSplineSegment({3, {{0, 0, 0}, {60, 20, 0}, {0, 40, 0}, {60, 60, 0}}, {}, {0, 1}, {4, 4}});
  const standin::Tag curve = standin::AddCurve(s_curve);
  const double length = standin::DescribeCurve(curve).length;
  const standin::Point3d middle = standin::CurvePointAtLengthFraction(curve, 0.5);
  const Vec3 chord = geometry::Unit(geometry::Sub(s_curve.end, s_curve.start));
  const std::optional<standin::CurvePoint> mid =
      standin::MidCurvePoint(curve, standin::PlaneView{middle, {chord[0], chord[1], chord[2]}});
  ASSERT_TRUE(mid.has_value());
  EXPECT_NEAR(mid->arc_length, length / 2, 1e-9);
  EXPECT_LT(geometry::Distance(ToVec3(mid->point), ToVec3(middle)), 1e-9);
  // The plane across X = 30 meets the S at three points; the one nearest the middle of its length is the middle.
  const std::optional<standin::CurvePoint> across =
      standin::MidCurvePoint(curve, standin::PlaneView{{30, 0, 0}, {1, 0, 0}});
  ASSERT_TRUE(across.has_value());
  EXPECT_NEAR(across->arc_length, length / 2, 1e-7);
  EXPECT_FALSE(standin::MidCurvePoint(curve, standin::PlaneView{{0, 0, 5}, {0, 0, 1}}).has_value());

  const standin::Tag piece = standin::AddCurvePiece(curve, 0.2, 0.7);
  EXPECT_NEAR(standin::DescribeCurve(piece).length, 0.5 * length, 1e-9);
  const std::optional<geometry::Segment> segment = standin::DescribeSegment(piece);
  ASSERT_TRUE(segment.has_value());
  EXPECT_EQ(segment->kind, geometry::Segment::Kind::kBSpline);
  for (double t : {0.0, 0.3, 0.6, 1.0}) {
    EXPECT_LT(DistanceToChain({s_curve}, PointOn(*segment, t)), 1e-9) << t;
  }
  EXPECT_LT(geometry::Distance(segment->start, ToVec3(standin::CurvePointAtLengthFraction(curve, 0.2))), 1e-9);

  // A tube follows host curves as it follows segments, with the same refusals: the S bends with a radius of about 17.
  const standin::Tag lead_in = standin::AddLine({-20, 0, 0}, {0, 0, 0});
  const standin::Tag bent = standin::AddCurve(
      geometry::BSplineSegment({3, {{0, 0, 0}, {30, 0, 0}, {30, 30, 10}, {60, 30, 10}}, {}, {0, 1}, {4, 4}}));
  EXPECT_EQ(standin::ObjectKind(standin::AddTubeAlongCurves({lead_in, bent}, 5, 4)), "Body");
  try {
    standin::AddTubeAlongCurves({curve}, 18, 4);
    ADD_FAILURE() << "a tube was made";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("segment 0 bends with radius 17.02"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(standin::Misuse().empty());
}

}  // namespace
