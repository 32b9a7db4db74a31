// The round transition that joins a tube's runs at a kink.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "kernel/kernel_internal.h"
#include "kernel/tube_parts.h"

namespace kernel::internal {

// Revolves the outer half of the tube's cross-section about the axis through the joint square to
// both tangents, filling the wedge that runs ending square to their tangents leave open outside
// the turn. The half section is drawn as a closed wire, made a planar face and turned by `angle`
// from the plane square to `incoming` to that square to `outgoing`. The tangents must not be
// parallel, since their cross product gives the axis.
TopoDS_Shape Knuckle(const gp_Pnt& joint, const gp_Vec& incoming, const gp_Vec& outgoing, double angle,
                     double outer_radius, double inner_radius) {
  const gp_Dir axis(incoming.Crossed(outgoing));
  const gp_Dir in(incoming);
  const gp_Dir turn = axis.Crossed(in);  // toward the inner side of the turn
  // With incoming +X and outgoing +Y, `turn` is +Y, so the frame's x is -Y, which a 90 degree
  // revolution about +Z carries to +X.
  const gp_Ax2 axes(joint, in, turn.Reversed());
  // The half with a positive x coordinate, bounded by the diameter along the axis of revolution.
  const gp_Dir along = axes.YDirection();
  const auto point = [&](double distance) { return joint.Translated(gp_Vec(along) * distance); };
  BRepBuilderAPI_MakeWire wire;
  wire.Add(BRepBuilderAPI_MakeEdge(gp_Circ(axes, outer_radius), -M_PI / 2, M_PI / 2).Edge());
  if (inner_radius > 0.0) {
    wire.Add(BRepBuilderAPI_MakeEdge(point(outer_radius), point(inner_radius)).Edge());
    // Reversed to continue the boundary from +inner_radius to -inner_radius.
    wire.Add(TopoDS::Edge(BRepBuilderAPI_MakeEdge(gp_Circ(axes, inner_radius), -M_PI / 2, M_PI / 2).Edge().Reversed()));
    wire.Add(BRepBuilderAPI_MakeEdge(point(-inner_radius), point(-outer_radius)).Edge());
  } else {
    // Without a bore, one diameter closes the half disc.
    wire.Add(BRepBuilderAPI_MakeEdge(point(outer_radius), point(-outer_radius)).Edge());
  }
  if (!wire.IsDone()) throw KernelError("cannot make the cross-section of a round transition");
  BRepBuilderAPI_MakeFace face(gp_Pln(gp_Ax3(axes)), wire.Wire(), Standard_True);
  if (!face.IsDone()) throw KernelError("cannot make the cross-section of a round transition");
  BRepPrimAPI_MakeRevol revol(face.Face(), gp_Ax1(joint, axis), angle, Standard_False);
  if (!revol.IsDone()) throw KernelError("cannot sweep a round transition");
  return revol.Shape();
}

}  // namespace kernel::internal
