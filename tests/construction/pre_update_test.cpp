// The pre-update handler: which construction features it makes, finds and declares, its diagnostics in order, and
// what a failed host call or a foreign exception does to the declaration and to the result.

#include "construction/pre_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "operation_fixture.h"
#include "support/event_probe.h"

namespace centerline_test {
namespace {

using standin::Fault;
using standin::FaultKind;
using standin::Tag;

struct ListedCase {
  const char* name;
  bool updated_before;
  bool datum_plane_listed;
  bool section_curve_listed;
};

const ListedCase kListedCases[] = {
    {"first update: both made", false, false, false},
    {"second update: both found, nothing made", true, true, true},
    {"only the datum plane listed", true, true, false},
    {"only the section curve listed", true, false, true},
    {"neither listed", true, false, false},
};

using PreUpdateTest = HostTest;

TEST_F(PreUpdateTest, MakesWhatIsMissingAndDeclaresBothInOrderWithDisplayOff) {
  for (const ListedCase& c : kListedCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const Tag instance = AddTubeModel(LineAndArcCenterline()).instances[1];
    Tag old_datum_plane = 0;
    Tag old_section_curve = 0;
    if (c.updated_before) {
      standin::UpdateCustomFeature(instance);
      const std::vector<Tag> first = standin::ConstructionFeatures(instance);
      ASSERT_EQ(first.size(), 2u);
      old_datum_plane = first[0];
      old_section_curve = first[1];
      std::vector<Tag> listed;
      if (c.datum_plane_listed) listed.push_back(old_datum_plane);
      if (c.section_curve_listed) listed.push_back(old_section_curve);
      standin::SetConstructionFeatures(instance, listed);
    }
    standin::ClearCallLog();

    const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance);
    EXPECT_FALSE(outcome.handler_error.has_value());
    EXPECT_EQ(outcome.pre_update_results, std::vector<int>{0});
    EXPECT_TRUE(standin::Diagnostics(instance).empty());

    const std::vector<Tag> declared = standin::ConstructionFeatures(instance);
    ASSERT_EQ(declared.size(), 2u);
    EXPECT_EQ(standin::ObjectKind(declared[0]), "DatumPlaneFeature");
    EXPECT_EQ(standin::ObjectName(declared[0]), "DatumPlaneFeature");
    EXPECT_EQ(standin::ObjectKind(declared[1]), "SectionCurve");
    EXPECT_EQ(standin::ObjectName(declared[1]), "SectionCurveFeature");
    EXPECT_EQ(declared[0] == old_datum_plane, c.datum_plane_listed);
    EXPECT_EQ(declared[1] == old_section_curve, c.section_curve_listed);
    EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateDatumPlaneBuilder"), c.datum_plane_listed ? 0u : 1u);
    EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateSectionCurveBuilder"), c.section_curve_listed ? 0u : 1u);
    EXPECT_EQ(LoggedArguments("CustomFeaturePreUpdateEvent::CreateConstructionFeatureData"),
              (std::vector<std::string>{ObjectArgument(declared[0]), ObjectArgument(declared[1])}));
    EXPECT_EQ(LoggedArguments("ConstructionFeatureData::SetShowInGraphicView"),
              (std::vector<std::string>{"false", "false"}));
    EXPECT_EQ(standin::CountCalls("CustomFeaturePreUpdateEvent::SetConstructionFeatures"), 1u);

    // A section curve made in this update cuts with the datum plane declared beside it, found or just made.
    if (!c.section_curve_listed) {
      const standin::SectionView section = standin::DescribeSectionCurve(declared[1]);
      ASSERT_EQ(section.datum_planes.size(), 1u);
      const standin::PlaneView used = standin::DescribeDatumPlane(section.datum_planes[0]);
      const standin::PlaneView declared_plane = standin::DescribeDatumPlane(declared[0]);
      EXPECT_EQ(used.origin.X, declared_plane.origin.X);
      EXPECT_EQ(used.origin.Y, declared_plane.origin.Y);
      EXPECT_EQ(used.origin.Z, declared_plane.origin.Z);
    }
  }
}

// What one call of OnPreUpdate did, called from a probe so that no post-update handler runs after it.
struct PreUpdateRun {
  std::optional<int> result;
  standin::UpdateOutcome outcome;
};

PreUpdateRun RunOnPreUpdate(Tag instance) {
  PreUpdateRun run;
  run.outcome = UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    run.result = centerline::OnPreUpdate(event);
  });
  return run;
}

constexpr int kErrorCode = 9091;
constexpr char kFaultMessage[] = "Injected pre-update fault";
constexpr char kInvalidCurve[] = "Unable to update datum plane feature. Invalid curve";
constexpr char kDatumPlaneFailed[] = "Unable to create datum plane for the feature";
constexpr char kSectionCurveFailed[] = "Unable to create section curve for the feature";

struct OutcomeCase {
  const char* name;
  std::function<void(const TubeModel& model)> stage;
  int result;
  std::vector<std::string> diagnostics;
  bool declared;  // the instance's construction features are now [datum plane, section curve]
  std::size_t listing_lines;
  std::size_t construction_data;  // construction data objects made
};

void FailAt(const char* operation, int nth = 1) {
  standin::FailAtCall(operation, nth, Fault{FaultKind::kHostException, kErrorCode, kFaultMessage});
}

const OutcomeCase kOutcomeCases[] = {
    {"segment attribute refers to a point",
     [](const TubeModel& m) {
       standin::SetTagAttribute(m.instances[0], "SegmentAttributeName", standin::AddPoint({1, 2, 3}));
     },
     0,
     {kInvalidCurve, kDatumPlaneFailed},
     false,
     0,
     0},
    {"segment curve whose start and end coincide",
     [](const TubeModel& m) {
       standin::OverrideLocations(m.curves[0], {{0, {1, 1, 1}}, {0, {1, 1, 1}}});
     },
     0,
     {kInvalidCurve, kDatumPlaneFailed},
     false,
     0,
     0},
    {"body attribute refers to a curve",
     [](const TubeModel& m) { standin::SetTagAttribute(m.instances[0], "SelectedBodies", m.curves[0]); },
     0,
     {"Unable to update section curve feature. Invalid body input", kSectionCurveFailed},
     false,
     0,
     1},
    {"a feature named as the datum plane that is no datum plane",
     [](const TubeModel& m) {
       standin::SetConstructionFeatures(m.instances[0], {standin::AddPlainFeature("DatumPlaneFeature")});
     },
     0,
     {"Unable to update section curve feature. Invalid inputs", kSectionCurveFailed},
     false,
     0,
     1},
    {"host exception making the datum plane builder",
     [](const TubeModel&) { FailAt("FeatureCollection::CreateDatumPlaneBuilder"); },
     kErrorCode,
     {},
     false,
     1,
     0},
    {"host exception at the datum plane commit",
     [](const TubeModel&) { FailAt("FeatureBuilder::CommitFeature"); },
     0,
     {kDatumPlaneFailed},
     false,
     1,
     0},
    {"host exception naming the datum plane",
     [](const TubeModel&) { FailAt("NamedObject::AssignName"); },
     0,
     {kDatumPlaneFailed},
     false,
     1,
     0},
    {"host exception making the section curve builder",
     [](const TubeModel&) { FailAt("FeatureCollection::CreateSectionCurveBuilder"); },
     kErrorCode,
     {},
     false,
     1,
     1},
    {"host exception at the section curve commit",
     [](const TubeModel&) { FailAt("Builder::Commit"); },
     0,
     {kSectionCurveFailed},
     false,
     1,
     1},
    {"host exception hiding the stored section curve's result",
     [](const TubeModel&) { FailAt("Feature::HideBody"); },
     0,
     {},
     true,
     1,
     2},
    {"host exception switching the display off",
     [](const TubeModel&) { FailAt("ConstructionFeatureData::SetShowInGraphicView", 2); },
     kErrorCode,
     {},
     false,
     1,
     2},
    {"host exception in the declaration",
     [](const TubeModel&) { FailAt("CustomFeaturePreUpdateEvent::SetConstructionFeatures"); },
     kErrorCode,
     {},
     false,
     1,
     2},
};

using PreUpdateOutcomeTest = OperationTest;

TEST_F(PreUpdateOutcomeTest, DiagnosticsInOrderResultAndDeclarationForEachSituation) {
  for (const OutcomeCase& c : kOutcomeCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const TubeModel model = AddTubeModel(StraightCenterline());
    const Tag instance = model.instances[0];
    c.stage(model);
    const std::vector<Tag> listed_before = standin::ConstructionFeatures(instance);
    standin::ClearCallLog();

    const PreUpdateRun run = RunOnPreUpdate(instance);
    EXPECT_FALSE(run.outcome.handler_error.has_value()) << *run.outcome.handler_error;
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
    ExpectNoMisuse();
  }
}

TEST_F(PreUpdateOutcomeTest, DatumPlaneStoredBeforeAFailureIsNeitherDeclaredNorRemoved) {
  const Tag instance = AddTubeModel(StraightCenterline()).instances[0];
  FailAt("DatumPlane::SetReverseSection");
  const PreUpdateRun run = RunOnPreUpdate(instance);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(DiagnosticMessages(instance), std::vector<std::string>{kDatumPlaneFailed});
  const std::vector<Tag> datum_planes = standin::ObjectsOfKind("DatumPlaneFeature");
  ASSERT_EQ(datum_planes.size(), 1u);
  EXPECT_EQ(standin::ObjectName(datum_planes[0]), "DatumPlaneFeature");
  EXPECT_TRUE(standin::ConstructionFeatures(instance).empty());
  EXPECT_EQ(standin::CountCalls("FeatureCollection::CreateSectionCurveBuilder"), 0u);
}

TEST_F(PreUpdateOutcomeTest, ExceptionsOtherThanTheHostsPassToTheHost) {
  struct Case {
    const char* name;
    std::function<void(Tag instance)> stage;
    std::string error;
  };
  const Case cases[] = {
      {"a construction feature of an unexpected name",
       [](Tag instance) { standin::SetConstructionFeatures(instance, {standin::AddPlainFeature("Extrude(1)")}); },
       "Unexpected construction feature found"},
      {"a failed allocation in the declaration",
       [](Tag) {
         standin::FailAtCall("CustomFeaturePreUpdateEvent::SetConstructionFeatures", 1, Fault{FaultKind::kBadAlloc});
       },
       std::bad_alloc().what()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const Tag instance = AddTubeModel(StraightCenterline()).instances[0];
    c.stage(instance);
    const PreUpdateRun run = RunOnPreUpdate(instance);
    EXPECT_FALSE(run.result.has_value());
    EXPECT_EQ(run.outcome.handler_error, c.error);
    EXPECT_TRUE(standin::ListingWindowLines().empty());
    EXPECT_TRUE(standin::Diagnostics(instance).empty());
    ExpectNoMisuse();
  }
}

}  // namespace
}  // namespace centerline_test
