// Must not compile: sketch/ and construction/ never include each other.
#include "construction/pre_update.h"
