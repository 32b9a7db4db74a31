// Projecting the section curves into the active sketch: the settings and lists handed to the host, and the
// failure path.
#include "sketch/projection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sketch_test_support.h"

namespace centerline_test {
namespace {

using standin::CallRecord;
using standin::Tag;

// Named once because the deletion is left out of the ordered list in one test and has its place
// checked in another.
constexpr char kRuleOptionsDeleted[] = "SelectionIntentRuleOptions::Delete";

// Gives each test a captured section curve feature and an empty active sketch to project into, so
// that the projection can be called directly without running the sketch creation around it.
class ProjectionTest : public SketchProbeTest {
 protected:
  void SetUp() override {
    SketchProbeTest::SetUp();
    model_ = AddTubeModel(StraightCenterline());
    captured_ = Capture(model_.instances[0]);
    // Fatal, because the next line reads through the pointer. A fatal failure in the set-up also
    // keeps the test body from running.
    ASSERT_NE(captured_.section_curve_feature, nullptr);
    section_curve_ = captured_.section_curve_feature->Tag();
    sketch_ = standin::AddSketch("TARGET");
    // The projection is given no sketch and works on the active one, so this has to come before
    // the call.
    standin::ActivateSketch(sketch_);
    // Cleared last, so that the log begins with the projection's own first call and can be
    // compared from its start.
    standin::ClearCallLog();
  }

  TubeModel model_;
  CapturedInstance captured_;
  Tag section_curve_ = 0;
  Tag sketch_ = 0;
};

TEST_F(ProjectionTest, ProjectsTheSectionCurvesWithFixedSettings) {
  EXPECT_EQ(centerline::ProjectSectionCurves(captured_.section_curve_feature), 0);

  std::vector<std::string> lines;
  Tag options = 0;
  for (const CallRecord& record : standin::CallLog()) {
    if (record.operation == kRuleOptionsDeleted) continue;
    // The host hands out the tag of the rule options during the call, so it is picked up from the
    // log to fill in the expected text further down.
    if (record.operation == "SelectionIntentRuleOptions::SetSelectedFromInactive") options = record.object;
    lines.push_back(std::string(record.operation) + (record.arguments.empty() ? "" : "(" + record.arguments + ")"));
  }
  // The rule list holds exactly one object, the rule made in this call.
  std::string rule_list;
  for (const CallRecord& record : CallsOf({"Section::AddToSection"})) {
    // Keeps the text up to and including the first closing bracket. Without a bracket the length
    // wraps round to 0, and the empty result fails the size check below.
    rule_list = record.arguments.substr(0, record.arguments.find(']') + 1);
  }
  // An opening bracket, a hash sign, one digit and a closing bracket make four characters, so a
  // shorter text holds no tag to parse.
  ASSERT_GT(rule_list.size(), 3u);
  // Skips the bracket and the hash sign. For [#57] the number parser sees 57] and stops at the
  // bracket, giving 57.
  const Tag rule = static_cast<Tag>(std::stoul(rule_list.substr(2)));
  // Writing the tag back out proves that the list has one entry: [#57, #58] would also parse as 57
  // but would not match [#57].
  EXPECT_EQ(rule_list, "[" + TagText(rule) + "]");
  EXPECT_EQ(standin::ObjectKind(rule), "CurveFeatureRule");

  // Covers every host call of the projection but the deletion, in order. The section is fetched
  // again before each setting, so code that kept it in a variable would fail here.
  const std::vector<std::string> expected = {
      "Session::GetSession",
      "Session::Parts",
      "PartCollection::Work",
      "Part::Sketches",
      "SketchCollection::CreateProjectBuilder(null)",
      "SketchProjectBuilder::SetTolerance(0.01)",
      "SketchProjectBuilder::Section",
      "Section::PrepareMappingData",
      "SketchProjectBuilder::Section",
      "Section::SetDistanceTolerance(0.01)",
      "SketchProjectBuilder::Section",
      "Section::SetChainingTolerance(0.0095)",
      "SketchProjectBuilder::Section",
      "Section::SetAllowedEntityTypes(3)",
      "BasePart::ScRuleFactory",
      "ScRuleFactory::CreateRuleOptions",
      "SelectionIntentRuleOptions::SetSelectedFromInactive(false)",
      "BasePart::ScRuleFactory",
      "ScRuleFactory::CreateRuleCurveFeature([" + TagText(section_curve_) + "], null, " + TagText(options) + ")",
      "SketchProjectBuilder::Section",
      "Section::AllowSelfIntersection(true)",
      "SketchProjectBuilder::Section",
      "Section::AllowDegenerateCurves(false)",
      "SketchProjectBuilder::Section",
      "Section::AddToSection([" + TagText(rule) + "], null, null, null, (0, 0, 0), 0, false)",
      "SketchProjectBuilder::Section",
      "Section::CleanMappingData",
      "SketchProjectBuilder::SetProjectAsDumbFixedCurves(false)",
      "Builder::Commit",
      "Builder::Destroy",
  };
  EXPECT_EQ(lines, expected);

  // The two circles of the tube's section are now in the sketch, tied to the section curve feature.
  const standin::SketchView view = standin::DescribeSketch(sketch_);
  EXPECT_EQ(view.loops.size(), 2u);
  EXPECT_EQ(view.projected_from, std::vector<Tag>{section_curve_});
}

TEST_F(ProjectionTest, RuleOptionsAreDeletedOnceTheRuleIsMade) {
  EXPECT_EQ(centerline::ProjectSectionCurves(captured_.section_curve_feature), 0);
  const std::size_t rule_made = FindCall("ScRuleFactory::CreateRuleCurveFeature");
  const std::size_t deleted = FindCall(kRuleOptionsDeleted);
  const std::size_t self_intersection = FindCall("Section::AllowSelfIntersection");
  // A call that is not in the log is given an index past its end, so this has to hold before the
  // two order checks mean anything.
  ASSERT_LT(deleted, standin::CallLog().size()) << "the host saw no deletion of the rule options";
  // The rule is made from the options, so they must outlive that call.
  EXPECT_LT(rule_made, deleted);
  EXPECT_LT(deleted, self_intersection);
  EXPECT_EQ(standin::CountCalls(kRuleOptionsDeleted), 1u);
}

TEST_F(ProjectionTest, HostExceptionIsReportedAndTheBuilderDestroyedOnce) {
  struct Case {
    const char* operation;
    std::size_t builder_destroys;
  };
  // Each row names the call that throws and how often a builder is then destroyed. When the
  // creation of the builder itself fails there is none to destroy, hence the 0.
  const std::vector<Case> cases = {
      {"Builder::Commit", 1},
      {"SketchCollection::CreateProjectBuilder", 0},
      // The rule options, made by then, are deleted on the way out too (the fixture's misuse check).
      {"ScRuleFactory::CreateRuleCurveFeature", 1},
      {"Section::AddToSection", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // The destroy count is read from the log, so each row starts with an empty one.
    standin::ClearCallLog();
    // Clearing the log does not empty the listing window. Its length is kept so that one new line
    // can be told from those of earlier rows.
    const std::size_t lines_before = standin::ListingWindowLines().size();
    standin::FailAtCall(c.operation, 1,
                        {standin::FaultKind::kHostException, 2468, std::string("failed: ") + c.operation});

    EXPECT_EQ(centerline::ProjectSectionCurves(captured_.section_curve_feature), 2468);

    const std::vector<std::string> lines = standin::ListingWindowLines();
    ASSERT_EQ(lines.size(), lines_before + 1);
    EXPECT_EQ(lines.back(), std::string("failed: ") + c.operation);
    EXPECT_EQ(standin::CountCalls("Builder::Destroy"), c.builder_destroys);
    // Checked inside the loop, so that a misuse is reported under the operation that led to it.
    ExpectNoMisuse();
  }
}

}  // namespace
}  // namespace centerline_test
