// Swept faces put onto the elementary surfaces they are: a circle extruded along its axis sweeps a cylinder, a
// circle revolved about an axis in its plane a torus.
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Surface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Lin.hxx>
#include <gp_Torus.hxx>
#include <gp_Vec2d.hxx>
#include <optional>

#include "kernel/kernel_internal.h"
#include "kernel/tube_parts.h"

namespace kernel::internal {
namespace {

// An elementary surface that a swept surface is, parametrised like it but for a shift of the second parameter: the
// swept surface's point (u, v) is the elementary surface's point (u, v + shift).
struct SurfaceMatch {
  Handle(Geom_Surface) surface;
  double shift;
};

// The cylinder that a circle extruded along its axis sweeps over the extrusion lengths up to `reach`. Empty when the
// surface is no such extrusion.
std::optional<SurfaceMatch> CylinderMatching(const Handle(Geom_Surface) & surface, double reach) {
  const auto extrusion = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface);
  if (extrusion.IsNull()) return std::nullopt;
  Handle(Geom_Curve) profile = extrusion->BasisCurve();
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(profile)) profile = trimmed->BasisCurve();
  const auto circle = Handle(Geom_Circle)::DownCast(profile);
  if (circle.IsNull()) return std::nullopt;
  SurfaceMatch match{new Geom_CylindricalSurface(gp_Ax3(circle->Position()), circle->Radius()), 0.0};
  // Only an extrusion along the circle's axis is a cylinder; a tilted one stays as it is.
  const double tolerance = 1e-9 * std::max(1.0, reach);
  for (double u : {0.0, 1.0, 2.5, 4.0}) {
    for (double v : {-reach, 0.0, reach}) {
      if (extrusion->Value(u, v).Distance(match.surface->Value(u, v)) > tolerance) return std::nullopt;
    }
  }
  return match;
}

// The torus that a circle revolved about an axis in its plane sweeps. Empty when the surface is no such revolution.
std::optional<SurfaceMatch> TorusMatching(const Handle(Geom_Surface) & surface) {
  const auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(surface);
  if (revolution.IsNull()) return std::nullopt;
  Handle(Geom_Curve) profile = revolution->BasisCurve();
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(profile)) profile = trimmed->BasisCurve();
  const auto circle = Handle(Geom_Circle)::DownCast(profile);
  if (circle.IsNull()) return std::nullopt;
  gp_Torus torus;
  double shift = 0.0;
  if (!TorusOfRevolution(circle->Circ(), revolution->Axis(), torus, shift)) return std::nullopt;
  return SurfaceMatch{new Geom_ToroidalSurface(torus), shift};
}

// Puts every face of `shape` whose swept surface `matching` recognises onto the elementary surface that it is, with
// its edges' curves on the face shifted to that surface's parameters. The faces keep their geometry and topology;
// the plane sections of a torus or a cylinder are computed exactly, those of a general swept surface by
// approximation.
template <class Matching>
void ReviseAsElementarySurfaces(const TopoDS_Shape& shape, const Matching& matching) {
  BRep_Builder builder;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Geom_Surface) old_surface = BRep_Tool::Surface(face, location);
    const std::optional<SurfaceMatch> match = matching(old_surface);
    if (!match) continue;
    const gp_Vec2d shift(0.0, match->shift);
    const auto shifted = [&](const Handle(Geom2d_Curve) & curve) {
      return Handle(Geom2d_Curve)::DownCast(curve->Translated(shift));
    };
    TopTools_IndexedMapOfShape done;
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (done.Contains(edges.Current())) continue;
      done.Add(edges.Current());
      const TopoDS_Edge forward = TopoDS::Edge(edges.Current().Oriented(TopAbs_FORWARD));
      const TopoDS_Edge reversed = TopoDS::Edge(edges.Current().Oriented(TopAbs_REVERSED));
      double first = 0.0;
      double last = 0.0;
      const Handle(Geom2d_Curve) on_forward = BRep_Tool::CurveOnSurface(forward, old_surface, location, first, last);
      if (on_forward.IsNull()) throw KernelError("a swept face of the tube lacks a curve of its boundary");
      const double tolerance = BRep_Tool::Tolerance(forward);
      if (BRep_Tool::IsClosed(forward, old_surface, location)) {
        const Handle(Geom2d_Curve) on_reversed =
            BRep_Tool::CurveOnSurface(reversed, old_surface, location, first, last);
        builder.UpdateEdge(forward, Handle(Geom2d_Curve)(), old_surface, location, tolerance);
        builder.UpdateEdge(forward, shifted(on_forward), shifted(on_reversed), match->surface, location, tolerance);
      } else {
        builder.UpdateEdge(forward, Handle(Geom2d_Curve)(), old_surface, location, tolerance);
        builder.UpdateEdge(forward, shifted(on_forward), match->surface, location, tolerance);
      }
    }
    builder.UpdateFace(face, match->surface, location, BRep_Tool::Tolerance(face));
  }
}

}  // namespace

bool TorusOfRevolution(const gp_Circ& profile, const gp_Ax1& axis, gp_Torus& torus, double& shift) {
  const gp_Ax2& position = profile.Position();
  const double minor_radius = profile.Radius();
  const double major_radius = gp_Lin(axis).Distance(position.Location());
  if (!(major_radius > minor_radius)) return false;
  // The radial direction from the axis to the circle's centre, and the torus's own axis: the revolution's axis or
  // its reverse, whichever turns the radial direction into the circle's plane with the circle's sense.
  const gp_Vec to_center(axis.Location(), position.Location());
  const gp_Vec along(axis.Direction());
  const gp_Vec radial = to_center - along * to_center.Dot(along);
  const gp_Dir x_direction(radial);
  const double sense = gp_Vec(x_direction).Crossed(along).Dot(gp_Vec(position.Direction()));
  // The torus is centred on the axis's own point, which the walls of one bend share exactly, so that a plane
  // through it holds both walls' axes.
  gp_Ax3 frame(axis.Location(), axis.Direction(), x_direction);
  if (sense < 0) frame.ZReverse();
  const gp_Vec x_circle(position.XDirection());
  const double circle_shift = std::atan2(x_circle.Dot(gp_Vec(frame.Direction())), x_circle.Dot(gp_Vec(x_direction)));
  const gp_Torus candidate(frame, major_radius, minor_radius);
  // The derivation holds only for a circle whose plane holds the axis; any other revolution is no torus.
  const double tolerance = 1e-9 * std::max(1.0, major_radius);
  for (double u : {0.0, 1.0, 2.5}) {
    for (double v : {0.0, 1.0, 2.0, 4.0}) {
      const gp_Pnt revolved = ElCLib::Value(v, profile).Rotated(axis, u);
      if (revolved.Distance(ElSLib::Value(u, v + circle_shift, candidate)) > tolerance) return false;
    }
  }
  torus = candidate;
  shift = circle_shift;
  return true;
}

void ReviseExtrusionsAsCylinders(const TopoDS_Shape& shape, double reach) {
  ReviseAsElementarySurfaces(shape,
                             [&](const Handle(Geom_Surface) & surface) { return CylinderMatching(surface, reach); });
}

void ReviseRevolutionsAsTori(const TopoDS_Shape& shape) { ReviseAsElementarySurfaces(shape, TorusMatching); }

}  // namespace kernel::internal
