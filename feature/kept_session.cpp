#include "feature/kept_session.h"

namespace centerline {
namespace {

// Zero-initialised at load time; no code runs to set it up.
TovanOpen::Session* kept_session = nullptr;

}  // namespace

TovanOpen::Session* KeptSession() { return kept_session; }

void KeepSession(TovanOpen::Session* session) { kept_session = session; }

}  // namespace centerline
