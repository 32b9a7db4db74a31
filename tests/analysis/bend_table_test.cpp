#include "analysis/bend_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/bspline.h"
#include "geometry/chain_rules.h"
#include "geometry/segment.h"

namespace analysis {
namespace {

using geometry::Segment;
using geometry::Vec3;

constexpr double kExact = 1e-9;
constexpr double kDegrees = 180 / geometry::kPi;

void ExpectNear(const Vec3& actual, const Vec3& expected, double tolerance) {
  EXPECT_LT(geometry::Distance(actual, expected), tolerance)
      << geometry::FormatPoint(actual) << " instead of " << geometry::FormatPoint(expected);
}

double TotalLength(const std::vector<Segment>& segments) {
  double length = 0;
  for (const Segment& segment : segments) length += geometry::SegmentLength(segment);
  return length;
}

// The centerline of a tube drawn as a polyline of intersection points whose corners are rounded with one radius (or
// left sharp for radius 0): the way a tube is drawn from its XYZ table.
std::vector<Segment> RoundedPolyline(const std::vector<Vec3>& points, double radius) {
  std::vector<Segment> segments;
  Vec3 at = points.front();
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec3 in = geometry::Unit(geometry::Sub(points[i], points[i - 1]));
    const Vec3 out = geometry::Unit(geometry::Sub(points[i + 1], points[i]));
    const double half = std::acos(geometry::Dot(in, out)) / 2;
    const double back = radius * std::tan(half);
    const Vec3 first = geometry::Sub(points[i], geometry::Scale(in, back));
    const Vec3 second = geometry::Add(points[i], geometry::Scale(out, back));
    segments.push_back({Segment::Kind::kLine, at, {}, first, {}});
    if (radius > 0) {
      const Vec3 bisector = geometry::Unit(geometry::Sub(out, in));
      const Vec3 middle = geometry::Add(points[i], geometry::Scale(bisector, radius / std::cos(half) - radius));
      segments.push_back({Segment::Kind::kArc, first, middle, second, {}});
    }
    at = second;
  }
  segments.push_back({Segment::Kind::kLine, at, {}, points.back(), {}});
  return segments;
}

struct ProgramCase {
  const char* name;
  BendProgram program;
};

// Tubes given by their L/R/A/radius tables come back from their centerlines as they were given.
TEST(BendTableTest, ReadsBackTheProgramItsCenterlineWasBentFrom) {
  const Vec3 origin{10, -20, 5};
  const ProgramCase cases[] = {
      {"a single bend", {origin, {1, 0, 0}, {0, 1, 0}, {{100, 0, 90, 50}}, 80}},
      {"an offset: R = 180", {origin, {0, 0, 1}, {1, 0, 0}, {{60, 0, 45, 40}, {30, 180, 45, 40}}, 60}},
      {"rotations of both signs",
       {origin,
        {1, 2, -2},
        {0, 1, 1},
        {{50, 0, 90, 30}, {40, 90, 60, 30}, {25, -90, 30, 30}, {70, -135.5, 120, 30}, {10, 35.25, 15, 30}},
        45}},
      {"a U-bend of 180 degrees, then a bend out of its plane",
       {origin, {1, 0, 0}, {0, 1, 0}, {{100, 0, 180, 50}, {80, 90, 90, 50}}, 40}},
      {"bends that touch with no straight between them",
       {origin, {0, 1, 0}, {1, 0, 0}, {{20, 0, 90, 30}, {0, 0, 45, 60}, {0, -60, 30, 30}}, 20}},
      {"a helix made of arcs", {origin, {1, 0, 0}, {0, 0, 1}, std::vector<BendStep>(8, BendStep{0, 20, 45, 40}), 0}},
      {"bends of more than 180 degrees", {origin, {1, 0, 0}, {0, 1, 0}, {{30, 0, 270, 20}, {30, 120, 200, 20}}, 30}},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Segment> segments = SegmentsFromBendTable(c.program);
    const BendTable table = BuildBendTable(segments);
    const std::vector<BendStep>& steps = c.program.bends;
    ASSERT_EQ(table.rows.size(), steps.size());
    EXPECT_EQ(table.bend_count, static_cast<int>(steps.size()));
    double cut_length = c.program.last_straight_mm;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("bend " + std::to_string(i + 1));
      const BendRow& row = table.rows[i];
      EXPECT_EQ(row.kind, BendRowKind::kBend);
      EXPECT_EQ(row.bend, static_cast<int>(i + 1));
      EXPECT_NEAR(row.length_mm, steps[i].length_mm, kExact);
      EXPECT_NEAR(row.rotation_deg, i == 0 ? 0.0 : steps[i].rotation_deg, kExact);
      EXPECT_NEAR(row.angle_deg, steps[i].angle_deg, kExact);
      EXPECT_NEAR(row.radius_mm, steps[i].radius_mm, kExact);
      EXPECT_NEAR(row.arc_mm, steps[i].radius_mm * steps[i].angle_deg / kDegrees, kExact);
      cut_length += steps[i].length_mm + row.arc_mm;
    }
    EXPECT_NEAR(table.last_straight_mm, c.program.last_straight_mm, kExact);
    EXPECT_NEAR(table.cut_length_mm, cut_length, kExact);
    EXPECT_NEAR(table.cut_length_mm, TotalLength(segments), kExact);
    ExpectNear(table.start, c.program.start, kExact);
    ExpectNear(table.end, segments.back().end, kExact);
    ExpectNear(table.start_direction, geometry::Unit(c.program.start_direction), kExact);
  }
}

struct XyzCase {
  const char* name;
  std::vector<Vec3> points;
  double radius;
  std::vector<BendStep> bends;  // L, R, A and radius worked out by hand from the points
  double last_straight;
};

// A tube drawn from its intersection points gives them back as its XYZ table, and its L/R/A from them.
TEST(BendTableTest, XyzTableIsThePolylineTheTubeWasDrawnFrom) {
  const XyzCase cases[] = {
      // +x, +y, +z, +x: each bend turns right-handedly a quarter about the incoming straight from the last.
      {"three quarter bends, each rotated +90",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {100, 100, 100}, {200, 100, 100}},
       20,
       {{80, 0, 90, 20}, {60, 90, 90, 20}, {60, 90, 90, 20}},
       80},
      {"the mirror image, rotated -90",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {100, 100, -100}, {200, 100, -100}},
       20,
       {{80, 0, 90, 20}, {60, -90, 90, 20}, {60, -90, 90, 20}},
       80},
      {"an offset of two 45 degree bends",
       {{0, 0, 0}, {50, 0, 0}, {80, 30, 0}, {150, 30, 0}},
       10,
       {{50 - 10 * std::tan(geometry::kPi / 8), 0, 45, 10},
        {30 * std::sqrt(2.0) - 20 * std::tan(geometry::kPi / 8), 180, 45, 10}},
       70 - 10 * std::tan(geometry::kPi / 8)},
      {"sharp corners of radius 0",
       {{0, 0, 0}, {30, 0, 0}, {30, 40, 0}, {30, 40, 25}},
       0,
       {{30, 0, 90, 0}, {40, 90, 90, 0}},
       25},
  };
  for (const XyzCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BendTable table = BuildBendTable(RoundedPolyline(c.points, c.radius));
    ASSERT_EQ(table.xyz.size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(table.xyz[i].bend, static_cast<int>(i));
      ExpectNear(table.xyz[i].point, c.points[i], kExact);
    }
    ASSERT_EQ(table.rows.size(), c.bends.size());
    for (std::size_t i = 0; i < c.bends.size(); ++i) {
      SCOPED_TRACE("bend " + std::to_string(i + 1));
      EXPECT_NEAR(table.rows[i].length_mm, c.bends[i].length_mm, kExact);
      EXPECT_NEAR(table.rows[i].rotation_deg, c.bends[i].rotation_deg, kExact);
      EXPECT_NEAR(table.rows[i].angle_deg, c.bends[i].angle_deg, kExact);
      EXPECT_NEAR(table.rows[i].radius_mm, c.bends[i].radius_mm, kExact);
      ASSERT_TRUE(table.rows[i].intersection.has_value());
      ExpectNear(*table.rows[i].intersection, c.points[i + 1], kExact);
      // The tangent points lie on the straights, r tan(A / 2) from the corner.
      const double back = c.radius * std::tan(c.bends[i].angle_deg / kDegrees / 2);
      EXPECT_NEAR(geometry::Distance(table.rows[i].tangent_start, c.points[i + 1]), back, kExact);
      EXPECT_NEAR(geometry::Distance(table.rows[i].tangent_end, c.points[i + 1]), back, kExact);
    }
    EXPECT_NEAR(table.last_straight_mm, c.last_straight, kExact);
  }
}

// A U-bend's straights are parallel: it has no intersection point, and the XYZ table takes the corners of the two
// quarter bends it is made of instead.
TEST(BendTableTest, UBendHasTheCornersOfItsTwoQuarterBendsInTheXyzTable) {
  const BendTable table =
      BuildBendTable(SegmentsFromBendTable({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{100, 0, 180, 50}}, 100}));
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_FALSE(table.rows[0].intersection.has_value());
  EXPECT_NEAR(table.rows[0].angle_deg, 180, kExact);
  ExpectNear(table.rows[0].tangent_start, {100, 0, 0}, kExact);
  ExpectNear(table.rows[0].tangent_end, {100, 100, 0}, kExact);
  const Vec3 expected[] = {{0, 0, 0}, {150, 0, 0}, {150, 100, 0}, {0, 100, 0}};
  const int numbers[] = {0, 1, 1, 2};
  ASSERT_EQ(table.xyz.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(table.xyz[i].bend, numbers[i]);
    ExpectNear(table.xyz[i].point, expected[i], kExact);
  }
}

// Each segment of a chain cut into pieces: lines into collinear lines, arcs into tangent arcs of their circle, with
// a line of zero length at the first cut.
std::vector<Segment> CutIntoPieces(const std::vector<Segment>& segments) {
  std::vector<Segment> pieces;
  for (const Segment& segment : segments) {
    if (segment.kind == Segment::Kind::kLine) {
      const Vec3 a = geometry::Add(segment.start, geometry::Scale(geometry::Sub(segment.end, segment.start), 0.3));
      const Vec3 b = geometry::Add(segment.start, geometry::Scale(geometry::Sub(segment.end, segment.start), 0.7));
      pieces.push_back({Segment::Kind::kLine, segment.start, {}, a, {}});
      pieces.push_back({Segment::Kind::kLine, a, {}, a, {}});
      pieces.push_back({Segment::Kind::kLine, a, {}, b, {}});
      pieces.push_back({Segment::Kind::kLine, b, {}, segment.end, {}});
      continue;
    }
    // The arc's through point is its middle; cut it there, each half through its own middle.
    const geometry::Circle circle = geometry::CircleThrough(segment.start, segment.through, segment.end);
    const auto middle = [&](const Vec3& p, const Vec3& q) {
      const Vec3 chord_middle = geometry::Scale(geometry::Add(p, q), 0.5);
      return geometry::Add(circle.center,
                           geometry::Scale(geometry::Unit(geometry::Sub(chord_middle, circle.center)), circle.radius));
    };
    pieces.push_back({Segment::Kind::kArc, segment.start, middle(segment.start, segment.through), segment.through, {}});
    pieces.push_back({Segment::Kind::kArc, segment.through, middle(segment.through, segment.end), segment.end, {}});
  }
  return pieces;
}

TEST(BendTableTest, MergesCollinearStraightsAndTangentArcsOfOneCircle) {
  const BendProgram program{
      {5, 5, 5}, {0, 1, 0}, {0, 0, 1}, {{40, 0, 90, 25}, {30, 70, 120, 25}, {15, -30, 60, 35}}, 50};
  const std::vector<Segment> whole = SegmentsFromBendTable(program);
  const std::vector<Segment> cut = CutIntoPieces(whole);
  ASSERT_GT(cut.size(), 2 * whole.size());
  const BendTable expected = BuildBendTable(whole);
  const BendTable table = BuildBendTable(cut);
  ASSERT_EQ(table.rows.size(), expected.rows.size());
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    SCOPED_TRACE("bend " + std::to_string(i + 1));
    EXPECT_NEAR(table.rows[i].length_mm, program.bends[i].length_mm, kExact);
    EXPECT_NEAR(table.rows[i].rotation_deg, expected.rows[i].rotation_deg, kExact);
    EXPECT_NEAR(table.rows[i].angle_deg, program.bends[i].angle_deg, kExact);
    EXPECT_NEAR(table.rows[i].arc_mm, expected.rows[i].arc_mm, kExact);
    ExpectNear(table.rows[i].tangent_start, expected.rows[i].tangent_start, kExact);
    ExpectNear(table.rows[i].tangent_end, expected.rows[i].tangent_end, kExact);
  }
  EXPECT_NEAR(table.last_straight_mm, program.last_straight_mm, kExact);
  EXPECT_NEAR(table.cut_length_mm, expected.cut_length_mm, kExact);
}

struct WarningCase {
  const char* name;
  std::vector<BendStep> bends;
  double last_straight;
  std::optional<double> min_straight;
  std::vector<std::pair<int, std::vector<std::string>>> warnings;  // bend and parts of its message
};

TEST(BendTableTest, WarnsOfShortStraightsAndOfBendsThatNeedASecondDie) {
  const WarningCase cases[] = {
      {"one die, long straights", {{50, 0, 90, 40}, {20, 90, 90, 40 * (1 + 1e-7)}}, 30, 10.0, {}},
      {"no minimum straight given", {{1, 0, 90, 40}, {0.5, 90, 90, 40}}, 0.1, std::nullopt, {}},
      {"a short straight and a second die",
       {{50, 0, 90, 50}, {4.2, 90, 45, 50}, {30, -45, 30, 40}, {12, 10, 30, 50}},
       5,
       10.0,
       {{2, {"bend 2: ", "4.2 mm", "minimum straight of 10 mm"}},
        {0, {"last straight, 5 mm", "10 mm"}},
        {3, {"bend 3: ", "40 mm", "most common radius of 50 mm", "second bend die"}}}},
      {"bends that touch have L = 0", {{20, 0, 90, 30}, {0, 90, 90, 30}}, 20, 10.0, {{2, {"bend 2: ", "0 mm"}}}},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    BendTableOptions options;
    options.min_straight_mm = c.min_straight;
    const BendTable table =
        BuildBendTable(SegmentsFromBendTable({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.bends, c.last_straight}), options);
    ASSERT_EQ(table.warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_EQ(table.warnings[i].bend, c.warnings[i].first);
      for (const std::string& part : c.warnings[i].second) {
        EXPECT_NE(table.warnings[i].message.find(part), std::string::npos) << table.warnings[i].message;
      }
    }
  }
}

// A cubic Bezier curve from `from` leaving along `in` to `to` arriving along `out`.
Segment Bezier(const Vec3& from, const Vec3& in, const Vec3& to, const Vec3& out, double reach) {
  return geometry::BSplineSegment(
      {3,
       {from, geometry::Add(from, geometry::Scale(in, reach)), geometry::Sub(to, geometry::Scale(out, reach)), to},
       {},
       {0, 1},
       {4, 4}});
}

struct BSplineCase {
  const char* name;
  Vec3 spline_end;
  Vec3 spline_out;   // the direction of the straight after the B-spline
  Vec3 bend_toward;  // the side toward which the bend after it turns
  double rotation;   // of that bend, from the bend before the B-spline
  bool warned;
};

// A B-spline piece between straights is a row of its own, and the bend after it is rotated from the bend before it.
TEST(BendTableTest, BSplinePieceIsARowOfItsOwn) {
  // Bend 1 turns from +x to +y in the XY plane (its plane's normal +z); the B-spline starts along +y.
  const BSplineCase cases[] = {
      // Leaves along -x, still in the XY plane; bend 2 turns toward +z, normal (-x) x z = +y, a quarter from +z.
      {"a B-spline in the plane of the bend before it", {-60, 130, 0}, {-1, 0, 0}, {0, 0, 1}, 90, false},
      // Leaves along +z, across bend 1's plane: no plane to rotate from.
      {"a B-spline that leaves across that plane", {0, 130, 40}, {0, 0, 1}, {1, 0, 0}, 0, true},
  };
  for (const BSplineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Segment> chain = SegmentsFromBendTable({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{40, 0, 90, 20}}, 30});
    const Vec3 spline_start = chain.back().end;
    chain.push_back(Bezier(spline_start, {0, 1, 0}, c.spline_end, c.spline_out, 25));
    const std::vector<Segment> after =
        SegmentsFromBendTable({c.spline_end, c.spline_out, c.bend_toward, {{35, 0, 90, 20}}, 15});
    chain.insert(chain.end(), after.begin(), after.end());

    const BendTable table = BuildBendTable(chain);
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.bend_count, 2);
    const BendRow& spline = table.rows[1];
    EXPECT_EQ(spline.kind, BendRowKind::kBSpline);
    EXPECT_STREQ(BendRowKindName(spline.kind), "bspline");
    EXPECT_EQ(spline.bend, 0);
    EXPECT_NEAR(spline.length_mm, 30, kExact);
    EXPECT_NEAR(spline.arc_mm, geometry::SegmentLength(chain[3]), kExact);
    EXPECT_NEAR(spline.angle_deg, 90, kExact);
    EXPECT_FALSE(spline.intersection.has_value());
    ExpectNear(spline.tangent_start, spline_start, kExact);
    ExpectNear(spline.tangent_end, c.spline_end, kExact);
    EXPECT_EQ(table.rows[2].bend, 2);
    EXPECT_NEAR(table.rows[2].length_mm, 35, kExact);
    EXPECT_NEAR(table.rows[2].rotation_deg, c.rotation, kExact);
    EXPECT_NEAR(table.cut_length_mm, TotalLength(chain), kExact);
    EXPECT_EQ(table.xyz.size(), 4u);  // start, two bends, end
    ASSERT_EQ(table.warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(table.warnings[0].bend, 2);
    }
  }
}

struct RefusalCase {
  const char* name;
  std::vector<Segment> chain;
  std::string message;  // a part of it
};

TEST(BendTableTest, RefusesChainsThatAreNoTube) {
  const RefusalCase cases[] = {
      {"no segment", {}, "at least one segment"},
      {"a gap",
       {{Segment::Kind::kLine, {0, 0, 0}, {}, {10, 0, 0}, {}}, {Segment::Kind::kLine, {10, 1, 0}, {}, {20, 1, 0}, {}}},
       "segments 0 and 1 do not meet"},
      {"a corner that turns straight back",
       {{Segment::Kind::kLine, {0, 0, 0}, {}, {10, 0, 0}, {}}, {Segment::Kind::kLine, {10, 0, 0}, {}, {5, 0, 0}, {}}},
       "turn straight back"},
      {"an arc whose points are collinear", {{Segment::Kind::kArc, {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {}}}, "collinear"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      BuildBendTable(c.chain);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace analysis
