// Shared pieces of the kernel's sources. Free of OCCT headers: OCCT types appear here only as forward
// declarations, and only the kernel's .cpp files, which include OCCT, use them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/kernel.h"

class Geom_BSplineCurve;
class TopoDS_Edge;
class TopoDS_Face;
class TopoDS_Shape;
class STEPControl_Writer;

namespace kernel::internal {

// Runs `body`, turning any OCCT exception into a KernelError that carries `what` and OCCT's message. KernelError
// and the standard exceptions pass unchanged.
void RunGuarded(const char* what, const std::function<void()>& body);

template <class F>
auto Guarded(const char* what, F&& body) -> decltype(body()) {
  using Result = decltype(body());
  if constexpr (std::is_void_v<Result>) {
    RunGuarded(what, body);
  } else {
    std::optional<Result> result;
    RunGuarded(what, [&] { result.emplace(body()); });
    return std::move(*result);
  }
}

// Throws std::invalid_argument naming `what` unless the point or vector is finite.
void RequireFinite(const Point3d& point, const char* what);
void RequireFinite(const Vector3d& vector, const char* what);

// The edge of a curve, oriented from its start to its end.
const TopoDS_Edge& EdgeOf(const CurveShape& curve);
// The curve of an edge, taken in the edge's orientation; a curve that is a line or a circle in disguise (a trimmed
// or transformed one) is kept as a line or a circle.
CurveShape CurveFromEdge(const TopoDS_Edge& edge);

// The B-spline as the geometry rules describe it: degree, poles, weights (rational only), knots and multiplicities.
geometry::BSplineCurve DescriptionOf(const Geom_BSplineCurve& bspline);

// Twice the signed area that the curve sweeps about `origin_point`, projected on the unit `normal_vector`: the integral
// of (p - origin_point) x dp. Exact for lines and circular arcs; other curves use Gauss quadrature over their spans.
double TwiceSweptArea(const CurveShape& shape, const Point3d& origin_point, const Vector3d& normal_vector);

// The data exchange translators report their progress on the default messenger; from the first call on, only their
// failures are printed.
void QuietTranslators();

// Translates a shape without solids (wires, edges) for the writer as a product of its own holding a curve set, and
// gives the product, its representation and the curve set that name. Throws KernelError naming the shape and `path`.
// The writer's model graph is not computed (after every part, it made many parts cost quadratic time): the file is
// written from the model's entities, which need none.
void TransferNamedShape(STEPControl_Writer& writer, const TopoDS_Shape& shape, const std::string& name,
                        const std::string& path);

// Writes the translated model's text to `path`, straight from its entities. The writer's own way to a file first
// builds the model's graph of references, for checks and selections that a whole model written at once never uses:
// 40% of the time from the model to the file. Throws KernelError naming `path`.
void WriteModelText(STEPControl_Writer& writer, const std::string& path);

const TopoDS_Shape& ShapeOf(const SolidShape& solid);
// Wraps a shape holding one or more solids, with the per-face bounding boxes the section cull uses.
SolidShape SolidFromShape(const TopoDS_Shape& shape);

}  // namespace kernel::internal
