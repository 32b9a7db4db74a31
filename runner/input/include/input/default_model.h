// The model the runner uses when it is given none: a bent tube along a centerline of lines and quarter arcs.
#pragma once

#include "input/model_file.h"

namespace runner {

inline constexpr char kDefaultModelSource[] = "(embedded default: bent tube)";
inline constexpr double kDefaultOuterRadius = 5.0;
inline constexpr double kDefaultInnerRadius = 4.0;

// Nine segments, tangent at every joint, not in one plane: a line along world X, then alternately an arc and a line
// that climb along Z, run along Y, come back along -X and drop along -Z.
Model DefaultModel();

}  // namespace runner
