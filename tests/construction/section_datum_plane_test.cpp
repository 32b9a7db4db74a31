// The section datum plane: the chord direction, what the datum plane builder is given, the refused segments, and
// what stays behind when a host call fails before, at or after the commit.

#include "construction/section_datum_plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "operation_fixture.h"
#include "support/event_probe.h"

namespace centerline_test {
namespace {

using standin::CurveLocation;
using standin::Fault;
using standin::FaultKind;
using standin::Tag;
using TovanOpen::Point3d;
using TovanOpen::Vector3d;

// The expected components are written as the products the code should compute, since a rounded
// literal could differ in the last bit.
struct UnitDirectionCase {
  const char* name;
  Point3d first;
  Point3d second;
  Vector3d expected;  // compared bit for bit
};

// In the 3-4-5 case the length is 5 and its reciprocal 0.2. In doubles 3 * 0.2 gives
// 0.6000000000000001, while 3 / 5 gives 0.6. In the last case the difference is (0, 0, 2), and
// scaling it by 0.5 gives (0, 0, 1).
const UnitDirectionCase kUnitDirectionCases[] = {
    {"along +X", {0, 0, 0}, {10, 0, 0}, {1, 0, 0}},
    {"from the first point toward the second", {10, 0, 0}, {0, 0, 0}, {-1, 0, 0}},
    {"3-4-5: scaled by 5 to the power -1, not divided by 5", {0, 0, 0}, {3, 4, 0}, {3 * 0.2, 4 * 0.2, 0}},
    {"off the origin", {1, 2, 3}, {1, 2, 5}, {0, 0, 1}},
};

TEST(UnitDirectionTest, ScalesTheDifferenceByTheReciprocalLength) {
  for (const UnitDirectionCase& c : kUnitDirectionCases) {
    // One test loops over all the cases, so the trace is what names the failing one.
    SCOPED_TRACE(c.name);
    const Vector3d direction = centerline::UnitDirection(c.first, c.second);
    // EXPECT_EQ compares doubles exactly. EXPECT_DOUBLE_EQ would accept the quotient as well,
    // because it allows a difference of a few units in the last place.
    EXPECT_EQ(direction.X, c.expected.X);
    EXPECT_EQ(direction.Y, c.expected.Y);
    EXPECT_EQ(direction.Z, c.expected.Z);
  }
  // The last bit that tells the product from the quotient.
  EXPECT_NE(centerline::UnitDirection({0, 0, 0}, {3, 4, 0}).X, 3.0 / 5.0);
}

// One call of CreateSectionDatumPlane inside an update of the instance.
OperationRun RunCreateSectionDatumPlane(Tag instance, bool pass_out_parameter = true) {
  // Unlike the section curve's helper, this one neither clears the call log nor plans a fault. A
  // caller that needs either does it beforehand.
  OperationRun run;
  UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    TovanOpen::Features::DatumPlaneFeature* feature = nullptr;
    RecordRun(run, [&] {
      // With a null out-parameter the local pointer stays null, and the recorded feature is then
      // 0.
      return centerline::CreateSectionDatumPlane(event->GetCustomFeature(), pass_out_parameter ? &feature : nullptr);
    });
    run.feature = TagOf(feature);
  });
  return run;
}

using SectionDatumPlaneTest = OperationTest;

// The list replaces what the host reports for the curve, and the expected text is how the call log
// writes the resulting arguments.
struct LocationCase {
  const char* name;
  std::vector<CurveLocation> locations;
  const char* direction_arguments;  // CreateDirection: origin, vector, update option
};

// Points (0, 0, 0) and (10, 0, 0) have their midpoint at (5, 0, 0) in either order. Swapping them
// only turns the direction from +X to -X. If the third entry were used as the end, the origin
// would move to (49.5, 49.5, 49.5).
const LocationCase kLocationCases[] = {
    {"start and end", {{0, {0, 0, 0}}, {0, {10, 0, 0}}}, "(5, 0, 0), (1, 0, 0), 1"},
    {"end before start", {{0, {10, 0, 0}}, {0, {0, 0, 0}}}, "(5, 0, 0), (-1, 0, 0), 1"},
    {"entries past the second are ignored",
     {{0, {0, 0, 0}}, {0, {10, 0, 0}}, {0, {99, 99, 99}}},
     "(5, 0, 0), (1, 0, 0), 1"},
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class SectionDatumPlaneLocationTest : public OperationTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(SectionDatumPlaneLocationTest, DirectionRunsFromTheStartEntryTowardTheEndEntryAtTheirMidpoint) {
  const LocationCase& c = GetParam();
  const Tag curve = standin::AddLine({0, 0, 0}, {10, 0, 0});
  // The line itself still runs from 0 to 10 along X. Only the reported list changes, so the
  // swapped case shows that the direction follows the list and not the line's own geometry.
  standin::OverrideLocations(curve, c.locations);
  const Tag instance = AddInstance(standin::AddBox({-1, -1, -1}, {11, 1, 1}), curve, 0);
  standin::ClearCallLog();

  EXPECT_EQ(RunCreateSectionDatumPlane(instance).result, 0);
  // The comparison with a list of one entry also requires that exactly one direction is created.
  EXPECT_EQ(LoggedArguments("DirectionCollection::CreateDirection"), std::vector<std::string>{c.direction_arguments});
}

INSTANTIATE_TEST_SUITE_P(LocationLists, SectionDatumPlaneLocationTest, ::testing::ValuesIn(kLocationCases),
                         NameOfCase());

// The arc is used because its middle lies off its chord, so a point on the curve and a point on
// the chord cannot be mistaken for each other.
TEST_F(SectionDatumPlaneTest, BuildsThePlaneFromTheMidCurvePointAndTheDirectionThenNamesTheFeature) {
  const TubeModel model = AddTubeModel(LineAndArcCenterline());
  const Tag instance = model.instances[1];
  standin::ClearCallLog();

  const OperationRun run = RunCreateSectionDatumPlane(instance);
  // The object checks below need a feature to describe, so the test ends here if none was made.
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(standin::ObjectKind(run.feature), "DatumPlaneFeature");
  EXPECT_EQ(standin::ObjectName(run.feature), "DatumPlaneFeature");
  EXPECT_TRUE(standin::Diagnostics(instance).empty());
  // The listing window is where a caught host exception is reported, so an empty one shows that
  // none was swallowed along the way.
  EXPECT_TRUE(standin::ListingWindowLines().empty());

  const std::vector<Tag> points = standin::ObjectsOfKind("Point");
  const std::vector<Tag> directions = standin::ObjectsOfKind("Direction");
  const std::vector<Tag> scalars = standin::ObjectsOfKind("Scalar");
  // Each kind must occur exactly once in the session, which also makes the [0] accesses below
  // valid.
  ASSERT_EQ(points.size(), 1u);
  ASSERT_EQ(directions.size(), 1u);
  ASSERT_EQ(scalars.size(), 1u);
  // The scalar 0.5 is the position along the curve at which the point is created. The point
  // depends on the curve and this scalar, not on computed coordinates.
  EXPECT_EQ(LoggedArguments("ScalarCollection::CreateScalar"), std::vector<std::string>{"0.5, 0, 1"});
  EXPECT_EQ(LoggedArguments("PointCollection::CreatePoint"),
            std::vector<std::string>{ObjectArgument(model.curves[1]) + ", " + ObjectArgument(scalars[0]) + ", 1"});
  // The order matters in this comparison: the point comes first, then the direction.
  EXPECT_EQ(LoggedArguments("Plane::SetDefiningObjects"),
            std::vector<std::string>{"[" + ObjectArgument(points[0]) + ", " + ObjectArgument(directions[0]) + "]"});

  // The host calls from the builder's creation to its destruction, in order.
  const std::vector<std::string> operations = LoggedOperations();
  std::vector<std::string> from_builder;
  bool seen_builder = false;
  for (const std::string& operation : operations) {
    // Everything before the builder's creation is skipped, such as the reading of the inputs. The
    // creation itself is kept, because the flag is updated before it is tested.
    seen_builder = seen_builder || operation == "FeatureCollection::CreateDatumPlaneBuilder";
    if (seen_builder && operation != "TaggedObject::Tag") from_builder.push_back(operation);
  }
  // The plane is recomputed once after its definition is complete and again after its offset is
  // reset. The name, the section side and the redisplay need the committed feature, so they follow
  // the commit, and the builder is destroyed last.
  const std::vector<std::string> expected = {
      "FeatureCollection::CreateDatumPlaneBuilder",
      "BasePart::Directions",
      "DirectionCollection::CreateDirection",
      "DatumPlaneBuilder::GetPlane",
      "Plane::SetDefinitionKind",
      "Plane::SetSolutionVariant",
      "BasePart::Scalars",
      "ScalarCollection::CreateScalar",
      "BasePart::Points",
      "PointCollection::CreatePoint",
      "Plane::SetDefiningObjects",
      "Plane::SetNormalSense",
      "Plane::Recompute",
      "Plane::ResetOffset",
      "Plane::Recompute",
      "DatumPlaneBuilder::SetResizeDuringUpdate",
      "FeatureBuilder::SetParentFeatureInternal",
      "FeatureBuilder::CommitFeature",
      "NamedObject::AssignName",
      "DatumPlaneFeature::DatumPlane",
      "DatumPlane::SetReverseSection",
      "DisplayableObject::RedisplayObject",
      "Builder::Destroy",
  };
  EXPECT_EQ(from_builder, expected);
  EXPECT_EQ(LoggedArguments("Plane::SetDefinitionKind"), std::vector<std::string>{"1"});
  EXPECT_EQ(LoggedArguments("Plane::SetSolutionVariant"), std::vector<std::string>{"22"});
  EXPECT_EQ(LoggedArguments("Plane::SetNormalSense"), std::vector<std::string>{"0"});
  EXPECT_EQ(LoggedArguments("DatumPlaneBuilder::SetResizeDuringUpdate"), std::vector<std::string>{"true"});
  EXPECT_EQ(LoggedArguments("FeatureBuilder::SetParentFeatureInternal"), std::vector<std::string>{"false"});
  EXPECT_EQ(LoggedArguments("NamedObject::AssignName"), std::vector<std::string>{"\"DatumPlaneFeature\""});
  EXPECT_EQ(LoggedArguments("DatumPlane::SetReverseSection"), std::vector<std::string>{"false"});
  EXPECT_EQ(LoggedArguments("FeatureCollection::CreateDatumPlaneBuilder"), std::vector<std::string>{"null"});
}

// NaN compares false with everything, itself included, so a check written as "length equals zero"
// would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Each case spoils one thing and keeps the rest usable, so its diagnostic belongs to that one
// input.
struct RefusalCase {
  const char* name;
  std::optional<std::vector<CurveLocation>> locations;  // none: the segment attribute refers to a point
  bool pass_out_parameter;
  std::vector<std::string> diagnostics;
};

// From -1e308 to 1e308 both coordinates are finite, but their difference of 2e308 is above the
// largest double, about 1.8e308, and becomes infinite. With 1e200 the difference still fits, but
// its square of 1e400 does not. In the coinciding case the difference is zero, so there is no
// direction to take.
const RefusalCase kRefusalCases[] = {
    {"segment attribute refers to a point",
     std::nullopt,
     true,
     {"Unable to update datum plane feature. Invalid curve"}},
    {"no out-parameter",
     std::vector<CurveLocation>{{0, {0, 0, 0}}, {0, {10, 0, 0}}},
     false,
     {"Unable to update datum plane feature. Invalid inputs"}},
    {"empty location list",
     std::vector<CurveLocation>{},
     true,
     {"Unable to update datum plane feature. Invalid curve"}},
    {"one location entry",
     std::vector<CurveLocation>{{0, {0, 0, 0}}},
     true,
     {"Unable to update datum plane feature. Invalid curve"}},
    {"start and end coincide",
     std::vector<CurveLocation>{{0, {3, 3, 3}}, {0, {3, 3, 3}}},
     true,
     {"Unable to update datum plane feature. Invalid curve"}},
    {"a coordinate is not a number",
     std::vector<CurveLocation>{{0, {0, kNaN, 0}}, {0, {10, 0, 0}}},
     true,
     {"Unable to update datum plane feature. Invalid curve"}},
    {"a coordinate is infinite",
     std::vector<CurveLocation>{{0, {0, 0, 0}}, {0, {kInfinity, 0, 0}}},
     true,
     {"Unable to update datum plane feature. Invalid curve"}},
    {"the chord length overflows",
     std::vector<CurveLocation>{{0, {-1e308, 0, 0}}, {0, {1e308, 0, 0}}},
     true,
     {"Unable to update datum plane feature. Invalid curve"}},
    // The difference is finite, but its squared length is not: the reciprocal length is 0 and the chord a zero vector.
    {"the chord's squared length overflows",
     std::vector<CurveLocation>{{0, {0, 0, 0}}, {0, {1e200, 0, 0}}},
     true,
     {"Unable to update datum plane feature. Invalid curve"}},
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SectionDatumPlaneRefusalTest : public OperationTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SectionDatumPlaneRefusalTest, UnusableInputsAreRefusedBeforeAnyHostObjectIsMade) {
  const RefusalCase& c = GetParam();
  const Tag curve = standin::AddLine({0, 0, 0}, {10, 0, 0});
  // An empty optional and an empty list are different cases: the first leaves the curve alone and
  // uses a point as the segment, the second makes the curve report no locations.
  if (c.locations) standin::OverrideLocations(curve, *c.locations);
  const Tag segment = c.locations ? curve : standin::AddPoint({5, 0, 0});
  const Tag instance = AddInstance(standin::AddBox({-1, -1, -1}, {11, 1, 1}), segment, 0);
  // The log is cleared once the model stands, so the zero counts below speak only of the update.
  standin::ClearCallLog();

  const OperationRun run = RunCreateSectionDatumPlane(instance, c.pass_out_parameter);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.feature, 0u);
  EXPECT_EQ(DiagnosticMessages(instance), c.diagnostics);
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateDatumPlaneBuilder"), 0u);
  EXPECT_EQ(standin::CountCalls("DirectionCollection::CreateDirection"), 0u);
  // The call counts show that nothing was requested, and this shows that no direction exists in
  // the session either.
  EXPECT_TRUE(standin::ObjectsOfKind("Direction").empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, SectionDatumPlaneRefusalTest, ::testing::ValuesIn(kRefusalCases), NameOfCase());

TEST_F(SectionDatumPlaneTest, NoCustomFeatureIsRefusedWithoutADiagnostic) {
  // The value -1 is neither success nor refusal, so it would remain if the handler were never
  // called.
  int result = -1;
  const Tag instance = AddTubeModel(StraightCenterline()).instances[0];
  UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent*) {
    TovanOpen::Features::DatumPlaneFeature* feature = nullptr;
    // A valid out-parameter is passed, so the missing custom feature is the only reason to refuse.
    // Without that feature there is nothing to log a diagnostic on.
    result = centerline::CreateSectionDatumPlane(nullptr, &feature);
    EXPECT_EQ(feature, nullptr);
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(standin::Diagnostics(instance).empty());
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateDatumPlaneBuilder"), 0u);
}

// The rows follow the order of the host calls. Naming has a pattern of its own because it falls
// between two states: the feature is already committed but does not yet bear its name. From
// SetReverseSection on it has both.
const std::vector<FailingCall> kFailingCalls = {
    {"FeatureCollection::CreateDatumPlaneBuilder", 1, false, false, false},
    {"DirectionCollection::CreateDirection", 1, true, false, false},
    {"Plane::SetDefiningObjects", 1, true, false, false},
    {"FeatureBuilder::CommitFeature", 1, true, false, false},
    {"NamedObject::AssignName", 1, true, true, false},
    {"DatumPlane::SetReverseSection", 1, true, true, true},
    {"DisplayableObject::RedisplayObject", 1, true, true, true},
    {"Builder::Destroy", 1, true, true, true},
};

class SectionDatumPlaneFailureTest : public OperationTest, public ::testing::WithParamInterface<HostFailure> {};

// The end-of-test misuse check sees that the builder was destroyed, and only once.
TEST_P(SectionDatumPlaneFailureTest, FailedHostCallDestroysTheBuilderOnceAndKeepsWhatWasStored) {
  const FailingCall& call = GetParam().call;
  const Tag instance = AddTubeModel(StraightCenterline()).instances[0];
  const std::string message = "Injected at " + std::string(call.operation);
  // The fault is planned after the model is built, so only the update that follows can run into
  // it.
  standin::FailAtCall(call.operation, call.nth, Fault{GetParam().kind, 3517, message});

  const OperationRun run = RunCreateSectionDatumPlane(instance);
  // The code and the message are the ones given to the fault above and must stay equal to them,
  // since this check compares what was reported with what was injected.
  ExpectLeftAfterFailure(GetParam(), run, 3517, message, "DatumPlaneFeature", instance);
}

INSTANTIATE_TEST_SUITE_P(FailingCalls, SectionDatumPlaneFailureTest, ::testing::ValuesIn(HostFailures(kFailingCalls)),
                         HostFailureName);

}  // namespace
}  // namespace centerline_test
