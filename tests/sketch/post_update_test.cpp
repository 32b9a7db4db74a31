// What one post-update does for an instance in each situation: which sketch it creates or marks, what it declares,
// which diagnostics it leaves and what it returns.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sketch_test_support.h"

namespace centerline_test {
namespace {

using standin::Tag;

constexpr char kInvalidInput[] = "Unable to create sketch feature. Invalid input";
constexpr char kAnotherBeingEdited[] = "Unable to create a new sketch while another is being edited";
constexpr char kManualUpdate[] =
    "Centerline extraction could not be updated automatically, a manual update should be attempted to fix this "
    "issue";

std::vector<std::string> DiagnosticTexts(Tag feature) {
  std::vector<std::string> texts;
  for (const standin::Diagnostic& diagnostic : standin::Diagnostics(feature)) {
    EXPECT_EQ(diagnostic.code, 1);
    EXPECT_EQ(diagnostic.type, 2);
    texts.push_back(diagnostic.message);
  }
  return texts;
}

// What the staging leaves for the checks: the instance, and the features that should end up declared and marked.
struct Staged {
  Tag instance = 0;
  std::vector<Tag> expected_marks;     // empty when nothing is to be marked for update
  std::optional<Tag> expected_output;  // the feature to declare, when it exists before the update
};

struct OutcomeCase {
  const char* name;
  std::function<Staged(const TubeModel&)> stage;
  int expected_result;
  bool sketch_created;
  std::size_t in_place_builders;  // made, and destroyed, in the update
  std::size_t set_output_calls;
  bool declared;  // the instance ends with a newly declared output feature
  std::vector<std::string> expected_diagnostics;
  bool construction_diagnostics_first;  // the pre-update may have logged its own diagnostics before these
  std::optional<std::string> expected_handler_error;
  std::vector<std::string> expected_listing;
};

class PostUpdateOutcomeTest : public HostTest {};

TEST_F(PostUpdateOutcomeTest, EachSituationHasItsOutcome) {
  const std::vector<OutcomeCase> cases = {
      {"existing sketch feature is marked and declared again",
       [](const TubeModel& model) {
         const Tag instance = model.instances[0];
         standin::UpdateCustomFeature(instance);
         const std::vector<Tag> outputs = standin::OutputFeatures(instance);
         EXPECT_EQ(outputs.size(), 1u);
         standin::ClearCallLog();
         return Staged{instance, outputs, outputs.empty() ? std::nullopt : std::optional<Tag>(outputs[0])};
       },
       0,
       false,
       0,
       1,
       true,
       {},
       false,
       std::nullopt,
       {}},
      {"of two sketch features the later one wins",
       [](const TubeModel& model) {
         const Tag instance = model.instances[0];
         PrepareWithoutSketch(instance);
         const Tag first = standin::AddPlainFeature("SketchFeature");
         const Tag second = standin::AddPlainFeature("SketchFeature");
         standin::SetOutputFeatures(instance, {first, second});
         return Staged{instance, {second}, second};
       },
       0,
       false,
       0,
       1,
       true,
       {},
       false,
       std::nullopt,
       {}},
      {"missing sketch is created",
       [](const TubeModel& model) {
         return Staged{model.instances[0], {}, std::nullopt};
       },
       0,
       true,
       1,
       1,
       true,
       {},
       false,
       std::nullopt,
       {}},
      {"another sketch being edited refuses the creation",
       [](const TubeModel& model) {
         PrepareWithoutSketch(model.instances[0]);
         standin::ActivateSketch(standin::AddSketch("USER_SKETCH"));
         return Staged{model.instances[0], {}, std::nullopt};
       },
       0,
       false,
       0,
       0,
       false,
       {kAnotherBeingEdited, kManualUpdate},
       false,
       std::nullopt,
       {}},
      {"a datum plane name on a feature of another type refuses the creation",
       [](const TubeModel& model) {
         standin::SetConstructionFeatures(model.instances[0], {standin::AddPlainFeature("DatumPlaneFeature"),
                                                               standin::AddPlainFeature("SectionCurveFeature")});
         return Staged{model.instances[0], {}, std::nullopt};
       },
       0,
       false,
       0,
       0,
       false,
       {kInvalidInput, kManualUpdate},
       false,
       std::nullopt,
       {}},
      {"a segment curve with a one-entry location list refuses the creation",
       [](const TubeModel& model) {
         PrepareWithoutSketch(model.instances[0]);
         standin::OverrideLocations(model.curves[0], {{0, {0, 0, 0}}});
         return Staged{model.instances[0], {}, std::nullopt};
       },
       0,
       false,
       1,
       0,
       false,
       {kInvalidInput, kManualUpdate},
       false,
       std::nullopt,
       {}},
      {"a missing construction feature asks for a manual update",
       [](const TubeModel& model) {
         // The body refers to no object, so the pre-update makes no section curve feature.
         standin::SetTagAttribute(model.instances[0], "SelectedBodies", 0);
         return Staged{model.instances[0], {}, std::nullopt};
       },
       0,
       false,
       0,
       0,
       false,
       {kManualUpdate},
       true,
       std::nullopt,
       {}},
      {"an output feature of another name stops the handler",
       [](const TubeModel& model) {
         standin::SetOutputFeatures(model.instances[0], {standin::AddPlainFeature("DatumPlaneFeature")});
         return Staged{model.instances[0], {}, std::nullopt};
       },
       0,
       false,
       0,
       0,
       false,
       {},
       false,
       std::string("Unexpected construction feature found"),
       {}},
      {"a host exception at the declaration is reported",
       [](const TubeModel& model) {
         standin::FailAtCall("CustomFeaturePostUpdateEvent::SetOutputFeatures", 1,
                             {standin::FaultKind::kHostException, 4711, "declaration refused"});
         return Staged{model.instances[0], {}, std::nullopt};
       },
       4711,
       true,
       1,
       1,
       false,
       {},
       false,
       std::nullopt,
       {"declaration refused"}},
      {"a host exception at the output data is reported",
       [](const TubeModel& model) {
         standin::FailAtCall("CustomFeaturePostUpdateEvent::CreateOutputFeatureData", 1,
                             {standin::FaultKind::kHostException, 4712, "no output data"});
         return Staged{model.instances[0], {}, std::nullopt};
       },
       4712,
       true,
       1,
       0,
       false,
       {},
       false,
       std::nullopt,
       {"no output data"}},
  };

  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const TubeModel model = AddTubeModel(StraightCenterline());
    const Staged staged = c.stage(model);
    const std::size_t sketches_before = standin::Sketches().size();
    const std::vector<Tag> outputs_before = standin::OutputFeatures(staged.instance);
    const std::size_t marks_before = standin::UpdateMarks().size();
    standin::ClearCallLog();

    const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(staged.instance);

    EXPECT_EQ(outcome.handler_error, c.expected_handler_error);
    if (!c.expected_handler_error) {
      ASSERT_EQ(outcome.post_update_results.size(), 1u);
      EXPECT_EQ(outcome.post_update_results[0], c.expected_result);
    }
    EXPECT_EQ(standin::Sketches().size(), sketches_before + (c.sketch_created ? 1 : 0));
    EXPECT_EQ(standin::CountCalls("SketchCollection::CreateSimpleSketchInPlaceBuilder"), c.in_place_builders);

    const std::vector<Tag> marks = standin::UpdateMarks();
    EXPECT_EQ(std::vector<Tag>(marks.begin() + static_cast<std::ptrdiff_t>(marks_before), marks.end()),
              staged.expected_marks);

    EXPECT_EQ(standin::CountCalls("CustomFeaturePostUpdateEvent::SetOutputFeatures"), c.set_output_calls);
    if (c.declared) {
      const Tag expected = staged.expected_output ? *staged.expected_output
                                                  : standin::DescribeSketch(standin::Sketches().back()).feature;
      EXPECT_EQ(standin::OutputFeatures(staged.instance), std::vector<Tag>{expected});
      const std::vector<standin::CallRecord> shown = CallsOf({"OutputFeatureData::SetShowInGraphicView"});
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].arguments, "false");
    } else {
      EXPECT_EQ(standin::OutputFeatures(staged.instance), outputs_before);
    }

    std::vector<std::string> diagnostics = DiagnosticTexts(staged.instance);
    if (c.construction_diagnostics_first && diagnostics.size() > c.expected_diagnostics.size()) {
      diagnostics.erase(diagnostics.begin(),
                        diagnostics.end() - static_cast<std::ptrdiff_t>(c.expected_diagnostics.size()));
    }
    EXPECT_EQ(diagnostics, c.expected_diagnostics);
    EXPECT_EQ(standin::ListingWindowLines(), c.expected_listing);
    TearDown();
  }
}

}  // namespace
}  // namespace centerline_test
