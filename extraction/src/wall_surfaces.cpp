#include <Adaptor3d_Curve.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAbs_CurveType.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomLib_IsPlanarSurface.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>
#include <math_Gauss.hxx>
#include <math_Jacobi.hxx>
#include <math_Matrix.hxx>
#include <math_Vector.hxx>
#include <optional>
#include <string>
#include <vector>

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

// ---- Canonical surfaces in freeform ones
//
// A cylinder, cone, sphere or torus stored as a B-spline is a surface of revolution whose isoparametric curves in one
// direction are its parallels: circles in parallel planes, centred on the axis. The axis comes from those circles;
// the profile (the distance from the axis against the position along it, over a dense grid of the face) then tells
// the kind: constant for a cylinder, a line for a cone, a circle for a sphere (centred on the axis) or a torus. The
// largest distance of the grid from the fitted surface is its deviation, and the fit holds only within the tolerance.

// Isoparametric curves per direction and points per curve for the axis; points per direction of the dense grid.
constexpr int kIsoCurves = 7;
constexpr int kIsoPoints = 13;
constexpr int kGridPoints = 25;
// The parallels' planes must be parallel within this angle (radians) to be taken for one axis's.
constexpr double kParallelAngle = 1e-3;

struct CircleFit {
  gp_Pnt center;
  gp_Dir normal;
  double radius;
};

// The least squares solution of the 3x3 system, nothing when it is singular.
std::optional<math_Vector> Solve3(const math_Matrix& a, const math_Vector& b) {
  math_Gauss gauss(a, 1e-20);
  if (!gauss.IsDone()) return std::nullopt;
  math_Vector x(1, 3);
  gauss.Solve(b, x);
  return x;
}

// The circle through points in the plane (x, y), by the algebraic fit x^2 + y^2 + d x + e y + f = 0 about their mean:
// centre and radius, nothing for points on a line.
std::optional<std::array<double, 3>> FitPlaneCircle(const std::vector<std::array<double, 2>>& points) {
  if (points.size() < 3) return std::nullopt;
  double mx = 0;
  double my = 0;
  for (const auto& p : points) {
    mx += p[0];
    my += p[1];
  }
  mx /= static_cast<double>(points.size());
  my /= static_cast<double>(points.size());
  math_Matrix a(1, 3, 1, 3, 0.0);
  math_Vector b(1, 3, 0.0);
  for (const auto& p : points) {
    const double x = p[0] - mx;
    const double y = p[1] - my;
    const double row[3] = {x, y, 1.0};
    const double rhs = -(x * x + y * y);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) a(i + 1, j + 1) += row[i] * row[j];
      b(i + 1) += row[i] * rhs;
    }
  }
  const std::optional<math_Vector> x = Solve3(a, b);
  if (!x) return std::nullopt;
  const double cx = -(*x)(1) / 2;
  const double cy = -(*x)(2) / 2;
  const double r2 = cx * cx + cy * cy - (*x)(3);
  if (!(r2 > 0) || !std::isfinite(r2)) return std::nullopt;
  return std::array<double, 3>{cx + mx, cy + my, std::sqrt(r2)};
}

// The circle through points in space, when they lie on one within the tolerance; nothing for points that lie
// together (a pole), on a line or off any one circle.
std::optional<CircleFit> FitCircle(const std::vector<gp_Pnt>& points, double tolerance) {
  gp_XYZ mean(0, 0, 0);
  for (const gp_Pnt& p : points) mean += p.XYZ();
  mean /= static_cast<double>(points.size());
  math_Matrix covariance(1, 3, 1, 3, 0.0);
  double spread = 0;
  for (const gp_Pnt& p : points) {
    const gp_XYZ d = p.XYZ() - mean;
    spread = std::max(spread, d.Modulus());
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) covariance(i, j) += d.Coord(i) * d.Coord(j);
    }
  }
  if (spread <= tolerance) return std::nullopt;
  math_Jacobi jacobi(covariance);
  if (!jacobi.IsDone()) return std::nullopt;
  int smallest = 1;
  int largest = 1;
  for (int i = 2; i <= 3; ++i) {
    if (jacobi.Value(i) < jacobi.Value(smallest)) smallest = i;
    if (jacobi.Value(i) > jacobi.Value(largest)) largest = i;
  }
  math_Vector column(1, 3);
  jacobi.Vector(smallest, column);
  const gp_Dir normal(column(1), column(2), column(3));
  jacobi.Vector(largest, column);
  gp_Vec x_axis(column(1), column(2), column(3));
  x_axis = (x_axis - gp_Vec(normal) * x_axis.Dot(gp_Vec(normal))).Normalized();
  const gp_Vec y_axis = gp_Vec(normal).Crossed(x_axis);
  std::vector<std::array<double, 2>> planar;
  for (const gp_Pnt& p : points) {
    const gp_Vec d(p.XYZ() - mean);
    if (std::abs(d.Dot(gp_Vec(normal))) > tolerance) return std::nullopt;
    planar.push_back({d.Dot(x_axis), d.Dot(y_axis)});
  }
  const std::optional<std::array<double, 3>> circle = FitPlaneCircle(planar);
  if (!circle) return std::nullopt;
  const gp_Pnt center(mean + (x_axis * (*circle)[0] + y_axis * (*circle)[1]).XYZ());
  for (const gp_Pnt& p : points) {
    if (std::abs(p.Distance(center) - (*circle)[2]) > tolerance) return std::nullopt;
  }
  return CircleFit{center, normal, (*circle)[2]};
}

struct UvBounds {
  double u0, u1, v0, v1;
  double U(int i, int n) const { return u0 + (u1 - u0) * i / (n - 1); }
  double V(int j, int n) const { return v0 + (v1 - v0) * j / (n - 1); }
};

// The axis of the parallels among the isoparametric curves of one direction (along v at fixed u when `along_v`).
std::optional<gp_Ax1> AxisOfParallels(const GeomAdaptor_Surface& surface, const UvBounds& bounds, bool along_v,
                                      double tolerance) {
  std::vector<CircleFit> circles;
  for (int i = 0; i < kIsoCurves; ++i) {
    std::vector<gp_Pnt> points;
    points.reserve(kIsoPoints);
    for (int j = 0; j < kIsoPoints; ++j) {
      points.push_back(along_v ? surface.Value(bounds.U(i, kIsoCurves), bounds.V(j, kIsoPoints))
                               : surface.Value(bounds.U(j, kIsoPoints), bounds.V(i, kIsoCurves)));
    }
    const double span = points.front().Distance(points[kIsoPoints / 2]) + points.back().Distance(points.front());
    if (span <= tolerance) continue;  // a pole
    const std::optional<CircleFit> circle = FitCircle(points, tolerance);
    if (!circle) return std::nullopt;
    circles.push_back(*circle);
  }
  if (circles.size() < 2) return std::nullopt;
  gp_Vec direction(0, 0, 0);
  gp_XYZ center(0, 0, 0);
  for (const CircleFit& circle : circles) {
    gp_Vec normal(circle.normal);
    if (normal.Dot(gp_Vec(circles.front().normal)) < 0) normal.Reverse();
    if (normal.Angle(gp_Vec(circles.front().normal)) > kParallelAngle) return std::nullopt;
    direction += normal;
    center += circle.center.XYZ();
  }
  center /= static_cast<double>(circles.size());
  const gp_Dir axis(direction);
  // The circles' centres lie on the axis: each, seen across it, is the mean.
  for (const CircleFit& circle : circles) {
    const gp_Vec offset(circle.center.XYZ() - center);
    if ((offset - gp_Vec(axis) * offset.Dot(gp_Vec(axis))).Magnitude() > tolerance) return std::nullopt;
  }
  return gp_Ax1(gp_Pnt(center), axis);
}

// The canonical surface about the axis that the grid's profile fits within the tolerance, with its deviation.
std::optional<WallSurface> FitProfile(const std::vector<gp_Pnt>& grid, const gp_Ax1& axis, double tolerance) {
  const gp_Vec along(axis.Direction());
  std::vector<std::array<double, 2>> profile;  // (z, rho): along the axis from its point, and from it
  double low = HUGE_VAL;
  double high = -HUGE_VAL;
  double z_mean = 0;
  for (const gp_Pnt& p : grid) {
    const gp_Vec offset(axis.Location(), p);
    const double z = offset.Dot(along);
    const double rho = (offset - along * z).Magnitude();
    profile.push_back({z, rho});
    low = std::min(low, rho);
    high = std::max(high, rho);
    z_mean += z;
  }
  z_mean /= static_cast<double>(profile.size());
  const auto at = [&](double z) { return axis.Location().Translated(along * z); };
  // A cylinder: the distance from the axis is constant.
  if ((high - low) / 2 <= tolerance) {
    WallSurface cylinder = Axial(Kind::kCylinder, gp_Ax1(at(z_mean), axis.Direction()), (high + low) / 2);
    cylinder.deviation = (high - low) / 2;
    return cylinder;
  }
  // A cone: the distance is a line in the position along the axis.
  double szz = 0;
  double szr = 0;
  double r_mean = 0;
  for (const auto& [z, rho] : profile) r_mean += rho;
  r_mean /= static_cast<double>(profile.size());
  for (const auto& [z, rho] : profile) {
    szz += (z - z_mean) * (z - z_mean);
    szr += (z - z_mean) * (rho - r_mean);
  }
  if (szz > 0) {
    const double slope = szr / szz;
    double deviation = 0;
    for (const auto& [z, rho] : profile) {
      deviation = std::max(deviation, std::abs(rho - r_mean - slope * (z - z_mean)) / std::hypot(1.0, slope));
    }
    if (deviation <= tolerance) {
      WallSurface cone = Axial(Kind::kCone, gp_Ax1(at(z_mean), axis.Direction()), r_mean);
      cone.deviation = deviation;
      return cone;
    }
  }
  // A sphere or a torus: the profile is a circle, centred on the axis for a sphere.
  const std::optional<std::array<double, 3>> circle = FitPlaneCircle(profile);
  if (!circle) return std::nullopt;
  const double z0 = (*circle)[0];
  const double major = (*circle)[1];
  const double minor = (*circle)[2];
  const bool sphere = std::abs(major) <= tolerance;
  double deviation = 0;
  for (const auto& [z, rho] : profile) {
    deviation = std::max(deviation, std::abs(std::hypot(rho - (sphere ? 0.0 : major), z - z0) - minor));
  }
  if (deviation > tolerance) return std::nullopt;
  const gp_Pnt center = at(z0);
  WallSurface fitted{sphere ? Kind::kSphere : Kind::kTorus, ToPoint(center), ToVector(axis.Direction()),
                     sphere ? minor : major, sphere ? 0.0 : minor};
  fitted.deviation = deviation;
  return fitted;
}

// The cylinder, cone, sphere or torus that the face's freeform surface is within the tolerance (at or below 0: the
// face's tolerance, and at least kDefaultFitTolerance of its size); nothing when it is none of them. The surface is
// sampled through its adaptor, which evaluates a B-spline span by span from a cache of its polynomials.
std::optional<WallSurface> FitCanonical(const TopoDS_Face& face, const GeomAdaptor_Surface& surface, double tolerance) {
  UvBounds bounds{};
  BRepTools::UVBounds(face, bounds.u0, bounds.u1, bounds.v0, bounds.v1);
  if (!(bounds.u1 > bounds.u0) || !(bounds.v1 > bounds.v0)) return std::nullopt;
  std::vector<gp_Pnt> grid;
  Bnd_Box box;
  for (int i = 0; i < kGridPoints; ++i) {
    for (int j = 0; j < kGridPoints; ++j) {
      grid.push_back(surface.Value(bounds.U(i, kGridPoints), bounds.V(j, kGridPoints)));
      box.Add(grid.back());
    }
  }
  if (tolerance <= 0) {
    const double size = std::sqrt(box.SquareExtent());
    tolerance = std::max(BRep_Tool::Tolerance(face), kDefaultFitTolerance * size);
  }
  std::optional<WallSurface> best;
  for (bool along_v : {true, false}) {
    const std::optional<gp_Ax1> axis = AxisOfParallels(surface, bounds, along_v, tolerance);
    if (!axis) continue;
    const std::optional<WallSurface> fitted = FitProfile(grid, *axis, tolerance);
    if (fitted && (!best || fitted->deviation < best->deviation)) best = fitted;
  }
  return best;
}

}  // namespace

WallSurface ClassifyWallSurface(const TopoDS_Face& face, double tolerance) {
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
      return FitCanonical(face, adaptor, tolerance).value_or(WallSurface{});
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
