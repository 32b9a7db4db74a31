// Parts and the collections through which everything in a part is made.
#pragma once

#include <vector>

#include "host/core_types.h"
#include "host/geometry_objects.h"

namespace TovanOpen {

class PartCollection {
 public:
  // The work part, or null.
  virtual Part* Work() = 0;

 protected:
  virtual ~PartCollection() = default;
};

class BasePart : public NamedObject {
 public:
  virtual TovanOpen::Features::FeatureCollection* Features() = 0;
  virtual DirectionCollection* Directions() = 0;
  virtual ScalarCollection* Scalars() = 0;
  virtual PointCollection* Points() = 0;
  virtual PlaneCollection* Planes() = 0;
  virtual XformCollection* Xforms() = 0;
  virtual CoordinateSystemCollection* CoordinateSystems() = 0;
  virtual TovanOpen::ScRuleFactory* ScRuleFactory() = 0;
};

class Part : public BasePart {
 public:
  virtual SketchCollection* Sketches() = 0;
};

class DirectionCollection {
 public:
  virtual Direction* CreateDirection(const Point3d& origin, const Vector3d& vector,
                                     SmartObject::UpdateOption update) = 0;

 protected:
  virtual ~DirectionCollection() = default;
};

class ScalarCollection {
 public:
  virtual Scalar* CreateScalar(double value, Scalar::DimensionalityType dimensionality,
                               SmartObject::UpdateOption update) = 0;

 protected:
  virtual ~ScalarCollection() = default;
};

class PointCollection {
 public:
  // A point fixed at the given coordinates.
  virtual Point* CreatePoint(const Point3d& coordinates) = 0;
  // A point on the curve at the fraction of its arc length that the scalar gives.
  virtual Point* CreatePoint(IBaseCurve* curve, Scalar* scalar, SmartObject::UpdateOption update) = 0;

 protected:
  virtual ~PointCollection() = default;
};

class PlaneCollection {
 public:
  virtual Plane* CreatePlane(const Point3d& origin, const Vector3d& normal, SmartObject::UpdateOption update) = 0;

 protected:
  virtual ~PlaneCollection() = default;
};

class XformCollection {
 public:
  // A transform whose xy plane is `plane`, with its origin at `point` projected onto the plane and its x axis
  // along `x_direction` projected onto the plane.
  virtual Xform* CreateXformByPlaneXDirPoint(DisplayableObject* plane, Direction* x_direction, Point* point,
                                             SmartObject::UpdateOption update, double display_scale, bool reverse_x,
                                             bool reverse_y) = 0;

 protected:
  virtual ~XformCollection() = default;
};

class CoordinateSystemCollection {
 public:
  virtual CartesianCoordinateSystem* CreateCoordinateSystem(Xform* xform, SmartObject::UpdateOption update) = 0;

 protected:
  virtual ~CoordinateSystemCollection() = default;
};

}  // namespace TovanOpen
