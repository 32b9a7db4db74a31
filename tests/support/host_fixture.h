// A host session with the plug-in registered, and small models built in code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/driver.h"

namespace centerline_test {

inline constexpr char kGeneratorClass[] = "TovanOpen::CustomFeature::CenterlineExtractionSketchGenerator";

// A fresh session with the generator class defined and the plug-in's handlers registered through its entry point.
// Every test ends by checking that the host saw no misuse and that every fault it planned fired.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Resets the session without registering the plug-in (for tests of the registration itself).
  static void ResetWithoutPlugin();
};

// One test failure for each misuse that the host saw.
void ExpectNoMisuse();
// One test failure for each planned fault that has not fired.
void ExpectEveryPlannedFaultFired();

// The instance's declared construction features, checked to be its datum plane feature and then its section curve
// feature, each of its kind and bearing its generated name; empty after a failure when there are not exactly two.
std::vector<standin::Tag> ExpectGeneratedConstructionFeatures(standin::Tag instance);

// The messages of the feature's diagnostics, in order; each diagnostic is checked for the plug-in's code 1 and
// type 2.
std::vector<std::string> DiagnosticMessages(standin::Tag feature);

// An instance of the generator class with its three attributes.
standin::Tag AddInstance(standin::Tag body, standin::Tag curve, int segment_index);

standin::SegmentSpec Line(const standin::Point3d& start, const standin::Point3d& end);
standin::SegmentSpec Arc(const standin::Point3d& start, const standin::Point3d& through, const standin::Point3d& end);

// A straight tube along world X from (0, 0, 0) to (40, 0, 0), and a quarter arc of radius 20 that bends from +X to
// +Z, starting at (40, 0, 0).
std::vector<standin::SegmentSpec> StraightCenterline();
std::vector<standin::SegmentSpec> LineAndArcCenterline();

inline constexpr double kOuterRadius = 5.0;
inline constexpr double kInnerRadius = 4.0;

struct TubeModel {
  standin::Tag body;
  std::vector<standin::Tag> curves;     // one per segment
  std::vector<standin::Tag> instances;  // one per segment, in order
};
// A tube of kOuterRadius and kInnerRadius along the centerline, with one curve and one instance per segment.
TubeModel AddTubeModel(const std::vector<standin::SegmentSpec>& centerline, double outer_radius = kOuterRadius,
                       double inner_radius = kInnerRadius);

}  // namespace centerline_test
