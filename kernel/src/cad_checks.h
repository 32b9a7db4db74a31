// Checks of what a CAD file's reader returns, before anything uses it: geometry that is finite and within the
// faithful range, and solids that pass OCCT's shape check. Private to the kernel's CAD file reading.
#pragma once

#include <functional>
#include <optional>
#include <string>

class TopoDS_Shape;

namespace kernel::internal {

// Names a sub-shape (a face, an edge, a vertex) for a message, e.g. "face 3 (#120 ADVANCED_FACE)".
using ShapeNamer = std::function<std::string(const TopoDS_Shape&)>;

// The first thing in the shape's geometry that cannot be used, as a text naming the face, edge or vertex and what is
// wrong with it: a point, a placement, a radius, a pole, a weight or a knot that is not finite, a point, a placement
// or an edge's end beyond the faithful range of 1e8 mm, a radius beyond it or not positive. Nothing when all of it can
// be used. Every surface and curve is looked at on its own (an edge's curve evaluated at its two bounds only), without
// algorithms that could run away on bad numbers.
std::optional<std::string> UnusableGeometry(const TopoDS_Shape& shape, const ShapeNamer& name);

// Why a solid fails OCCT's shape check (its first failing face, edge or vertex and the check's verdict), or why it
// does not close; nothing when it passes. Only for shapes whose geometry UnusableGeometry accepted.
std::optional<std::string> InvalidSolid(const TopoDS_Shape& solid, const ShapeNamer& name);

}  // namespace kernel::internal
