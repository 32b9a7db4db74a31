// Geometry objects: curves and their location lists, points, directions, scalars, temporary and builder planes,
// coordinate systems, datum planes and select-object lists.
#include "geometry_objects.h"

#include <string>

#include "feature_builders.h"
#include "session.h"

namespace standin::internal {

// These objects hold the geometry that builders and sections work on, and hand it out by value. A
// plane is either temporary, with fixed geometry, or belongs to a builder and gets its origin and
// normal from a point and a direction when Evaluate runs. Planes and selection lists store other
// objects as tags, to be looked up on use. PlaneGeometryOf reduces the accepted kinds of plane to
// one form for the section code.
CurveImpl::CurveImpl(kernel::CurveShape curve_shape) : DisplayableImpl("Curve", true), shape(std::move(curve_shape)) {
  // Reads the member, because the parameter has already been moved from.
  locations = {TovanOpen::CurveLocation{0, shape.Start()}, TovanOpen::CurveLocation{1, shape.End()}};
}

std::vector<TovanOpen::CurveLocation> CurveImpl::ListLocations() {
  Call("IBaseCurve::ListLocations");
  return locations;
}

Point3d PointImpl::Coordinates() {
  Call("Point::Coordinates");
  return coordinates;
}

Point3d DirectionImpl::Origin() {
  Call("Direction::Origin");
  return origin;
}

Vector3d DirectionImpl::Vector() {
  Call("Direction::Vector");
  return vector;
}

double ScalarImpl::Value() {
  Call("Scalar::Value");
  return value;
}

// The normal is stored as given and not scaled, so the caller must pass a unit vector.
PlaneImpl::PlaneImpl(const Point3d& plane_origin, const Vector3d& unit_normal)
    : NamedImpl("Plane", true), temporary(true), origin(plane_origin), normal(unit_normal) {}

PlaneImpl::PlaneImpl() : NamedImpl("Plane", false), temporary(false) {}

Point3d PlaneImpl::Origin() {
  Call("Plane::Origin");
  return origin;
}

Vector3d PlaneImpl::Normal() {
  Call("Plane::Normal");
  return normal;
}

// Any kind is stored; Evaluate accepts only kind 1. The geometry stays as it was until the next
// evaluation.
void PlaneImpl::SetDefinitionKind(int kind) {
  Call("Plane::SetDefinitionKind", kind);
  definition_kind = kind;
}

void PlaneImpl::SetSolutionVariant(int variant) {
  Call("Plane::SetSolutionVariant", variant);
  solution_variant = variant;
}

void PlaneImpl::SetDefiningObjects(const std::vector<TovanOpen::TovanObject*>& objects) {
  Call("Plane::SetDefiningObjects", objects);
  // Collected aside, so that a rejected object leaves the former definition whole. The order
  // matters: Evaluate expects the point first and the direction second.
  std::vector<TovanOpen::Tag> tags;
  tags.reserve(objects.size());
  for (TovanOpen::TovanObject* object : objects) {
    const HostObject* host_object = As<HostObject>(object);
    if (host_object == nullptr) {
      Reject(kErrorInvalidArgument, "Plane::SetDefiningObjects on " + Describe() + ": a null or foreign object");
    }
    tags.push_back(host_object->tag());
  }
  defining_objects = std::move(tags);
}

void PlaneImpl::SetNormalSense(int sense) {
  Call("Plane::SetNormalSense", sense);
  if (sense != 0 && sense != 1) {
    Reject(kErrorInvalidArgument, "Plane::SetNormalSense on " + Describe() + ": sense " + std::to_string(sense));
  }
  normal_sense = sense;
}

void PlaneImpl::Recompute() {
  Call("Plane::Recompute");
  ++recomputes;
  // The result is ignored: with an incomplete definition the plane keeps its last geometry, and
  // the commit of the builder is what reports it.
  Evaluate();
}

void PlaneImpl::ResetOffset() {
  Call("Plane::ResetOffset");
  ++offset_resets;
}

void PlaneImpl::DestroyPlane() {
  Call("Plane::DestroyPlane");
  if (!temporary) {
    Reject(kErrorWrongState,
           "Plane::DestroyPlane on " + Describe() + ", which is a builder's plane, not a temporary one");
  }
  // Taken off the list of live temporary planes before it is killed; from then on PlaneGeometryOf
  // rejects it.
  State().live_temporary_planes.erase(tag());
  Kill();
}

// Changes origin and normal only once the whole definition has been resolved, so a false result
// leaves both untouched.
bool PlaneImpl::Evaluate() {
  if (temporary) return true;
  if (definition_kind != 1 || defining_objects.size() != 2) return false;
  const auto* point = dynamic_cast<const PointImpl*>(State().objects.Find(defining_objects[0]));
  const auto* direction = dynamic_cast<const DirectionImpl*>(State().objects.Find(defining_objects[1]));
  if (point == nullptr || direction == nullptr) return false;
  origin = point->coordinates;
  // The direction may have any length but zero, as Unit divides by it. With direction (0, 0, 5)
  // and sense 1 the normal becomes (0, 0, -1); with sense 0 it is (0, 0, 1).
  normal = Scale(Unit(direction->vector), normal_sense == 1 ? -1.0 : 1.0);
  return true;
}

Point3d CoordinateSystemImpl::Origin() {
  Call("CoordinateSystem::Origin");
  return frame.origin;
}

Point3d DatumPlaneImpl::Origin() {
  Call("DatumPlane::Origin");
  return origin;
}

Vector3d DatumPlaneImpl::Normal() {
  Call("DatumPlane::Normal");
  return normal;
}

void DatumPlaneImpl::SetReverseSection(bool reverse) {
  Call("DatumPlane::SetReverseSection", reverse);
  reverse_section = reverse;
}

// Keeps each tag once, in the order of adding: tags 7, 9 and 7 again return true, true and false
// and leave 7, 9. A section therefore never cuts a listed body twice with the same listed plane
// object.
bool SelectObjectListImpl::Add(TovanOpen::TaggedObject* object) {
  Call("SelectObjectList::Add", object);
  const HostObject* host_object = As<HostObject>(object);
  if (host_object == nullptr) Reject(kErrorInvalidArgument, "SelectObjectList::Add on " + Describe() + ": no object");
  if (!host_object->alive()) {
    Reject(kErrorDeadObject, "SelectObjectList::Add on " + Describe() + ": " + host_object->Describe() + " is gone");
  }
  for (TovanOpen::Tag item : items) {
    if (item == host_object->tag()) return false;
  }
  items.push_back(host_object->tag());
  return true;
}

kernel::PlaneGeometry PlaneGeometryOf(const HostObject* object, const char* operation) {
  if (const auto* datum_plane = dynamic_cast<const DatumPlaneImpl*>(object)) {
    return {datum_plane->origin, datum_plane->normal};
  }
  // A feature stands for its plane, so either one can be selected as a section plane. The
  // feature's plane pointer must be set, as the datum plane commit does.
  if (const auto* feature = dynamic_cast<const DatumPlaneFeatureImpl*>(object)) {
    return {feature->plane->origin, feature->plane->normal};
  }
  if (const auto* plane = dynamic_cast<const PlaneImpl*>(object)) {
    // DestroyPlane can kill a temporary plane while its tag is still held in a list, hence the
    // test on each use.
    if (!plane->alive()) Reject(kErrorDeadObject, std::string(operation) + ": " + plane->Describe() + " is gone");
    return {plane->origin, plane->normal};
  }
  // Null fails all the casts above and ends here too, with its own wording.
  Reject(kErrorInvalidArgument,
         std::string(operation) + ": " +
             (object == nullptr ? std::string("no plane") : object->Describe() + " is no plane"));
}

}  // namespace standin::internal
