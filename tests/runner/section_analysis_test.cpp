/*
 * Checks how a plane section made of loops is reduced to the figures of the region around a point,
 * and how model points become sketch coordinates. Synthetic circles and half circles, built
 * without any kernel geometry, go through AnalyseSection together with a point. A table of
 * nestings checks the totals of the region and of the loops left out of it, and a second test
 * checks the figures kept per loop. The expected numbers come from closed circle formulas.
 */
#include "runner/section_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using runner::AnalyseSection;
using runner::Point2;
using runner::SectionFigures;
using standin::LoopView;

constexpr double kPi = 3.14159265358979323846;

// A closed circle in the sketch plane with exact area and length, sampled densely enough for containment tests.
LoopView Circle(double cx, double cy, double radius) {
  standin::CurveView curve;
  curve.kind = "circle";
  curve.closed = true;
  curve.length = 2 * kPi * radius;
  curve.center = standin::Point3d{cx, cy, 0};
  curve.radius = radius;
  // The inclusive bound gives 257 samples, the last one back at the first up to rounding.
  for (int i = 0; i <= 256; ++i) {
    const double a = 2 * kPi * i / 256;
    curve.samples.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), 0});
  }
  curve.start = curve.end = curve.samples.front();
  // Length and area come from the formulas, not the samples: the 256-sided polygon's area is about
  // 1e-4 too small in relative terms, far outside the 1e-9 tolerance used below.
  return LoopView{{curve}, true, curve.length, kPi * radius * radius};
}

// An open half circle: it bounds nothing.
LoopView OpenArc(double cx, double cy, double radius) {
  LoopView loop = Circle(cx, cy, radius);
  // Samples 0 to 128 remain, which are the angles from 0 to pi, because 2 * pi * 128 / 256 is pi.
  loop.curves[0].samples.resize(129);
  loop.curves[0].closed = false;
  loop.closed = false;
  loop.length = kPi * radius;
  loop.area = 0;
  return loop;
}

double Disc(double radius) { return kPi * radius * radius; }

// Expected areas alternate in sign with nesting while perimeters add up: radii 10, 7 and 3 give
// 100 - 49 + 9 = 60 times pi, but 2 * pi * 20. The other_ fields cover the loops outside the
// region.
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
    // The assertion ends the whole test, so later cases do not run after a mismatch here.
    ASSERT_EQ(figures.loops.size(), c.loops.size());
    EXPECT_EQ(figures.has_region, c.has_region);
    // Adding 1 keeps an absolute tolerance of 1e-9 when the expected value is zero.
    EXPECT_NEAR(figures.net_area, c.net_area, 1e-9 * (1 + c.net_area));
    EXPECT_NEAR(figures.perimeter, c.perimeter, 1e-9 * (1 + c.perimeter));
    // The diameter of the disc with the same net area: 9 * pi gives 6, and no region gives 0.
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
  // The bore bounds the region without enclosing the point, so in_region and encloses_point must
  // stay separate.
  EXPECT_TRUE(figures.loops[1].in_region);
  EXPECT_FALSE(figures.loops[2].closed);
  EXPECT_EQ(figures.loops[2].area, 0);
  EXPECT_DOUBLE_EQ(figures.loops[1].area, Disc(4));
  EXPECT_DOUBLE_EQ(figures.loops[1].length, 2 * kPi * 4);
}

TEST(SectionAnalysis, MapsModelPointsIntoSketchCoordinates) {
  standin::SketchView sketch;
  sketch.origin = {1, 2, 3};
  sketch.x_axis = {0, 1, 0};
  sketch.y_axis = {0, 0, 1};
  sketch.normal = {1, 0, 0};
  // Subtracting the origin leaves (6, 3, 4), whose products with the two axes are 3 and 4.
  const Point2 p = runner::ToSketchCoordinates(sketch, {7, 5, 7});  // the offset along the normal drops out
  EXPECT_DOUBLE_EQ(p.x, 3);
  EXPECT_DOUBLE_EQ(p.y, 4);
}

}  // namespace
