// What a user checks on a tube built in code: the section datum plane passes through the middle of the segment
// curve, normal to its chord, and the section curve feature holds the two closed loops of the tube's annulus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "standin/driver.h"
#include "support/case_table.h"
#include "support/host_fixture.h"
#include "support/vector_math.h"

namespace centerline_test {
namespace {

using standin::Tag;
using TovanOpen::Point3d;
using TovanOpen::Vector3d;

Point3d ToPoint(const geometry::Vec3& p) { return {p[0], p[1], p[2]}; }

double SignedDistance(const standin::PlaneView& plane, const Point3d& p) {
  return Dot(Between(plane.origin, p), plane.normal);
}

struct TubeCase {
  const char* name;
  std::vector<standin::SegmentSpec> centerline;
  std::size_t segment;
  Point3d mid_curve_point;
  Point3d chord_midpoint;
  Vector3d chord_direction;
  double sagitta;
};

const double kHalfRoot2 = std::sqrt(0.5);
const TubeCase kTubeCases[] = {
    {"straight tube", StraightCenterline(), 0, {20, 0, 0}, {20, 0, 0}, {1, 0, 0}, 0},
    // The quarter arc about (40, 0, 20) of radius 20: its midpoint lies off the chord's midpoint by the sagitta.
    {"bent tube, arc segment",
     LineAndArcCenterline(),
     1,
     {40 + 20 * kHalfRoot2, 0, 20 - 20 * kHalfRoot2},
     {50, 0, 10},
     {kHalfRoot2, 0, kHalfRoot2},
     20 * (1 - kHalfRoot2)},
    // Apart in every coordinate, so that no coordinate of the midpoint or the normal can be wrong unseen.
    {"straight tube in no coordinate plane",
     {Line({3, -7, 11}, {23, 5, 31})},
     0,
     {13, -1, 21},
     {13, -1, 21},
     {20 / std::sqrt(944.0), 12 / std::sqrt(944.0), 20 / std::sqrt(944.0)},
     0},
};

void PrintTo(const TubeCase& c, std::ostream* out) { *out << c.name; }

class ConstructionGeometryTest : public HostTest, public ::testing::WithParamInterface<TubeCase> {};

TEST_P(ConstructionGeometryTest, DatumPlaneThroughTheMidCurvePointCutsTheAnnulus) {
  const TubeCase& c = GetParam();
  const TubeModel model = AddTubeModel(c.centerline);
  const Tag instance = model.instances[c.segment];
  standin::UpdateCustomFeature(instance);
  const std::vector<Tag> construction = standin::ConstructionFeatures(instance);
  ASSERT_EQ(construction.size(), 2u);

  const standin::PlaneView plane = standin::DescribeDatumPlane(construction[0]);
  EXPECT_NEAR(Dot(plane.normal, plane.normal), 1.0, 1e-12);
  EXPECT_NEAR(std::abs(Dot(plane.normal, c.chord_direction)), 1.0, 1e-12);
  EXPECT_NEAR(SignedDistance(plane, c.mid_curve_point), 0.0, 1e-9);
  // The plane's own point is the curve's midpoint, which for an arc lies off the chord's midpoint by the sagitta.
  EXPECT_NEAR(Length(Between(plane.origin, c.mid_curve_point)), 0.0, 1e-9);
  EXPECT_NEAR(Length(Between(plane.origin, c.chord_midpoint)), c.sagitta, 1e-9);

  const standin::SectionView section = standin::DescribeSectionCurve(construction[1]);
  EXPECT_EQ(section.bodies, std::vector<Tag>{model.body});
  EXPECT_TRUE(section.body_hidden);
  ASSERT_EQ(section.loops.size(), 2u);
  std::vector<double> areas;
  for (const standin::LoopView& loop : section.loops) {
    EXPECT_TRUE(loop.closed);
    areas.push_back(loop.area);
    for (const standin::CurveView& curve : loop.curves) {
      for (const geometry::Vec3& sample : curve.samples) EXPECT_NEAR(SignedDistance(plane, ToPoint(sample)), 0.0, 1e-7);
      // The tube's section circles are centred on the centerline.
      if (curve.center) {
        EXPECT_NEAR(Length(Between(ToPoint(*curve.center), c.mid_curve_point)), 0.0, 1e-6);
      }
    }
  }
  std::sort(areas.begin(), areas.end());
  const double annulus = kPi * (kOuterRadius * kOuterRadius - kInnerRadius * kInnerRadius);
  EXPECT_NEAR(areas[1] - areas[0], annulus, 1e-6 * annulus);
  EXPECT_NEAR(areas[0], kPi * kInnerRadius * kInnerRadius, 1e-6 * annulus);
}

INSTANTIATE_TEST_SUITE_P(Tubes, ConstructionGeometryTest, ::testing::ValuesIn(kTubeCases), NameOfCase());

}  // namespace
}  // namespace centerline_test
