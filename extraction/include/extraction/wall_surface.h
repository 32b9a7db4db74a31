// What surface a face of a body lies on, as the centerline extraction sees it: the wall kinds of a pipe. Free of OCCT
// headers; the face is an OCCT type only by forward declaration, for code built on the kernel's shapes.
#pragma once

#include "kernel/kernel.h"

class TopoDS_Face;

namespace extraction {

using kernel::Point3d;
using kernel::Vector3d;

// The surface a face lies on, recognised also where it is stored as a swept curve (a circle revolved about an axis
// in its plane is a torus, a line revolved about a parallel axis a cylinder) or as a B-spline that is flat.
struct WallSurface {
  enum class Kind { kPlane, kCylinder, kCone, kTorus, kSphere, kFreeform };
  Kind kind = Kind::kFreeform;
  Point3d origin{};         // plane: a point on it; cylinder, cone: a point of the axis; torus, sphere: the centre
  Vector3d axis{};          // unit. plane: the normal; cylinder, cone, torus: the axis
  double radius = 0;        // cylinder, sphere: the radius; torus: the major radius (of its centre circle)
  double minor_radius = 0;  // torus only
};
WallSurface ClassifyWallSurface(const TopoDS_Face& face);

}  // namespace extraction
