/*
 * Adapts vector structs to the host's array-based routines: components are copied in X, Y, Z order
 * and results come back through an output argument.
 */
#include "vector/vector_operations.h"

namespace centerline {

TovanOpen::Vector3d CrossProduct(const TovanOpen::Vector3d& a, const TovanOpen::Vector3d& b) {
  const double a_values[3] = {a.X, a.Y, a.Z};
  const double b_values[3] = {b.X, b.Y, b.Z};
  double result[3] = {0.0, 0.0, 0.0};
  ZEL_VEC3_cross(a_values, b_values, result);
  return TovanOpen::Vector3d{result[0], result[1], result[2]};
}

double DotProduct(const TovanOpen::Vector3d& a, const TovanOpen::Vector3d& b) {
  const double a_values[3] = {a.X, a.Y, a.Z};
  const double b_values[3] = {b.X, b.Y, b.Z};
  double result = 0.0;
  ZEL_VEC3_dot(a_values, b_values, &result);
  return result;
}

bool IsParallel(const TovanOpen::Vector3d& a, const TovanOpen::Vector3d& b, double tolerance) {
  const double a_values[3] = {a.X, a.Y, a.Z};
  const double b_values[3] = {b.X, b.Y, b.Z};
  // Starting from 0 means the vectors count as parallel only if the host writes exactly 1.
  int result = 0;
  ZEL_VEC3_is_parallel(a_values, b_values, tolerance, &result);
  return result == 1;
}

// Length changes by the factor's absolute value and a negative factor reverses direction: (1, 0,
// 2) by -2 gives (-2, 0, -4).
TovanOpen::Vector3d ScaleVector(const TovanOpen::Vector3d& v, double factor) {
  return TovanOpen::Vector3d{v.X * factor, v.Y * factor, v.Z * factor};
}

}  // namespace centerline
