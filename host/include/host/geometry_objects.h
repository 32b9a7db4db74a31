// Geometry objects: bodies, curves, points, directions, scalars, planes, transforms and coordinate systems.
#pragma once

#include <vector>

#include "host/core_types.h"

namespace TovanOpen {

// One entry of a curve's location list: a kind field followed by a point.
struct CurveLocation {
  int Kind;
  Point3d Location;
};

// The curve interface of any curve-like object.
class IBaseCurve {
 public:
  // A fresh list, owned by the caller. Entry 0 holds the curve's start point, entry 1 its end point.
  virtual std::vector<CurveLocation> ListLocations() = 0;

 protected:
  virtual ~IBaseCurve() = default;
};

// The surface interface of any surface-like object.
class ISurface {
 protected:
  virtual ~ISurface() = default;
};

class Body : public DisplayableObject {};

class Curve : public DisplayableObject, public IBaseCurve {};

class Point : public SmartObject {
 public:
  virtual Point3d Coordinates() = 0;
};

class Direction : public SmartObject {
 public:
  virtual Point3d Origin() = 0;
  virtual Vector3d Vector() = 0;
};

class Scalar : public SmartObject {
 public:
  enum DimensionalityType : int {};

  virtual double Value() = 0;
};

// A plane. The plane of a datum plane builder is defined through the setup operations below; a plane made by
// PlaneCollection::CreatePlane is temporary and is released with DestroyPlane.
class Plane : public SmartObject, public ISurface {
 public:
  virtual Point3d Origin() = 0;
  virtual Vector3d Normal() = 0;

  // Chooses how the plane is defined; 1 defines it by a point and a normal direction.
  virtual void SetDefinitionKind(int kind) = 0;
  // Chooses among the solutions that the definition admits.
  virtual void SetSolutionVariant(int variant) = 0;
  // The objects that define the plane, for the point-and-direction kind a point and then a direction.
  virtual void SetDefiningObjects(const std::vector<TovanObject*>& objects) = 0;
  // 0 keeps the sense of the defining direction as the plane's normal, 1 reverses it.
  virtual void SetNormalSense(int sense) = 0;
  // Recomputes the plane from its definition.
  virtual void Recompute() = 0;
  // Removes any offset of the plane from its definition.
  virtual void ResetOffset() = 0;
  virtual void DestroyPlane() = 0;
};

class Xform : public SmartObject {};

class CoordinateSystem : public SmartObject {
 public:
  virtual Point3d Origin() = 0;
};

class CartesianCoordinateSystem : public CoordinateSystem {};

// The plane object of a datum plane feature.
class DatumPlane : public DisplayableObject {
 public:
  virtual Point3d Origin() = 0;
  // Unit normal of the plane.
  virtual Vector3d Normal() = 0;
  virtual void SetReverseSection(bool reverse) = 0;
};

class SelectObjectList {
 public:
  // Adds an object; true when it was not in the list before.
  virtual bool Add(TaggedObject* object) = 0;

 protected:
  virtual ~SelectObjectList() = default;
};

}  // namespace TovanOpen
