// Must not compile: construction/ and sketch/ never include each other. The space after '#' is deliberate.
// clang-format off
# include "sketch/post_update.h"
// clang-format on
