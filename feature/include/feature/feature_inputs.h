// The inputs of one instance, read from its custom attributes.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

struct FeatureInputs {
  TovanOpen::Body* selected_body = nullptr;
  TovanOpen::Curve* segment_curve = nullptr;
  int segment_index = 0;
};

// Writes all three out-parameters, or none when the instance has no feature data or lacks one of the attributes.
// A tag attribute whose object is of the wrong type, or refers to no object, gives null. Host exceptions pass.
void ReadFeatureInputs(TovanOpen::Features::CustomFeature* custom_feature, TovanOpen::Body** selected_body,
                       TovanOpen::Curve** segment_curve, int* segment_index);

}  // namespace centerline
