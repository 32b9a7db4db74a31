// The script of index.html: runner/page/view.js bundled with three.js into one file at build time, carried inline
// by the page so that it needs no network.
#pragma once

#include <string_view>

namespace runner {

std::string_view PageScript();

}  // namespace runner
