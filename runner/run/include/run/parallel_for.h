#pragma once

#include <cstddef>
#include <functional>

namespace runner {

// Calls `body(i)` for every i in [0, count) on up to as many threads as the machine has, each thread taking the
// next index as it gets free, so that uneven work spreads out. `body` must be safe to run on several threads at
// once for different indices. The first exception thrown stops the handing out of further indices and is passed
// on once every thread has stopped.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

}  // namespace runner
