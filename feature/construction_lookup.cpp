/*
 * Sorts the event's construction features into the two out-parameters by comparing names. An
 * output without a matching entry is not touched, so the caller's null survives and tells
 * EnsureConstructionFeatures to create that feature.
 */
#include "feature/construction_lookup.h"

#include <stdexcept>
#include <vector>

#include "feature/generated_names.h"
#include "feature/reporting.h"

namespace centerline {

void FindConstructionFeatures(TovanOpen::Features::CustomFeatureEvent* event,
                              TovanOpen::Features::Feature** datum_plane_feature,
                              TovanOpen::Features::Feature** section_curve_feature) {
  const std::vector<TovanOpen::Features::ConstructionFeatureData*> entries = event->GetConstructionFeatures();
  for (TovanOpen::Features::ConstructionFeatureData* entry : entries) {
    TovanOpen::Features::Feature* feature = entry->GetFeature();
    const TovanOpen::TovanString name = feature->ReadName();
    if (MatchesGeneratedName(name.GetUTF8Text(), kDatumPlaneFeatureName)) {
      *datum_plane_feature = feature;
    } else if (MatchesGeneratedName(name.GetUTF8Text(), kSectionCurveFeatureName)) {
      *section_curve_feature = feature;
    } else {
      // This is no TovanException, so the handler in OnPreUpdate does not turn it into an error
      // code, and nothing is created or declared in that update.
      throw std::runtime_error(kUnexpectedConstructionFeature);
    }
  }
}

}  // namespace centerline
