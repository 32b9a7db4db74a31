// Small vector arithmetic for checking geometry in tests.
#pragma once

#include <cmath>

#include "host/core_types.h"

namespace centerline_test {

inline constexpr double kPi = 3.14159265358979323846;

inline double Dot(const TovanOpen::Vector3d& a, const TovanOpen::Vector3d& b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

// The vector from `from` to `to`.
inline TovanOpen::Vector3d Between(const TovanOpen::Point3d& from, const TovanOpen::Point3d& to) {
  return {to.X - from.X, to.Y - from.Y, to.Z - from.Z};
}

inline double Length(const TovanOpen::Vector3d& v) { return std::sqrt(Dot(v, v)); }

}  // namespace centerline_test
