// For each scenario, the update is run once to count its host calls, then once per call index k with a fault raised
// at exactly the k-th host call. Whatever fails, the host must see no misuse, a host exception must be reported once
// in the listing window and turned into a result, any other exception must pass out of the handler unchanged, and
// the next update without faults must bring the instance to its complete state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <iostream>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/entry_points.h"
#include "standin/driver.h"
#include "support/host_fixture.h"

namespace centerline_test {
namespace {

using standin::Fault;
using standin::FaultKind;
using standin::Tag;
using standin::UpdateOutcome;

struct Scenario {
  const char* name;
  // Brings the instance into the state that the swept update starts from.
  std::function<void(Tag instance)> prepare;
};

void Prepared(Tag) {}

void UpdatedOnce(Tag instance) { standin::UpdateCustomFeature(instance); }

void WithoutSectionCurve(Tag instance) {
  standin::UpdateCustomFeature(instance);
  standin::SetConstructionFeatures(instance, {standin::ConstructionFeatures(instance).at(0)});
}

void WithoutDatumPlane(Tag instance) {
  standin::UpdateCustomFeature(instance);
  standin::SetConstructionFeatures(instance, {standin::ConstructionFeatures(instance).at(1)});
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

const Scenario kScenarios[] = {
    {"first update, everything created", Prepared},
    {"second update, everything found", UpdatedOnce},
    {"datum plane present, section curve missing", WithoutSectionCurve},
    {"section curve present, datum plane missing", WithoutDatumPlane},
};

// A fresh session with the plug-in registered and one instance on the arc of a bent tube, prepared as the scenario
// says, with an empty call log and listing window.
Tag StartScenario(const Scenario& scenario) {
  standin::ResetSession();
  standin::DefineCustomFeatureClass(kGeneratorClass);
  zelusr(nullptr, nullptr, 0);
  const Tag instance = AddTubeModel(LineAndArcCenterline()).instances.at(1);
  scenario.prepare(instance);
  standin::ClearCallLog();
  return instance;
}

// The instance has its three generated features, declared, and the update reported nothing.
void ExpectComplete(Tag instance, const UpdateOutcome& outcome) {
  EXPECT_FALSE(outcome.handler_error.has_value()) << *outcome.handler_error;
  EXPECT_EQ(outcome.pre_update_results, std::vector<int>{0});
  EXPECT_EQ(outcome.post_update_results, std::vector<int>{0});
  EXPECT_TRUE(standin::Diagnostics(instance).empty());

  const std::vector<Tag> construction = standin::ConstructionFeatures(instance);
  ASSERT_EQ(construction.size(), 2u);
  EXPECT_EQ(standin::ObjectKind(construction[0]), "DatumPlaneFeature");
  EXPECT_EQ(standin::ObjectName(construction[0]), "DatumPlaneFeature");
  EXPECT_EQ(standin::ObjectKind(construction[1]), "SectionCurve");
  EXPECT_EQ(standin::ObjectName(construction[1]), "SectionCurveFeature");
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
  const Tag clean_instance = StartScenario(scenario);
  const UpdateOutcome clean = standin::UpdateCustomFeature(clean_instance);
  ExpectComplete(clean_instance, clean);
  const std::vector<standin::CallRecord> clean_calls = standin::CallLog();
  EXPECT_EQ(clean_calls.size(), clean.host_calls);

  SweepCount count;
  for (std::size_t k = 1; k <= clean.host_calls; ++k) {
    const int failures_before = RecordedFailures();
    SCOPED_TRACE(std::string(scenario.name) + ": fault at host call " + std::to_string(k) + ", " +
                 clean_calls.at(k - 1).operation);
    const Tag instance = StartScenario(scenario);
    standin::FailAtUpdateCall(k, fault);
    check(standin::UpdateCustomFeature(instance), clean_calls, k);
    ExpectEveryPlannedFaultFired();
    ExpectOnlyGeneratedFeaturesDeclared(instance);
    ExpectNoMisuse();

    ExpectComplete(instance, standin::UpdateCustomFeature(instance));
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

TEST_P(FaultSweepTest, EveryFailedAllocationLeavesTheHandlerUnchanged) {
  const Fault fault{FaultKind::kBadAlloc, 0, ""};
  const SweepCount count = Sweep(GetParam(), fault, [&](const UpdateOutcome& outcome, const auto&, std::size_t) {
    ASSERT_TRUE(outcome.handler_error.has_value());
    EXPECT_EQ(*outcome.handler_error, std::bad_alloc().what());
    EXPECT_TRUE(standin::ListingWindowLines().empty());
  });
  PrintCount("failed allocations", count);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweepTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& param_info) {
                           std::string name;
                           for (const char* c = param_info.param.name; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace centerline_test
