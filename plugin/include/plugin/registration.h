// The registration step that the entry point runs: keeps the session and registers both update handlers.
#pragma once

namespace centerline {

// Keeps the host's session, then registers OnPreUpdate and OnPostUpdate, in that order, with the generator's
// custom feature class. Throws std::runtime_error naming the class when the host knows no class of that name (the
// session stays kept and nothing is registered); host exceptions pass.
void RegisterGeneratorHandlers();

}  // namespace centerline
