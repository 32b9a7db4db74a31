// Reading a CAD file in a child process, so that a crash, a stack overflow, a runaway loop or runaway memory inside
// OCCT's readers ends the child, not the run; and what the processes that write STEP files share with it. Private to
// the kernel.
#pragma once

#include <functional>
#include <string>

#include "kernel/kernel.h"

namespace kernel::internal {

// Runs `read` in a forked child under the limits and returns what it read, passed back through a pipe (the shapes
// in OCCT's binary shape format, exactly). Throws KernelError with `read`'s own message when it threw, and naming
// `what` (the file) when the child crashed, ran past the time limit or grew past the memory limit.
CadContents ReadInChild(const std::function<CadContents()>& read, const std::string& what, const CadReadLimits& limits);

// Writes all of `data` to the descriptor, as far as it takes it: a child's answer to its parent.
void WriteAll(int fd, const std::string& data);

// Called by the STEP writers once the file at `path` is written whole, before the memory of its translation is
// freed. Runs the action set for that path in this process, if any: a child process that writes the file ends
// there, since that memory goes with it (freeing it took about a tenth of a large body's writing).
void StepFileWritten(const std::string& path);
// Sets the action taken when the STEP file at `path` is written, for the rest of this process.
void WhenStepFileWritten(const std::string& path, std::function<void()> action);

}  // namespace kernel::internal
