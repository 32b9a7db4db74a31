/*
 * Reads an instance's body, curve and index from its custom attributes. Presence and type of all
 * three are checked before the first output is written, so an incomplete instance leaves the
 * caller's defaults in place.
 */
#include "feature/feature_inputs.h"

#include "feature/generated_names.h"

namespace centerline {
namespace {

using TovanOpen::Features::CustomAttribute;

constexpr CustomAttribute::Type kTagAttributeType{3};
constexpr CustomAttribute::Type kIntegerAttributeType{7};

}  // namespace

void ReadFeatureInputs(TovanOpen::Features::CustomFeature* custom_feature, TovanOpen::Body** selected_body,
                       TovanOpen::Curve** segment_curve, int* segment_index) {
  // The feature is used unchecked, so it must not be null; both creation functions test it before
  // they call.
  TovanOpen::Features::CustomFeatureData* data = custom_feature->FeatureData();
  if (data == nullptr) return;
  // Each check names the type that the matching getter below reads: integer for the index, tag for
  // the body and the curve.
  if (!data->HasCustomAttribute(kSegmentIndexAttribute, kIntegerAttributeType)) return;
  if (!data->HasCustomAttribute(kSelectedBodiesAttribute, kTagAttributeType)) return;
  if (!data->HasCustomAttribute(kSegmentAttribute, kTagAttributeType)) return;

  // Each output is written before the next attribute is read, so a host exception leaves the earlier ones set.
  *selected_body = dynamic_cast<TovanOpen::Body*>(data->CustomTagAttributeByName(kSelectedBodiesAttribute)->Value());
  *segment_curve = dynamic_cast<TovanOpen::Curve*>(data->CustomTagAttributeByName(kSegmentAttribute)->Value());
  *segment_index = data->CustomIntegerAttributeByName(kSegmentIndexAttribute)->Value();
}

}  // namespace centerline
