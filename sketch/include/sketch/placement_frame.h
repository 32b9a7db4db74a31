// The placement of a new section sketch: a Cartesian coordinate system on the section datum plane at the segment
// midpoint, its z axis along the plane's normal turned toward the segment end, its x axis from world X (world Y
// when the normal lies along world X).
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Reads the midpoint point's coordinates and the plane's normal, reverses the normal when it points away from
// `segment_end` (a product of exactly 0, or not a number, keeps it), and builds the frame on the plane. Catches
// nothing; objects made before a host exception stay in the work part.
TovanOpen::CartesianCoordinateSystem* CreateSketchCoordinateSystem(TovanOpen::Point* midpoint_point,
                                                                   const TovanOpen::Point3d& segment_end,
                                                                   TovanOpen::DatumPlane* datum_plane);

// Makes a point at `origin`, a direction at `origin` along the x direction derived from `normal`, an xform from
// the plane, that direction and that point, and a coordinate system on the xform, which it returns. The x
// direction is not normalised. Null, with nothing made, when there is no session or no work part.
TovanOpen::CartesianCoordinateSystem* CreateCoordinateSystemOnPlane(const TovanOpen::Point3d& origin,
                                                                    const TovanOpen::Vector3d& normal,
                                                                    TovanOpen::DisplayableObject* plane);

}  // namespace centerline
