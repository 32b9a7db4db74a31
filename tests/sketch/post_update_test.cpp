// What one post-update does for an instance in each situation: which sketch it creates or marks, what it declares,
// which diagnostics it leaves and what it returns.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sketch_test_support.h"
#include "support/case_table.h"

namespace centerline_test {
namespace {

using standin::Tag;

// The test compares these texts in full and in order with the instance's diagnostics, so a change
// of wording in the update has to be repeated here.
constexpr char kInvalidInput[] = "Unable to create sketch feature. Invalid input";
constexpr char kAnotherBeingEdited[] = "Unable to create a new sketch while another is being edited";
constexpr char kSectionCurveInvalidBody[] = "Unable to update section curve feature. Invalid body input";
constexpr char kSectionCurveFailed[] = "Unable to create section curve for the feature";
constexpr char kManualUpdate[] =
    "Centerline extraction could not be updated automatically, a manual update should be attempted to fix this "
    "issue";

// What the staging leaves for the checks: the instance, and the features that should end up declared and marked.
struct Staged {
  Tag instance = 0;
  std::vector<Tag> expected_marks;     // empty when nothing is to be marked for update
  // Left empty for a sketch that the update itself is to create, as its tag cannot be known during
  // staging. The test then takes the feature of the last sketch the host lists.
  std::optional<Tag> expected_output;  // the feature to declare, when it exists before the update
};

// One situation and its outcome. Every field but the name and the staging defaults to nothing happening.
struct OutcomeCase {
  const char* name;
  // Runs once the tube model exists and before the counts are taken and the call log is cleared.
  // What it makes or updates is therefore the starting point, while a fault it arms strikes the
  // update under test.
  std::function<Staged(const TubeModel&)> stage;
  // A refused creation also gives 0. Only a host exception gives another number, its own code. The
  // value is not compared when a handler error is expected.
  int expected_result = 0;
  bool sketch_created = false;
  std::size_t in_place_builders = 0;  // made, and destroyed, in the update
  // Counts attempts, so a call that throws still counts as one while the instance is not declared
  // anew.
  std::size_t set_output_calls = 0;
  // When false, the instance must hold the same output features after the update as before it.
  bool declared = false;  // the instance ends with a newly declared output feature
  std::vector<std::string> expected_diagnostics;
  bool construction_diagnostics_first = false;  // the pre-update may have logged its own diagnostics before these
  std::optional<std::string> expected_handler_error;
  std::vector<std::string> expected_listing;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

// The instance after one full update, with its sketch feature as the one to mark and declare again.
Staged UpdatedWithItsSketch(Tag instance) {
  // This first update makes the sketch, so that the one in the test body finds it and only has to
  // mark and declare it.
  standin::UpdateCustomFeature(instance);
  const std::vector<Tag> outputs = standin::OutputFeatures(instance);
  // A fatal assertion needs a function that returns void, so this one only records the failure,
  // and the next line has to cope with an empty list.
  EXPECT_EQ(outputs.size(), 1u);
  return Staged{instance, outputs, outputs.empty() ? std::nullopt : std::optional<Tag>(outputs[0])};
}

std::vector<OutcomeCase> OutcomeCases() {
  return {
      NamedCase<OutcomeCase>("existing sketch feature is marked and declared again",
                             [](OutcomeCase& c) {
                               c.stage = [](const TubeModel& model) {
                                 return UpdatedWithItsSketch(model.instances[0]);
                               };
                               // No in-place builder is expected here. The default of 0 thus
                               // checks that a second update does not build a second sketch.
                               c.set_output_calls = 1;
                               c.declared = true;
                             }),
      NamedCase<OutcomeCase>(
          "existing sketch feature is marked and declared again while a construction feature is missing",
          [](OutcomeCase& c) {
            c.stage = [](const TubeModel& model) {
              const Tag instance = model.instances[0];
              // The full update comes first because it needs the body and both construction
              // features, which are taken away only afterwards.
              const Staged staged = UpdatedWithItsSketch(instance);
              // Without its body the pre-update cannot make the section curve feature again.
              standin::SetConstructionFeatures(instance, {standin::ConstructionFeatures(instance).at(0)});
              standin::SetTagAttribute(instance, "SelectedBodies", 0);
              return staged;
            };
            c.set_output_calls = 1;
            c.declared = true;
            // The pre-update's own, and none from the post-update.
            c.expected_diagnostics = {kSectionCurveInvalidBody, kSectionCurveFailed};
          }),
      NamedCase<OutcomeCase>("of two sketch features the later one wins",
                             [](OutcomeCase& c) {
                               // Both features bear the name the update looks for, so only their
                               // place in the output list tells them apart. The second alone is
                               // marked, and it alone is declared afterwards, which drops the
                               // first from the outputs.
                               c.stage = [](const TubeModel& model) {
                                 const Tag instance = model.instances[0];
                                 PrepareWithoutSketch(instance);
                                 const Tag first = standin::AddPlainFeature("SketchFeature");
                                 const Tag second = standin::AddPlainFeature("SketchFeature");
                                 standin::SetOutputFeatures(instance, {first, second});
                                 return Staged{instance, {second}, second};
                               };
                               c.set_output_calls = 1;
                               c.declared = true;
                             }),
      NamedCase<OutcomeCase>("missing sketch is created",
                             [](OutcomeCase& c) {
                               // The instance is handed over as the model made it, so this single
                               // update has to supply the construction features and then the
                               // sketch.
                               c.stage = [](const TubeModel& model) {
                                 return Staged{model.instances[0], {}, std::nullopt};
                               };
                               c.sketch_created = true;
                               c.in_place_builders = 1;
                               c.set_output_calls = 1;
                               c.declared = true;
                             }),
      NamedCase<OutcomeCase>("another sketch being edited refuses the creation",
                             [](OutcomeCase& c) {
                               c.stage = [](const TubeModel& model) {
                                 PrepareWithoutSketch(model.instances[0]);
                                 // The user's sketch is made before the counts are taken. With one
                                 // sketch before and one after, the row still reads as nothing
                                 // created.
                                 standin::ActivateSketch(standin::AddSketch("USER_SKETCH"));
                                 return Staged{model.instances[0], {}, std::nullopt};
                               };
                               // The creation logs the cause first, then the post-update asks for
                               // the manual update. The refusal comes before the in-place builder
                               // is made, so that count stays at 0.
                               c.expected_diagnostics = {kAnotherBeingEdited, kManualUpdate};
                             }),
      NamedCase<OutcomeCase>("a datum plane name on a feature of another type refuses the creation",
                             [](OutcomeCase& c) {
                               c.stage = [](const TubeModel& model) {
                                 // Both features carry the expected names, so a search by name
                                 // succeeds. The first is a plain feature and not a datum plane
                                 // feature, and that is what the creation turns down.
                                 standin::SetConstructionFeatures(model.instances[0],
                                                                  {standin::AddPlainFeature("DatumPlaneFeature"),
                                                                   standin::AddPlainFeature("SectionCurveFeature")});
                                 return Staged{model.instances[0], {}, std::nullopt};
                               };
                               c.expected_diagnostics = {kInvalidInput, kManualUpdate};
                             }),
      NamedCase<OutcomeCase>("a segment curve with a one-entry location list refuses the creation",
                             [](OutcomeCase& c) {
                               c.stage = [](const TubeModel& model) {
                                 PrepareWithoutSketch(model.instances[0]);
                                 // The construction features are prepared first, so the shortened
                                 // list meets the sketch creation and not the making of those
                                 // features.
                                 standin::OverrideLocations(model.curves[0], {{0, {0, 0, 0}}});
                                 return Staged{model.instances[0], {}, std::nullopt};
                               };
                               // The locations are read only after the in-place builder is made,
                               // so this refusal counts one builder although no sketch results.
                               c.in_place_builders = 1;
                               c.expected_diagnostics = {kInvalidInput, kManualUpdate};
                             }),
      NamedCase<OutcomeCase>("a missing construction feature asks for a manual update",
                             [](OutcomeCase& c) {
                               c.stage = [](const TubeModel& model) {
                                 // The body refers to no object, so the pre-update makes no section curve feature.
                                 standin::SetTagAttribute(model.instances[0], "SelectedBodies", 0);
                                 return Staged{model.instances[0], {}, std::nullopt};
                               };
                               c.expected_diagnostics = {kManualUpdate};
                               // Only the last message is fixed by this row. Whatever the
                               // pre-update logged about the missing feature is cut off before the
                               // comparison.
                               c.construction_diagnostics_first = true;
                             }),
      NamedCase<OutcomeCase>("an output feature of another name stops the handler",
                             [](OutcomeCase& c) {
                               c.stage = [](const TubeModel& model) {
                                 // The handler looks for an output feature named SketchFeature.
                                 // This one has another name, so the update ends in a handler
                                 // error, declares nothing and leaves the output list as it was.
                                 standin::SetOutputFeatures(model.instances[0],
                                                            {standin::AddPlainFeature("DatumPlaneFeature")});
                                 return Staged{model.instances[0], {}, std::nullopt};
                               };
                               c.expected_handler_error = "Unexpected construction feature found";
                             }),
      NamedCase<OutcomeCase>("a host exception at the declaration is reported",
                             [](OutcomeCase& c) {
                               c.stage = [](const TubeModel& model) {
                                 // The code and text given here come back as the update's result
                                 // and as the single line in the listing window, with no
                                 // diagnostic on the instance.
                                 standin::FailAtCall("CustomFeaturePostUpdateEvent::SetOutputFeatures", 1,
                                                     {standin::FaultKind::kHostException, 4711, "declaration refused"});
                                 return Staged{model.instances[0], {}, std::nullopt};
                               };
                               c.expected_result = 4711;
                               // The sketch is finished before the declaration is tried, so it
                               // stays in the host although the instance does not list it as an
                               // output.
                               c.sketch_created = true;
                               c.in_place_builders = 1;
                               c.set_output_calls = 1;
                               c.expected_listing = {"declaration refused"};
                             }),
      NamedCase<OutcomeCase>("a host exception at the output data is reported",
                             [](OutcomeCase& c) {
                               c.stage = [](const TubeModel& model) {
                                 standin::FailAtCall("CustomFeaturePostUpdateEvent::CreateOutputFeatureData", 1,
                                                     {standin::FaultKind::kHostException, 4712, "no output data"});
                                 return Staged{model.instances[0], {}, std::nullopt};
                               };
                               // The output data is made before the declaration, so a failure here
                               // leaves the count of declarations at 0, unlike the row above.
                               c.expected_result = 4712;
                               c.sketch_created = true;
                               c.in_place_builders = 1;
                               c.expected_listing = {"no output data"};
                             }),
  };
}

class PostUpdateOutcomeTest : public HostTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(PostUpdateOutcomeTest, MarksOrCreatesTheSketchThenDeclaresOrDiagnosesIt) {
  const OutcomeCase& c = GetParam();
  const TubeModel model = AddTubeModel(StraightCenterline());
  const Staged staged = c.stage(model);
  // These three are taken after the staging, because some rows run a whole update there, which
  // creates a sketch and changes the outputs.
  const std::size_t sketches_before = standin::Sketches().size();
  const std::vector<Tag> outputs_before = standin::OutputFeatures(staged.instance);
  // Marks pile up over the updates and are not part of the call log, so their number is kept to
  // tell the new ones from the old.
  const std::size_t marks_before = standin::UpdateMarks().size();
  standin::ClearCallLog();

  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(staged.instance);

  EXPECT_EQ(outcome.handler_error, c.expected_handler_error);
  if (!c.expected_handler_error) {
    // Fatal, since the next line reads the first entry.
    ASSERT_EQ(outcome.post_update_results.size(), 1u);
    EXPECT_EQ(outcome.post_update_results[0], c.expected_result);
  }
  EXPECT_EQ(standin::Sketches().size(), sketches_before + (c.sketch_created ? 1 : 0));
  EXPECT_EQ(standin::CountCalls("SketchCollection::CreateSimpleSketchInPlaceBuilder"), c.in_place_builders);

  const std::vector<Tag> marks = standin::UpdateMarks();
  // Compares only the marks added by this update: with one mark before and two after, just the
  // second is looked at. An empty expectation therefore means no new mark at all.
  EXPECT_EQ(std::vector<Tag>(marks.begin() + static_cast<std::ptrdiff_t>(marks_before), marks.end()),
            staged.expected_marks);

  EXPECT_EQ(standin::CountCalls("CustomFeaturePostUpdateEvent::SetOutputFeatures"), c.set_output_calls);
  if (c.declared) {
    // A created sketch is found as the last in the host's list, which relies on the host listing
    // the newest one last.
    const Tag expected =
        staged.expected_output ? *staged.expected_output : standin::DescribeSketch(standin::Sketches().back()).feature;
    // The whole list is compared, so an extra output beside the expected one fails too.
    EXPECT_EQ(standin::OutputFeatures(staged.instance), std::vector<Tag>{expected});
    const std::vector<standin::CallRecord> shown = CallsOf({"OutputFeatureData::SetShowInGraphicView"});
    // One declaration makes one output entry, and that entry is kept out of the graphic view.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].arguments, "false");
  } else {
    EXPECT_EQ(standin::OutputFeatures(staged.instance), outputs_before);
  }

  std::vector<std::string> diagnostics = DiagnosticMessages(staged.instance);
  // Drops the leading messages and keeps as many as are expected: with three logged and one
  // expected, the first two go. The size test matters, because with fewer messages than expected
  // the end of the range would lie before its start.
  if (c.construction_diagnostics_first && diagnostics.size() > c.expected_diagnostics.size()) {
    diagnostics.erase(diagnostics.begin(),
                      diagnostics.end() - static_cast<std::ptrdiff_t>(c.expected_diagnostics.size()));
  }
  EXPECT_EQ(diagnostics, c.expected_diagnostics);
  EXPECT_EQ(standin::ListingWindowLines(), c.expected_listing);
}

INSTANTIATE_TEST_SUITE_P(Situations, PostUpdateOutcomeTest, ::testing::ValuesIn(OutcomeCases()), NameOfCase());

}  // namespace
}  // namespace centerline_test
