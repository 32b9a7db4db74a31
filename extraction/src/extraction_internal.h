// Shared pieces of the centerline extraction's sources: messages that name places and refusals, and the march
// along freeform walls. Free of OCCT headers; OCCT types appear only as forward declarations.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "extraction/centerline_extraction.h"
#include "extraction/wall_surface.h"
#include "kernel/kernel_internal.h"

namespace extraction::internal {

using kernel::internal::CurveFromEdge;
using kernel::internal::EdgeOf;
using kernel::internal::Guarded;
using kernel::internal::RequireFinite;
using kernel::internal::ShapeOf;
using kernel::internal::SolidFromShape;

// "(x, y, z)" with six significant digits, for the messages that name a place.
std::string FormatPoint(const Point3d& point);

// The message of a refusal: that no centerline could be found in the solid ("the body" when it holds one, else "solid
// N of the body", counted from 0), the reason, and how to give the centerline instead.
std::string RefusalMessage(const std::string& solid, const std::string& reason);

// An end of a freeform stretch of a tube: a flat end cap, or the end of an analytic piece where freeform walls go on.
struct StretchEnd {
  Point3d point;     // cap: the centroid of the region its outer loop bounds; analytic end: the end of the axis
  Vector3d inward;   // unit: cap: its normal into the body; analytic end: the axis's tangent into the stretch
  bool cap = false;  // for an analytic end, point and inward are exact: the march starts and ends on them
  std::vector<Point3d> boundary;  // cap only: points of its outer loop, densely enough to tell a cut crossing it
  double radius = 0;              // of a circle with the area of the cross-section there
};

// A marched piece between two stretch ends, from the first to the second, with the accuracy of its fit.
struct MarchedStretch {
  std::size_t from;
  std::size_t to;
  CurveShape curve;
  double accuracy;
  double reach;                   // the largest distance of a section's loop from its centroid
  std::vector<Point3d> stations;  // the centroids the curve was fitted through, in order
};

// A march that cannot go on: a refusal that also says where the march started, how far it got and why it stopped, so
// that the centerline up to there can be kept and what it does not cover reported.
class MarchStall : public CenterlineRefusal {
 public:
  MarchStall(const std::string& message, const Point3d& start, const Point3d& last, const std::string& reason)
      : CenterlineRefusal(message), from(start), where(last), why(reason) {}
  Point3d from;     // the stretch end the march started at
  Point3d where;    // the last centroid it reached
  std::string why;  // the reason, as in the message
};

// Marches along the freeform walls of one solid from stretch end to stretch end, until every end is reached once.
// Throws MarchStall (a CenterlineRefusal, with RefusalMessage for `solid_name`) where the march loses the tube or
// the section jumps (as at a branch), and CenterlineRefusal where two marches meet at one end.
std::vector<MarchedStretch> MarchFreeformStretches(const TopoDS_Shape& solid, const std::vector<StretchEnd>& ends,
                                                   const std::string& solid_name);

}  // namespace extraction::internal
