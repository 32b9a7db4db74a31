// Projection of a section curve feature's curves into the active sketch.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Projects the curves of `section_curve_feature` into the active sketch, tied to the feature. Returns 0 once the
// projection is committed and its builder destroyed, whatever the commit produced; the error code of a host
// exception from the projection's own work, after one listing-window line, with the builder destroyed once and the
// sketch as the failed step left it. Host exceptions while reaching the session or the work part, and every other
// exception, pass to the caller.
int ProjectSectionCurves(TovanOpen::Features::Feature* section_curve_feature);

}  // namespace centerline
