// Finds the construction features that the plug-in generated for an instance, by their generated names.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Stores the event's construction features named "DatumPlaneFeature" and "SectionCurveFeature" in the two
// out-parameters (which the caller sets to null); a later match replaces an earlier one. Throws
// std::runtime_error("Unexpected construction feature found") for a construction feature of any other name, with
// the out-parameters keeping what earlier entries stored.
void FindConstructionFeatures(TovanOpen::Features::CustomFeatureEvent* event,
                              TovanOpen::Features::Feature** datum_plane_feature,
                              TovanOpen::Features::Feature** section_curve_feature);

}  // namespace centerline
