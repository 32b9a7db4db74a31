// The pre-update handler: which construction features it makes, finds and declares, its diagnostics in order, and
// what a failed host call or a foreign exception does to the declaration and to the result.

#include "construction/pre_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "operation_fixture.h"
#include "support/case_table.h"
#include "support/event_probe.h"

namespace centerline_test {
namespace {

using standin::Fault;
using standin::FaultKind;
using standin::Tag;

// One state of the instance's construction feature list before the update under test. With
// updated_before false nothing is staged, so both listed flags must be false as well.
struct ListedCase {
  const char* name;
  bool updated_before;
  bool datum_plane_listed;
  bool section_curve_listed;
};

// One first update, then the four combinations of the two flags after an earlier update, so
// finding and making are checked separately for each feature.
const ListedCase kListedCases[] = {
    {"first update: both made", false, false, false},
    {"second update: both found, nothing made", true, true, true},
    {"only the datum plane listed", true, true, false},
    {"only the section curve listed", true, false, true},
    {"neither listed", true, false, false},
};

void PrintTo(const ListedCase& c, std::ostream* out) { *out << c.name; }

// Built on HostTest and not on OperationTest, whose SetUp leaves the plug-in's handlers
// unregistered: these cases need the registered handler to run inside UpdateCustomFeature.
class PreUpdateTest : public HostTest, public ::testing::WithParamInterface<ListedCase> {};

TEST_P(PreUpdateTest, MakesWhatIsMissingAndDeclaresBothInOrderWithDisplayOff) {
  const ListedCase& c = GetParam();
  const Tag instance = AddTubeModel(LineAndArcCenterline()).instances[1];
  // Tag 0 means no feature. On a first update both stay 0, so the comparisons with the declared
  // tags below come out false, as the listed flags demand.
  Tag old_datum_plane = 0;
  Tag old_section_curve = 0;
  if (c.updated_before) {
    standin::UpdateCustomFeature(instance);
    const std::vector<Tag> first = standin::ConstructionFeatures(instance);
    ASSERT_EQ(first.size(), 2u);
    old_datum_plane = first[0];
    old_section_curve = first[1];
    // The earlier update supplies genuine features, and the list is then cut down to those the
    // case names, datum plane first. With both flags false an empty list is set.
    std::vector<Tag> listed;
    if (c.datum_plane_listed) listed.push_back(old_datum_plane);
    if (c.section_curve_listed) listed.push_back(old_section_curve);
    standin::SetConstructionFeatures(instance, listed);
  }
  // Without this the builders of the earlier update would be counted too: "both found" would see
  // one call of each where it expects none.
  standin::ClearCallLog();

  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance);
  EXPECT_FALSE(outcome.handler_error.has_value());
  EXPECT_EQ(outcome.pre_update_results, std::vector<int>{0});
  EXPECT_TRUE(standin::Diagnostics(instance).empty());

  const std::vector<Tag> declared = ExpectGeneratedConstructionFeatures(instance);
  ASSERT_EQ(declared.size(), 2u);
  // Each comparison works both ways: a listed feature must keep its tag, and a missing one must
  // get a new tag. With only the datum plane listed, the first comparison must be true and the
  // second false.
  EXPECT_EQ(declared[0] == old_datum_plane, c.datum_plane_listed);
  EXPECT_EQ(declared[1] == old_section_curve, c.section_curve_listed);
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateDatumPlaneBuilder"), c.datum_plane_listed ? 0u : 1u);
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateSectionCurveBuilder"), c.section_curve_listed ? 0u : 1u);
  // The log keeps call order, so this also fixes that the datum plane's data is made before the
  // section curve's.
  EXPECT_EQ(LoggedArguments("CustomFeaturePreUpdateEvent::CreateConstructionFeatureData"),
            (std::vector<std::string>{ObjectArgument(declared[0]), ObjectArgument(declared[1])}));
  EXPECT_EQ(LoggedArguments("ConstructionFeatureData::SetShowInGraphicView"),
            (std::vector<std::string>{"false", "false"}));
  // Both features go into a single declaration; one call per feature would fail here.
  EXPECT_EQ(standin::CountCalls("CustomFeaturePreUpdateEvent::SetConstructionFeatures"), 1u);

  // A section curve made in this update cuts with the datum plane declared beside it, found or just made.
  if (!c.section_curve_listed) {
    const standin::SectionView section = standin::DescribeSectionCurve(declared[1]);
    ASSERT_EQ(section.datum_planes.size(), 1u);
    // The planes are compared by origin and not by tag, so the test does not depend on which
    // object the section refers to. The equality is exact because both must describe the same
    // plane.
    const standin::PlaneView used = standin::DescribeDatumPlane(section.datum_planes[0]);
    const standin::PlaneView declared_plane = standin::DescribeDatumPlane(declared[0]);
    EXPECT_EQ(used.origin.X, declared_plane.origin.X);
    EXPECT_EQ(used.origin.Y, declared_plane.origin.Y);
    EXPECT_EQ(used.origin.Z, declared_plane.origin.Z);
  }
}

INSTANTIATE_TEST_SUITE_P(ListedFeatures, PreUpdateTest, ::testing::ValuesIn(kListedCases), NameOfCase());

// What one call of OnPreUpdate did, called from a probe so that no post-update handler runs after it.
struct PreUpdateRun {
  // Stays empty when an exception leaves OnPreUpdate, since the assignment in the probe is then
  // never reached. That tells a throw from a returned 0.
  std::optional<int> result;
  standin::UpdateOutcome outcome;
};

// Calls the handler directly from the probe to get at its return value. The lambda writes into the
// local `run` by reference, so it must not be used after this function returns.
PreUpdateRun RunOnPreUpdate(Tag instance) {
  PreUpdateRun run;
  run.outcome = UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    run.result = centerline::OnPreUpdate(event);
  });
  return run;
}

// Given to the injected fault and expected back as the result where OnPreUpdate turns the host
// exception into its return value.
constexpr int kErrorCode = 9091;
constexpr char kFaultMessage[] = "Injected pre-update fault";
// The specific reason, logged before the general failure message. When a host exception is the
// cause, the general message stands alone and the reason goes to the listing window.
constexpr char kInvalidCurve[] = "Unable to update datum plane feature. Invalid curve";
constexpr char kDatumPlaneFailed[] = "Unable to create datum plane for the feature";
constexpr char kSectionCurveFailed[] = "Unable to create section curve for the feature";

// One situation of the pre-update and its outcome. Every field but the name and the staging defaults to a result of
// 0 with nothing logged, reported, declared or made.
struct OutcomeCase {
  const char* name;
  // Runs once the tube model exists and before the handler is called, so it can change attributes
  // and the feature list or arm a fault.
  std::function<void(const TubeModel& model)> stage;
  int result = 0;
  std::vector<std::string> diagnostics;
  // False means that the list is the same as before the call, which is not always empty: a stage
  // may have put a feature there.
  bool declared = false;  // the instance's construction features are now [datum plane, section curve]
  std::size_t listing_lines = 0;
  // Shows how far the handler got: 0 when it stopped at the datum plane, 1 when it stopped at the
  // section curve, 2 when both features had their data.
  std::size_t construction_data = 0;  // construction data objects made
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

void FailAt(const char* operation, int nth = 1) {
  standin::FailAtCall(operation, nth, Fault{FaultKind::kHostException, kErrorCode, kFaultMessage});
}

// Three outcomes recur. A refused input gives result 0 and two diagnostics. A host exception while
// making a builder, switching the display off or declaring gives the error code and no diagnostic.
// One at a commit or at naming gives result 0, one diagnostic and one listing line.
const OutcomeCase kOutcomeCases[] = {
    NamedCase<OutcomeCase>(
        "segment attribute refers to a point",
        [](OutcomeCase& c) {
          c.stage = [](const TubeModel& m) {
            standin::SetTagAttribute(m.instances[0], "SegmentAttributeName", standin::AddPoint({1, 2, 3}));
          };
          c.diagnostics = {kInvalidCurve, kDatumPlaneFailed};
        }),
    NamedCase<OutcomeCase>("segment curve whose start and end coincide",
                           [](OutcomeCase& c) {
                             c.stage = [](const TubeModel& m) {
                               // Both ends lie at (1, 1, 1), so the chord is (0, 0, 0) and gives
                               // the datum plane no normal.
                               standin::OverrideLocations(m.curves[0], {{0, {1, 1, 1}}, {0, {1, 1, 1}}});
                             };
                             c.diagnostics = {kInvalidCurve, kDatumPlaneFailed};
                           }),
    NamedCase<OutcomeCase>(
        "body attribute refers to a curve",
        [](OutcomeCase& c) {
          c.stage = [](const TubeModel& m) { standin::SetTagAttribute(m.instances[0], "SelectedBodies", m.curves[0]); };
          c.diagnostics = {"Unable to update section curve feature. Invalid body input", kSectionCurveFailed};
          // The datum plane was made and got its data before the body was refused, yet nothing is
          // declared: the handler declares both features or neither.
          c.construction_data = 1;
        }),
    NamedCase<OutcomeCase>(
        "a feature named as the datum plane that is no datum plane",
        [](OutcomeCase& c) {
          c.stage = [](const TubeModel& m) {
            // The feature is taken for the datum plane by its name alone and gets its construction
            // data. It is refused only when the section curve needs a real plane from it.
            standin::SetConstructionFeatures(m.instances[0], {standin::AddPlainFeature("DatumPlaneFeature")});
          };
          c.diagnostics = {"Unable to update section curve feature. Invalid inputs", kSectionCurveFailed};
          c.construction_data = 1;
        }),
    NamedCase<OutcomeCase>("host exception making the datum plane builder",
                           [](OutcomeCase& c) {
                             c.stage = [](const TubeModel&) { FailAt("FeatureCollection::CreateDatumPlaneBuilder"); };
                             c.result = kErrorCode;
                             c.listing_lines = 1;
                           }),
    NamedCase<OutcomeCase>("host exception at the datum plane commit",
                           [](OutcomeCase& c) {
                             // The datum plane commits through this call and the section curve
                             // through Builder::Commit, so a fault at the first call of either
                             // hits only the intended feature.
                             c.stage = [](const TubeModel&) { FailAt("FeatureBuilder::CommitFeature"); };
                             c.diagnostics = {kDatumPlaneFailed};
                             c.listing_lines = 1;
                           }),
    NamedCase<OutcomeCase>("host exception naming the datum plane",
                           [](OutcomeCase& c) {
                             c.stage = [](const TubeModel&) { FailAt("NamedObject::AssignName"); };
                             c.diagnostics = {kDatumPlaneFailed};
                             c.listing_lines = 1;
                           }),
    NamedCase<OutcomeCase>("host exception making the section curve builder",
                           [](OutcomeCase& c) {
                             c.stage = [](const TubeModel&) { FailAt("FeatureCollection::CreateSectionCurveBuilder"); };
                             c.result = kErrorCode;
                             c.listing_lines = 1;
                             c.construction_data = 1;
                           }),
    NamedCase<OutcomeCase>("host exception at the section curve commit",
                           [](OutcomeCase& c) {
                             c.stage = [](const TubeModel&) { FailAt("Builder::Commit"); };
                             c.diagnostics = {kSectionCurveFailed};
                             c.listing_lines = 1;
                             c.construction_data = 1;
                           }),
    NamedCase<OutcomeCase>("host exception hiding the stored section curve's result",
                           [](OutcomeCase& c) {
                             // The section curve is already stored when hiding fails, so it counts
                             // as made: the error is reported in the listing window, but both
                             // features are still declared with result 0.
                             c.stage = [](const TubeModel&) { FailAt("Feature::HideBody"); };
                             c.declared = true;
                             c.listing_lines = 1;
                             c.construction_data = 2;
                           }),
    NamedCase<OutcomeCase>("host exception switching the display off",
                           [](OutcomeCase& c) {
                             c.stage = [](const TubeModel&) {
                               // The first call belongs to the datum plane and succeeds; the
                               // second, for the section curve, fails when both data objects
                               // exist, hence 2 below.
                               FailAt("ConstructionFeatureData::SetShowInGraphicView", 2);
                             };
                             c.result = kErrorCode;
                             c.listing_lines = 1;
                             c.construction_data = 2;
                           }),
    NamedCase<OutcomeCase>("host exception in the declaration",
                           [](OutcomeCase& c) {
                             c.stage = [](const TubeModel&) {
                               FailAt("CustomFeaturePreUpdateEvent::SetConstructionFeatures");
                             };
                             c.result = kErrorCode;
                             c.listing_lines = 1;
                             c.construction_data = 2;
                           }),
};

using PreUpdateOutcomeTest = OperationTest;

class PreUpdateSituationTest : public PreUpdateOutcomeTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(PreUpdateSituationTest, RefusalsAndHostFailuresGiveTheirDiagnosticsResultAndDeclaration) {
  const OutcomeCase& c = GetParam();
  const TubeModel model = AddTubeModel(StraightCenterline());
  const Tag instance = model.instances[0];
  c.stage(model);
  // Read after staging, because a stage may itself set the list, and the comparison for undeclared
  // cases needs that state.
  const std::vector<Tag> listed_before = standin::ConstructionFeatures(instance);
  standin::ClearCallLog();

  const PreUpdateRun run = RunOnPreUpdate(instance);
  // The streamed text is evaluated only if the expectation fails, that is, when the optional holds
  // an error, so the dereference never meets an empty one.
  EXPECT_FALSE(run.outcome.handler_error.has_value()) << *run.outcome.handler_error;
  // An empty optional equals no int, so an exception that left the handler fails here even where 0
  // is expected.
  EXPECT_EQ(run.result, c.result);
  EXPECT_EQ(DiagnosticMessages(instance), c.diagnostics);
  EXPECT_EQ(standin::ListingWindowLines().size(), c.listing_lines);
  if (c.listing_lines == 1) {
    EXPECT_EQ(standin::ListingWindowLines()[0], kFaultMessage);
  }
  const std::vector<Tag> declared = standin::ConstructionFeatures(instance);
  if (c.declared) {
    ASSERT_EQ(declared.size(), 2u);
    EXPECT_EQ(standin::ObjectKind(declared[0]), "DatumPlaneFeature");
    EXPECT_EQ(standin::ObjectKind(declared[1]), "SectionCurve");
  } else {
    EXPECT_EQ(declared, listed_before);
  }
  EXPECT_EQ(standin::CountCalls("CustomFeaturePreUpdateEvent::CreateConstructionFeatureData"), c.construction_data);
}

INSTANTIATE_TEST_SUITE_P(Situations, PreUpdateSituationTest, ::testing::ValuesIn(kOutcomeCases), NameOfCase());

// The fault comes after the datum plane is committed and named. Unlike a section curve whose
// hiding fails, the stored datum plane counts as failed, and the section curve is not attempted.
TEST_F(PreUpdateOutcomeTest, DatumPlaneStoredBeforeAFailureIsNeitherDeclaredNorRemoved) {
  const Tag instance = AddTubeModel(StraightCenterline()).instances[0];
  FailAt("DatumPlane::SetReverseSection");
  const PreUpdateRun run = RunOnPreUpdate(instance);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(DiagnosticMessages(instance), std::vector<std::string>{kDatumPlaneFailed});
  // Looked up by kind because the instance's list does not hold it. Its name, checked below, shows
  // that naming came before the fault.
  const std::vector<Tag> datum_planes = standin::ObjectsOfKind("DatumPlaneFeature");
  ASSERT_EQ(datum_planes.size(), 1u);
  EXPECT_EQ(standin::ObjectName(datum_planes[0]), "DatumPlaneFeature");
  EXPECT_TRUE(standin::ConstructionFeatures(instance).empty());
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateSectionCurveBuilder"), 0u);
}

struct ForeignExceptionCase {
  const char* name;
  std::function<void(Tag instance)> stage;
  // The text the host must receive. For the failed allocation it is taken from std::bad_alloc
  // itself, since the standard leaves the wording to the library.
  std::string error;
};

void PrintTo(const ForeignExceptionCase& c, std::ostream* out) { *out << c.name; }

const ForeignExceptionCase kForeignExceptionCases[] = {
    {"a construction feature of an unexpected name",
     [](Tag instance) { standin::SetConstructionFeatures(instance, {standin::AddPlainFeature("Extrude(1)")}); },
     "Unexpected construction feature found"},
    {"a failed allocation in the declaration",
     [](Tag) {
       // Set directly and not through FailAt, which injects only host exceptions. The host
       // exception at this same call is turned into a result, while the failed allocation must
       // pass through.
       standin::FailAtCall("CustomFeaturePreUpdateEvent::SetConstructionFeatures", 1, Fault{FaultKind::kBadAlloc});
     },
     std::bad_alloc().what()},
};

class PreUpdateForeignExceptionTest : public PreUpdateOutcomeTest,
                                      public ::testing::WithParamInterface<ForeignExceptionCase> {};

TEST_P(PreUpdateForeignExceptionTest, PassesToTheHost) {
  const ForeignExceptionCase& c = GetParam();
  const Tag instance = AddTubeModel(StraightCenterline()).instances[0];
  c.stage(instance);
  const PreUpdateRun run = RunOnPreUpdate(instance);
  // No value means the handler was left by the exception and did not return a code; the next check
  // finds that exception's text with the host.
  EXPECT_FALSE(run.result.has_value());
  EXPECT_EQ(run.outcome.handler_error, c.error);
  EXPECT_TRUE(standin::ListingWindowLines().empty());
  EXPECT_TRUE(standin::Diagnostics(instance).empty());
}

INSTANTIATE_TEST_SUITE_P(Exceptions, PreUpdateForeignExceptionTest, ::testing::ValuesIn(kForeignExceptionCases),
                         NameOfCase());

}  // namespace
}  // namespace centerline_test
