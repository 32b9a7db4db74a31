// The one piece of process-wide state: the host session kept at registration for both update handlers.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Null until the registration step stores the session; never cleared.
TovanOpen::Session* KeptSession();
void KeepSession(TovanOpen::Session* session);

}  // namespace centerline
