// The runner's tests name the shared temporary-folder fixture in their own namespace.
#pragma once

#include "support/temp_folder.h"

namespace runner_test {

using centerline_test::TempFolder;

}  // namespace runner_test
