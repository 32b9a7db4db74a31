/*
 * Prepares the host session around each test and builds tube models for it. SetUp resets the
 * session, defines the generator class and then calls the plug-in's entry point; TearDown turns
 * what the host recorded into test failures. The model builders go from segment specs to a tube,
 * then to a curve and an instance for each segment, all held by the host and referred to by tags.
 */
#include "support/host_fixture.h"

#include <cmath>
#include <string>

#include "plugin/entry_points.h"

namespace centerline_test {

using standin::Point3d;
using standin::SegmentSpec;
using standin::Tag;

void HostTest::ResetWithoutPlugin() {
  standin::ResetSession();
  standin::DefineCustomFeatureClass(kGeneratorClass);
}

void HostTest::SetUp() {
  ResetWithoutPlugin();
  zelusr(nullptr, nullptr, 0);
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(standin::MessageBoxes().empty()) << standin::MessageBoxes().front().message;
}

void HostTest::TearDown() {
  ExpectNoMisuse();
  ExpectEveryPlannedFaultFired();
}

void ExpectNoMisuse() {
  for (const std::string& misuse : standin::Misuse()) ADD_FAILURE() << "host misuse: " << misuse;
}

void ExpectEveryPlannedFaultFired() {
  for (const std::string& fault : standin::UnfiredFaults()) ADD_FAILURE() << "planned fault never fired: " << fault;
}

std::vector<Tag> ExpectGeneratedConstructionFeatures(Tag instance) {
  const std::vector<Tag> declared = standin::ConstructionFeatures(instance);
  // Indexes 0 and 1 are read below, so any other count has to leave here. The failure doesn't stop
  // the calling test, which must check for an empty result before indexing it.
  if (declared.size() != 2) {
    ADD_FAILURE() << declared.size() << " construction features declared instead of 2";
    return {};
  }
  EXPECT_EQ(standin::ObjectKind(declared[0]), "DatumPlaneFeature");
  EXPECT_EQ(standin::ObjectName(declared[0]), "DatumPlaneFeature");
  EXPECT_EQ(standin::ObjectKind(declared[1]), "SectionCurve");
  EXPECT_EQ(standin::ObjectName(declared[1]), "SectionCurveFeature");
  return declared;
}

std::vector<std::string> DiagnosticMessages(Tag feature) {
  std::vector<std::string> messages;
  for (const standin::Diagnostic& diagnostic : standin::Diagnostics(feature)) {
    // EXPECT rather than ASSERT lets the loop go on, so a wrong code or type still leaves its
    // message in the result.
    EXPECT_EQ(diagnostic.code, 1) << diagnostic.message;
    EXPECT_EQ(diagnostic.type, 2) << diagnostic.message;
    messages.push_back(diagnostic.message);
  }
  return messages;
}

Tag AddInstance(Tag body, Tag curve, int segment_index) {
  const Tag instance = standin::AddCustomFeature(kGeneratorClass);
  standin::SetTagAttribute(instance, "SelectedBodies", body);
  standin::SetTagAttribute(instance, "SegmentAttributeName", curve);
  standin::SetIntegerAttribute(instance, "SegmentIndexAttributeName", segment_index);
  return instance;
}

SegmentSpec Line(const Point3d& start, const Point3d& end) {
  // A line has no through point; the default one just fills that position in the aggregate.
  return SegmentSpec{SegmentSpec::Kind::kLine, start, Point3d{}, end};
}

SegmentSpec Arc(const Point3d& start, const Point3d& through, const Point3d& end) {
  return SegmentSpec{SegmentSpec::Kind::kArc, start, through, end};
}

std::vector<SegmentSpec> StraightCenterline() { return {Line({0, 0, 0}, {40, 0, 0})}; }

std::vector<SegmentSpec> LineAndArcCenterline() {
  // Quarter circle of radius 20 about (40, 0, 20), from (40, 0, 0) to (60, 0, 20).
  const double d = 20.0 * (1.0 - 1.0 / std::sqrt(2.0));
  // The through point is the middle of the arc, 45 degrees round: d is about 5.86, giving (54.14,
  // 0, 5.86), which lies 14.14 from the centre in both X and Z and so 20 away.
  return {Line({0, 0, 0}, {40, 0, 0}), Arc({40, 0, 0}, {40 + 20.0 / std::sqrt(2.0), 0, d}, {60, 0, 20})};
}

TubeModel AddTubeModel(const std::vector<SegmentSpec>& centerline, double outer_radius, double inner_radius) {
  TubeModel model;
  model.body = standin::AddTube(centerline, outer_radius, inner_radius);
  // The loop position is also the zero-based segment index stored on the instance, so curves[i],
  // instances[i] and centerline[i] belong together.
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    model.curves.push_back(standin::AddCurve(centerline[i]));
    model.instances.push_back(AddInstance(model.body, model.curves.back(), static_cast<int>(i)));
  }
  return model;
}

}  // namespace centerline_test
