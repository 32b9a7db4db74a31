// The section datum plane: a datum plane feature through the middle of the segment curve, normal to its chord.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Builds a new datum plane feature for the instance, stores it in `datum_plane_feature` at once after the commit
// and names it "DatumPlaneFeature". Returns 0 on success; 1 after a diagnostic when the inputs are unusable (no
// segment curve, or a chord without a direction) or the builder commits something that is no datum plane feature
// (then nothing is stored); or the error code of a host exception caught after the builder was made. The builder is
// destroyed exactly once on every path that made it.
int CreateSectionDatumPlane(TovanOpen::Features::CustomFeature* custom_feature,
                            TovanOpen::Features::DatumPlaneFeature** datum_plane_feature);

// (second - first) scaled by the length raised to the power -1. Not finite for coincident points.
TovanOpen::Vector3d UnitDirection(const TovanOpen::Point3d& first, const TovanOpen::Point3d& second);

}  // namespace centerline
