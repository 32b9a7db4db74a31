// The work part and the collections through which everything in it is made.
#pragma once

#include <vector>

#include "host/parts.h"
#include "kernel/kernel.h"
#include "object_mixins.h"

namespace standin::internal {

// Declares the collections that create model objects and the part that leads to them. The
// collections declared in full here hold no data: what they make goes into the object table of the
// current session. The part holds plain pointers to its collections, which live in the same table
// and end with it. Feature, sketch and rule classes appear here just as pointers, so their names
// suffice; code that converts such a pointer to its host interface needs the full class.
class FeatureCollectionImpl;
class SketchCollectionImpl;
class ScRuleFactoryImpl;
class SketchImpl;

class DirectionCollectionImpl : public TovanOpen::DirectionCollection, public HostObject {
 public:
  DirectionCollectionImpl() : HostObject("DirectionCollection", false) {}
  TovanOpen::Direction* CreateDirection(const TovanOpen::Point3d& origin, const TovanOpen::Vector3d& vector,
                                        TovanOpen::SmartObject::UpdateOption update) override;
};

// A scalar carries a bare number; what range is valid is decided where it is used.
class ScalarCollectionImpl : public TovanOpen::ScalarCollection, public HostObject {
 public:
  ScalarCollectionImpl() : HostObject("ScalarCollection", false) {}
  TovanOpen::Scalar* CreateScalar(double value, TovanOpen::Scalar::DimensionalityType dimensionality,
                                  TovanOpen::SmartObject::UpdateOption update) override;
};

// Both overloads end in the same kind of point with plain coordinates; the second computes them
// from a position along a curve.
class PointCollectionImpl : public TovanOpen::PointCollection, public HostObject {
 public:
  PointCollectionImpl() : HostObject("PointCollection", false) {}
  TovanOpen::Point* CreatePoint(const TovanOpen::Point3d& coordinates) override;
  TovanOpen::Point* CreatePoint(TovanOpen::IBaseCurve* curve, TovanOpen::Scalar* scalar,
                                TovanOpen::SmartObject::UpdateOption update) override;
};

// Unlike the other collections defined here, this one also records what it makes, in the session's
// set of live temporary planes.
class PlaneCollectionImpl : public TovanOpen::PlaneCollection, public HostObject {
 public:
  PlaneCollectionImpl() : HostObject("PlaneCollection", false) {}
  TovanOpen::Plane* CreatePlane(const TovanOpen::Point3d& origin, const TovanOpen::Vector3d& normal,
                                TovanOpen::SmartObject::UpdateOption update) override;
};

// The x direction need not lie in the plane and the point need not lie on it: both are projected
// onto it. A direction along the normal is refused.
class XformCollectionImpl : public TovanOpen::XformCollection, public HostObject {
 public:
  XformCollectionImpl() : HostObject("XformCollection", false) {}
  TovanOpen::Xform* CreateXformByPlaneXDirPoint(TovanOpen::DisplayableObject* plane, TovanOpen::Direction* x_direction,
                                                TovanOpen::Point* point, TovanOpen::SmartObject::UpdateOption update,
                                                double display_scale, bool reverse_x, bool reverse_y) override;
};

class CoordinateSystemCollectionImpl : public TovanOpen::CoordinateSystemCollection, public HostObject {
 public:
  CoordinateSystemCollectionImpl() : HostObject("CoordinateSystemCollection", false) {}
  TovanOpen::CartesianCoordinateSystem* CreateCoordinateSystem(TovanOpen::Xform* xform,
                                                               TovanOpen::SmartObject::UpdateOption update) override;
};

// The methods are the host's view and report each call. Code inside the namespace can read the
// fields directly, which leaves no trace in the call log.
class PartImpl : public NamedImpl<TovanOpen::Part> {
 public:
  PartImpl() : NamedImpl("Part", false) {}

  TovanOpen::Features::FeatureCollection* Features() override;
  TovanOpen::DirectionCollection* Directions() override;
  TovanOpen::ScalarCollection* Scalars() override;
  TovanOpen::PointCollection* Points() override;
  TovanOpen::PlaneCollection* Planes() override;
  TovanOpen::XformCollection* Xforms() override;
  TovanOpen::CoordinateSystemCollection* CoordinateSystems() override;
  TovanOpen::ScRuleFactory* ScRuleFactory() override;
  TovanOpen::SketchCollection* Sketches() override;

  // These pointers are null until MakeWorkPart fills them, and the accessors return them
  // unchecked, so a part made in another way must be wired before use. The part must not delete
  // them.
  FeatureCollectionImpl* features = nullptr;
  DirectionCollectionImpl* directions = nullptr;
  ScalarCollectionImpl* scalars = nullptr;
  PointCollectionImpl* points = nullptr;
  PlaneCollectionImpl* planes = nullptr;
  XformCollectionImpl* xforms = nullptr;
  CoordinateSystemCollectionImpl* coordinate_systems = nullptr;
  ScRuleFactoryImpl* rule_factory = nullptr;
  SketchCollectionImpl* sketch_collection = nullptr;
  // AddSketchToPart appends here, and the sketch collection's iterators are positions in this
  // list. Removing or reordering entries would make an existing iterator point at a different
  // sketch.
  std::vector<SketchImpl*> sketches;  // in creation order
};

// A fresh work part with its collections, in the given table.
PartImpl* MakeWorkPart(ObjectTable& objects);

// The frame of an xform built on a plane: origin at `point` projected onto the plane, z along the plane's unit
// normal, x along `x_direction` projected onto the plane. Throws a host exception for a zero or non-finite direction
// or a direction along the normal.
kernel::Frame FrameOnPlane(const kernel::PlaneGeometry& plane, const TovanOpen::Vector3d& x_direction,
                           const TovanOpen::Point3d& point);

}  // namespace standin::internal
