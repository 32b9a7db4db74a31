// What surface a face of a body lies on, as the centerline extraction sees it: the wall kinds of a pipe. Free of OCCT
// headers; the face is an OCCT type only by forward declaration, for code built on the kernel's shapes.
#pragma once

#include "kernel/kernel.h"

class TopoDS_Face;

namespace extraction {

using kernel::Point3d;
using kernel::Vector3d;

// The surface a face lies on, recognised also where it is stored as a swept curve (a circle revolved about an axis
// in its plane is a torus, a line revolved about a parallel axis a cylinder) or as a B-spline (or other freeform
// surface) that is flat, or that is a cylinder, cone, sphere or torus within the tolerance.
struct WallSurface {
  enum class Kind { kPlane, kCylinder, kCone, kTorus, kSphere, kFreeform };
  Kind kind = Kind::kFreeform;
  Point3d origin{};         // plane: a point on it; cylinder, cone: a point of the axis; torus, sphere: the centre
  Vector3d axis{};          // unit. plane: the normal; cylinder, cone, torus: the axis
  double radius = 0;        // cylinder, sphere: the radius; torus: the major radius (of its centre circle)
  double minor_radius = 0;  // torus only
  // How far the face strays from the surface described here, as bounded on a dense grid over the face: 0 for a
  // surface stored as what it is, above 0 for one recognised in a freeform surface.
  double deviation = 0;
};
// A freeform surface is taken for a cylinder, cone, sphere or torus (tried in that order) when it strays from the one
// fitted to it by at most `tolerance` (mm) over the face; at or below 0 the tolerance is the face's own tolerance, and
// at least kDefaultFitTolerance of the fitted surface's size.
constexpr double kDefaultFitTolerance = 1e-6;
WallSurface ClassifyWallSurface(const TopoDS_Face& face, double tolerance = 0);

}  // namespace extraction
