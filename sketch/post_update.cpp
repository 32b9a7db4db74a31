#include "sketch/post_update.h"

namespace centerline {

// Does nothing yet; the section sketch is made here in a following change.
int OnPostUpdate(TovanOpen::Features::CustomFeaturePostUpdateEvent* /*event*/) { return 0; }

}  // namespace centerline
