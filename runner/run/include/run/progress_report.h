// How a long run tells what it is doing: one line of text at a time ("pass 1/2: 812 of 2000 instances updated").
#pragma once

#include <functional>
#include <string>

namespace runner {

// Called as the run goes, often; `last` is true for the last report of a step, which the receiver shows however soon
// it follows the one before. An empty function reports nothing.
using ProgressReport = std::function<void(const std::string& text, bool last)>;

}  // namespace runner
