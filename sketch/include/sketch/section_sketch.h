// Creation of an instance's section sketch.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Makes the section sketch of one instance on the sketch coordinate system at the segment midpoint, names it with
// the lowest free sketch name and its feature "SketchFeature", stores that feature in `*sketch_feature` and fills
// the sketch with the projected section curves. Sets the session's sketch preferences on the way and never
// restores them.
//
// Returns 0 after a diagnostic on the custom feature when it refuses (a null argument, another sketch being
// edited, no usable segment curve), 0 with nothing made when `*sketch_feature` already holds a feature, and 0 with
// nothing at all done when the custom feature is null. Otherwise the projection's result, or the error code of a
// host exception caught in its guarded region, after one listing-window line; a committed sketch, a stored sketch
// feature and the preferences set so far then stay as they are, and the new sketch is deactivated first if it is
// still active, so that later instances can have their sketches. A committed object that is not a sketch, or a
// sketch whose feature is not a sketch feature, gives 1 after a listing-window line, with nothing stored. Host
// exceptions before the guarded region, and every other exception, pass to the caller; on their way out every
// builder is destroyed, and for an exception other than a host exception an activated sketch is deactivated, so
// that the host's edit state is not left stuck.
int CreateSectionSketch(TovanOpen::Features::CustomFeature* custom_feature,
                        TovanOpen::Features::DatumPlaneFeature* datum_plane_feature,
                        TovanOpen::Features::Feature* section_curve_feature,
                        TovanOpen::Features::Feature** sketch_feature);

}  // namespace centerline
