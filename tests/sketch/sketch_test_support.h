// Helpers of the section sketch tests: reading the call log, staging instances part-way through their life, and a
// probe that stands in for the plug-in's post-update handler to hand the tests the host objects of one update.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/tovan_open.h"
#include "standin/driver.h"
#include "support/host_fixture.h"

namespace centerline_test {

// The records whose operation is one of `operations`, in call order.
std::vector<standin::CallRecord> CallsOf(const std::vector<std::string>& operations);
// The first record of `operation` at or after `from`, or CallLog().size() when there is none.
std::size_t FindCall(const std::string& operation, std::size_t from = 0);
// Every number in an argument text, in order, tags left out ("#12, (0.64, -0.48, 0), 1" gives 0.64, -0.48, 0, 1).
std::vector<double> NumbersIn(const std::string& arguments);
// "#12" for a tag, as the call log writes objects.
std::string TagText(standin::Tag tag);

// Updates the instance once with a placeholder "SketchFeature" as its output feature, so that the pre-update makes
// both construction features and the post-update makes no sketch; then empties its output features and the call
// log. The next update thus goes straight to the sketch creation.
void PrepareWithoutSketch(standin::Tag instance);

// The host objects of one instance, as an update event gives them.
struct CapturedInstance {
  TovanOpen::Features::CustomFeature* custom_feature = nullptr;
  TovanOpen::Features::DatumPlaneFeature* datum_plane_feature = nullptr;
  TovanOpen::Features::Feature* section_curve_feature = nullptr;
};

// A session in which the plug-in's pre-update handler is registered and a probe takes the place of its
// post-update handler: the tests call the sketch operations directly on the host objects that the probe captured.
class SketchProbeTest : public HostTest {
 protected:
  void SetUp() override;
  // Updates the instance (the pre-update makes its construction features) and captures its host objects; empties
  // the call log afterwards.
  static CapturedInstance Capture(standin::Tag instance);
};

}  // namespace centerline_test
