// Runs of the output folder killed at a chosen step, in a child process that ends there (its id is then that of a
// process that has ended), leaving beside the folder what a real kill at that step leaves.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "output_folder/output_folder.h"

namespace runner_test {

enum class KilledAt {
  kWriting,    // inside the writing of the outputs: a staging folder whose stamp lists nothing yet
  kStaged,     // with the outputs written and listed, before the previous result was renamed aside
  kPutInPlace  // with the new result in place, before the previous one (renamed aside) was removed
};

// Writes `out` through `write` in a child process that ends at `step`; returns the child's id.
inline pid_t KilledOutputRun(const std::filesystem::path& out, KilledAt step,
                             const std::function<void(const std::filesystem::path&)>& write) {
  const pid_t child = ::fork();
  if (child == 0) {
    runner::OutputFolder output(out.string(), {});
    output.Stage([&](const std::filesystem::path& staging) {
      write(staging);
      if (step == KilledAt::kWriting) ::_exit(0);
    });
    if (step == KilledAt::kPutInPlace) output.PutInPlace();
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  return child;
}

}  // namespace runner_test
