// The work part and its collections: directions, scalars, points, temporary planes, xforms and coordinate systems.
#include "parts_and_collections.h"

#include <memory>
#include <string>

#include "feature_builders.h"
#include "geometry_objects.h"
#include "session.h"
#include "sketches.h"

namespace standin::internal {
namespace {

// Turns creation requests into objects of the current session. A creation method reports its call,
// checks its arguments, builds the object and passes it through AddToPart to the session's object
// table, which takes it over; the caller gets a plain pointer it must not delete. The checks come
// before any object is built, so a refused request adds nothing, and they rely on Reject not
// returning. FrameOnPlane does the geometry for xforms, whose frame then passes on to a coordinate
// system. MakeWorkPart wires a part to its collections before the accessors can hand them out.
template <typename T>
T* AddToPart(std::unique_ptr<T> object) {
  return State().objects.Add(std::move(object));
}

}  // namespace

// The vector is passed on at its given length, so (0, 0, 5) is not shortened here; FrameOnPlane
// makes it a unit vector when it uses it. The update option is reported and has no other effect.
TovanOpen::Direction* DirectionCollectionImpl::CreateDirection(const TovanOpen::Point3d& origin,
                                                               const TovanOpen::Vector3d& vector,
                                                               TovanOpen::SmartObject::UpdateOption update) {
  Call("DirectionCollection::CreateDirection", origin, vector, update);
  if (!IsFinite(origin)) Reject(kErrorInvalidArgument, "DirectionCollection::CreateDirection: non-finite origin");
  if (!IsUsableDirection(vector)) {
    Reject(kErrorInvalidArgument, "DirectionCollection::CreateDirection: zero or non-finite direction vector");
  }
  return AddToPart(std::make_unique<DirectionImpl>(origin, vector));
}

// Any finite value is accepted, because the range depends on the use: 2.5 makes a scalar here but
// is refused later as a position on a curve. Dimensionality and update option are reported and not
// kept.
TovanOpen::Scalar* ScalarCollectionImpl::CreateScalar(double value,
                                                      TovanOpen::Scalar::DimensionalityType dimensionality,
                                                      TovanOpen::SmartObject::UpdateOption update) {
  Call("ScalarCollection::CreateScalar", value, dimensionality, update);
  if (!std::isfinite(value)) Reject(kErrorInvalidArgument, "ScalarCollection::CreateScalar: non-finite value");
  return AddToPart(std::make_unique<ScalarImpl>(value));
}

TovanOpen::Point* PointCollectionImpl::CreatePoint(const TovanOpen::Point3d& coordinates) {
  Call("PointCollection::CreatePoint", coordinates);
  if (!IsFinite(coordinates)) Reject(kErrorInvalidArgument, "PointCollection::CreatePoint: non-finite coordinates");
  return AddToPart(std::make_unique<PointImpl>(coordinates));
}

// The curve and the scalar are read once, and the new point is given nothing but the resulting
// coordinates. It therefore has no link through which a later change of either could move it.
TovanOpen::Point* PointCollectionImpl::CreatePoint(TovanOpen::IBaseCurve* curve, TovanOpen::Scalar* scalar,
                                                   TovanOpen::SmartObject::UpdateOption update) {
  Call("PointCollection::CreatePoint", curve, scalar, update);
  auto* curve_impl = As<CurveImpl>(curve);
  auto* scalar_impl = As<ScalarImpl>(scalar);
  if (curve_impl == nullptr) Reject(kErrorInvalidArgument, "PointCollection::CreatePoint: no curve of this host");
  if (scalar_impl == nullptr) Reject(kErrorInvalidArgument, "PointCollection::CreatePoint: no scalar of this host");
  // This must follow the null checks, since both pointers are followed here, and precede the
  // reading of the scalar's value.
  if (!curve_impl->alive() || !scalar_impl->alive()) {
    Reject(kErrorDeadObject, "PointCollection::CreatePoint on a curve or scalar that is gone");
  }
  const double fraction = scalar_impl->value;
  // The condition is written as a negated range so that a NaN, which fails every comparison, is
  // refused too. Both ends are allowed: 0 and 1 pass, 1.2 does not.
  if (!(fraction >= 0.0 && fraction <= 1.0)) {
    Reject(kErrorInvalidArgument, "PointCollection::CreatePoint: the scalar " + std::to_string(fraction) + " of " +
                                      scalar_impl->Describe() + " lies outside 0 to 1");
  }
  const Point3d at = KernelCall("PointCollection::CreatePoint on " + curve_impl->Describe(),
                                [&] { return curve_impl->shape.PointAtLengthFraction(fraction); });
  return AddToPart(std::make_unique<PointImpl>(at));
}

TovanOpen::Plane* PlaneCollectionImpl::CreatePlane(const TovanOpen::Point3d& origin, const TovanOpen::Vector3d& normal,
                                                   TovanOpen::SmartObject::UpdateOption update) {
  Call("PlaneCollection::CreatePlane", origin, normal, update);
  if (!IsFinite(origin)) Reject(kErrorInvalidArgument, "PlaneCollection::CreatePlane: non-finite origin");
  if (!IsUsableDirection(normal)) {
    Reject(kErrorInvalidArgument, "PlaneCollection::CreatePlane: zero or non-finite plane normal");
  }
  // The normal is stored at unit length, so (0, 0, 5) becomes (0, 0, 1).
  PlaneImpl* plane = AddToPart(std::make_unique<PlaneImpl>(origin, Unit(normal)));
  // Until its tag leaves this set, the plane counts among the objects that the caller still has to
  // release.
  State().live_temporary_planes.insert(plane->tag());
  return plane;
}

// Example: for a plane through (0, 0, 2) with normal (0, 0, 4), x direction (1, 0, 1) and point
// (3, 1, 7), z is (0, 0, 1), the origin drops by 5 to (3, 1, 2), x becomes (1, 0, 0) and y (0, 1,
// 0).
kernel::Frame FrameOnPlane(const kernel::PlaneGeometry& plane, const TovanOpen::Vector3d& x_direction,
                           const TovanOpen::Point3d& point) {
  // Thrown directly and not through Reject, which leaves the caller free to catch it and add its
  // own operation name, as CreateXformByPlaneXDirPoint does.
  if (!IsUsableDirection(x_direction)) {
    throw TovanOpen::TovanException(kErrorInvalidArgument, "zero or non-finite x direction");
  }
  const Vector3d z = Unit(plane.normal);
  // The dot product is the signed distance of the point from the plane, which holds because z has
  // unit length.
  const Point3d origin = Add(point, Scale(z, -Dot(Sub(point, plane.origin), z)));
  const Vector3d along = Unit(x_direction);
  const double along_z = Dot(along, z);
  const Vector3d in_plane{along.X - z.X * along_z, along.Y - z.Y * along_z, along.Z - z.Z * along_z};
  // Both vectors are of unit length, so this norm is the sine of the angle between them and the
  // limit does not depend on how long the given direction was. Below it, Unit would scale up
  // rounding noise into an arbitrary x axis.
  if (Norm(in_plane) < 1e-12) {
    throw TovanOpen::TovanException(kErrorInvalidArgument, "the x direction lies along the plane normal");
  }
  const Vector3d x = Unit(in_plane);
  // The order z, x in the cross product makes the frame right-handed.
  return kernel::Frame{origin, x, Cross(z, x), z};
}

TovanOpen::Xform* XformCollectionImpl::CreateXformByPlaneXDirPoint(
    TovanOpen::DisplayableObject* plane, TovanOpen::Direction* x_direction, TovanOpen::Point* point,
    TovanOpen::SmartObject::UpdateOption update, double display_scale, bool reverse_x, bool reverse_y) {
  Call("XformCollection::CreateXformByPlaneXDirPoint", plane, x_direction, point, update, display_scale, reverse_x,
       reverse_y);
  auto* direction = As<DirectionImpl>(x_direction);
  auto* at = As<PointImpl>(point);
  if (direction == nullptr || at == nullptr) {
    Reject(kErrorInvalidArgument, "XformCollection::CreateXformByPlaneXDirPoint needs a direction and a point");
  }
  const kernel::PlaneGeometry geometry =
      PlaneGeometryOf(As<HostObject>(plane), "XformCollection::CreateXformByPlaneXDirPoint");
  kernel::Frame frame;
  // The error keeps its code and gains the operation and the direction concerned, which
  // FrameOnPlane does not know.
  try {
    frame = FrameOnPlane(geometry, direction->vector, at->coordinates);
  } catch (const TovanOpen::TovanException& error) {
    Reject(error.ErrorCode(), std::string("XformCollection::CreateXformByPlaneXDirPoint with ") +
                                  direction->Describe() + ": " + error.Message());
  }
  if (reverse_x) frame.x_axis = Scale(frame.x_axis, -1);
  if (reverse_y) frame.y_axis = Scale(frame.y_axis, -1);
  // Recomputed so that the frame stays right-handed after a reversal. With x (1, 0, 0) and y (0,
  // 1, 0), reversing one axis turns z to (0, 0, -1), against the plane normal; reversing both
  // leaves z at (0, 0, 1).
  frame.z_axis = Cross(frame.x_axis, frame.y_axis);
  return AddToPart(std::make_unique<XformImpl>(frame));
}

TovanOpen::CartesianCoordinateSystem* CoordinateSystemCollectionImpl::CreateCoordinateSystem(
    TovanOpen::Xform* xform, TovanOpen::SmartObject::UpdateOption update) {
  Call("CoordinateSystemCollection::CreateCoordinateSystem", xform, update);
  auto* xform_impl = As<XformImpl>(xform);
  if (xform_impl == nullptr)
    Reject(kErrorInvalidArgument, "CoordinateSystemCollection::CreateCoordinateSystem: no xform");
  return AddToPart(std::make_unique<CoordinateSystemImpl>(xform_impl->frame));
}

// This accessor and those below report the call and return the pointer that MakeWorkPart stored;
// nothing is created on demand.
TovanOpen::Features::FeatureCollection* PartImpl::Features() {
  Call("BasePart::Features");
  return features;
}
TovanOpen::DirectionCollection* PartImpl::Directions() {
  Call("BasePart::Directions");
  return directions;
}
TovanOpen::ScalarCollection* PartImpl::Scalars() {
  Call("BasePart::Scalars");
  return scalars;
}
TovanOpen::PointCollection* PartImpl::Points() {
  Call("BasePart::Points");
  return points;
}
TovanOpen::PlaneCollection* PartImpl::Planes() {
  Call("BasePart::Planes");
  return planes;
}
TovanOpen::XformCollection* PartImpl::Xforms() {
  Call("BasePart::Xforms");
  return xforms;
}
TovanOpen::CoordinateSystemCollection* PartImpl::CoordinateSystems() {
  Call("BasePart::CoordinateSystems");
  return coordinate_systems;
}
TovanOpen::ScRuleFactory* PartImpl::ScRuleFactory() {
  Call("BasePart::ScRuleFactory");
  return rule_factory;
}
TovanOpen::SketchCollection* PartImpl::Sketches() {
  Call("Part::Sketches");
  return sketch_collection;
}

// Works on the table it is given because ResetSessionState calls it before the new state has a
// work part. The part is added first, as the sketch collection needs a pointer to it.
PartImpl* MakeWorkPart(ObjectTable& objects) {
  PartImpl* part = objects.Add(std::make_unique<PartImpl>());
  part->set_name("WORK_PART");
  part->features = objects.Add(std::make_unique<FeatureCollectionImpl>());
  part->directions = objects.Add(std::make_unique<DirectionCollectionImpl>());
  part->scalars = objects.Add(std::make_unique<ScalarCollectionImpl>());
  part->points = objects.Add(std::make_unique<PointCollectionImpl>());
  part->planes = objects.Add(std::make_unique<PlaneCollectionImpl>());
  part->xforms = objects.Add(std::make_unique<XformCollectionImpl>());
  part->coordinate_systems = objects.Add(std::make_unique<CoordinateSystemCollectionImpl>());
  part->rule_factory = objects.Add(std::make_unique<ScRuleFactoryImpl>());
  // The sketch collection keeps no list of its own; it walks the sketches of this part.
  part->sketch_collection = objects.Add(std::make_unique<SketchCollectionImpl>(part));
  return part;
}

}  // namespace standin::internal
