// Must not compile: the section figures read geometry's plain values, never the stand-in host.
#include "standin/driver.h"
