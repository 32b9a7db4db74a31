// The parts of the tube sweep, each in a file of its own: the checks of the radii and the chain, the sweeps of a run
// of tangent segments, the elementary surfaces that swept faces are, and the round transition at a kink. OCCT types
// appear here only as forward declarations.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kernel/kernel.h"

class gp_Ax1;
class gp_Ax2;
class gp_Circ;
class gp_Pnt;
class gp_Torus;
class gp_Vec;
class TopoDS_Face;
class TopoDS_Shape;
class TopoDS_Solid;

namespace kernel::internal {

// The tube's cross-section: a disc of the outer radius in the plane of `axes`, centred on its origin, less a disc of
// the inner radius when that is not 0: each circle one edge, closed on one vertex at the plane's x direction, with its
// curve on the plane; the outer wire first.
TopoDS_Face AnnulusFace(const gp_Ax2& axes, double outer_radius, double inner_radius);

// "segments A and B", as the tube's messages name a joint.
std::string SegmentPair(std::size_t a, std::size_t b);

// Throws std::invalid_argument unless outer_radius > inner_radius >= 0, both finite.
void ValidateRadii(double outer_radius, double inner_radius);
// Validates the chain and returns, for each joint (joint i follows segment i), the angle between the tangents.
std::vector<double> ValidateChain(const std::vector<CurveShape>& centerline, double outer_radius);
// Refuses a centerline whose stretches, away from where they join, come closer than twice the outer radius at a
// point where the line between them is normal to both: the swept discs there would overlap, so the tube would
// pass through itself.
void RefuseSelfContact(const std::vector<CurveShape>& centerline, double outer_radius);

// The solid swept along segments first_segment to last_segment, which are tangent at every joint between them:
// SweepTangentRun for lines and arcs only, segment by segment (the walls of a segment built directly on the
// cylinder or torus they are, or swept where the cross-section carried from the segment before lies more than the
// joint gap off the one square to the segment's start); SweepPipeRun for any curves, as one pipe.
TopoDS_Solid SweepTangentRun(const std::vector<CurveShape>& centerline, std::size_t first_segment,
                             std::size_t last_segment, double outer_radius, double inner_radius);
TopoDS_Solid SweepPipeRun(const std::vector<CurveShape>& centerline, std::size_t first_segment,
                          std::size_t last_segment, double outer_radius, double inner_radius);

// Put every face of `shape` that extrudes a circle along its axis (over extrusion lengths up to `reach`) onto its
// cylinder, and every face that revolves a circle about an axis in its plane onto its torus. The faces keep their
// geometry and topology; the plane sections of a torus or a cylinder are computed exactly, those of a general
// swept surface by approximation.
void ReviseExtrusionsAsCylinders(const TopoDS_Shape& shape, double reach);
void ReviseRevolutionsAsTori(const TopoDS_Shape& shape);

// The torus that `profile` revolved about `axis` sweeps, as ReviseRevolutionsAsTori puts such a face onto it: the
// revolution's point (u, v) is the torus's point (u, v + shift). False, leaving `torus` and `shift` as they are,
// unless the circle's plane holds the axis (to 1e-9 of the radius of revolution) and the axis passes outside the
// circle.
bool TorusOfRevolution(const gp_Circ& profile, const gp_Ax1& axis, gp_Torus& torus, double& shift);

// The round transition at a kink: the outer half of the cross-section, on the side away from the turn, revolved
// from the incoming to the outgoing tangent about the line through the joint normal to both. Its end faces lie in
// the neighbours' end planes; on the inner side of the turn the neighbours overlap each other instead.
TopoDS_Shape Knuckle(const gp_Pnt& joint, const gp_Vec& incoming, const gp_Vec& outgoing, double angle,
                     double outer_radius, double inner_radius);

}  // namespace kernel::internal
