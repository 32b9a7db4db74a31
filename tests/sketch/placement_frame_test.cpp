// The sketch placement frame: the normal turned toward the segment end, and the x direction handed to the host.
#include "sketch/placement_frame.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sketch_test_support.h"
#include "support/case_table.h"

namespace centerline_test {
namespace {

using TovanOpen::Point3d;
using TovanOpen::Vector3d;

// The x direction passed to the host by the one CreateDirection of the logged calls, and the origin beside it.
struct PassedDirection {
  std::vector<double> origin;
  std::vector<double> vector;
};
PassedDirection DirectionPassed() {
  const std::vector<standin::CallRecord> records = CallsOf({"DirectionCollection::CreateDirection"});
  EXPECT_EQ(records.size(), 1u);
  if (records.empty()) return {};
  const std::vector<double> numbers = NumbersIn(records[0].arguments);
  EXPECT_EQ(numbers.size(), 7u) << records[0].arguments;  // origin, vector, update option
  if (numbers.size() != 7u) return {};
  EXPECT_EQ(numbers[6], 1.0);
  return {{numbers[0], numbers[1], numbers[2]}, {numbers[3], numbers[4], numbers[5]}};
}

void ExpectVector(const std::vector<double>& actual, const Vector3d& expected) {
  ASSERT_EQ(actual.size(), 3u);
  EXPECT_NEAR(actual[0], expected.X, 1e-12);
  EXPECT_NEAR(actual[1], expected.Y, 1e-12);
  EXPECT_NEAR(actual[2], expected.Z, 1e-12);
}

class PlacementFrameTest : public SketchProbeTest {
 protected:
  void SetUp() override {
    SketchProbeTest::SetUp();
    datum_plane_ = DatumPlaneAlong({1, 0, 0});
  }

  // The datum plane of a straight tube from the world origin along `direction` (a unit vector): it lies 20 along
  // the tube, with `direction` as its normal.
  static TovanOpen::DatumPlane* DatumPlaneAlong(const Vector3d& direction) {
    const Point3d end{40 * direction.X, 40 * direction.Y, 40 * direction.Z};
    const TubeModel model = AddTubeModel({Line({0, 0, 0}, end)});
    const CapturedInstance captured = Capture(model.instances[0]);
    EXPECT_NE(captured.datum_plane_feature, nullptr);
    TovanOpen::DatumPlane* plane =
        captured.datum_plane_feature == nullptr ? nullptr : captured.datum_plane_feature->DatumPlane();
    standin::ClearCallLog();
    return plane;
  }

  TovanOpen::DatumPlane* datum_plane_ = nullptr;
};

struct OrientedNormalCase {
  const char* name;
  Vector3d normal;
  Vector3d x_direction;
};

void PrintTo(const OrientedNormalCase& c, std::ostream* out) { *out << c.name; }

const OrientedNormalCase kOrientedNormalCases[] = {
    {"positive Z", {0, 0, 1}, {1, 0, 0}},
    {"negative Z", {0, 0, -1}, {1, 0, 0}},
    {"positive Y", {0, 1, 0}, {1, 0, 0}},
    // World X projected onto the plane, scaled by the normal's squared length, not normalised: length 0.8.
    {"in the XY plane", {0.6, 0.8, 0}, {0.64, -0.48, 0}},
    {"positive X takes world Y", {1, 0, 0}, {0, 0, -1}},
    {"negative X takes world Y", {-1, 0, 0}, {0, 0, 1}},
};

// The datum plane lies across a tube along the case's normal.
class OrientedNormalTest : public PlacementFrameTest, public ::testing::WithParamInterface<OrientedNormalCase> {
 protected:
  void SetUp() override {
    SketchProbeTest::SetUp();
    datum_plane_ = DatumPlaneAlong(GetParam().normal);
  }
};

// Each oriented normal on a datum plane of that normal, as the sketch creation hands them over.
TEST_P(OrientedNormalTest, XDirectionFollowsTheOrientedNormal) {
  const OrientedNormalCase& c = GetParam();
  ASSERT_NE(datum_plane_, nullptr);
  const Point3d origin{20 * c.normal.X, 20 * c.normal.Y, 20 * c.normal.Z};

  TovanOpen::CartesianCoordinateSystem* frame =
      centerline::CreateCoordinateSystemOnPlane(origin, c.normal, datum_plane_);

  EXPECT_NE(frame, nullptr);
  const PassedDirection passed = DirectionPassed();
  ExpectVector(passed.origin, {origin.X, origin.Y, origin.Z});
  ExpectVector(passed.vector, c.x_direction);
  const std::vector<standin::CallRecord> parallel = CallsOf({"ZEL_VEC3_is_parallel"});
  ASSERT_EQ(parallel.size(), 1u);
  const std::vector<double> numbers = NumbersIn(parallel[0].arguments);
  ASSERT_GE(numbers.size(), 7u);
  EXPECT_EQ(std::vector<double>(numbers.begin(), numbers.begin() + 3), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(numbers[6], 0.001);
}

INSTANTIATE_TEST_SUITE_P(Normals, OrientedNormalTest, ::testing::ValuesIn(kOrientedNormalCases), NameOfCase());

TEST_F(PlacementFrameTest, MakesOnePointDirectionXformAndFrameInOrder) {
  centerline::CreateCoordinateSystemOnPlane({20, 0, 0}, {1, 0, 0}, datum_plane_);

  std::vector<std::string> operations;
  for (const standin::CallRecord& record : CallsOf(
           {"BasePart::Xforms", "PointCollection::CreatePoint", "DirectionCollection::CreateDirection",
            "XformCollection::CreateXformByPlaneXDirPoint", "CoordinateSystemCollection::CreateCoordinateSystem"})) {
    operations.emplace_back(record.operation);
  }
  EXPECT_EQ(operations,
            (std::vector<std::string>{
                "BasePart::Xforms", "PointCollection::CreatePoint", "DirectionCollection::CreateDirection",
                "XformCollection::CreateXformByPlaneXDirPoint", "CoordinateSystemCollection::CreateCoordinateSystem"}));
  const std::vector<standin::CallRecord> xform = CallsOf({"XformCollection::CreateXformByPlaneXDirPoint"});
  ASSERT_EQ(xform.size(), 1u);
  const std::string plane = TagText(standin::ObjectsOfKind("DatumPlane").back());
  const std::string direction = TagText(standin::ObjectsOfKind("Direction").back());
  const std::string point = TagText(standin::ObjectsOfKind("Point").back());
  EXPECT_EQ(xform[0].arguments, plane + ", " + direction + ", " + point + ", 1, 0.625, false, false");
  const std::vector<standin::CallRecord> frame = CallsOf({"CoordinateSystemCollection::CreateCoordinateSystem"});
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].arguments, TagText(standin::ObjectsOfKind("Xform").back()) + ", 1");
}

// With the normal (1, 0, 0) the world Y branch is taken, and its x direction shows which way the normal was turned.
TEST_F(PlacementFrameTest, NormalIsTurnedTowardTheSegmentEnd) {
  struct Case {
    const char* name;
    Point3d segment_end;
    Vector3d x_direction;
  };
  const std::vector<Case> cases = {
      {"end ahead of the plane keeps the normal", {40, 0, 0}, {0, 0, -1}},
      {"end behind the plane reverses it", {0, 0, 0}, {0, 0, 1}},
      {"end on the plane keeps it", {20, 7, 3}, {0, 0, -1}},
  };
  TovanOpen::Part* work_part = TovanOpen::Session::GetSession()->Parts()->Work();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TovanOpen::Point* midpoint = work_part->Points()->CreatePoint(Point3d{20, 0, 0});
    standin::ClearCallLog();

    EXPECT_NE(centerline::CreateSketchCoordinateSystem(midpoint, c.segment_end, datum_plane_), nullptr);

    ExpectVector(DirectionPassed().vector, c.x_direction);
    // The plane's normal goes first into the product with the way to the segment end.
    const std::vector<standin::CallRecord> dots = CallsOf({"ZEL_VEC3_dot"});
    ASSERT_EQ(dots.size(), 1u);
    const std::vector<double> numbers = NumbersIn(dots[0].arguments);
    ASSERT_GE(numbers.size(), 6u);
    EXPECT_EQ(numbers[0], 1.0);
    EXPECT_EQ(numbers[3], c.segment_end.X - 20.0);
  }
}

}  // namespace
}  // namespace centerline_test
