// The stand-in host's geometry kernel: curves, solids, sections, measurements and STEP files on OCCT. This header
// is free of OCCT types; the shapes are immutable values that share their OCCT data and are cheap to copy.
//
// Every function throws KernelError for a failure inside OCCT (with OCCT's message), so that no OCCT exception
// ever leaves the kernel, and std::invalid_argument for unusable input.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/bspline.h"
#include "host/core_types.h"

namespace standin::kernel {

using TovanOpen::Point3d;
using TovanOpen::Vector3d;

class KernelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A right-handed orthonormal frame: local coordinates (u, v, w) stand for origin + u*x_axis + v*y_axis + w*z_axis.
struct Frame {
  Point3d origin;
  Vector3d x_axis;
  Vector3d y_axis;
  Vector3d z_axis;
};

struct PlaneGeometry {
  Point3d origin;
  Vector3d normal;  // unit
};

// An immutable bounded 3D curve: a line, a circle or circular arc, a B-spline, or any other curve that a CAD file
// holds (ellipses, Bezier curves, offset curves), each on its own exact geometry.
class CurveShape {
 public:
  static CurveShape Line(const Point3d& start, const Point3d& end);
  // The circular arc from start through `through` to end.
  static CurveShape ArcThroughPoints(const Point3d& start, const Point3d& through, const Point3d& end);
  // A B-spline curve that passes geometry::CheckBSpline; throws std::invalid_argument naming the problem otherwise.
  static CurveShape BSpline(const geometry::BSplineCurve& curve);

  // "line", "circle" (a closed circle), "arc" (an open circular arc), "ellipse" (or an arc of one), "bspline",
  // "bezier", "offset" or "curve" (any other kind).
  std::string Kind() const;
  Point3d Start() const;
  Point3d End() const;
  bool Closed() const;
  double Length() const;
  // The point at that fraction (0 to 1) of the curve's arc length from its start.
  Point3d PointAtLengthFraction(double fraction) const;
  // Unit tangent at that fraction of the arc length.
  Vector3d TangentAtLengthFraction(double fraction) const;
  // The stretch of this curve between two fractions of its arc length (0 <= from < to <= 1), on the same exact
  // geometry: a line stays a line, an arc an arc of the same circle, a B-spline the same B-spline, trimmed.
  CurveShape Piece(double from_fraction, double to_fraction) const;

  // A point where the curve meets a plane, and its fraction of the curve's arc length from the start.
  struct Crossing {
    Point3d point;
    double length_fraction;
  };
  // Where the curve meets the plane nearest the middle of its arc length: of several crossings the one whose
  // fraction lies closest to 0.5, of a stretch that lies in the plane its point nearest the middle. Empty when the
  // curve does not meet the plane.
  std::optional<Crossing> CrossingNearestMiddle(const PlaneGeometry& plane) const;
  // Circles and arcs only: other curves have no centre and a radius of 0.
  std::optional<Point3d> Center() const;
  double Radius() const;
  // Points from start to end whose chords stay within `chord_tolerance` of the curve.
  std::vector<Point3d> Sample(double chord_tolerance) const;

  // The same curve expressed in the frame's local coordinates, and back.
  CurveShape ToLocal(const Frame& frame) const;
  CurveShape ToModel(const Frame& frame) const;

  struct Impl;
  explicit CurveShape(std::shared_ptr<const Impl> impl);
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

// Curves joined end to start.
struct Wire {
  std::vector<CurveShape> curves;
  bool closed = false;
};

struct Bounds {
  Point3d min;
  Point3d max;
};

// An immutable solid body (one solid, or several solids kept together as one body).
class SolidShape {
 public:
  static SolidShape Box(const Point3d& min, const Point3d& max);
  // A tube of radii outer_radius > inner_radius >= 0 swept along a chain of open curves of any kind, each starting
  // where the one before ends; an inner radius of 0 makes a solid rod. Its walls along lines are cylinders, along
  // arcs tori, along other curves swept surfaces. A joint whose tangents differ by at most 60 degrees gets a round
  // transition (refused, naming the joint, when the transition does not join into a valid solid). The result
  // passes OCCT's shape check. Throws std::invalid_argument naming the segment or joint (segments counted from 0)
  // for a chain that does not meet, turns more sharply, bends tighter than the outer radius anywhere or comes back
  // onto itself, for a closed segment, and for unusable radii.
  static SolidShape Tube(const std::vector<CurveShape>& centerline, double outer_radius, double inner_radius);
  // All solids of a STEP file. Throws KernelError when the file cannot be read or holds no solid.
  static SolidShape ReadStep(const std::string& path);

  Bounds GetBounds() const;
  double Volume() const;
  std::size_t FaceCount() const;

  struct Impl;
  explicit SolidShape(std::shared_ptr<const Impl> impl);
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

enum class SectionMethod {
  kCulled,     // only the faces whose bounding boxes the plane crosses go to the section algorithm
  kWholeBody,  // the whole solid goes to the section algorithm
};

// The curves in which the plane cuts the solid, chained into wires; empty when the plane misses the solid.
// Both methods give the same curves.
std::vector<Wire> SectionByPlane(const SolidShape& solid, const PlaneGeometry& plane, SectionMethod method);

struct WireMeasure {
  double length;
  double area;  // the area a closed wire encloses in the plane normal to `plane_normal` (positive), else 0
};
WireMeasure MeasureWire(const Wire& wire, const Vector3d& plane_normal);

// Writes the solids and the curves (as free edges) into one STEP file. Throws KernelError.
void WriteStep(const std::string& path, const std::vector<SolidShape>& solids, const std::vector<CurveShape>& curves);

}  // namespace standin::kernel
