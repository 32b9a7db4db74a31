// Bodies shaped like the pipes that come out of CAD, built in code for the tests and benchmarks of the centerline
// extraction: pipes swept along splines, walls split into faces, drilled holes, reducers, domes, bends stored as
// B-spline surfaces, rings and branches; and what the tests ask of a body that the kernel's interface does not say:
// whether it passes the shape check, and the kinds of its surfaces. Linked by tests and benchmarks only. Free of
// OCCT types.
#pragma once

#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace extraction {
struct WallSurface;  // extraction/wall_surface.h, for the tests of the extraction
}  // namespace extraction

namespace fixtures {

using kernel::CurveShape;
using kernel::KernelError;
using kernel::PlaneGeometry;
using kernel::Point3d;
using kernel::SolidShape;
using kernel::Vector3d;

// The C2 spline through the points, leaving the first along `start_tangent` when it is not zero.
CurveShape SplineThrough(const std::vector<Point3d>& points, const Vector3d& start_tangent = {0, 0, 0});

// The cubic Bezier curve from `start` leaving along `start_tangent` to `end` arriving along `end_tangent` (both unit),
// its inner control points a third of the chord along the tangents: a freeform bend between two straight runs.
CurveShape CubicBetween(const Point3d& start, const Vector3d& start_tangent, const Point3d& end,
                        const Vector3d& end_tangent);

// The distance of a point from a curve.
double DistanceToCurve(const CurveShape& curve, const Point3d& point);
// The distance of a point from the nearest curve of a path.
double DistanceToPath(const std::vector<CurveShape>& path, const Point3d& point);

// A tube of radii outer_radius > inner_radius >= 0 swept along a chain of tangent curves of any kind by OCCT's pipe
// sweep (walls on B-spline surfaces along splines), with flat end caps normal to the path.
SolidShape PipeAlong(const std::vector<CurveShape>& path, double outer_radius, double inner_radius);

// The solids side by side in one body.
SolidShape Together(const std::vector<SolidShape>& solids);
// The union of the solids, as one solid where they overlap.
SolidShape Fused(const std::vector<SolidShape>& solids);

// The solid without the part on the side that the plane's normal points to.
SolidShape CutAway(const SolidShape& solid, const PlaneGeometry& plane);
// The solid with a round hole of that radius drilled from `from` along `direction` for `depth`.
SolidShape Drilled(const SolidShape& solid, const Point3d& from, const Vector3d& direction, double radius,
                   double depth);
// The solid with the box between the two corners cut away, as a flat, a slot or a notch milled into a tube.
SolidShape Milled(const SolidShape& solid, const Point3d& low, const Point3d& high);
// The solid with a ring of round section (minor_radius) around the axis through `center` along `axis`, its centre
// circle of major_radius: added as a bead, or cut away as a groove.
SolidShape Beaded(const SolidShape& solid, const Point3d& center, const Vector3d& axis, double major_radius,
                  double minor_radius);
SolidShape Grooved(const SolidShape& solid, const Point3d& center, const Vector3d& axis, double major_radius,
                   double minor_radius);
// A hexagon nut of the width across its flats from `center` along `axis` for `thickness`, its corners turned round
// to 1.1 times the half width, with a bore of that radius.
SolidShape HexNut(const Point3d& center, const Vector3d& axis, double across_flats, double thickness,
                  double bore_radius);
// Every closed face (a whole round wall) split into `pieces` faces around it.
SolidShape WithClosedFacesSplit(const SolidShape& solid, int pieces);
// Every toroidal face turned into a B-spline face of the same shape, as some exporters write bends.
SolidShape WithBendsAsBSplines(const SolidShape& solid);
// Every face turned into a B-spline face of the same shape, the flat ones too.
SolidShape WithFacesAsBSplines(const SolidShape& solid);
// A copy of the body whose every vertex has its tolerance raised to `tolerance`, its edges and faces keeping theirs:
// as loosely sewn CAD parts come, the vertices' tolerance zones reach past the faces' geometry.
SolidShape WithVertexTolerance(const SolidShape& solid, double tolerance);

// A station of a profile revolved about the X axis: the radius at a distance along it.
struct ProfileStation {
  double x;
  double radius;
};
// The solid between two profiles revolved about the X axis (the inner one all zero radius for a solid), each given
// from x = 0 to its end at one x: straight walls parallel to the axis become cylinders, slanted ones cones.
SolidShape Revolved(const std::vector<ProfileStation>& outer, const std::vector<ProfileStation>& inner);
// A straight tube along +X from the origin for `length`, closed at its far end by a half sphere (a hollow one for an
// inner radius above 0).
SolidShape DomedTube(double length, double outer_radius, double inner_radius);
// A straight tube along +X from the origin for `length` whose last `flat_length` flattens into an elliptic end of
// semi-axes `flattened` (along Y) and `narrowed` (along Z) for the outer wall, the inner wall the same less the wall's
// thickness: a ruled freeform stretch from the round wall to the flat end, closed by a flat end cap.
SolidShape FlattenedEndTube(double length, double flat_length, double outer_radius, double inner_radius,
                            double flattened, double narrowed);
// A whole ring: a tube swept around a circle of the major radius about the Z axis.
SolidShape Ring(double major_radius, double outer_radius, double inner_radius);
// Rods of that radius from the centre along each direction for `length`, joined by a ball at the centre.
SolidShape Star(const Point3d& center, const std::vector<Vector3d>& directions, double length, double radius);

// Writes the solid to a STEP file whose unit is the inch.
void WriteStepInInches(const std::string& path, const SolidShape& solid);

// Whether OCCT's shape check finds the whole body valid.
bool PassesShapeCheck(const SolidShape& solid);
// The kind of surface that each face of the body lies on, in the order of the body's faces: "plane", "cylinder",
// "cone", "sphere", "torus", or "other" for any other surface.
std::vector<std::string> SurfaceKinds(const SolidShape& solid);
// What the centerline extraction takes each face of the body for, in the order of the body's faces, with that
// tolerance of the fit of canonical surfaces to freeform ones (at or below 0 its default).
std::vector<extraction::WallSurface> WallSurfaces(const SolidShape& solid, double tolerance = 0);

}  // namespace fixtures
