// Must not compile: the extraction works on the kernel's shapes, never on the stand-in host's objects.
#include "standin/driver.h"
