/*
 * Runs a caller's probe inside an instance update by way of one shared pre-update handler. The
 * handler finds the probe through a file-level pointer that is set just around the update call, so
 * one registration serves successive probes.
 */
#include "support/event_probe.h"

#include "support/host_fixture.h"

namespace centerline_test {
namespace {

using ProbeCallback = TovanOpen::Callback1Function<int, TovanOpen::Features::CustomFeaturePreUpdateEvent*>;

const PreUpdateProbe* current_probe = nullptr;

int RunCurrentProbe(TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
  if (current_probe != nullptr) (*current_probe)(event);
  return 0;
}

// Searches the session's own registrations instead of keeping a flag, so the answer follows the
// current session.
bool ProbeRegistered() {
  const ProbeCallback probe_callback(&RunCurrentProbe);
  for (const standin::HandlerRegistration& registration : standin::HandlerRegistrations()) {
    if (registration.pre_update && probe_callback.Compare(registration.callback)) return true;
  }
  return false;
}

}  // namespace

standin::UpdateOutcome UpdateWithProbe(standin::Tag instance, const PreUpdateProbe& probe) {
  if (!ProbeRegistered()) {
    TovanOpen::Session::GetSession()
        ->CustomFeatureClassManager()
        ->GetClassFromName(kGeneratorClass)
        ->AddPreUpdateHandler(ProbeCallback(&RunCurrentProbe));
  }
  // The destructor clears the pointer even when the update throws, so the handler can't call a
  // probe that no longer exists.
  struct ProbeScope {
    explicit ProbeScope(const PreUpdateProbe& probe) { current_probe = &probe; }
    ~ProbeScope() { current_probe = nullptr; }
  } scope(probe);
  return standin::UpdateCustomFeature(instance);
}

}  // namespace centerline_test
