// Geometry objects of the stand-in host: bodies, curves, points, directions, scalars, planes, xforms, coordinate
// systems, datum planes and select-object lists; the small vector arithmetic they share; and the wrapper that turns
// any failure of the geometry kernel into a host exception.
#pragma once

#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "host/geometry_objects.h"
#include "kernel/kernel.h"
#include "object_mixins.h"

namespace standin::internal {

using TovanOpen::Point3d;
using TovanOpen::Vector3d;

// ---------------------------------------------------------------------------------------------------------------
// Vector arithmetic

inline Vector3d Sub(const Point3d& a, const Point3d& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline Point3d Add(const Point3d& p, const Vector3d& v) { return {p.X + v.X, p.Y + v.Y, p.Z + v.Z}; }
inline Vector3d Scale(const Vector3d& v, double s) { return {v.X * s, v.Y * s, v.Z * s}; }
inline double Dot(const Vector3d& a, const Vector3d& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
inline Vector3d Cross(const Vector3d& a, const Vector3d& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline double Norm(const Vector3d& v) { return std::sqrt(Dot(v, v)); }
inline bool IsFinite(const Vector3d& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }
inline bool IsFinite(const Point3d& p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }
// A direction the host accepts: finite and not zero.
inline bool IsUsableDirection(const Vector3d& v) { return IsFinite(v) && Norm(v) > 0 && std::isfinite(Norm(v)); }
inline Vector3d Unit(const Vector3d& v) { return Scale(v, 1.0 / Norm(v)); }

// Runs a geometry kernel call; any failure in it becomes a host exception with the kernel's message.
template <typename F>
auto KernelCall(const std::string& what, F&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const std::exception& error) {
    throw TovanOpen::TovanException(kErrorKernel, what + ": " + error.what());
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Objects

class BodyImpl : public DisplayableImpl<TovanOpen::Body> {
 public:
  explicit BodyImpl(kernel::SolidShape shape) : DisplayableImpl("Body", true), solid(std::move(shape)) {}
  kernel::SolidShape solid;
};

class CurveImpl : public DisplayableImpl<TovanOpen::Curve> {
 public:
  explicit CurveImpl(kernel::CurveShape shape);
  std::vector<TovanOpen::CurveLocation> ListLocations() override;

  kernel::CurveShape shape;
  std::vector<TovanOpen::CurveLocation> locations;  // entry 0 the start, entry 1 the end
};

class PointImpl : public NamedImpl<TovanOpen::Point> {
 public:
  explicit PointImpl(const Point3d& at, bool in_part = true) : NamedImpl("Point", in_part), coordinates(at) {}
  Point3d Coordinates() override;
  Point3d coordinates;
};

class DirectionImpl : public NamedImpl<TovanOpen::Direction> {
 public:
  DirectionImpl(const Point3d& at, const Vector3d& along) : NamedImpl("Direction", true), origin(at), vector(along) {}
  Point3d Origin() override;
  Vector3d Vector() override;
  Point3d origin;
  Vector3d vector;
};

class ScalarImpl : public NamedImpl<TovanOpen::Scalar> {
 public:
  explicit ScalarImpl(double number) : NamedImpl("Scalar", true), value(number) {}
  double Value() override;
  double value;
};

// A temporary plane of the part, or the plane that a datum plane builder defines through the setup operations.
class PlaneImpl : public NamedImpl<TovanOpen::Plane> {
 public:
  // A temporary plane.
  PlaneImpl(const Point3d& origin, const Vector3d& unit_normal);
  // A builder's plane, undefined until its definition is given.
  PlaneImpl();

  Point3d Origin() override;
  Vector3d Normal() override;
  void SetDefinitionKind(int kind) override;
  void SetSolutionVariant(int variant) override;
  void SetDefiningObjects(const std::vector<TovanOpen::TovanObject*>& objects) override;
  void SetNormalSense(int sense) override;
  void Recompute() override;
  void ResetOffset() override;
  void DestroyPlane() override;

  // Works the geometry out from the point-and-direction definition; false when the definition is incomplete.
  bool Evaluate();

  bool temporary;
  Point3d origin{};
  Vector3d normal{0, 0, 1};
  int definition_kind = 0;
  int solution_variant = 0;
  std::vector<TovanOpen::Tag> defining_objects;
  int normal_sense = 0;
  int recomputes = 0;
  int offset_resets = 0;
};

class XformImpl : public NamedImpl<TovanOpen::Xform> {
 public:
  explicit XformImpl(const kernel::Frame& axes) : NamedImpl("Xform", true), frame(axes) {}
  kernel::Frame frame;
};

class CoordinateSystemImpl : public NamedImpl<TovanOpen::CartesianCoordinateSystem> {
 public:
  explicit CoordinateSystemImpl(const kernel::Frame& axes)
      : NamedImpl("CartesianCoordinateSystem", true), frame(axes) {}
  Point3d Origin() override;
  kernel::Frame frame;
};

// The plane object of a datum plane feature.
class DatumPlaneImpl : public DisplayableImpl<TovanOpen::DatumPlane> {
 public:
  DatumPlaneImpl() : DisplayableImpl("DatumPlane", true) {}
  Point3d Origin() override;
  Vector3d Normal() override;
  void SetReverseSection(bool reverse) override;

  Point3d origin{};
  Vector3d normal{0, 0, 1};  // unit
  bool reverse_section = false;
  TovanOpen::Tag feature = 0;
};

class SelectObjectListImpl : public TovanOpen::SelectObjectList, public HostObject {
 public:
  SelectObjectListImpl() : HostObject("SelectObjectList", false) {}
  bool Add(TovanOpen::TaggedObject* object) override;
  std::vector<TovanOpen::Tag> items;
};

// The plane geometry of a datum plane, a temporary plane or a datum plane feature; throws a host exception naming
// the object otherwise.
kernel::PlaneGeometry PlaneGeometryOf(const HostObject* object, const char* operation);

}  // namespace standin::internal
