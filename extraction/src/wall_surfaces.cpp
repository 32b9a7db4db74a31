#include <Adaptor3d_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_CurveType.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomLib_IsPlanarSurface.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <cmath>
#include <cstdio>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>
#include <string>

#include "extraction_internal.h"

namespace extraction {
namespace {

using Kind = WallSurface::Kind;

// Directions closer than this (radians) are parallel; lengths are compared to this fraction of the surface's size.
constexpr double kAngleTolerance = 1e-9;
constexpr double kRelativeTolerance = 1e-9;
// A B-spline surface that strays less than this from a plane is flat.
constexpr double kFlatTolerance = 1e-7;

Point3d ToPoint(const gp_Pnt& p) { return Point3d{p.X(), p.Y(), p.Z()}; }
Vector3d ToVector(const gp_Dir& d) { return Vector3d{d.X(), d.Y(), d.Z()}; }

WallSurface Axial(Kind kind, const gp_Ax1& axis, double radius, double minor_radius = 0.0) {
  return WallSurface{kind, ToPoint(axis.Location()), ToVector(axis.Direction()), radius, minor_radius};
}

WallSurface Plane(const gp_Pln& plane) {
  return WallSurface{Kind::kPlane, ToPoint(plane.Location()), ToVector(plane.Axis().Direction()), 0.0, 0.0};
}

// A line revolved about an axis: a cylinder when parallel to it, a plane when normal to it, a cone when it meets it
// at another angle; any other revolved line sweeps a hyperboloid.
WallSurface RevolvedLine(const gp_Lin& line, const gp_Ax1& axis) {
  const gp_Lin axis_line(axis);
  const gp_Vec along(axis.Direction());
  const gp_Vec direction(line.Direction());
  const double distance = axis_line.Distance(line.Location());
  const double scale = std::max(1.0, distance);
  if (direction.Crossed(along).Magnitude() <= kAngleTolerance) {
    return Axial(Kind::kCylinder, axis, distance);
  }
  if (std::abs(direction.Dot(along)) <= kAngleTolerance) return Plane(gp_Pln(line.Location(), axis.Direction()));
  // The lines meet when the shortest segment between them has no length.
  const gp_Vec normal = direction.Crossed(along);
  const double gap = std::abs(gp_Vec(axis.Location(), line.Location()).Dot(normal)) / normal.Magnitude();
  if (gap > kRelativeTolerance * scale) return WallSurface{};
  return Axial(Kind::kCone, axis, 0.0);
}

// A circle revolved about an axis in its plane: a sphere when centred on the axis, else a torus.
WallSurface RevolvedCircle(const gp_Circ& circle, const gp_Ax1& axis) {
  const gp_Lin axis_line(axis);
  const double major_radius = axis_line.Distance(circle.Location());
  const double scale = std::max({1.0, major_radius, circle.Radius()});
  const gp_Pln circle_plane(circle.Position());
  if (std::abs(gp_Vec(circle_plane.Axis().Direction()).Dot(gp_Vec(axis.Direction()))) > kAngleTolerance ||
      circle_plane.Distance(axis.Location()) > kRelativeTolerance * scale) {
    return WallSurface{};
  }
  if (major_radius <= kRelativeTolerance * scale) {
    return WallSurface{Kind::kSphere, ToPoint(circle.Location()), ToVector(axis.Direction()), circle.Radius(), 0.0};
  }
  const gp_Vec along(axis.Direction());
  const gp_Pnt center = axis.Location().Translated(along * gp_Vec(axis.Location(), circle.Location()).Dot(along));
  return WallSurface{Kind::kTorus, ToPoint(center), ToVector(axis.Direction()), major_radius, circle.Radius()};
}

}  // namespace

WallSurface ClassifyWallSurface(const TopoDS_Face& face) {
  // The surface with the face's placement applied, so that every position below is in model space.
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return WallSurface{};
  GeomAdaptor_Surface adaptor(surface);
  switch (adaptor.GetType()) {
    case GeomAbs_Plane:
      return Plane(adaptor.Plane());
    case GeomAbs_Cylinder:
      return Axial(Kind::kCylinder, adaptor.Cylinder().Axis(), adaptor.Cylinder().Radius());
    case GeomAbs_Cone:
      return Axial(Kind::kCone, adaptor.Cone().Axis(), adaptor.Cone().RefRadius());
    case GeomAbs_Sphere: {
      const gp_Sphere sphere = adaptor.Sphere();
      return WallSurface{Kind::kSphere, ToPoint(sphere.Location()), ToVector(sphere.Position().Direction()),
                         sphere.Radius(), 0.0};
    }
    case GeomAbs_Torus: {
      const gp_Torus torus = adaptor.Torus();
      return WallSurface{Kind::kTorus, ToPoint(torus.Location()), ToVector(torus.Axis().Direction()),
                         torus.MajorRadius(), torus.MinorRadius()};
    }
    case GeomAbs_SurfaceOfRevolution: {
      const Handle(Adaptor3d_Curve) profile = adaptor.BasisCurve();
      const gp_Ax1 axis = adaptor.AxeOfRevolution();
      if (profile->GetType() == GeomAbs_Line) return RevolvedLine(profile->Line(), axis);
      if (profile->GetType() == GeomAbs_Circle) return RevolvedCircle(profile->Circle(), axis);
      return WallSurface{};
    }
    case GeomAbs_SurfaceOfExtrusion: {
      const Handle(Adaptor3d_Curve) profile = adaptor.BasisCurve();
      const gp_Dir direction = adaptor.Direction();
      if (profile->GetType() == GeomAbs_Circle) {
        const gp_Circ circle = profile->Circle();
        if (gp_Vec(circle.Axis().Direction()).Crossed(gp_Vec(direction)).Magnitude() <= kAngleTolerance) {
          return Axial(Kind::kCylinder, circle.Axis(), circle.Radius());
        }
      } else if (profile->GetType() == GeomAbs_Line) {
        const gp_Vec normal = gp_Vec(profile->Line().Direction()).Crossed(gp_Vec(direction));
        if (normal.Magnitude() > kAngleTolerance) return Plane(gp_Pln(profile->Line().Location(), gp_Dir(normal)));
      }
      return WallSurface{};
    }
    default: {
      GeomLib_IsPlanarSurface flat(surface, kFlatTolerance);
      if (flat.IsPlanar()) return Plane(flat.Plan());
      return WallSurface{};
    }
  }
}

}  // namespace extraction

namespace extraction::internal {

std::string FormatPoint(const Point3d& point) {
  const auto format = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", std::abs(value) < 5e-7 ? 0.0 : value);
    return std::string(text);
  };
  return "(" + format(point.X) + ", " + format(point.Y) + ", " + format(point.Z) + ")";
}

std::string RefusalMessage(const std::string& solid, const std::string& reason) {
  return "no centerline could be found in " + solid + ": " + reason +
         "; give the centerline instead, as free curves in the CAD file or as the centerline of a model file";
}

}  // namespace extraction::internal
