// Standard output sent to /dev/null for the lifetime of the object, so that chatter of the geometry kernel's STEP
// translators does not mix with the runner's summary table.
#pragma once

namespace runner {

class SilencedStdout {
 public:
  SilencedStdout();
  ~SilencedStdout();
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace runner
