#include "construction/pre_update.h"

#include <vector>

#include "construction/section_curve.h"
#include "construction/section_datum_plane.h"
#include "feature/construction_lookup.h"
#include "feature/kept_session.h"
#include "feature/reporting.h"

namespace centerline {

void EnsureConstructionFeatures(TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
  TovanOpen::Features::CustomFeature* custom_feature = event->GetCustomFeature();

  TovanOpen::Features::Feature* datum_plane_feature = nullptr;
  TovanOpen::Features::Feature* section_curve_feature = nullptr;
  FindConstructionFeatures(event, &datum_plane_feature, &section_curve_feature);

  // The feature found under the datum plane's generated name is used as a datum plane only when it is one; any
  // other feature of that name reaches the section curve creation as no datum plane at all.
  TovanOpen::Features::DatumPlaneFeature* datum_plane = nullptr;
  if (datum_plane_feature == nullptr) {
    // A non-zero result counts as a failure even when a feature was stored; that feature is left as it is.
    const int result = CreateSectionDatumPlane(custom_feature, &datum_plane);
    if (result != 0 || datum_plane == nullptr) {
      LogFeatureDiagnostic(custom_feature, kDatumPlaneCreationFailed);
      return;
    }
    datum_plane_feature = datum_plane;
  } else {
    datum_plane = dynamic_cast<TovanOpen::Features::DatumPlaneFeature*>(datum_plane_feature);
  }

  std::vector<TovanOpen::Features::ConstructionFeatureData*> construction_features;
  TovanOpen::Features::ConstructionFeatureData* datum_plane_data =
      event->CreateConstructionFeatureData(datum_plane_feature);
  datum_plane_data->SetShowInGraphicView(false);
  construction_features.push_back(datum_plane_data);

  if (section_curve_feature == nullptr) {
    // Only the stored feature counts: one stored before a host exception is declared like any other.
    CreateSectionCurveFeature(custom_feature, datum_plane, &section_curve_feature);
    if (section_curve_feature == nullptr) {
      LogFeatureDiagnostic(custom_feature, kSectionCurveCreationFailed);
      return;
    }
  }
  TovanOpen::Features::ConstructionFeatureData* section_curve_data =
      event->CreateConstructionFeatureData(section_curve_feature);
  section_curve_data->SetShowInGraphicView(false);
  construction_features.push_back(section_curve_data);

  event->SetConstructionFeatures(construction_features);
}

int OnPreUpdate(TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
  try {
    EnsureConstructionFeatures(event);
  } catch (const TovanOpen::TovanException& exception) {
    return ReportHostException(KeptSession(), exception);
  }
  return 0;
}

}  // namespace centerline
