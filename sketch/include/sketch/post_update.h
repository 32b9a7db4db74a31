// The post-update handler: finds or makes the instance's section sketch and declares its feature as the instance's
// output feature.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Marks an existing "SketchFeature" output feature for update, or makes the section sketch when both construction
// features exist, and declares the sketch feature with display off. With no sketch feature at the end and nothing
// reported, logs a diagnostic asking for a manual update. Returns 0, the result of the sketch creation, or the
// error code of a host exception after one listing-window line. An output feature of any other name, and every
// exception other than a host exception, leave the handler to the host with nothing declared.
int OnPostUpdate(TovanOpen::Features::CustomFeaturePostUpdateEvent* event);

}  // namespace centerline
