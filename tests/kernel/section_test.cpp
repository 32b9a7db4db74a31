#include <gtest/gtest.h>

#include <cmath>

#include "kernel/kernel.h"
#include "kernel_test_models.h"

namespace standin::kernel {
namespace {

using testing::SortedMeasures;

struct BoxCutCase {
  const char* name;
  PlaneGeometry plane;
  double length;
  double area;
};

// A 10 x 20 x 30 box cut across, and obliquely through its centre.
TEST(SectionTest, BoxSectionIsTheRectangleOfTheCut) {
  const SolidShape box = SolidShape::Box({0, 0, 0}, {10, 20, 30});
  const double h = std::sqrt(0.5);
  const BoxCutCase cases[] = {
      {"across z", {{3, 4, 5}, {0, 0, 1}}, 60, 200},
      {"across x, normal pointing down the axis", {{7, 0, 0}, {-1, 0, 0}}, 100, 600},
      {"oblique through the centre", {{5, 10, 15}, {h, 0, h}}, 40 + 20 * std::sqrt(2.0), 200 * std::sqrt(2.0)},
  };
  for (const BoxCutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (SectionMethod method : {SectionMethod::kCulled, SectionMethod::kWholeBody}) {
      const std::vector<Wire> wires = SectionByPlane(box, c.plane, method);
      ASSERT_EQ(wires.size(), 1u);
      EXPECT_TRUE(wires[0].closed);
      EXPECT_EQ(wires[0].curves.size(), 4u);
      for (const CurveShape& curve : wires[0].curves) EXPECT_EQ(curve.Kind(), "line");
      // The curves follow each other end to start.
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_LT(testing::Distance(wires[0].curves[i].End(), wires[0].curves[(i + 1) % 4].Start()), 1e-7);
      }
      const WireMeasure measure = MeasureWire(wires[0], c.plane.normal);
      EXPECT_NEAR(measure.length, c.length, 1e-9 * c.length);
      EXPECT_NEAR(measure.area, c.area, 1e-9 * c.area);
    }
  }
}

TEST(SectionTest, PlaneThatMissesGivesNoWires) {
  const SolidShape box = SolidShape::Box({0, 0, 0}, {10, 20, 30});
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  for (SectionMethod method : {SectionMethod::kCulled, SectionMethod::kWholeBody}) {
    EXPECT_TRUE(SectionByPlane(box, {{0, 0, 31}, {0, 0, 1}}, method).empty());
    EXPECT_TRUE(SectionByPlane(tube, {{-6, 0, 0}, {1, 0, 0}}, method).empty());
  }
}

TEST(SectionTest, OpenWireEnclosesNoArea) {
  const Wire open{{CurveShape::Line({0, 0, 0}, {1, 0, 0}), CurveShape::Line({1, 0, 0}, {1, 1, 0})}, false};
  const WireMeasure measure = MeasureWire(open, {0, 0, 1});
  EXPECT_NEAR(measure.length, 2, 1e-12);
  EXPECT_EQ(measure.area, 0);
}

// A closed loop of a half circle and its diameter, measured in planes tilted from the loop's own: the enclosed
// area shrinks with the cosine of the tilt.
TEST(SectionTest, AreaIsMeasuredInThePlaneNormalToTheGivenNormal) {
  const Wire half_disc{
      {CurveShape::ArcThroughPoints({2, 0, 0}, {0, 2, 0}, {-2, 0, 0}), CurveShape::Line({-2, 0, 0}, {2, 0, 0})}, true};
  for (double degrees : {0.0, 30.0, 60.0, 180.0}) {
    SCOPED_TRACE(degrees);
    const double angle = degrees * M_PI / 180;
    const WireMeasure measure = MeasureWire(half_disc, {0, std::sin(angle), std::cos(angle)});
    EXPECT_NEAR(measure.area, 2 * M_PI * std::abs(std::cos(angle)), 1e-12);
    EXPECT_NEAR(measure.length, 2 * M_PI + 4, 1e-12);
  }
}

// The cull hands the section only the faces near the plane; the curves must be those of the whole body, also where
// the plane cuts the body in several places and where it grazes a joint between segments.
TEST(SectionTest, CulledSectionEqualsWholeBodySection) {
  const std::vector<CurveShape> centerline = testing::Meander(12);
  const SolidShape tube = SolidShape::Tube(centerline, 5, 4);
  std::vector<std::pair<std::string, PlaneGeometry>> planes;
  for (std::size_t i = 0; i < centerline.size(); i += 5) {
    planes.push_back({"normal at segment " + std::to_string(i), testing::MidNormalPlane(centerline[i])});
  }
  planes.push_back({"at a joint", PlaneGeometry{centerline[3].End(), centerline[3].TangentAtLengthFraction(1.0)}});
  planes.push_back({"along the climb, cutting many segments", PlaneGeometry{{30, 30, 30}, {0.3, -0.2, 0.9}}});
  planes.push_back({"containing the first run", PlaneGeometry{{0, 0, 0}, {0, 0, 1}}});
  for (const auto& [name, plane] : planes) {
    SCOPED_TRACE(name);
    const std::vector<Wire> culled = SectionByPlane(tube, plane, SectionMethod::kCulled);
    const std::vector<Wire> whole = SectionByPlane(tube, plane, SectionMethod::kWholeBody);
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(culled.size(), whole.size());
    const std::vector<WireMeasure> culled_measures = SortedMeasures(culled, plane.normal);
    const std::vector<WireMeasure> whole_measures = SortedMeasures(whole, plane.normal);
    for (std::size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(culled_measures[i].length, whole_measures[i].length, 1e-9 * whole_measures[i].length);
      EXPECT_NEAR(culled_measures[i].area, whole_measures[i].area, 1e-9 * whole_measures[i].area + 1e-12);
    }
  }
}

}  // namespace
}  // namespace standin::kernel
