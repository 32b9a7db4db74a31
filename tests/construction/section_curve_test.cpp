// The section curve feature: the settings and lists the builder receives, the refused inputs, and what stays
// behind when a host call fails before, at or after the commit.

#include "construction/section_curve.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "construction/section_datum_plane.h"
#include "operation_fixture.h"
#include "support/event_probe.h"

namespace centerline_test {
namespace {

using standin::Fault;
using standin::FaultKind;
using standin::Tag;

using SectionCurveTest = OperationTest;

// A section datum plane for the instance, made by the plug-in in an update of its own.
Tag MakeDatumPlane(Tag instance) {
  Tag feature = 0;
  // The feature pointer is used only inside the handler. What leaves it is the tag, which later
  // updates of the same instance can look the feature up by.
  UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    TovanOpen::Features::DatumPlaneFeature* datum_plane = nullptr;
    EXPECT_EQ(centerline::CreateSectionDatumPlane(event->GetCustomFeature(), &datum_plane), 0);
    feature = TagOf(datum_plane);
  });
  // This check does not stop the test. A failed creation hands back 0, which the helper below
  // would take as "no datum plane".
  EXPECT_NE(feature, 0u);
  return feature;
}

// One call of CreateSectionCurveFeature inside an update of the instance, with the feature `datum_plane` (0 for
// none) handed over as the host lists it among the instance's construction features. The call log and the fault
// plan start with this update.
OperationRun RunCreateSectionCurveFeature(Tag instance, Tag datum_plane,
                                          const std::optional<Fault>& fault = std::nullopt,
                                          const char* failing_operation = nullptr, int nth = 1) {
  // Tag 0 becomes an empty list, so the lookup below finds nothing and the plug-in is called with
  // a null datum plane feature.
  standin::SetConstructionFeatures(instance, datum_plane == 0 ? std::vector<Tag>{} : std::vector<Tag>{datum_plane});
  // The datum plane's own creation also names a feature and destroys a builder. Clearing the log
  // here keeps those calls out of the counts and argument lists that the tests compare.
  standin::ClearCallLog();
  // The fault is planned only after the datum plane exists, because its creation makes some of the
  // same calls. Occurrence 1 of Builder::Destroy is therefore the section curve builder's, not the
  // datum plane builder's.
  if (fault) standin::FailAtCall(failing_operation, nth, *fault);
  OperationRun run;
  UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    TovanOpen::Features::DatumPlaneFeature* datum_plane_feature = nullptr;
    const std::vector<TovanOpen::Features::ConstructionFeatureData*> listed = event->GetConstructionFeatures();
    if (!listed.empty()) {
      // The cast gives null for a listed feature of another kind, so a wrong tag reaches the
      // plug-in in the same way as a missing datum plane.
      datum_plane_feature = dynamic_cast<TovanOpen::Features::DatumPlaneFeature*>(listed[0]->GetFeature());
    }

    TovanOpen::Features::Feature* section_curve = nullptr;
    RecordRun(run, [&] {
      return centerline::CreateSectionCurveFeature(event->GetCustomFeature(), datum_plane_feature, &section_curve);
    });
    // The out-parameter is read whatever the result was, so a test can tell a failure that hands
    // out nothing from a late one that still hands out the curve.
    run.feature = TagOf(section_curve);
  });
  return run;
}

TEST_F(SectionCurveTest, BuilderReceivesTheFixedSettingsTheBodyAndTheDatumPlane) {
  const TubeModel model = AddTubeModel(LineAndArcCenterline());
  const Tag instance = model.instances[1];  // the arc, away from the origin
  const Tag datum_plane_feature = MakeDatumPlane(instance);

  const OperationRun run = RunCreateSectionCurveFeature(instance, datum_plane_feature);
  // The rest of the test describes the object behind run.feature, so it stops here if the call did
  // not succeed.
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(standin::ObjectKind(run.feature), "SectionCurve");
  EXPECT_EQ(standin::ObjectName(run.feature), "SectionCurveFeature");
  EXPECT_TRUE(standin::Diagnostics(instance).empty());

  const standin::SectionView section = standin::DescribeSectionCurve(run.feature);
  EXPECT_EQ(section.bodies, std::vector<Tag>{model.body});
  ASSERT_EQ(section.datum_planes.size(), 1u);
  EXPECT_TRUE(section.body_hidden);
  // The section holds the datum plane object, while the test knows the tag of the feature that
  // owns it. The two are matched through their described origins, not by tag.
  const standin::PlaneView given = standin::DescribeDatumPlane(datum_plane_feature);
  const standin::PlaneView used = standin::DescribeDatumPlane(section.datum_planes[0]);
  EXPECT_EQ(used.origin.X, given.origin.X);
  EXPECT_EQ(used.origin.Z, given.origin.Z);

  const std::vector<Tag> planes = standin::ObjectsOfKind("Plane");
  // The base plane is fixed at the origin with direction (0, 0, 1), even though this instance's
  // arc lies elsewhere. Only the datum plane carries the position of the segment.
  EXPECT_EQ(LoggedArguments("PlaneCollection::CreatePlane"), std::vector<std::string>{"(0, 0, 0), (0, 0, 1), 1"});
  EXPECT_EQ(LoggedArguments("FeatureCollection::CreateSectionCurveBuilder"), std::vector<std::string>{"null"});
  EXPECT_EQ(LoggedArguments("CurveFitData::SetTolerance"), std::vector<std::string>{"0.01"});
  EXPECT_EQ(LoggedArguments("CurveFitData::SetAngleTolerance"), std::vector<std::string>{"0.5"});
  EXPECT_EQ(LoggedArguments("SectionCurveBuilder::SetChordalTolerance"), std::vector<std::string>{"0.01"});
  // The fit data is fetched anew for each of its two setters, hence two calls.
  EXPECT_EQ(standin::CountCalls("SectionCurveBuilder::CurveFitData"), 2u);
  // The objects to section and the section planes are separate lists, but both log the same
  // operation. The order of the arguments tells them apart: the body goes in first, then the datum
  // plane.
  EXPECT_EQ(LoggedArguments("SelectObjectList::Add"),
            (std::vector<std::string>{ObjectArgument(model.body), ObjectArgument(section.datum_planes[0])}));
  EXPECT_EQ(LoggedArguments("NamedObject::AssignName"), std::vector<std::string>{"\"SectionCurveFeature\""});
  ASSERT_EQ(LoggedArguments("SectionCurveBuilder::SetBasePlane").size(), 1u);
  EXPECT_NE(LoggedArguments("SectionCurveBuilder::SetBasePlane")[0], "null");

  // The host calls from the builder's creation to the hiding of the result, in order.
  std::vector<std::string> from_builder;
  bool seen_builder = false;
  for (const std::string& operation : LoggedOperations()) {
    // The flag is set before the push below is decided, so the builder's creation is itself the
    // first entry. Once set, it stays set.
    seen_builder = seen_builder || operation == "FeatureCollection::CreateSectionCurveBuilder";
    // Tag reads are left out, so the expected order does not depend on how often the code asks an
    // object for its tag.
    if (seen_builder && operation != "TaggedObject::Tag") from_builder.push_back(operation);
  }
  // All settings and both selections come before the commit. The builder is destroyed before the
  // plane it uses as its base, and the body is hidden only after both are released, so a failure
  // to hide it cannot leave either behind.
  const std::vector<std::string> expected = {
      "FeatureCollection::CreateSectionCurveBuilder",
      "BasePart::Planes",
      "PlaneCollection::CreatePlane",
      "SectionCurveBuilder::SetBasePlane",
      "SectionCurveBuilder::CurveFitData",
      "CurveFitData::SetTolerance",
      "SectionCurveBuilder::CurveFitData",
      "CurveFitData::SetAngleTolerance",
      "SectionCurveBuilder::SetChordalTolerance",
      "SectionCurveBuilder::ObjectsToSection",
      "SelectObjectList::Add",
      "SectionCurveBuilder::SectionPlanes",
      "SelectObjectList::Add",
      "Builder::Commit",
      "NamedObject::AssignName",
      "Builder::Destroy",
      "Plane::DestroyPlane",
      "Feature::HideBody",
  };
  EXPECT_EQ(from_builder, expected);
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateSectionCurveBuilder"), 1u);
  // This count covers the whole update. The list above would miss a plane created before the
  // builder.
  EXPECT_EQ(standin::CountCalls("PlaneCollection::CreatePlane"), 1u);
}

// Each flag spoils one input, and the diagnostic tells which check refused it.
struct UnusableInputCase {
  const char* name;
  bool with_datum_plane;
  bool body_is_a_curve;
  const char* diagnostic;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const UnusableInputCase& c, std::ostream* out) { *out << c.name; }

// The second case passes a good datum plane, so the call gets past the check that refuses the
// first case and reaches the body.
const UnusableInputCase kUnusableInputCases[] = {
    {"no datum plane feature", false, false, "Unable to update section curve feature. Invalid inputs"},
    {"body attribute refers to a curve", true, true, "Unable to update section curve feature. Invalid body input"},
};

class SectionCurveUnusableInputTest : public OperationTest, public ::testing::WithParamInterface<UnusableInputCase> {};

TEST_P(SectionCurveUnusableInputTest, IsRefusedWithoutABuilder) {
  const UnusableInputCase& c = GetParam();
  const TubeModel model = AddTubeModel(StraightCenterline());
  const Tag instance = model.instances[0];
  // The datum plane is made while the instance's attributes are still intact. The body attribute
  // is changed only afterwards, so the change meets the section curve call alone.
  const Tag datum_plane = c.with_datum_plane ? MakeDatumPlane(instance) : 0;
  if (c.body_is_a_curve) standin::SetTagAttribute(instance, "SelectedBodies", model.curves[0]);

  const OperationRun run = RunCreateSectionCurveFeature(instance, datum_plane);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.feature, 0u);
  // Comparing the whole list also fails the test if a second diagnostic is logged for the same
  // refusal.
  EXPECT_EQ(DiagnosticMessages(instance), std::vector<std::string>{c.diagnostic});
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateSectionCurveBuilder"), 0u);
  EXPECT_EQ(standin::CountCalls("PlaneCollection::CreatePlane"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, SectionCurveUnusableInputTest, ::testing::ValuesIn(kUnusableInputCases),
                         NameOfCase());

// A datum plane feature that has lost its datum plane object. It stays in the test: the host never sees it.
class DatumPlaneFeatureWithoutPlane : public TovanOpen::Features::DatumPlaneFeature {
 public:
  TovanOpen::Tag Tag() const override { return 0; }
  TovanOpen::TovanString ReadName() override { return TovanOpen::TovanString("DatumPlaneFeature"); }
  // ADD_FAILURE marks the test as failed but lets it run on, so an unwanted call shows up without
  // cutting the update short.
  void AssignName(const char*) override { ADD_FAILURE() << "named the datum plane feature"; }
  void AssignName(const TovanOpen::TovanString&) override { ADD_FAILURE() << "named the datum plane feature"; }
  void RedisplayObject() override { ADD_FAILURE() << "redisplayed the datum plane feature"; }
  void LogDiagnostic(int, const char*, DiagnosticType) override { ADD_FAILURE() << "logged on the datum plane"; }
  void HideBody() override { ADD_FAILURE() << "hid the datum plane feature's result"; }
  // Null here is what leads to the "Invalid datum plane" refusal, although the feature pointer
  // itself is valid.
  TovanOpen::DatumPlane* DatumPlane() override { return nullptr; }
};

struct MissingArgumentCase {
  const char* name;
  bool pass_custom_feature;
  bool pass_out_parameter;
  // A list rather than one string, because a call without a custom feature has nothing to log on
  // and must leave it empty.
  std::vector<std::string> diagnostics;
};

void PrintTo(const MissingArgumentCase& c, std::ostream* out) { *out << c.name; }

// All three cases pass the same feature without a datum plane. The second still gets "Invalid
// inputs", which shows that the out-parameter is checked before the datum plane.
const MissingArgumentCase kMissingArgumentCases[] = {
    {"no custom feature: nothing to log on", false, true, {}},
    {"no out-parameter", true, false, {"Unable to update section curve feature. Invalid inputs"}},
    {"a datum plane feature without its datum plane object",
     true,
     true,
     {"Unable to update section curve feature. Invalid datum plane"}},
};

class SectionCurveMissingArgumentTest : public OperationTest,
                                        public ::testing::WithParamInterface<MissingArgumentCase> {};

TEST_P(SectionCurveMissingArgumentTest, IsRefusedBeforeTheInputsAreRead) {
  const MissingArgumentCase& c = GetParam();
  const Tag instance = AddTubeModel(StraightCenterline()).instances[0];
  DatumPlaneFeatureWithoutPlane datum_plane_feature;
  TovanOpen::Features::Feature* section_curve = nullptr;
  // The plug-in returns 0 or 1 in these tests, so -1 would reveal that the handler never ran.
  int result = -1;
  UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    // The log is cleared inside the handler, so calls made before it was entered cannot count as
    // reads by the plug-in.
    standin::ClearCallLog();
    result =
        centerline::CreateSectionCurveFeature(c.pass_custom_feature ? event->GetCustomFeature() : nullptr,
                                              &datum_plane_feature, c.pass_out_parameter ? &section_curve : nullptr);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(section_curve, nullptr);
  EXPECT_EQ(DiagnosticMessages(instance), c.diagnostics);
  // No feature data was fetched, so the refusal came before the body attribute could be looked at.
  EXPECT_EQ(standin::CountCalls("CustomFeature::FeatureData"), 0u);
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateSectionCurveBuilder"), 0u);
  EXPECT_EQ(standin::CountCalls("PlaneCollection::CreatePlane"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, SectionCurveMissingArgumentTest, ::testing::ValuesIn(kMissingArgumentCases),
                         NameOfCase());

// The rows follow the order of the host calls. Occurrence 2 of SelectObjectList::Add is the datum
// plane's, so that fault strikes when the body is already selected. From Builder::Destroy on, the
// curve is committed and named, and a failure no longer takes it back.
const std::vector<FailingCall> kFailingCalls = {
    {"FeatureCollection::CreateSectionCurveBuilder", 1, false, false, false},
    {"PlaneCollection::CreatePlane", 1, true, false, false},
    {"CurveFitData::SetAngleTolerance", 1, true, false, false},
    {"SelectObjectList::Add", 2, true, false, false},
    {"Builder::Commit", 1, true, false, false},
    // A feature is handed out only once it bears its name, so a failed naming hands out nothing.
    {"NamedObject::AssignName", 1, true, false, false},
    {"Builder::Destroy", 1, true, true, true},
    {"Plane::DestroyPlane", 1, true, true, true},
    {"Feature::HideBody", 1, true, true, true},
};

class SectionCurveFailureTest : public OperationTest, public ::testing::WithParamInterface<HostFailure> {};

// The end-of-test misuse check sees that no builder and no temporary plane is left and none was released twice.
TEST_P(SectionCurveFailureTest, FailedHostCallReleasesTheBuilderAndThePlaneOnceAndKeepsWhatWasStored) {
  const FailingCall& call = GetParam().call;
  const Tag instance = AddTubeModel(StraightCenterline()).instances[0];
  const Tag datum_plane = MakeDatumPlane(instance);
  // The message names the failing operation, so finding it in the report shows that this fault,
  // and not some other error, was reported.
  const std::string message = "Injected at " + std::string(call.operation);

  const OperationRun run = RunCreateSectionCurveFeature(instance, datum_plane, Fault{GetParam().kind, 2718, message},
                                                        call.operation, call.nth);
  ExpectLeftAfterFailure(GetParam(), run, 2718, message, "SectionCurveFeature", instance);
  // Both releases have already run when hiding fails. A count of 1 for each shows that the cleanup
  // on the way out does not repeat them.
  if (std::string(call.operation) == "Feature::HideBody") {
    EXPECT_EQ(standin::CountCalls("Builder::Destroy"), 1u);
    EXPECT_EQ(standin::CountCalls("Plane::DestroyPlane"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(FailingCalls, SectionCurveFailureTest, ::testing::ValuesIn(HostFailures(kFailingCalls)),
                         HostFailureName);

}  // namespace
}  // namespace centerline_test
