// Runs test code inside the host's update of an instance, with the host's own event, so that a test can call one
// plug-in operation on real host objects and look at its results and out-parameters directly.
#pragma once

#include <functional>

#include "host/tovan_open.h"
#include "standin/driver.h"

namespace centerline_test {

using PreUpdateProbe = std::function<void(TovanOpen::Features::CustomFeaturePreUpdateEvent* event)>;

// Updates the instance with `probe` called from a pre-update handler of the generator class. The handler is
// registered once per session, after the handlers registered before it, and does nothing outside this call. The
// probe may throw; the host records what leaves it as it records any handler's exception.
standin::UpdateOutcome UpdateWithProbe(standin::Tag instance, const PreUpdateProbe& probe);

}  // namespace centerline_test
