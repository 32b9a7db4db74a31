#include "analysis/section_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "loop_fixtures.h"

namespace {

using analysis::AnalyseSection;
using analysis::Point2;
using analysis::RegionMode;
using analysis::RegionRule;
using analysis::SectionFigures;
using geometry::LoopView;

using analysis_test::Circle;
using analysis_test::kPi;
using analysis_test::OpenArc;
using analysis_test::Rectangle;

double Disc(double radius) { return kPi * radius * radius; }

struct Case {
  const char* name;
  std::vector<LoopView> loops;
  Point2 point;
  bool has_region;
  double net_area;
  double perimeter;
  int other_count;
  double other_area;
};

TEST(SectionAnalysis, RegionAroundThePointByNesting) {
  const Case cases[] = {
      // A tube cut across its axis: the point lies in the bore, yet the region is the annulus.
      {"annulus, point in the bore",
       {Circle(0, 0, 5), Circle(0, 0, 4)},
       {0, 0},
       true,
       Disc(5) - Disc(4),
       2 * kPi * 9,
       0,
       0},
      {"annulus, point in the wall",
       {Circle(0, 0, 5), Circle(0, 0, 4)},
       {4.5, 0},
       true,
       Disc(5) - Disc(4),
       2 * kPi * 9,
       0,
       0},
      {"loops in any order", {Circle(0, 0, 4), Circle(0, 0, 5)}, {0, 0}, true, Disc(5) - Disc(4), 2 * kPi * 9, 0, 0},
      {"solid rod", {Circle(1, 2, 3)}, {1, 2}, true, Disc(3), 2 * kPi * 3, 0, 0},
      // A plane across a U-bend cuts both legs; only the leg around the point is the region.
      {"U-bend",
       {Circle(0, 0, 5), Circle(0, 0, 4), Circle(30, 0, 5), Circle(30, 0, 4)},
       {0, 0},
       true,
       Disc(5) - Disc(4),
       2 * kPi * 9,
       2,
       Disc(5) - Disc(4)},
      {"island in a hole",
       {Circle(0, 0, 10), Circle(0, 0, 7), Circle(0, 0, 3)},
       {0, 0},
       true,
       Disc(10) - Disc(7) + Disc(3),
       2 * kPi * 20,
       0,
       0},
      {"point outside every loop", {Circle(0, 0, 5), Circle(0, 0, 4)}, {20, 0}, false, 0, 0, 2, Disc(5) - Disc(4)},
      {"open loop stays outside the region",
       {Circle(0, 0, 5), OpenArc(0, 0, 2)},
       {0, 0},
       true,
       Disc(5),
       2 * kPi * 5,
       1,
       0},
      {"no loops", {}, {0, 0}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SectionFigures figures = AnalyseSection(c.loops, c.point);
    ASSERT_EQ(figures.loops.size(), c.loops.size());
    EXPECT_EQ(figures.has_region, c.has_region);
    EXPECT_NEAR(figures.net_area, c.net_area, 1e-9 * (1 + c.net_area));
    EXPECT_NEAR(figures.perimeter, c.perimeter, 1e-9 * (1 + c.perimeter));
    EXPECT_NEAR(figures.equivalent_diameter, std::sqrt(4 * c.net_area / kPi), 1e-9);
    EXPECT_EQ(figures.other_loop_count, c.other_count);
    EXPECT_NEAR(figures.other_area, c.other_area, 1e-9 * (1 + c.other_area));
  }
}

TEST(SectionAnalysis, LoopFiguresCarryTheLoopsOwnValues) {
  const SectionFigures figures = AnalyseSection({Circle(0, 0, 5), Circle(0, 0, 4), OpenArc(20, 0, 1)}, {4.5, 0});
  ASSERT_EQ(figures.loops.size(), 3u);
  EXPECT_TRUE(figures.loops[0].encloses_point);
  EXPECT_FALSE(figures.loops[1].encloses_point);  // the point lies in the wall, outside the bore
  EXPECT_FALSE(figures.loops[2].encloses_point);
  EXPECT_EQ(figures.loops[0].depth, 0);
  EXPECT_EQ(figures.loops[1].depth, 1);
  EXPECT_TRUE(figures.loops[1].in_region);
  EXPECT_FALSE(figures.loops[2].closed);
  EXPECT_EQ(figures.loops[2].area, 0);
  EXPECT_DOUBLE_EQ(figures.loops[1].area, Disc(4));
  EXPECT_DOUBLE_EQ(figures.loops[1].length, 2 * kPi * 4);
}

TEST(SectionAnalysis, MapsModelPointsIntoSketchCoordinates) {
  analysis::SketchFrame sketch;
  sketch.origin = {1, 2, 3};
  sketch.x_axis = {0, 1, 0};
  sketch.y_axis = {0, 0, 1};
  const Point2 p = analysis::ToSketchCoordinates(sketch, {7, 5, 7});  // the offset along the normal drops out
  EXPECT_DOUBLE_EQ(p.x, 3);
  EXPECT_DOUBLE_EQ(p.y, 4);
}

// A block with a bore, cut through the cross hole that breaks the ring of its section: two strips of material,
// neither around the point.
std::vector<LoopView> CrossHoleSection() { return {Rectangle(-10, 3, 10, 8), Rectangle(-10, -8, 10, -3)}; }

// A plane across a U-bend: the tube around the point and its other leg.
std::vector<LoopView> UBendSection() { return {Circle(0, 0, 5), Circle(0, 0, 4), Circle(30, 0, 5), Circle(30, 0, 4)}; }

TEST(SectionAnalysis, RegionRulesPickTheLoopsThatAreTheSection) {
  struct RuleCase {
    const char* name;
    std::vector<LoopView> loops;
    Point2 point;
    RegionRule rule;
    double net_area;
    std::vector<bool> in_region;
    std::string flag;  // "empty", "ambiguous", "far" or none
  };
  const double annulus = Disc(5) - Disc(4);
  const RuleCase cases[] = {
      {"cross hole, enclosing: nothing holds the point",
       CrossHoleSection(),
       {0, 0},
       {RegionMode::kEnclosing, {}},
       0,
       {false, false},
       "empty"},
      {"cross hole, nearest: both strips lie at the same distance",
       CrossHoleSection(),
       {0, 0},
       {RegionMode::kNearest, {}},
       200,
       {true, true},
       ""},
      {"cross hole, nearest within a radius short of the strips",
       CrossHoleSection(),
       {0, 0},
       {RegionMode::kNearest, 2.0},
       0,
       {false, false},
       "empty"},
      {"cross hole, largest: the strips tie",
       CrossHoleSection(),
       {0, 0},
       {RegionMode::kLargest, {}},
       100,
       {true, false},
       "ambiguous"},
      {"cross hole, all", CrossHoleSection(), {0, 0}, {RegionMode::kAll, {}}, 200, {true, true}, ""},
      {"U-bend, nearest: the far leg lies beyond twice the bore's distance",
       UBendSection(),
       {0, 0},
       {RegionMode::kNearest, {}},
       annulus,
       {true, true, false, false},
       ""},
      {"U-bend, nearest within a radius that reaches the far leg",
       UBendSection(),
       {0, 0},
       {RegionMode::kNearest, 30.0},
       2 * annulus,
       {true, true, true, true},
       ""},
      {"U-bend, all", UBendSection(), {0, 0}, {RegionMode::kAll, {}}, 2 * annulus, {true, true, true, true}, ""},
      {"a solid inside another adds to it",
       {Rectangle(-8, -8, 8, 8, 0), Rectangle(-2, -2, 2, 2, 1)},
       {0, 0},
       {},
       256 + 16,
       {true, true},
       ""},
      {"a hole of the same solid takes from it",
       {Rectangle(-8, -8, 8, 8, 0), Rectangle(-2, -2, 2, 2, 0)},
       {0, 0},
       {},
       256 - 16,
       {true, true},
       ""},
      {"nearest: a hole near the point brings the plate it is a hole of",
       {Rectangle(-50, -50, 50, 50), Circle(2, 0, 1)},
       {0, 0},
       {RegionMode::kNearest, {}},
       10000 - Disc(1),
       {true, true},
       ""},
      {"nearest: the material that holds the point counts whatever the radius",
       {Circle(0, 0, 5)},
       {0, 0},
       {RegionMode::kNearest, 1.0},
       Disc(5),
       {true},
       ""},
      {"nearest: a loop just beyond the cap",
       {Circle(3, 0, 1), Circle(0, -5.1, 1)},
       {0, 0},
       {RegionMode::kNearest, {}},
       Disc(1),
       {true, false},
       "ambiguous"},
      {"largest, far from the point", {Circle(0, 0, 5)}, {40, 0}, {RegionMode::kLargest, {}}, Disc(5), {true}, "far"},
      {"the point on a loop", {Rectangle(-5, -5, 5, 5)}, {5 - 1e-12, 1}, {}, 100, {true}, "ambiguous"},
      {"nearest: the point on a loop",
       {Rectangle(-5, -5, 5, 5)},
       {5 - 1e-12, 1},
       {RegionMode::kNearest, {}},
       100,
       {true},
       "ambiguous"},
      {"tube: the point on a loop",
       {Rectangle(-5, -5, 5, 5)},
       {5 - 1e-12, 1},
       {RegionMode::kTube, 5.0},
       100,
       {true},
       "ambiguous"},
      {"largest: the point on a loop decides nothing",
       {Rectangle(-5, -5, 5, 5)},
       {5 - 1e-12, 1},
       {RegionMode::kLargest, {}},
       100,
       {true},
       ""},
      {"largest: a ring beside the one around the point, larger, not a tie",
       {Circle(0, 0, 5), Circle(0, 0, 4, true), Circle(16, 0, 8), Circle(16, 0, 6, true), Circle(0, 12, 2)},
       {0, 0},
       {RegionMode::kLargest, {}},
       Disc(8) - Disc(6),
       {false, false, true, true, false},
       ""},
      {"all: open loops stay out",
       {Circle(0, 0, 5), Circle(0, 0, 4, true), OpenArc(20, 0, 3)},
       {0, 0},
       {RegionMode::kAll, {}},
       annulus,
       {true, true, false},
       ""},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool empty = c.flag == "empty", ambiguous = c.flag == "ambiguous", far = c.flag == "far";
    const SectionFigures figures = AnalyseSection(c.loops, c.point, c.rule);
    EXPECT_EQ(figures.mode, c.rule.mode);
    EXPECT_NEAR(figures.net_area, c.net_area, 1e-9 * (1 + c.net_area));
    ASSERT_EQ(figures.loops.size(), c.in_region.size());
    for (std::size_t i = 0; i < c.in_region.size(); ++i) EXPECT_EQ(figures.loops[i].in_region, c.in_region[i]) << i;
    EXPECT_EQ(figures.has_region, c.net_area > 0);
    EXPECT_EQ(figures.flags.empty, empty);
    EXPECT_EQ(figures.flags.ambiguous, ambiguous) << figures.flags.ambiguity;
    EXPECT_EQ(figures.flags.far, far);
    // One warning per flag, each saying what it flags.
    const std::vector<std::string> warnings = analysis::RegionWarnings(figures);
    EXPECT_EQ(warnings.size(), (empty ? 1u : 0u) + (ambiguous ? 1u : 0u) + (far ? 1u : 0u));
    for (const std::string& warning : warnings) {
      const bool says = (empty && warning.find("no closed loop") != std::string::npos) ||
                        (ambiguous && warning.find("ambiguous") != std::string::npos) ||
                        (far && warning.find("farther than its own size") != std::string::npos);
      EXPECT_TRUE(says) << warning;
    }
  }
}

// The area of a circle of radius r beyond the chord at distance d from its centre.
double CircleSegment(double r, double d) { return r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d); }

// The material of a tube (radii r < r_outer about the origin) beyond the line y = w (w > 0, side +1) or y = -w
// (side -1): what is left of the ring where a cross slot of width 2 w passes through the axis.
LoopView HalfRing(double r, double r_outer, double w, int side) {
  using analysis_test::ArcCurve;
  using analysis_test::LineCurve;
  const double a_outer = std::asin(w / r_outer);
  const double a_inner = std::asin(w / r);
  const double x_outer = std::sqrt(r_outer * r_outer - w * w);
  const double x_inner = std::sqrt(r * r - w * w);
  const double y = side * w;
  const double area = CircleSegment(r_outer, w) - CircleSegment(r, w);
  if (side > 0) {
    return analysis_test::Loop(
        {ArcCurve(0, 0, r_outer, a_outer, kPi - 2 * a_outer), LineCurve(-x_outer, y, -x_inner, y),
         ArcCurve(0, 0, r, kPi - a_inner, -(kPi - 2 * a_inner)), LineCurve(x_inner, y, x_outer, y)},
        area);
  }
  return analysis_test::Loop(
      {ArcCurve(0, 0, r_outer, kPi + a_outer, kPi - 2 * a_outer), LineCurve(x_outer, y, x_inner, y),
       ArcCurve(0, 0, r, -a_inner, -(kPi - 2 * a_inner)), LineCurve(-x_inner, y, -x_outer, y)},
      area);
}

// A rod of radius r flatted down to its axis: the half disc y <= 0, whose flat passes through the point, so that
// the point lies on its boundary and inside no loop.
LoopView HalfDisc(double r) {
  return analysis_test::Loop({analysis_test::ArcCurve(0, 0, r, kPi, kPi), analysis_test::LineCurve(r, 0, -r, 0)},
                             kPi * r * r / 2);
}

// The tube rule: a loop around the point decides as enclosing does; else, through a hole or slot that breaks the
// ring, the pieces within the tube's outer radius of the point, flagged broken; with no radius known, nothing.
TEST(SectionAnalysis, TubeRuleTakesTheBrokenRingWithinTheTubesRadius) {
  struct TubeCase {
    const char* name;
    std::vector<LoopView> loops;
    std::optional<double> radius;
    double net_area;
    std::vector<bool> in_region;
    bool broken;
    bool ambiguous;  // the point lies on a loop
  };
  const double half_ring = CircleSegment(8, 1) - CircleSegment(6.5, 1);
  const TubeCase cases[] = {
      {"whole ring: as enclosing",
       {Circle(0, 0, 8), Circle(0, 0, 6.5)},
       8.0,
       Disc(8) - Disc(6.5),
       {true, true},
       false,
       false},
      {"whole ring, radius unknown: as enclosing",
       {Circle(0, 0, 8), Circle(0, 0, 6.5)},
       {},
       Disc(8) - Disc(6.5),
       {true, true},
       false,
       false},
      {"ring broken by a cross slot: both halves, 6.5 mm from the point",
       {HalfRing(6.5, 8, 1, 1), HalfRing(6.5, 8, 1, -1)},
       8.0,
       2 * half_ring,
       {true, true},
       true,
       false},
      {"broken ring and a far loop 13.18 mm away: the far loop is left out",
       {HalfRing(6.5, 8, 1, 1), HalfRing(6.5, 8, 1, -1), Circle(21.18, 0, 8)},
       8.0,
       2 * half_ring,
       {true, true, false},
       true,
       false},
      {"half rod flatted through the point: the half disc, the point on its flat",
       {HalfDisc(6)},
       6.0,
       Disc(6) / 2,
       {true},
       true,
       true},
      {"broken ring, radius unknown: empty",
       {HalfRing(6.5, 8, 1, 1), HalfRing(6.5, 8, 1, -1)},
       {},
       0,
       {false, false},
       true,
       false},
      {"block through its cross hole: the strips are beyond the tube's radius",
       CrossHoleSection(),
       2.0,
       0,
       {false, false},
       true,
       false},
  };
  for (const TubeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SectionFigures figures = AnalyseSection(c.loops, {0, 0}, {RegionMode::kTube, c.radius});
    EXPECT_EQ(figures.mode, RegionMode::kTube);
    EXPECT_NEAR(figures.net_area, c.net_area, 1e-9 * (1 + c.net_area));
    ASSERT_EQ(figures.loops.size(), c.in_region.size());
    for (std::size_t i = 0; i < c.in_region.size(); ++i) EXPECT_EQ(figures.loops[i].in_region, c.in_region[i]) << i;
    EXPECT_EQ(figures.flags.broken, c.broken);
    EXPECT_EQ(figures.flags.empty, c.net_area == 0);
    EXPECT_EQ(figures.flags.ambiguous, c.ambiguous) << figures.flags.ambiguity;
    EXPECT_DOUBLE_EQ(figures.radius, c.radius.value_or(0));
    // A broken ring with a region says so and names the radius; one without says why it is empty.
    const std::vector<std::string> warnings = analysis::RegionWarnings(figures);
    const auto says = [&](const std::string& text) {
      return std::any_of(warnings.begin(), warnings.end(),
                         [&](const std::string& w) { return w.find(text) != std::string::npos; });
    };
    EXPECT_EQ(says("ring is broken"), c.broken && c.net_area > 0);
    if (c.net_area == 0) {
      EXPECT_TRUE(says(c.radius ? "outer radius of" : "radius here is not known"));
    }
  }
}

// A tube cut through a nut on it: the nut is a solid of its own around the tube. The region of a section of the
// tube's centerline comes from the tube's loops alone; the nut's loops are other loops, whichever rule picks.
TEST(SectionAnalysis, RegionOfOneSolidLeavesTheOtherSolidsLoopsAside) {
  LoopView nut_inner = Circle(0, 0, 5.5);
  nut_inner.solid = 1;
  const std::vector<LoopView> loops = {Circle(0, 0, 5), Circle(0, 0, 4), Rectangle(-8, -8, 8, 8, 1), nut_inner};
  struct SolidCase {
    const char* name;
    RegionRule rule;
    int solid;
    double net_area;
    std::vector<bool> in_region;
  };
  const SolidCase cases[] = {
      {"tube rule, the tube's solid", {RegionMode::kTube, 5.0}, 0, Disc(5) - Disc(4), {true, true, false, false}},
      {"enclosing, the tube's solid", {RegionMode::kEnclosing, {}}, 0, Disc(5) - Disc(4), {true, true, false, false}},
      {"largest, the tube's solid", {RegionMode::kLargest, {}}, 0, Disc(5) - Disc(4), {true, true, false, false}},
      {"enclosing, the nut's solid", {RegionMode::kEnclosing, {}}, 1, 256 - Disc(5.5), {false, false, true, true}},
  };
  for (const SolidCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SectionFigures figures = AnalyseSection(loops, {0, 0}, c.rule, c.solid);
    EXPECT_NEAR(figures.net_area, c.net_area, 1e-6);
    EXPECT_EQ(figures.other_loop_count, 2);
    ASSERT_EQ(figures.loops.size(), c.in_region.size());
    for (std::size_t i = 0; i < c.in_region.size(); ++i) EXPECT_EQ(figures.loops[i].in_region, c.in_region[i]) << i;
    EXPECT_FALSE(figures.flags.empty);
  }
}

TEST(SectionAnalysis, NearestRuleReportsTheCapItUsed) {
  EXPECT_DOUBLE_EQ(AnalyseSection(UBendSection(), {0, 0}, {RegionMode::kNearest, {}}).radius, 8);
  EXPECT_DOUBLE_EQ(AnalyseSection(UBendSection(), {0, 0}, {RegionMode::kNearest, 12.5}).radius, 12.5);
}

TEST(SectionAnalysis, RegionModeNamesReadBack) {
  for (const RegionMode mode :
       {RegionMode::kTube, RegionMode::kEnclosing, RegionMode::kNearest, RegionMode::kLargest, RegionMode::kAll}) {
    EXPECT_EQ(analysis::ParseRegionMode(analysis::RegionModeName(mode)), mode);
  }
  EXPECT_FALSE(analysis::ParseRegionMode("biggest").has_value());
}

}  // namespace
