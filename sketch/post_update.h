// The post-update handler: finds or makes the instance's section sketch and declares its feature to the host.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

int OnPostUpdate(TovanOpen::Features::CustomFeaturePostUpdateEvent* event);

}  // namespace centerline
