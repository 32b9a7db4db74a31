/*
 * Checks the measures of lines and arcs against values worked out by hand: length, the tangents at
 * both ends, and the circle that arcs are derived from. Arc cases vary the position of the through
 * point, the sweep and the plane, since three points alone must settle centre, radius and
 * direction of travel.
 */
#include "geometry/segment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace geometry {
namespace {

// Degrees run from +X toward +Y, in the plane parallel to XY at the height of the centre.
Vec3 OnCircle(const Vec3& center, double radius, double degrees) {
  const double angle = degrees * kPi / 180;
  return {center[0] + radius * std::cos(angle), center[1] + radius * std::sin(angle), center[2]};
}

// Both tangents point along the travel, so the end tangent leads out of the segment. A line
// without length has no direction and yields zero vectors.
struct MeasureCase {
  const char* name;
  Segment segment;
  double length;
  Vec3 start_tangent;
  Vec3 end_tangent;
};

// Arcs run from start through the through point to end, whichever side of the chord that takes them.
TEST(SegmentTest, LengthAndEndTangentsFollowTheDirectionOfTravel) {
  const Vec3 center{3, -2, 7};
  const double s = std::sqrt(0.5);
  // From 90 through 270 to 0 degrees the arc sweeps 270 degrees, hence 10 * 1.5 * pi; the short
  // way would give 10 * pi / 2. The last arc has its centre at (0, 0, 20) and radius 20, so its
  // quarter turn measures 10 * pi.
  const MeasureCase cases[] = {
      {"line", {Segment::Kind::kLine, {1, 2, 3}, {}, {5, 2, 6}}, 5, {0.8, 0, 0.6}, {0.8, 0, 0.6}},
      {"line of zero length", {Segment::Kind::kLine, {1, 2, 3}, {}, {1, 2, 3}}, 0, {0, 0, 0}, {0, 0, 0}},
      {"quarter arc, through point off its middle",
       {Segment::Kind::kArc, OnCircle(center, 10, 0), OnCircle(center, 10, 20), OnCircle(center, 10, 90)},
       10 * kPi / 2,
       {0, 1, 0},
       {-1, 0, 0}},
      {"three-quarter arc the long way round",
       {Segment::Kind::kArc, OnCircle(center, 10, 90), OnCircle(center, 10, 270), OnCircle(center, 10, 0)},
       10 * 1.5 * kPi,
       {-1, 0, 0},
       {0, 1, 0}},
      {"arc out of the XY plane",
       {Segment::Kind::kArc, {0, 0, 0}, {20 * s, 0, 20 - 20 * s}, {20, 0, 20}},
       10 * kPi,
       {1, 0, 0},
       {0, 0, 1}},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SegmentLength(c.segment), c.length, 1e-9);
    const Vec3 start = SegmentTangent(c.segment, false);
    const Vec3 end = SegmentTangent(c.segment, true);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(start[k], c.start_tangent[k], 1e-12) << k;
      EXPECT_NEAR(end[k], c.end_tangent[k], 1e-12) << k;
    }
  }
}

TEST(SegmentTest, CircleThroughThreePointsHasThemAllOnIt) {
  const Vec3 a{1, 2, 3}, b{4, -1, 5}, d{-2, 0, 9};
  const Circle circle = CircleThrough(a, b, d);
  for (const Vec3& p : {a, b, d}) EXPECT_NEAR(Distance(p, circle.center), circle.radius, 1e-12);
  // Rotating a radius by means of its cross product with the normal stays on the circle only if
  // the normal has unit length and stands square to the plane of the points.
  EXPECT_NEAR(Norm(circle.normal), 1, 1e-15);
  EXPECT_NEAR(Dot(circle.normal, Sub(b, a)), 0, 1e-12);
  // Travelling a -> b -> d turns positively about the normal.
  EXPECT_GT(Dot(Cross(Sub(b, a), Sub(d, b)), circle.normal), 0);
}

}  // namespace
}  // namespace geometry
