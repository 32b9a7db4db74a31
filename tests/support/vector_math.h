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

inline TovanOpen::Vector3d Cross(const TovanOpen::Vector3d& a, const TovanOpen::Vector3d& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

// The vector scaled to length 1.
inline TovanOpen::Vector3d Unit(const TovanOpen::Vector3d& v) {
  const double length = Length(v);
  return {v.X / length, v.Y / length, v.Z / length};
}

}  // namespace centerline_test
