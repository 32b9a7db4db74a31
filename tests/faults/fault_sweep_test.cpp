// For each scenario, the update is run once to count its host calls, then once per call index k with a fault raised
// at exactly the k-th host call. Whatever fails, the host must see no misuse, the planned fault must have fired, a
// host exception must be reported once in the listing window and turned into a result, any other exception must
// pass out of the handler unchanged, and no sketch may be left active. The next instance must then fare as it does
// after a clean update, and the next update of the failed instance must bring it where a clean update does. The
// scenarios include the refusals, whose diagnostics are host calls too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iostream>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/entry_points.h"
#include "standin/driver.h"
#include "support/case_table.h"
#include "support/host_fixture.h"

namespace centerline_test {
namespace {

using standin::Fault;
using standin::FaultKind;
using standin::Tag;
using standin::UpdateOutcome;

// The model of a scenario: a bent tube whose arc instance is swept; its line instance is updated after it.
struct ScenarioModel {
  TubeModel tube;
  Tag swept = 0;
  Tag next = 0;
  Tag swept_curve = 0;
};

struct Scenario {
  const char* name;
  // Brings the model into the state that the swept update starts from.
  std::function<void(const ScenarioModel& model)> prepare;
  // A clean update completes the swept instance; otherwise the plug-in refuses it with diagnostics.
  bool completes;
};

void Prepared(const ScenarioModel&) {}

void UpdatedOnce(const ScenarioModel& model) { standin::UpdateCustomFeature(model.swept); }

void WithoutSectionCurve(const ScenarioModel& model) {
  standin::UpdateCustomFeature(model.swept);
  standin::SetConstructionFeatures(model.swept, {standin::ConstructionFeatures(model.swept).at(0)});
}

void WithoutDatumPlane(const ScenarioModel& model) {
  standin::UpdateCustomFeature(model.swept);
  standin::SetConstructionFeatures(model.swept, {standin::ConstructionFeatures(model.swept).at(1)});
}

void WhileAUserEditsASketch(const ScenarioModel&) { standin::ActivateSketch(standin::AddSketch("USER_SKETCH")); }

void WithoutSegmentCurve(const ScenarioModel& model) {
  standin::SetTagAttribute(model.swept, "SegmentAttributeName", 0);
}

void WithoutBody(const ScenarioModel& model) { standin::SetTagAttribute(model.swept, "SelectedBodies", 0); }

// The construction features exist and the sketch is gone; the segment curve's location list has lost its end, which
// the sketch creation finds only after its builder exists.
void WithSegmentCurveWithoutEnd(const ScenarioModel& model) {
  standin::UpdateCustomFeature(model.swept);
  standin::SetOutputFeatures(model.swept, {});
  standin::OverrideLocations(model.swept_curve, {{0, {40, 0, 0}}});
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

const Scenario kScenarios[] = {
    {"first update, everything created", Prepared, true},
    {"second update, everything found", UpdatedOnce, true},
    {"datum plane present, section curve missing", WithoutSectionCurve, true},
    {"section curve present, datum plane missing", WithoutDatumPlane, true},
    {"another sketch being edited, the sketch refused", WhileAUserEditsASketch, false},
    {"segment curve missing, the datum plane refused", WithoutSegmentCurve, false},
    {"body missing, the section curve refused", WithoutBody, false},
    {"segment curve without its end, the sketch refused after its builder", WithSegmentCurveWithoutEnd, false},
};

// A fresh session with the plug-in registered and the scenario's model, prepared as the scenario says, with an
// empty call log and listing window.
ScenarioModel StartScenario(const Scenario& scenario) {
  standin::ResetSession();
  standin::DefineCustomFeatureClass(kGeneratorClass);
  zelusr(nullptr, nullptr, 0);
  ScenarioModel model;
  model.tube = AddTubeModel(LineAndArcCenterline());
  model.swept = model.tube.instances.at(1);
  model.next = model.tube.instances.at(0);
  model.swept_curve = model.tube.curves.at(1);
  scenario.prepare(model);
  standin::ClearCallLog();
  return model;
}

// The instance has its three generated features, declared, and the update reported nothing.
void ExpectComplete(Tag instance, const UpdateOutcome& outcome) {
  EXPECT_FALSE(outcome.handler_error.has_value()) << *outcome.handler_error;
  EXPECT_EQ(outcome.pre_update_results, std::vector<int>{0});
  EXPECT_EQ(outcome.post_update_results, std::vector<int>{0});
  EXPECT_TRUE(standin::Diagnostics(instance).empty());

  ExpectGeneratedConstructionFeatures(instance);
  const std::vector<Tag> output = standin::OutputFeatures(instance);
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(standin::ObjectKind(output[0]), "SketchFeature");
  EXPECT_EQ(standin::ObjectName(output[0]), "SketchFeature");
}

// What may be declared after a failed update: nothing, or the instance's own generated features.
void ExpectOnlyGeneratedFeaturesDeclared(Tag instance) {
  for (Tag feature : standin::ConstructionFeatures(instance)) {
    const std::string name = standin::ObjectName(feature);
    EXPECT_TRUE(name == "DatumPlaneFeature" || name == "SectionCurveFeature") << name;
  }
  const std::vector<Tag> output = standin::OutputFeatures(instance);
  ASSERT_LE(output.size(), 1u);
  if (!output.empty()) {
    EXPECT_EQ(standin::ObjectKind(output[0]), "SketchFeature");
    EXPECT_EQ(standin::ObjectName(output[0]), "SketchFeature");
  }
}

std::string Listed(const std::vector<int>& numbers) {
  std::string text;
  for (int number : numbers) text += " " + std::to_string(number);
  return text;
}

// Updates the instance and tells what the update left, so that two updates can be compared line by line: the
// results, the diagnostics, the new listing-window lines and the declared features by kind and name.
std::vector<std::string> SummarisedUpdate(Tag instance) {
  const std::size_t lines_before = standin::ListingWindowLines().size();
  const UpdateOutcome outcome = standin::UpdateCustomFeature(instance);
  std::vector<std::string> summary = {"handler error: " + outcome.handler_error.value_or("none"),
                                      "pre-update results:" + Listed(outcome.pre_update_results),
                                      "post-update results:" + Listed(outcome.post_update_results)};
  for (const standin::Diagnostic& diagnostic : standin::Diagnostics(instance)) {
    summary.push_back("diagnostic: " + diagnostic.message);
  }
  const std::vector<std::string> lines = standin::ListingWindowLines();
  for (std::size_t i = lines_before; i < lines.size(); ++i) summary.push_back("listing: " + lines[i]);
  for (Tag feature : standin::ConstructionFeatures(instance)) {
    summary.push_back("construction: " + standin::ObjectKind(feature) + " " + standin::ObjectName(feature));
  }
  for (Tag feature : standin::OutputFeatures(instance)) {
    summary.push_back("output: " + standin::ObjectKind(feature) + " " + standin::ObjectName(feature));
  }
  return summary;
}

std::vector<Tag> ActiveSketches() {
  std::vector<Tag> active;
  for (Tag sketch : standin::Sketches()) {
    if (standin::DescribeSketch(sketch).active) active.push_back(sketch);
  }
  return active;
}

// Host calls k (from 1) with first <= k <= last.
struct Region {
  std::size_t first;
  std::size_t last;
  bool Holds(std::size_t k) const { return first <= k && k <= last; }
};

// Where things happen in the host calls of a clean update.
struct CallPlaces {
  std::size_t pre_update_calls = 0;  // the pre-update handler's calls come first
  // The regions in which a construction feature's creation catches and reports host exceptions itself: from the
  // first host call after its builder exists to the datum plane builder's destruction or the section curve's
  // hiding.
  std::vector<Region> creation_regions;
};

CallPlaces LocateCalls(const std::vector<standin::CallRecord>& calls) {
  CallPlaces places;
  const auto position = [&](std::size_t from, const std::string& operation) {
    for (std::size_t i = from; i < calls.size(); ++i) {
      if (calls[i].operation == operation) return i + 1;
    }
    return calls.size() + 1;
  };
  places.pre_update_calls = position(1, "CustomFeatureEvent::GetCustomFeature") - 1;
  const std::size_t datum_plane_builder = position(0, "FeatureCollection::CreateDatumPlaneBuilder");
  if (datum_plane_builder <= places.pre_update_calls) {
    places.creation_regions.push_back({datum_plane_builder + 1, position(datum_plane_builder, "Builder::Destroy")});
  }
  const std::size_t section_curve_builder = position(0, "FeatureCollection::CreateSectionCurveBuilder");
  if (section_curve_builder <= places.pre_update_calls) {
    places.creation_regions.push_back(
        {section_curve_builder + 1, position(section_curve_builder, "Feature::HideBody")});
  }
  return places;
}

struct SweepCount {
  std::size_t tried = 0;
  std::size_t survived = 0;
};

// Failures recorded so far in the running test.
int RecordedFailures() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// Runs the scenario's update with `fault` at every host call in turn and checks each outcome with `check`.
// What a check sees of the update that failed: its outcome, the host calls of the clean run and the failed call's
// index k (from 1).
using SweepCheck = std::function<void(const UpdateOutcome&, const std::vector<standin::CallRecord>&, std::size_t)>;

SweepCount Sweep(const Scenario& scenario, const Fault& fault, const SweepCheck& check) {
  const ScenarioModel clean_model = StartScenario(scenario);
  const UpdateOutcome clean = standin::UpdateCustomFeature(clean_model.swept);
  if (scenario.completes) {
    ExpectComplete(clean_model.swept, clean);
  } else {
    EXPECT_FALSE(standin::Diagnostics(clean_model.swept).empty()) << "the scenario refuses nothing";
  }
  const std::vector<standin::CallRecord> clean_calls = standin::CallLog();
  EXPECT_EQ(clean_calls.size(), clean.host_calls);
  const std::vector<std::string> next_after_clean = SummarisedUpdate(clean_model.next);
  const std::vector<std::string> swept_after_clean = SummarisedUpdate(clean_model.swept);

  SweepCount count;
  for (std::size_t k = 1; k <= clean.host_calls; ++k) {
    const int failures_before = RecordedFailures();
    SCOPED_TRACE(std::string(scenario.name) + ": fault at host call " + std::to_string(k) + ", " +
                 std::string(clean_calls.at(k - 1).operation));
    const ScenarioModel model = StartScenario(scenario);
    const std::vector<Tag> active_before = ActiveSketches();
    standin::FailAtUpdateCall(k, fault);
    check(standin::UpdateCustomFeature(model.swept), clean_calls, k);
    ExpectEveryPlannedFaultFired();
    ExpectOnlyGeneratedFeaturesDeclared(model.swept);
    EXPECT_EQ(ActiveSketches(), active_before) << "the update left a sketch active";
    ExpectNoMisuse();

    EXPECT_EQ(SummarisedUpdate(model.next), next_after_clean) << "the next instance";
    EXPECT_EQ(SummarisedUpdate(model.swept), swept_after_clean) << "the failed instance, updated again";
    ExpectNoMisuse();
    ++count.tried;
    if (RecordedFailures() == failures_before) ++count.survived;
  }
  return count;
}

void PrintCount(const char* what, const SweepCount& count) {
  std::cout << what << ": " << count.tried << " injection points tried, " << count.survived << " survived\n";
}

class FaultSweepTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweepTest, EveryHostExceptionIsReportedOnceAndTurnedIntoAResult) {
  const Fault fault{FaultKind::kHostException, 4242, "Injected fault at this call"};
  const SweepCount count =
      Sweep(GetParam(), fault, [&](const UpdateOutcome& outcome, const auto& clean_calls, std::size_t k) {
        EXPECT_FALSE(outcome.handler_error.has_value()) << *outcome.handler_error;
        const CallPlaces places = LocateCalls(clean_calls);
        const bool in_post_update = k > places.pre_update_calls;
        const bool in_creation_region = std::any_of(places.creation_regions.begin(), places.creation_regions.end(),
                                                    [&](const Region& region) { return region.Holds(k); });
        // A creation reports its own host exception and the pre-update carries on and returns 0; anywhere else the
        // handler's guard reports it and returns its code. The post-update returns the code wherever it arose inside
        // it.
        const int pre_expected = !in_post_update && !in_creation_region ? fault.error_code : 0;
        const int post_expected = in_post_update ? fault.error_code : 0;
        EXPECT_EQ(outcome.pre_update_results, std::vector<int>{pre_expected});
        EXPECT_EQ(outcome.post_update_results, std::vector<int>{post_expected});
        EXPECT_EQ(standin::ListingWindowLines(), std::vector<std::string>{fault.message});
      });
  PrintCount("host exceptions", count);
}

TEST_P(FaultSweepTest, EveryFailedAllocationPassesOutOfTheHandlerUnchanged) {
  const Fault fault{FaultKind::kBadAlloc, 0, ""};
  const SweepCount count = Sweep(GetParam(), fault, [&](const UpdateOutcome& outcome, const auto&, std::size_t) {
    ASSERT_TRUE(outcome.handler_error.has_value());
    EXPECT_EQ(*outcome.handler_error, std::bad_alloc().what());
    EXPECT_TRUE(standin::ListingWindowLines().empty());
  });
  PrintCount("failed allocations", count);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweepTest, ::testing::ValuesIn(kScenarios), NameOfCase());

}  // namespace
}  // namespace centerline_test
