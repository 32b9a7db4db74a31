// The host's procedural vector routines. Vectors are arrays of three doubles in the order x, y, z. Each routine
// writes its result through its last argument and returns 0 on success.
#pragma once

extern "C" {

// result = a x b
int ZEL_VEC3_cross(const double a[3], const double b[3], double result[3]);
// *result = a . b
int ZEL_VEC3_dot(const double a[3], const double b[3], double* result);
// *result = 1 when a and b are parallel or anti-parallel within the tolerance (the sine of the angle between them
// is at most `tolerance`), else 0.
int ZEL_VEC3_is_parallel(const double a[3], const double b[3], double tolerance, int* result);
}
