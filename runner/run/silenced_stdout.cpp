/*
 * Sends the process's standard output to /dev/null while an object lives, flushing both output
 * buffers before each switch so that earlier text keeps its own destination.
 */
#include "run/silenced_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace runner {

SilencedStdout::SilencedStdout() {
  std::cout.flush();
  std::fflush(stdout);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null < 0) return;
  saved_ = ::dup(STDOUT_FILENO);
  if (saved_ >= 0) ::dup2(null, STDOUT_FILENO);
  ::close(null);
}

SilencedStdout::~SilencedStdout() {
  if (saved_ < 0) return;
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

}  // namespace runner
