// What a user sees after full updates of instances on a tube: each segment's sketch on its datum plane, holding
// the annulus of the tube's section in its own coordinates, named in update order and found again later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sketch_test_support.h"
#include "support/vector_math.h"

namespace centerline_test {
namespace {

using standin::Point3d;
using standin::Tag;
using standin::Vector3d;

// The sketch feature that the instance declared, and its sketch.
Tag SketchOf(Tag instance) {
  const std::vector<Tag> outputs = standin::OutputFeatures(instance);
  EXPECT_EQ(outputs.size(), 1u);
  for (const Tag sketch : standin::Sketches()) {
    if (!outputs.empty() && standin::DescribeSketch(sketch).feature == outputs[0]) return sketch;
  }
  ADD_FAILURE() << "no sketch has the declared feature";
  return 0;
}

Tag ConstructionFeatureNamed(Tag instance, const std::string& name) {
  for (const Tag feature : standin::ConstructionFeatures(instance)) {
    if (standin::ObjectName(feature) == name) return feature;
  }
  ADD_FAILURE() << "no construction feature " << name;
  return 0;
}

// The sketch lies on the datum plane, and its curves are the two circles of the annulus about `center`, given in
// the sketch's own coordinates.
void ExpectAnnulusOnDatumPlane(Tag instance, const Point3d& center) {
  const Tag sketch = SketchOf(instance);
  ASSERT_NE(sketch, 0u);
  const standin::SketchView view = standin::DescribeSketch(sketch);
  const standin::PlaneView plane = standin::DescribeDatumPlane(ConstructionFeatureNamed(instance, "DatumPlaneFeature"));
  EXPECT_NEAR(Dot(Between(plane.origin, view.origin), plane.normal), 0.0, 1e-9);
  EXPECT_NEAR(std::abs(Dot(view.normal, plane.normal)), 1.0, 1e-9);
  EXPECT_FALSE(view.active);
  EXPECT_EQ(view.projected_from, std::vector<Tag>{ConstructionFeatureNamed(instance, "SectionCurveFeature")});

  ASSERT_EQ(view.loops.size(), 2u);
  std::vector<double> radii;
  double areas = 0;
  for (const standin::LoopView& loop : view.loops) {
    EXPECT_TRUE(loop.closed);
    ASSERT_EQ(loop.curves.size(), 1u);
    const standin::CurveView& circle = loop.curves[0];
    EXPECT_EQ(circle.kind, "circle");
    ASSERT_TRUE(circle.center.has_value());
    EXPECT_NEAR((*circle.center)[0], center.X, 1e-6);
    EXPECT_NEAR((*circle.center)[1], center.Y, 1e-6);
    EXPECT_NEAR((*circle.center)[2], 0.0, 1e-9);
    radii.push_back(circle.radius);
    areas += loop.area;
  }
  std::sort(radii.begin(), radii.end());
  EXPECT_NEAR(radii[0], kInnerRadius, 1e-6);
  EXPECT_NEAR(radii[1], kOuterRadius, 1e-6);
  // The two loops together enclose pi (R^2 + r^2); the material between them is pi (R^2 - r^2).
  EXPECT_NEAR(areas, kPi * (kOuterRadius * kOuterRadius + kInnerRadius * kInnerRadius), 1e-3);
}

// The sketch's z axis points from the plane toward the segment end, and its x axis is the expected unit vector.
void ExpectFrameTowardEnd(const standin::SketchView& view, const Point3d& segment_end, const Vector3d& x_axis) {
  EXPECT_GT(Dot(view.normal, Between(view.origin, segment_end)), 0.0);
  EXPECT_NEAR(view.x_axis.X, x_axis.X, 1e-9);
  EXPECT_NEAR(view.x_axis.Y, x_axis.Y, 1e-9);
  EXPECT_NEAR(view.x_axis.Z, x_axis.Z, 1e-9);
}

class SketchOnTubeTest : public HostTest {};

TEST_F(SketchOnTubeTest, LineSegmentSketchIsCentredOnItsOrigin) {
  const TubeModel model = AddTubeModel(StraightCenterline());
  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(model.instances[0]);
  ASSERT_FALSE(outcome.handler_error) << *outcome.handler_error;
  EXPECT_EQ(outcome.post_update_results, std::vector<int>{0});
  EXPECT_TRUE(standin::Diagnostics(model.instances[0]).empty());

  ASSERT_EQ(standin::Sketches().size(), 1u);
  const standin::SketchView view = standin::DescribeSketch(standin::Sketches()[0]);
  EXPECT_EQ(view.name, "SECTION_SKETCH_1");
  // A normal along world X takes world Y as its reference, which gives the x axis -Z.
  ExpectFrameTowardEnd(view, {40, 0, 0}, {0, 0, -1});
  ExpectAnnulusOnDatumPlane(model.instances[0], {0, 0, 0});
}

TEST_F(SketchOnTubeTest, ArcSegmentSketchIsCentredOnTheMidCurvePoint) {
  const TubeModel model = AddTubeModel(LineAndArcCenterline());
  const Tag arc_instance = model.instances[1];
  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(arc_instance);
  ASSERT_FALSE(outcome.handler_error) << *outcome.handler_error;
  EXPECT_EQ(outcome.post_update_results, std::vector<int>{0});

  // The quarter arc of radius 20 about (40, 0, 20): its mid-curve point, the chord's midpoint (the sketch origin)
  // and the sagitta between them.
  const double radius = 20.0;
  const Point3d mid_curve{40 + radius / std::sqrt(2.0), 0, 20 - radius / std::sqrt(2.0)};
  const double sagitta = radius * (1.0 - 1.0 / std::sqrt(2.0));
  const standin::SketchView view = standin::DescribeSketch(SketchOf(arc_instance));
  EXPECT_NEAR(view.origin.X, 50.0, 1e-9);
  EXPECT_NEAR(view.origin.Z, 10.0, 1e-9);
  // The plane is normal to the chord from (40, 0, 0) to (60, 0, 20); its x axis is world X projected onto it.
  ExpectFrameTowardEnd(view, {60, 0, 20}, {1 / std::sqrt(2.0), 0, -1 / std::sqrt(2.0)});
  const Vector3d offset = Between(view.origin, mid_curve);
  const Point3d center_in_sketch{Dot(offset, view.x_axis), Dot(offset, view.y_axis), 0};
  EXPECT_NEAR(std::hypot(center_in_sketch.X, center_in_sketch.Y), sagitta, 1e-6);
  ExpectAnnulusOnDatumPlane(arc_instance, center_in_sketch);
}

void ExpectNear(const Vector3d& actual, const Vector3d& expected, const char* what) {
  EXPECT_NEAR(actual.X, expected.X, 1e-9) << what;
  EXPECT_NEAR(actual.Y, expected.Y, 1e-9) << what;
  EXPECT_NEAR(actual.Z, expected.Z, 1e-9) << what;
}

TEST_F(SketchOnTubeTest, SkewSegmentSketchSitsOnItsMidpointInEveryCoordinate) {
  // Start and end apart in every coordinate: the segment lies in no coordinate plane.
  const Point3d start{3, -7, 11};
  const Point3d end{23, 5, 31};
  const TubeModel model = AddTubeModel({Line(start, end)});
  const Tag instance = model.instances[0];
  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance);
  ASSERT_FALSE(outcome.handler_error) << *outcome.handler_error;
  EXPECT_EQ(outcome.post_update_results, std::vector<int>{0});

  const Vector3d midpoint{13, -1, 21};
  const Vector3d normal = Unit(Between(start, end));
  // World X without its component along the normal, made unit; the y axis completes a right-handed frame.
  const Vector3d x_axis = Unit({1 - normal.X * normal.X, -normal.X * normal.Y, -normal.X * normal.Z});
  const standin::PlaneView plane = standin::DescribeDatumPlane(ConstructionFeatureNamed(instance, "DatumPlaneFeature"));
  ExpectNear({plane.origin.X, plane.origin.Y, plane.origin.Z}, midpoint, "datum plane origin");
  EXPECT_NEAR(std::abs(Dot(plane.normal, normal)), 1.0, 1e-12);

  const Tag sketch = SketchOf(instance);
  ASSERT_NE(sketch, 0u);
  const standin::SketchView view = standin::DescribeSketch(sketch);
  ExpectNear({view.origin.X, view.origin.Y, view.origin.Z}, midpoint, "sketch origin");
  ExpectNear(view.normal, normal, "sketch normal");
  ExpectNear(view.x_axis, x_axis, "sketch x axis");
  ExpectNear(view.y_axis, Cross(normal, x_axis), "sketch y axis");
  ExpectAnnulusOnDatumPlane(instance, {0, 0, 0});
}

TEST_F(SketchOnTubeTest, SecondUpdateMarksTheSketchFeatureAndCreatesNothing) {
  const TubeModel model = AddTubeModel(StraightCenterline());
  const Tag instance = model.instances[0];
  standin::UpdateCustomFeature(instance);
  const std::vector<Tag> outputs = standin::OutputFeatures(instance);
  ASSERT_EQ(outputs.size(), 1u);
  const std::vector<Tag> sketches = standin::Sketches();
  const std::size_t points = standin::ObjectsOfKind("Point").size();
  standin::ClearCallLog();

  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance);

  EXPECT_EQ(outcome.post_update_results, std::vector<int>{0});
  EXPECT_EQ(standin::UpdateMarks().back(), outputs[0]);
  EXPECT_EQ(standin::OutputFeatures(instance), outputs);
  EXPECT_EQ(standin::Sketches(), sketches);
  EXPECT_EQ(standin::ObjectsOfKind("Point").size(), points);
  EXPECT_EQ(standin::CountCalls("SketchCollection::CreateSimpleSketchInPlaceBuilder"), 0u);
  EXPECT_EQ(standin::CountCalls("SketchCollection::begin"), 0u);
  EXPECT_TRUE(standin::Diagnostics(instance).empty());
}

TEST_F(SketchOnTubeTest, EveryInstanceGetsItsSketchNamedInUpdateOrder) {
  // Lines and arcs in more than one plane, each joint tangent.
  const double r = 10.0;
  const double s = r / std::sqrt(2.0);
  const std::vector<standin::SegmentSpec> centerline = {
      Line({0, 0, 0}, {30, 0, 0}),
      Arc({30, 0, 0}, {30 + s, r - s, 0}, {30 + r, r, 0}),
      Line({30 + r, r, 0}, {30 + r, 30, 0}),
      Arc({30 + r, 30, 0}, {30 + r, 30 + s, r - s}, {30 + r, 30 + r, r}),
      Line({30 + r, 30 + r, r}, {30 + r, 30 + r, 40}),
  };
  const TubeModel model = AddTubeModel(centerline, 3.0, 2.0);
  // Updated in an order other than the segments', to see that the names follow the updates.
  const std::vector<std::size_t> order = {2, 0, 4, 1, 3};
  for (const std::size_t index : order) {
    SCOPED_TRACE("segment " + std::to_string(index));
    const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(model.instances[index]);
    ASSERT_FALSE(outcome.handler_error) << *outcome.handler_error;
    EXPECT_EQ(outcome.pre_update_results, std::vector<int>{0});
    EXPECT_EQ(outcome.post_update_results, std::vector<int>{0});
    EXPECT_TRUE(standin::Diagnostics(model.instances[index]).empty());
  }
  for (std::size_t position = 0; position < order.size(); ++position) {
    const Tag instance = model.instances[order[position]];
    SCOPED_TRACE("segment " + std::to_string(order[position]));
    EXPECT_EQ(standin::ConstructionFeatures(instance).size(), 2u);
    const Tag sketch = SketchOf(instance);
    ASSERT_NE(sketch, 0u);
    EXPECT_EQ(standin::DescribeSketch(sketch).name, "SECTION_SKETCH_" + std::to_string(position + 1));
    EXPECT_EQ(standin::DescribeSketch(sketch).loops.size(), 2u);
  }
  EXPECT_EQ(standin::Sketches().size(), order.size());
}

}  // namespace
}  // namespace centerline_test
