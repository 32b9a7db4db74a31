// The host's procedural vector routines. Each goes through the choke point like any host operation.
#include "host/vector_routines.h"

#include <cmath>

#include "call_log.h"
#include "object_table.h"

namespace {

using standin::internal::Triple;

constexpr int kNullArgument = 1;

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
bool Finite(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

extern "C" {

int ZEL_VEC3_cross(const double a[3], const double b[3], double result[3]) {
  standin::internal::HostCall("ZEL_VEC3_cross", 0, Triple{a}, Triple{b});
  if (a == nullptr || b == nullptr || result == nullptr) return kNullArgument;
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  result[0] = x;
  result[1] = y;
  result[2] = z;
  return 0;
}

int ZEL_VEC3_dot(const double a[3], const double b[3], double* result) {
  standin::internal::HostCall("ZEL_VEC3_dot", 0, Triple{a}, Triple{b});
  if (a == nullptr || b == nullptr || result == nullptr) return kNullArgument;
  *result = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return 0;
}

int ZEL_VEC3_is_parallel(const double a[3], const double b[3], double tolerance, int* result) {
  standin::internal::HostCall("ZEL_VEC3_is_parallel", 0, Triple{a}, Triple{b}, tolerance);
  if (a == nullptr || b == nullptr || result == nullptr) return kNullArgument;
  // Scaled by their largest components first, so that no square overflows or underflows.
  const double scale_a = std::fmax(std::fabs(a[0]), std::fmax(std::fabs(a[1]), std::fabs(a[2])));
  const double scale_b = std::fmax(std::fabs(b[0]), std::fmax(std::fabs(b[1]), std::fabs(b[2])));
  // A zero or non-finite vector has no direction and is parallel to nothing.
  if (!Finite(a) || !Finite(b) || !(scale_a > 0) || !(scale_b > 0)) {
    *result = 0;
    return 0;
  }
  const double u[3] = {a[0] / scale_a, a[1] / scale_a, a[2] / scale_a};
  const double v[3] = {b[0] / scale_b, b[1] / scale_b, b[2] / scale_b};
  const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double sine = Length(cross) / (Length(u) * Length(v));
  *result = sine <= tolerance ? 1 : 0;
  return 0;
}

}  // extern "C"
