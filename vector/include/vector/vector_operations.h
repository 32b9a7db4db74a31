// Vector arithmetic shared by the construction geometry and the sketch placement. The first three forward to the
// host's procedural routines; ScaleVector computes by itself. Nothing here normalises a vector.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

TovanOpen::Vector3d CrossProduct(const TovanOpen::Vector3d& a, const TovanOpen::Vector3d& b);
double DotProduct(const TovanOpen::Vector3d& a, const TovanOpen::Vector3d& b);
// True exactly when the host's parallel test reports 1.
bool IsParallel(const TovanOpen::Vector3d& a, const TovanOpen::Vector3d& b, double tolerance);
TovanOpen::Vector3d ScaleVector(const TovanOpen::Vector3d& v, double factor);

}  // namespace centerline
