// Making the section sketch: the order of its host calls, the preferences it leaves, the lifetimes of its
// builders, and what each failure leaves behind.
#include "sketch/section_sketch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "sketch_test_support.h"
#include "support/case_table.h"

namespace centerline_test {
namespace {

using standin::CallRecord;
using standin::Tag;

// The host calls of the sketch creation itself, not those of the placement frame or of the projection's setup.
const std::vector<std::string> kCreationOperations = {
    "SketchCollection::CreateSimpleSketchInPlaceBuilder",
    "SimpleSketchInPlaceBuilder::SetUseWorkPartOrigin",
    "IBaseCurve::ListLocations",
    "SimpleSketchInPlaceBuilder::SetCoordinateSystem",
    "SimpleSketchInPlaceBuilder::SketchOrigin",
    "SimpleSketchInPlaceBuilder::SetSketchOrigin",
    "SessionSketch::SetCreateInferredConstraints",
    "SessionSketch::SetContinuousAutoDimensioning",
    "SessionSketch::SetDimensionLabel",
    "SessionSketch::SetTextSizeFixed",
    "SessionSketch::SetFixedTextSize",
    "SessionSketch::SetDisplayParenthesesOnReferenceDimensions",
    "SessionSketch::SetDisplayReferenceGeometry",
    "SessionSketch::SetDisplayShadedRegions",
    "SessionSketch::SetFindMovableObjects",
    "SessionSketch::SetConstraintSymbolSize",
    "SessionSketch::SetDisplayObjectColor",
    "SessionSketch::SetDisplayObjectName",
    "SessionSketch::SetEditDimensionOnCreation",
    "SessionSketch::SetCreateDimensionForTypedValues",
    "SessionSketch::SetSectionView",
    "Builder::Commit",
    "Builder::Destroy",
    "NamedObject::AssignName",
    "Sketch::Feature",
    "Session::SetUndoMark",
    "Update::DoUpdate",
    "Sketch::Activate",
    "SketchCollection::CreateProjectBuilder",
    "SketchCollection::CreateFindMovableObjectsBuilder",
    "Session::CleanUpFacetedFacesAndEdges",
    "Session::ActiveSketch",
    "Sketch::CalculateStatus",
    "Sketch::Deactivate",
};

// Writes each record as its operation, with the arguments in brackets when there are some, so that
// a whole sequence can be compared as plain text and a mismatch reads easily.
std::vector<std::string> Describe(const std::vector<CallRecord>& records) {
  std::vector<std::string> lines;
  for (const CallRecord& record : records) {
    lines.push_back(std::string(record.operation) + (record.arguments.empty() ? "" : "(" + record.arguments + ")"));
  }
  return lines;
}

// Tag of the object of the first record of `operation`.
Tag ObjectOf(const std::string& operation) {
  const std::size_t index = FindCall(operation);
  // A call that is not in the log gives 0, which the callers treat as no object.
  return index < standin::CallLog().size() ? standin::CallLog()[index].object : 0;
}

// Every builder that the update made, with how often each was destroyed and whether it was used afterwards.
void ExpectEveryBuilderDestroyedOnce(const std::vector<Tag>& builders) {
  for (const Tag builder : builders) {
    SCOPED_TRACE("builder " + TagText(builder));
    std::size_t destroys = 0;
    bool used_after_destroy = false;
    for (const CallRecord& record : standin::CallLog()) {
      if (record.object != builder) continue;
      // Tested before the count goes up, so the first destruction is not taken for a later use.
      // Commit then Destroy gives 1 and false. A second Destroy gives 2 and true, failing both
      // checks.
      if (destroys > 0) used_after_destroy = true;
      if (record.operation == "Builder::Destroy") ++destroys;
    }
    EXPECT_EQ(destroys, 1u);
    EXPECT_FALSE(used_after_destroy);
  }
}

// The builders that the sketch creation made in the logged update, by their first use.
std::vector<Tag> SketchBuilders() {
  // Builders are recognised by what was called on them, since the record of a creation is not
  // where their tag is read. The same function serves the failing updates, where some of them were
  // not made.
  std::vector<Tag> builders;
  for (const char* first_use :
       {"SimpleSketchInPlaceBuilder::SetUseWorkPartOrigin", "SketchProjectBuilder::SetTolerance"}) {
    // A first use that did not happen gives 0 and is left out, so that a failure test asks only
    // after builders that came to exist.
    if (const Tag builder = ObjectOf(first_use); builder != 0) builders.push_back(builder);
  }
  const std::size_t created = FindCall("SketchCollection::CreateFindMovableObjectsBuilder");
  // This builder has no setter to know it by, so the commit right after its creation supplies the
  // tag. If the creation is not in the log, the index lies past the end and the size test stops
  // the lookup.
  if (created + 1 < standin::CallLog().size() && standin::CallLog()[created + 1].operation == "Builder::Commit") {
    builders.push_back(standin::CallLog()[created + 1].object);
  }
  return builders;
}

// Runs whole updates on one instance whose construction features are in place but whose sketch is
// not, so that each test reaches the sketch creation.
class SectionSketchTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    model_ = AddTubeModel(StraightCenterline());
    instance_ = model_.instances[0];
    // Done in the set-up, before a test arms a fault, so that the fault strikes the sketch
    // creation and not this preparation.
    PrepareWithoutSketch(instance_);
  }

  TubeModel model_;
  Tag instance_ = 0;
};

TEST_F(SectionSketchTest, MakesTheSketchThroughItsHostCallsInOrderAndLeavesItNamedAndInactive) {
  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance_);
  // The text after the check is evaluated only when the check fails, and then there is an error to
  // read.
  ASSERT_FALSE(outcome.handler_error) << *outcome.handler_error;
  EXPECT_EQ(outcome.post_update_results, std::vector<int>{0});

  ASSERT_EQ(standin::Sketches().size(), 1u);
  const Tag sketch = standin::Sketches()[0];
  const standin::SketchView view = standin::DescribeSketch(sketch);
  // The host chooses the tags of the builders, so they are looked up in the log by a call that
  // belongs to one kind of builder alone.
  const Tag in_place = ObjectOf("SimpleSketchInPlaceBuilder::SetUseWorkPartOrigin");
  const Tag projection = ObjectOf("SketchProjectBuilder::SetTolerance");
  const std::size_t find_movable_created = FindCall("SketchCollection::CreateFindMovableObjectsBuilder");
  // Guards the next line, which takes the record after the creation as the builder's commit.
  ASSERT_LT(find_movable_created + 1, standin::CallLog().size());
  const Tag find_movable = standin::CallLog()[find_movable_created + 1].object;

  // The first active-sketch test belongs to the refusals; the sequence starts with the in-place builder.
  std::vector<CallRecord> creation = CallsOf(kCreationOperations);
  // The refusal test also asks for the active sketch, an operation the list contains, so its
  // record is cut off here. If no builder was made the loop ends on an empty list, and the
  // comparison below fails.
  while (!creation.empty() && creation.front().operation != "SketchCollection::CreateSimpleSketchInPlaceBuilder") {
    creation.erase(creation.begin());
  }
  std::vector<std::string> lines = Describe(creation);
  // The origin point is the builder's own, known only to the host.
  const std::string set_origin = "SimpleSketchInPlaceBuilder::SetSketchOrigin(#";
  // Searching backwards from position 0 is a test for a prefix. The prefix ends in a hash sign, so
  // only a call that was given an object is rewritten, and a null argument would still show up.
  for (std::string& line : lines) {
    if (line.rfind(set_origin, 0) == 0) line = "SimpleSketchInPlaceBuilder::SetSketchOrigin(its own origin)";
  }
  // The order matters throughout. The preferences come before the first commit, the names before
  // the update, and the activation before the projection. The in-place builder goes after the
  // other two. The list is built even when no undo mark was made, so the id falls back to 0 there
  // instead of reading an empty list.
  const std::vector<std::string> expected_lines = {
      "SketchCollection::CreateSimpleSketchInPlaceBuilder",
      "SimpleSketchInPlaceBuilder::SetUseWorkPartOrigin(false)",
      "IBaseCurve::ListLocations",
      "IBaseCurve::ListLocations",
      "SimpleSketchInPlaceBuilder::SetCoordinateSystem(" +
          TagText(standin::ObjectsOfKind("CartesianCoordinateSystem").back()) + ")",
      "SimpleSketchInPlaceBuilder::SketchOrigin",
      "SimpleSketchInPlaceBuilder::SetSketchOrigin(its own origin)",
      "SessionSketch::SetCreateInferredConstraints(false)",
      "SessionSketch::SetContinuousAutoDimensioning(false)",
      "SessionSketch::SetDimensionLabel(0)",
      "SessionSketch::SetTextSizeFixed(false)",
      "SessionSketch::SetFixedTextSize(3)",
      "SessionSketch::SetDisplayParenthesesOnReferenceDimensions(true)",
      "SessionSketch::SetDisplayReferenceGeometry(false)",
      "SessionSketch::SetDisplayShadedRegions(true)",
      "SessionSketch::SetFindMovableObjects(true)",
      "SessionSketch::SetConstraintSymbolSize(3)",
      "SessionSketch::SetDisplayObjectColor(false)",
      "SessionSketch::SetDisplayObjectName(true)",
      "SessionSketch::SetEditDimensionOnCreation(true)",
      "SessionSketch::SetCreateDimensionForTypedValues(true)",
      "Builder::Commit",
      "NamedObject::AssignName(\"SECTION_SKETCH_1\")",
      "Sketch::Feature",
      "NamedObject::AssignName(\"SketchFeature\")",
      "Session::SetUndoMark(1, \"update\")",
      "Update::DoUpdate(" + std::to_string(standin::UndoMarks().empty() ? 0 : standin::UndoMarks()[0].id) + ")",
      "Sketch::Activate(0)",
      "SessionSketch::SetFindMovableObjects(true)",
      "SketchCollection::CreateProjectBuilder(null)",
      "Builder::Commit",
      "Builder::Destroy",
      "SketchCollection::CreateFindMovableObjectsBuilder",
      "Builder::Commit",
      "Builder::Destroy",
      "Builder::Destroy",
      "Session::CleanUpFacetedFacesAndEdges",
      "Session::ActiveSketch",
      "Sketch::CalculateStatus",
      "SessionSketch::SetSectionView(false)",
      "Sketch::Deactivate(0, 1)",
  };
  EXPECT_EQ(lines, expected_lines);

  // The builder's own origin point is set back on it.
  const std::size_t origin_read = FindCall("SimpleSketchInPlaceBuilder::SketchOrigin");
  const std::size_t origin_set = FindCall("SimpleSketchInPlaceBuilder::SetSketchOrigin");
  // A missing call has an index past the end of the log, so this shows that both were found once
  // the next check holds as well.
  ASSERT_LT(origin_set, standin::CallLog().size());
  EXPECT_LT(origin_read, origin_set);

  // Who was called: the in-place builder commits first and is destroyed last; the sketch is named, then its feature.
  const std::vector<CallRecord> commits = CallsOf({"Builder::Commit"});
  // The sizes are asserted before the entries are read, here and for the destructions and names
  // below.
  ASSERT_EQ(commits.size(), 3u);
  EXPECT_EQ(commits[0].object, in_place);
  EXPECT_EQ(commits[1].object, projection);
  EXPECT_EQ(commits[2].object, find_movable);
  const std::vector<CallRecord> destroys = CallsOf({"Builder::Destroy"});
  ASSERT_EQ(destroys.size(), 3u);
  EXPECT_EQ(destroys[0].object, projection);
  EXPECT_EQ(destroys[1].object, find_movable);
  EXPECT_EQ(destroys[2].object, in_place);
  // Checks the lookup itself on an update that makes all three builders, since the failure tests
  // rely on it to find the ones that were left over.
  EXPECT_EQ(SketchBuilders(), (std::vector<Tag>{in_place, projection, find_movable}));
  ExpectEveryBuilderDestroyedOnce(SketchBuilders());
  const std::vector<CallRecord> names = CallsOf({"NamedObject::AssignName"});
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].object, sketch);
  EXPECT_EQ(names[1].object, view.feature);
  for (const char* operation : {"Sketch::Activate", "Sketch::Deactivate", "Sketch::CalculateStatus"}) {
    EXPECT_EQ(ObjectOf(operation), sketch) << operation;
  }

  // Every preference setter reaches the sketch preferences afresh.
  const std::vector<CallRecord>& log = standin::CallLog();
  std::size_t setters = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].operation.rfind("SessionSketch::", 0) != 0) continue;
    ++setters;
    // Keeps the unsigned index from wrapping round when two is taken off below.
    ASSERT_GE(i, 2u);
    EXPECT_EQ(log[i - 1].operation, "SessionPreferences::Sketch") << log[i].operation;
    EXPECT_EQ(log[i - 2].operation, "Session::Preferences") << log[i].operation;
  }
  // Fourteen setters before the in-place commit, the second call for the movable objects after the
  // activation, and the section view at the end make 16.
  EXPECT_EQ(setters, 16u);

  // What the host holds afterwards.
  EXPECT_EQ(view.name, "SECTION_SKETCH_1");
  EXPECT_EQ(standin::ObjectName(view.feature), "SketchFeature");
  EXPECT_FALSE(view.active);
  // The sketch feature is the instance's only output after the update.
  EXPECT_EQ(standin::OutputFeatures(instance_), std::vector<Tag>{view.feature});
  ASSERT_EQ(standin::UndoMarks().size(), 1u);
  EXPECT_EQ(standin::UndoMarks()[0].name, "update");
  EXPECT_EQ(standin::UndoMarks()[0].visibility, 1);
  // Reads back what the host kept, as the list above shows only that the setters were called.
  const standin::SketchPreferenceValues preferences = standin::SketchPreferences();
  EXPECT_EQ(preferences.create_inferred_constraints, false);
  // The value is an optional, so a size that was not set fails here as well as a wrong one.
  EXPECT_EQ(preferences.fixed_text_size, 3.0);
  EXPECT_EQ(preferences.constraint_symbol_size, 3.0);
  EXPECT_EQ(preferences.find_movable_objects, true);
  EXPECT_EQ(preferences.section_view, false);
  // A successful creation is silent in both places where a failure could be reported.
  EXPECT_TRUE(standin::Diagnostics(instance_).empty());
  EXPECT_TRUE(standin::ListingWindowLines().empty());
}

// Host exceptions at four places: where each leaves the sketch, the builders and the result. Every field but the
// name and the failing call defaults to nothing made.
struct FailureCase {
  const char* name;
  const char* operation;
  // Which call of the operation throws, counted from 1. The commits run in the order in-place,
  // projection, movable objects, so 2 means the projection's.
  int nth = 1;
  bool feature_declared = false;  // the new sketch feature was stored before the exception
  // How often the sketch is deactivated, whether by the normal end of the creation or by the way
  // out of an exception.
  std::size_t deactivations = 0;
  // Judged by the fixed text size, one of those fourteen, as they are set together before the
  // in-place commit.
  bool preferences_set = false;  // rows 1 to 14 were set before the exception
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Each row sets only what differs from nothing made. The last one sets no outcome at all, because
// the builder it fails on comes before the preferences, the sketch and the activation.
const FailureCase kFailureCases[] = {
    // The projection reports its own failure; the creation still finishes the sketch.
    NamedCase<FailureCase>("projection commit",
                           [](FailureCase& c) {
                             // The second commit is the projection's. The sketch is named, stored
                             // and active by then, and it is still finished and deactivated once,
                             // though the update returns the projection's error code.
                             c.operation = "Builder::Commit";
                             c.nth = 2;
                             c.feature_declared = true;
                             c.deactivations = 1;
                             c.preferences_set = true;
                           }),
    NamedCase<FailureCase>("in-place commit",
                           [](FailureCase& c) {
                             // The first commit is the one that makes the sketch. When it throws
                             // there is nothing to store or deactivate, but the preferences are
                             // already changed and stay so.
                             c.operation = "Builder::Commit";
                             c.preferences_set = true;
                           }),
    // After the activation: the failure path deactivates the sketch.
    NamedCase<FailureCase>("status calculation",
                           [](FailureCase& c) {
                             c.operation = "Sketch::CalculateStatus";
                             c.feature_declared = true;
                             c.deactivations = 1;
                             c.preferences_set = true;
                           }),
    NamedCase<FailureCase>("in-place builder creation",
                           [](FailureCase& c) { c.operation = "SketchCollection::CreateSimpleSketchInPlaceBuilder"; }),
};

// Takes over the prepared instance from the base class and adds the failing call as the parameter.
class SectionSketchHostExceptionTest : public SectionSketchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SectionSketchHostExceptionTest, LeavesWhatWasMadeAndNoSketchActive) {
  const FailureCase& c = GetParam();
  standin::FailAtCall(c.operation, c.nth, {standin::FaultKind::kHostException, 3131, "injected failure"});

  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance_);

  ASSERT_FALSE(outcome.handler_error) << *outcome.handler_error;
  // The exception's code comes back as the result in every row, even where the sketch was
  // finished.
  EXPECT_EQ(outcome.post_update_results, std::vector<int>{3131});
  EXPECT_EQ(standin::ListingWindowLines(), std::vector<std::string>{"injected failure"});
  // A host exception is reported in the listing window only. The diagnostics on the instance are
  // kept for refusals.
  EXPECT_TRUE(standin::Diagnostics(instance_).empty());
  EXPECT_EQ(standin::CountCalls("Sketch::Deactivate"), c.deactivations);

  // In the builder creation row the lookup finds no builder, so the check passes without looking
  // at one.
  ExpectEveryBuilderDestroyedOnce(SketchBuilders());

  const std::vector<Tag> sketches = standin::Sketches();
  if (c.feature_declared) {
    ASSERT_EQ(sketches.size(), 1u);
    const standin::SketchView view = standin::DescribeSketch(sketches[0]);
    EXPECT_FALSE(view.active);
    // The feature is declared although the update returned an error, so a later update can find
    // the sketch and does not have to make another.
    EXPECT_EQ(standin::OutputFeatures(instance_), std::vector<Tag>{view.feature});
  } else {
    EXPECT_TRUE(sketches.empty());
    EXPECT_TRUE(standin::OutputFeatures(instance_).empty());
  }
  // Shows whether the setters ran: the size has a value only after they did.
  EXPECT_EQ(standin::SketchPreferences().fixed_text_size.has_value(), c.preferences_set);
}

INSTANTIATE_TEST_SUITE_P(Places, SectionSketchHostExceptionTest, ::testing::ValuesIn(kFailureCases), NameOfCase());

// The deactivation on the way out of a host exception may fail in turn: the first exception is the one reported.
TEST_F(SectionSketchTest, FailedDeactivationAfterAHostExceptionIsDropped) {
  standin::FailAtCall("Sketch::CalculateStatus", 1, {standin::FaultKind::kHostException, 3131, "status refused"});
  // The status calculation throws first and leads into the failure path, whose deactivation then
  // meets this second fault.
  standin::FailAtCall("Sketch::Deactivate", 1, {standin::FaultKind::kHostException, 3232, "deactivation refused"});

  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance_);

  ASSERT_FALSE(outcome.handler_error) << *outcome.handler_error;
  // Had the second exception replaced the first, the result would be 3232 and the listing window
  // would show its text.
  EXPECT_EQ(outcome.post_update_results, std::vector<int>{3131});
  EXPECT_EQ(standin::ListingWindowLines(), std::vector<std::string>{"status refused"});
  // The failed deactivation is not tried again.
  EXPECT_EQ(standin::CountCalls("Sketch::Deactivate"), 1u);
  ExpectEveryBuilderDestroyedOnce(SketchBuilders());
}

// A sketch feature that could not be named is never handed out: later updates would not recognise it.
TEST_F(SectionSketchTest, SketchFeatureThatCouldNotBeNamedIsNotDeclared) {
  // The first naming is the sketch's, the second its feature's.
  standin::FailAtCall("NamedObject::AssignName", 2, {standin::FaultKind::kHostException, 5150, "name refused"});
  // The sketch exists and has its name by now. Only the naming of its feature fails, which comes
  // before the feature is handed to the caller.
  const standin::UpdateOutcome failed = standin::UpdateCustomFeature(instance_);
  EXPECT_EQ(failed.post_update_results, std::vector<int>{5150});
  EXPECT_TRUE(standin::OutputFeatures(instance_).empty());

  // The fault applied to one call and is used up, so this update finds no output feature and goes
  // through the creation again.
  const standin::UpdateOutcome repaired = standin::UpdateCustomFeature(instance_);
  ASSERT_FALSE(repaired.handler_error) << *repaired.handler_error;
  EXPECT_EQ(repaired.post_update_results, std::vector<int>{0});
  const std::vector<Tag> outputs = standin::OutputFeatures(instance_);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(standin::ObjectName(outputs[0]), "SketchFeature");

  // The third update must recognise the declared feature by its name and mark it instead of
  // creating another sketch.
  const standin::UpdateOutcome again = standin::UpdateCustomFeature(instance_);
  ASSERT_FALSE(again.handler_error) << *again.handler_error;
  EXPECT_EQ(standin::UpdateMarks().back(), outputs[0]);
}

// An exception of another type passes out to the host, but never leaves a builder alive or the sketch active.
class SectionSketchOtherExceptionTest : public SectionSketchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SectionSketchOtherExceptionTest, PassesWithBuildersDestroyedAndSketchDeactivated) {
  // A failed allocation is not a host exception, so the handler that turns those into a result and
  // a listing line does not take it.
  standin::FailAtCall(GetParam(), 1, {standin::FaultKind::kBadAlloc, 0, ""});

  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance_);

  // The exception left the handler, so the update ends in an error instead of a result, and the
  // listing window stays empty.
  EXPECT_TRUE(outcome.handler_error.has_value());
  EXPECT_TRUE(standin::ListingWindowLines().empty());
  // A loop and not a fixed index, because no sketch exists when the in-place commit is the call
  // that fails.
  for (const Tag sketch : standin::Sketches()) EXPECT_FALSE(standin::DescribeSketch(sketch).active);
  ExpectEveryBuilderDestroyedOnce(SketchBuilders());
}

// The four places lie in the projection, in the closing steps after it, and at the first commit.
// Between them they cover failures with the sketch active and with none made.
INSTANTIATE_TEST_SUITE_P(FailingOperations, SectionSketchOtherExceptionTest,
                         ::testing::Values("Section::AddToSection", "Sketch::CalculateStatus",
                                           "SketchCollection::CreateFindMovableObjectsBuilder", "Builder::Commit"),
                         NameOfCase());

// Calls the creation directly with captured pointers, so that null and unusual arguments can be
// passed that a whole update would not produce.
class SectionSketchRefusalTest : public SketchProbeTest {};

// Refusals made before anything exists: nothing is created, no preference is touched.
TEST_F(SectionSketchRefusalTest, NullArgumentsAndAnExistingFeatureCreateNothing) {
  const TubeModel model = AddTubeModel(StraightCenterline());
  const CapturedInstance captured = Capture(model.instances[0]);
  // Any feature that is not null will do as the one already held. The section curve feature is at
  // hand.
  TovanOpen::Features::Feature* existing = captured.section_curve_feature;

  struct Case {
    const char* name;
    TovanOpen::Features::DatumPlaneFeature* datum_plane_feature;
    TovanOpen::Features::Feature* section_curve_feature;
    // When false, the test passes a null pointer in place of the address of its variable.
    bool out_parameter;
    TovanOpen::Features::Feature* already_held;
    std::vector<std::string> diagnostics;
    // Whether the creation got as far as walking the sketches for a free name and reading the
    // datum plane.
    bool name_sought;
  };
  // Each of the first three rows takes away one argument and expects the same message. The last
  // one keeps all arguments valid, so it passes that check and goes on to the name, but stops
  // without a message before a builder is made.
  const std::vector<Case> cases = {
      {"no datum plane feature",
       nullptr,
       captured.section_curve_feature,
       true,
       nullptr,
       {"Unable to create sketch feature. Invalid input"},
       false},
      {"no section curve feature",
       captured.datum_plane_feature,
       nullptr,
       true,
       nullptr,
       {"Unable to create sketch feature. Invalid input"},
       false},
      {"no out-parameter",
       captured.datum_plane_feature,
       captured.section_curve_feature,
       false,
       nullptr,
       {"Unable to create sketch feature. Invalid input"},
       false},
      {"out-parameter already holds a feature",
       captured.datum_plane_feature,
       captured.section_curve_feature,
       true,
       existing,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::ClearCallLog();
    // Diagnostics stay on the instance from row to row, so only those from this index on belong to
    // the present one.
    const std::size_t diagnostics_before = standin::Diagnostics(model.instances[0]).size();
    TovanOpen::Features::Feature* sketch_feature = c.already_held;

    const int result =
        centerline::CreateSectionSketch(captured.custom_feature, c.datum_plane_feature, c.section_curve_feature,
                                        c.out_parameter ? &sketch_feature : nullptr);

    // A refusal returns 0 just as a success does, so a caller can tell them apart only by the
    // feature handed back.
    EXPECT_EQ(result, 0);
    // The variable must be left as it was: null stays null, and a feature already held is not
    // replaced.
    EXPECT_EQ(sketch_feature, c.already_held);
    std::vector<std::string> diagnostics;
    const std::vector<standin::Diagnostic> all = standin::Diagnostics(model.instances[0]);
    for (std::size_t i = diagnostics_before; i < all.size(); ++i) diagnostics.push_back(all[i].message);
    EXPECT_EQ(diagnostics, c.diagnostics);
    // One walk over the sketches is expected in the last row and none in the others, which stop
    // before the name matters.
    EXPECT_EQ(standin::CountCalls("SketchCollection::begin"), c.name_sought ? 1u : 0u);
    EXPECT_EQ(standin::CountCalls("DatumPlaneFeature::DatumPlane"), c.name_sought ? 1u : 0u);
    EXPECT_EQ(standin::CountCalls("SketchCollection::CreateSimpleSketchInPlaceBuilder"), 0u);
    // Every preference setter first asks the session for its preferences, so a count of 0 rules
    // out all of them.
    EXPECT_EQ(standin::CountCalls("Session::Preferences"), 0u);
    EXPECT_TRUE(standin::Sketches().empty());
  }

  // Without a custom feature there is no one to tell: nothing happens at all.
  standin::ClearCallLog();
  TovanOpen::Features::Feature* sketch_feature = nullptr;
  EXPECT_EQ(centerline::CreateSectionSketch(nullptr, captured.datum_plane_feature, captured.section_curve_feature,
                                            &sketch_feature),
            0);
  // The whole log is empty, so the null test comes before even the session is fetched.
  EXPECT_TRUE(standin::CallLog().empty());
  EXPECT_EQ(sketch_feature, nullptr);
}

// Refusals over the host's state and the instance's inputs: each comes before the sketch name is sought, and the
// active-sketch test before the inputs are read.
struct BusyOrUnusableCase {
  const char* name;
  std::function<void(const TubeModel&)> stage;
  const char* diagnostic;
  // Whether the instance's feature data was asked for. It is false for the busy host, which shows
  // that the active-sketch test comes first.
  bool inputs_read;
};

void PrintTo(const BusyOrUnusableCase& c, std::ostream* out) { *out << c.name; }

// The first row changes only the host's state, the other two only the segment curve attribute:
// once with no object behind it and once with an object that exists but is not a curve.
const BusyOrUnusableCase kBusyOrUnusableCases[] = {
    {"another sketch being edited",
     [](const TubeModel&) { standin::ActivateSketch(standin::AddSketch("USER_SKETCH")); },
     "Unable to create a new sketch while another is being edited", false},
    {"segment curve attribute refers to no object",
     [](const TubeModel& model) { standin::SetTagAttribute(model.instances[0], "SegmentAttributeName", 0); },
     "Unable to create sketch feature. Invalid input", true},
    {"segment curve attribute refers to a body",
     [](const TubeModel& model) { standin::SetTagAttribute(model.instances[0], "SegmentAttributeName", model.body); },
     "Unable to create sketch feature. Invalid input", true},
};

class SectionSketchBusyOrUnusableTest : public SketchProbeTest,
                                        public ::testing::WithParamInterface<BusyOrUnusableCase> {};

TEST_P(SectionSketchBusyOrUnusableTest, RefusesBeforeTheNameIsSought) {
  const BusyOrUnusableCase& c = GetParam();
  const TubeModel model = AddTubeModel(StraightCenterline());
  // The pointers are captured before the staging, while the inputs are still usable and no sketch
  // is being edited.
  const CapturedInstance captured = Capture(model.instances[0]);
  c.stage(model);
  // Taken after the staging, so the user's sketch in the first row counts as there before: one
  // before and one after is nothing created.
  const std::size_t sketches_before = standin::Sketches().size();
  standin::ClearCallLog();
  TovanOpen::Features::Feature* sketch_feature = nullptr;

  const int result = centerline::CreateSectionSketch(captured.custom_feature, captured.datum_plane_feature,
                                                     captured.section_curve_feature, &sketch_feature);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(sketch_feature, nullptr);
  // The full list is compared, so this also requires that the capture left no diagnostic on the
  // instance.
  EXPECT_EQ(DiagnosticMessages(model.instances[0]), std::vector<std::string>{c.diagnostic});
  // Compared as a yes or no, since how often the data is fetched does not matter here.
  EXPECT_EQ(standin::CountCalls("CustomFeature::FeatureData") > 0, c.inputs_read);
  // The name search, the datum plane, the builder and the preferences must all stay untouched, so
  // a refusal leaves the host as it found it.
  EXPECT_EQ(standin::CountCalls("SketchCollection::begin"), 0u);
  EXPECT_EQ(standin::CountCalls("DatumPlaneFeature::DatumPlane"), 0u);
  EXPECT_EQ(standin::CountCalls("SketchCollection::CreateSimpleSketchInPlaceBuilder"), 0u);
  EXPECT_EQ(standin::CountCalls("Session::Preferences"), 0u);
  EXPECT_EQ(standin::Sketches().size(), sketches_before);
}

// Each case becomes a test of its own with a fresh fixture, so the sketch activated in the first
// row does not reach the others.
INSTANTIATE_TEST_SUITE_P(Refusals, SectionSketchBusyOrUnusableTest, ::testing::ValuesIn(kBusyOrUnusableCases),
                         NameOfCase());

}  // namespace
}  // namespace centerline_test
