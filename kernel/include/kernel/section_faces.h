// What the plane section knows of a body's faces, and its exact fast path. Free of OCCT headers: OCCT types appear
// here only as forward declarations, and only the kernel's .cpp files, which include OCCT, use them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "kernel/kernel.h"

class TopoDS_Edge;
class TopoDS_Face;
class TopoDS_Shape;
class gp_Pln;

namespace kernel::internal {

// A face of a body with what the section needs of it: the kind and placement of its surface, the curves of its
// boundary and the shape of its parameter domain. Gathered once, when the body is made.
struct SectionFace;

std::shared_ptr<const SectionFace> DescribeForSection(const TopoDS_Face& face);
const TopoDS_Face& FaceOf(const SectionFace& face);
// The largest tolerance of the face and its edges and vertices, and never less than 1e-7.
double ToleranceOf(const SectionFace& face);

// The bounds of the face's parameter domain; `rectangle` when the domain is all of that rectangle.
struct FaceDomain {
  double u_min = 0;
  double u_max = 0;
  double v_min = 0;
  double v_max = 0;
  bool rectangle = false;
};
FaceDomain DomainOf(const SectionFace& face);

// The solid at that position of the body (0 to SolidCount() - 1).
const TopoDS_Shape& SolidOf(const SolidShape& body, std::size_t position);
// The faces of the solid at that position.
std::vector<const SectionFace*> FacesOf(const SolidShape& body, std::size_t position);
// For each solid of the body, the faces of it whose bounding boxes the plane crosses, found through a bounding
// volume tree over the faces' boxes.
std::vector<std::vector<const SectionFace*>> FacesCrossedBy(const SolidShape& body, const PlaneGeometry& plane);

// Whether the plane touches the face's surface along a curve instead of crossing it: it holds a planar face, lies
// on a cylinder's or cone's generator without crossing, or rests on a torus's top or bottom circle. Such a contact
// gives section edges with the same side of the solid on both hands.
bool TouchesAlongACurve(const SectionFace& face, const gp_Pln& plane, double tolerance);

// The section of one solid by the plane, given the faces of it that the plane may cross: each face's surface met
// with the plane by OCCT's analytic intersectors, the curves cut where they cross the face's boundary and kept
// where they lie inside the face, and the pieces chained into closed wires. On planes, cylinders, cones, spheres
// and tori the curves are the lines, circles and ellipses that the section algorithm gives for the same cut;
// faces on other surfaces whose domain is a rectangle are traced by TraceFaceSection. Empty when the plane misses
// the faces; std::nullopt when some face needs the section algorithm: a face or boundary curve of another kind, a
// cut that the intersectors give only approximately (a torus cut obliquely), a plane that holds or touches a face
// or a boundary curve, or pieces that do not chain into closed wires unambiguously.
std::optional<std::vector<Wire>> AnalyticSection(const std::vector<const SectionFace*>& faces, const gp_Pln& plane);

// The curves in which the plane cuts a face on a surface of any kind whose domain is a rectangle, appended to
// `pieces` as edges on cubic B-splines. They are found on a grid over the domain (marching squares, two steps to
// each interval of the surface's second-order continuity), their points on the grid's lines and between them
// solved on the surface to rounding, and the cubics through those points (with the curve's own tangents) halved
// until the curve strays from them by at most 1e-10 of the face's size. False where the plane touches the surface,
// a grid cell holds the curve ambiguously, or the curve cannot be followed; the section algorithm decides there.
bool TraceFaceSection(const SectionFace& face, const gp_Pln& plane, std::vector<TopoDS_Edge>& pieces);

// Whether SectionByPlane with SectionMethod::kCulled cuts every solid of the body that the plane may cross by
// AnalyticSection, without the section algorithm.
bool TakesTheFastPath(const SolidShape& body, const PlaneGeometry& plane);

}  // namespace kernel::internal
