// Must not compile: the plug-in knows the host only through host/, never the stand-in host.
#include "standin/driver.h"
