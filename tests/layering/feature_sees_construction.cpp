// Must not compile: the feature record lies below the construction geometry.
#include "construction/section_datum_plane.h"
