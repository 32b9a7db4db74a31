// The pre-update handler: finds or makes the instance's two construction features and declares them to the host.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Returns 0 when the construction step ran to its end, whatever it found, created or reported; the error code of a
// host exception that stopped it, after one listing-window line. Every other exception passes to the host.
int OnPreUpdate(TovanOpen::Features::CustomFeaturePreUpdateEvent* event);

// Finds the section datum plane and the section curve feature by their generated names, makes whichever is missing,
// and declares both, the datum plane first, with display off. A failed creation ends the step after a diagnostic,
// with nothing declared. Host exceptions pass.
void EnsureConstructionFeatures(TovanOpen::Features::CustomFeaturePreUpdateEvent* event);

}  // namespace centerline
