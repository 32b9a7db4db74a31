// The whole host interface.
#pragma once

#include "host/callbacks.h"
#include "host/core_types.h"
#include "host/custom_features.h"
#include "host/features.h"
#include "host/geometry_objects.h"
#include "host/parts.h"
#include "host/preferences.h"
#include "host/session.h"
#include "host/sketches.h"
#include "host/vector_routines.h"
