// Must not compile: the output folder's safety layer depends on nothing of the run.
#include "run/model_run.h"
