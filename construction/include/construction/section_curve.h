// The section curve feature: the curves in which the section datum plane cuts the instance's selected body.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Builds a new section curve feature that cuts the selected body with the datum plane, names it
// "SectionCurveFeature" at once after the commit and only then stores it in `section_curve_feature` (a failed naming
// hands out nothing), and hides its result. Returns 0 on success; 1 after a diagnostic when the inputs are unusable
// or the builder commits something that is no section curve (then nothing is stored); or the error code of a host
// exception caught after the builder was made. The builder and the temporary base plane are each released exactly
// once, on every path that made them.
int CreateSectionCurveFeature(TovanOpen::Features::CustomFeature* custom_feature,
                              TovanOpen::Features::DatumPlaneFeature* datum_plane_feature,
                              TovanOpen::Features::Feature** section_curve_feature);

}  // namespace centerline
