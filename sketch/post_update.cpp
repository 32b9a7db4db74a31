/*
 * Runs after the host has updated an instance and makes sure that its section sketch exists and is
 * declared as its output. It looks up the two construction features and any sketch feature already
 * declared, then either marks that sketch for update or has CreateSectionSketch make one.
 * Whichever way the feature was obtained, one shared step declares it. Host exceptions become an
 * error code here, while a wrong output name leaves as a standard exception.
 */
#include "sketch/post_update.h"

#include <stdexcept>
#include <vector>

#include "feature/construction_lookup.h"
#include "feature/generated_names.h"
#include "feature/kept_session.h"
#include "feature/reporting.h"
#include "sketch/section_sketch.h"

namespace centerline {
namespace {

constexpr bool kShowOutputInGraphicView = false;

// The last of the event's output features named "SketchFeature", or null when it lists none. Any other name is
// the plug-in's own consistency error and stops the handler.
TovanOpen::Features::Feature* FindSketchFeature(TovanOpen::Features::CustomFeatureEvent* event) {
  TovanOpen::Features::Feature* sketch_feature = nullptr;
  const std::vector<TovanOpen::Features::OutputFeatureData*> output_features = event->GetOutputFeatures();
  // Every name is checked even after a match, so one foreign feature anywhere in the list stops
  // the handler before anything is made or declared.
  for (TovanOpen::Features::OutputFeatureData* output_feature : output_features) {
    TovanOpen::Features::Feature* feature = output_feature->GetFeature();
    const TovanOpen::TovanString name = feature->ReadName();
    if (!MatchesGeneratedName(name.GetUTF8Text(), kSketchFeatureName)) {
      throw std::runtime_error(kUnexpectedConstructionFeature);
    }
    sketch_feature = feature;
  }
  return sketch_feature;
}

}  // namespace

int OnPostUpdate(TovanOpen::Features::CustomFeaturePostUpdateEvent* event) {
  // Fetched outside the try block because the catch needs it for reporting.
  TovanOpen::Session* session = KeptSession();
  try {
    TovanOpen::Features::CustomFeature* custom_feature = event->GetCustomFeature();

    TovanOpen::Features::Feature* datum_plane_feature = nullptr;
    TovanOpen::Features::Feature* section_curve_feature = nullptr;
    FindConstructionFeatures(event, &datum_plane_feature, &section_curve_feature);

    TovanOpen::Features::Feature* sketch_feature = FindSketchFeature(event);

    int result = 0;
    // Creation needs both construction features and no earlier sketch, so a repeated update reuses
    // the sketch instead of adding another.
    if (sketch_feature == nullptr && datum_plane_feature != nullptr && section_curve_feature != nullptr) {
      // The name alone put the feature here; one of another type counts as no datum plane feature.
      result = CreateSectionSketch(custom_feature,
                                   dynamic_cast<TovanOpen::Features::DatumPlaneFeature*>(datum_plane_feature),
                                   section_curve_feature, &sketch_feature);
    } else if (sketch_feature != nullptr) {
      session->UpdateManager()->LogForUpdate(sketch_feature);
    }

    // Tested apart from the result: a failed projection returns an error code but leaves its
    // sketch feature stored, and declaring it lets the next update find it.
    if (sketch_feature != nullptr) {
      std::vector<TovanOpen::Features::OutputFeatureData*> output_list;
      TovanOpen::Features::OutputFeatureData* output_data = event->CreateOutputFeatureData(sketch_feature);
      output_data->SetShowInGraphicView(kShowOutputInGraphicView);
      output_list.push_back(output_data);
      // The list handed over holds just this one feature.
      event->SetOutputFeatures(output_list);
    } else if (result == 0) {
      // A nonzero result has already been reported. A refused creation returns 0 without a
      // feature, so it ends here too, after its own diagnostic.
      LogFeatureDiagnostic(custom_feature, kManualUpdateNeeded);
    }
    return result;
  } catch (const TovanOpen::TovanException& exception) {
    return ReportHostException(session, exception);
  }
}

}  // namespace centerline
