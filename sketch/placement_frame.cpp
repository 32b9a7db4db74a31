#include "sketch/placement_frame.h"

#include "vector/vector_operations.h"

namespace centerline {
namespace {

using TovanOpen::Point3d;
using TovanOpen::Vector3d;

constexpr Vector3d kWorldX{1.0, 0.0, 0.0};
constexpr Vector3d kWorldY{0.0, 1.0, 0.0};
constexpr double kParallelTolerance = 0.001;
constexpr double kFlipFactor = -1.0;
constexpr TovanOpen::SmartObject::UpdateOption kUpdateOption{1};
constexpr double kXformDisplayScale = 0.625;
constexpr bool kReverseX = false;
constexpr bool kReverseY = false;

// World X (or world Y, for a normal along world X) with its component along `normal` removed, scaled by the
// normal's squared length; in the world Y case turned a quarter about the normal, so that it is the x axis of a
// right-handed frame whose y axis is projected world Y.
Vector3d XDirection(const Vector3d& normal) {
  if (IsParallel(kWorldX, normal, kParallelTolerance)) {
    const Vector3d t1 = CrossProduct(kWorldY, normal);
    const Vector3d t2 = CrossProduct(normal, t1);
    return CrossProduct(t2, normal);
  }
  const Vector3d t1 = CrossProduct(kWorldX, normal);
  return CrossProduct(normal, t1);
}

}  // namespace

TovanOpen::CartesianCoordinateSystem* CreateSketchCoordinateSystem(TovanOpen::Point* midpoint_point,
                                                                   const Point3d& segment_end,
                                                                   TovanOpen::DatumPlane* datum_plane) {
  const Point3d origin = midpoint_point->Coordinates();
  Vector3d normal = datum_plane->Normal();
  const Vector3d to_end{segment_end.X - origin.X, segment_end.Y - origin.Y, segment_end.Z - origin.Z};
  if (DotProduct(normal, to_end) < 0.0) normal = ScaleVector(normal, kFlipFactor);
  return CreateCoordinateSystemOnPlane(origin, normal, datum_plane);
}

TovanOpen::CartesianCoordinateSystem* CreateCoordinateSystemOnPlane(const Point3d& origin, const Vector3d& normal,
                                                                    TovanOpen::DisplayableObject* plane) {
  TovanOpen::Session* session = TovanOpen::Session::GetSession();
  if (session == nullptr) return nullptr;
  TovanOpen::Part* work_part = session->Parts()->Work();
  if (work_part == nullptr) return nullptr;

  const Vector3d x_direction = XDirection(normal);

  TovanOpen::XformCollection* xforms = work_part->Xforms();
  TovanOpen::Point* origin_point = work_part->Points()->CreatePoint(origin);
  TovanOpen::Direction* direction = work_part->Directions()->CreateDirection(origin, x_direction, kUpdateOption);
  TovanOpen::Xform* xform = xforms->CreateXformByPlaneXDirPoint(plane, direction, origin_point, kUpdateOption,
                                                                kXformDisplayScale, kReverseX, kReverseY);
  return work_part->CoordinateSystems()->CreateCoordinateSystem(xform, kUpdateOption);
}

}  // namespace centerline
