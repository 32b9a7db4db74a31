// Marching: the ends of the freeform stretches (nodes that border freeform walls, and flat caps), the marches between
// them, and the marched pieces they give.
#include <BRepAdaptor_Surface.hxx>

#include "solid_extraction.h"

namespace extraction::internal {

bool SolidExtraction::HasFreeformNeighbour(const Node& node) const {
  for (int f : node.neighbours) {
    if (faces_[f].surface.kind == Kind::kFreeform) return true;
  }
  return false;
}

// Compares the normal out of the solid, at the middle of the face's parameter range, with the
// direction to the axis. For the z axis and the point (5, 0, 0), a hole's normal (-1, 0, 0) dotted
// with (-5, 0, 0) gives 5, so true; a shaft's normal (1, 0, 0) gives -5.
bool SolidExtraction::MaterialOutside(int f, const Axis& axis) const {
  const TopoDS_Face& face = faces_[f].face;
  double u0 = 0;
  double u1 = 0;
  double v0 = 0;
  double v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  const BRepAdaptor_Surface surface(face);
  gp_Pnt point;
  gp_Vec du;
  gp_Vec dv;
  surface.D1((u0 + u1) / 2, (v0 + v1) / 2, point, du, dv);
  gp_Vec outward = du.Crossed(dv);
  // The cross product follows the surface's parametrisation, which a reversed face uses from the
  // other side.
  if (face.Orientation() == TopAbs_REVERSED) outward.Reverse();
  return outward.Dot(gp_Vec(point, axis.Point(axis.Parameter(point)))) > 0;
}

// Marks a group as a feature only when all its faces have material outside and its other
// neighbours are freeform, at least one of them. A single plane or other analytic neighbour keeps
// the group. Groups are visited by index, so one marked earlier no longer counts as a neighbour of
// a later one.
void SolidExtraction::SetHolesInFreeformWallsAside() {
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
    AxisGroup& group = groups_[g];
    if (group.feature) continue;
    bool hole = true;
    bool freeform = false;
    for (int f : group.faces) {
      hole = hole && MaterialOutside(f, group.axis);
      for (int e : faces_[f].edges) {
        for (int other : edges_[e].faces) {
          if (faces_[other].group == g || faces_[other].feature) continue;
          if (faces_[other].surface.kind == Kind::kFreeform) {
            freeform = true;
          } else {
            hole = false;
          }
        }
      }
    }
    if (!hole || !freeform) continue;
    group.feature = true;
    for (int f : group.faces) faces_[f].feature = true;
  }
}

// Fills three parallel lists, so the index of an end also finds its node or its cap face; the one
// that does not apply is -1. AddMarchedPiece relies on this to resolve a stretch's from and to.
SolidExtraction::StretchEnds SolidExtraction::FindStretchEnds() const {
  StretchEnds found;
  for (int n = 0; n < static_cast<int>(nodes_.size()); ++n) {
    const Node& node = nodes_[n];
    if (node.ends.empty() || !HasFreeformNeighbour(node)) continue;
    const End& end = ends_[node.ends.front()];
    internal::StretchEnd stretch_end;
    stretch_end.point = ToPoint(end.point);
    // Out of the analytic piece is into the freeform stretch, so the direction is not reversed.
    stretch_end.inward = ToVector(end.outward);
    stretch_end.radius = groups_[pieces_[end.piece].group].reach;
    found.ends.push_back(stretch_end);
    found.nodes.push_back(n);
    found.caps.push_back(-1);
  }
  for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
    if (faces_[f].surface.kind != Kind::kPlane) continue;
    bool freeform = false;
    for (int e : faces_[f].edges) {
      for (int other : edges_[e].faces) freeform = freeform || faces_[other].surface.kind == Kind::kFreeform;
    }
    if (!freeform) continue;
    found.ends.push_back(CapEnd(f));
    found.nodes.push_back(-1);
    found.caps.push_back(f);
  }
  return found;
}

void SolidExtraction::MarchFreeformWalls() {
  bool any_freeform = false;
  for (const FaceRecord& face : faces_) any_freeform = any_freeform || face.surface.kind == Kind::kFreeform;
  if (!any_freeform) return;
  const StretchEnds ends = FindStretchEnds();
  if (ends.ends.empty()) {
    Refuse(
        "its freeform walls have no end to march from: no flat end cap bounded by a loop of them and no end of a "
        "cylinder, cone or torus where they go on (a closed ring, or ends that are not flat)");
  }
  // The node indices in ends stay valid through this loop because AddMarchedPiece only appends to
  // nodes_.
  for (const internal::MarchedStretch& stretch : internal::MarchFreeformStretches(solid_, ends.ends, name_)) {
    AddMarchedPiece(stretch, ends);
  }
}

void SolidExtraction::AddMarchedPiece(const internal::MarchedStretch& stretch, const StretchEnds& ends) {
  Piece piece;
  piece.marched = true;
  piece.curve = stretch.curve;
  piece.accuracy = stretch.accuracy;
  const int p = static_cast<int>(pieces_.size());
  const std::size_t at[2] = {stretch.from, stretch.to};
  for (int side = 0; side < 2; ++side) {
    End end;
    end.piece = p;
    end.side = side;
    end.point = ToPnt(side == 0 ? stretch.curve.Start() : stretch.curve.End());
    const gp_Vec tangent = ToVec(stretch.curve.TangentAtLengthFraction(side == 0 ? 0.0 : 1.0));
    // The tangent runs from start to end, so at side 0 it points into the piece and is flipped.
    end.outward = tangent * (side == 0 ? -1.0 : 1.0);
    int n = ends.nodes[at[side]];
    // A cap has no node yet, so one is made with the cap face as its sole neighbour; an analytic
    // end reuses its node, which links the two pieces.
    if (n < 0) {
      Node node;
      node.neighbours = {ends.caps[at[side]]};
      node.point = end.point;
      n = static_cast<int>(nodes_.size());
      nodes_.push_back(node);
    }
    end.node = n;
    piece.ends[side] = static_cast<int>(ends_.size());
    nodes_[n].ends.push_back(piece.ends[side]);
    ends_.push_back(end);
  }
  pieces_.push_back(piece);
  marched_.push_back(stretch);
}

// The region is rebuilt from the outer loop alone, so inner loops change neither the centroid nor
// the area.
internal::StretchEnd SolidExtraction::CapEnd(int f) const {
  const TopoDS_Face& face = faces_[f].face;
  const TopoDS_Wire outer = BRepTools::OuterWire(face);
  const gp_Pln plane(ToPnt(faces_[f].surface.origin), gp_Dir(ToVec(faces_[f].surface.axis)));
  BRepBuilderAPI_MakeFace region(plane, outer, Standard_True);
  if (!region.IsDone()) throw KernelError("cannot make the region of an end cap");
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(region.Face(), properties);
  internal::StretchEnd end;
  end.cap = true;
  end.point = ToPoint(properties.CentreOfMass());
  // The radius of a circle of equal area: 78.54 gives sqrt(25) = 5.
  end.radius = std::sqrt(std::abs(properties.Mass()) / M_PI);
  // The face's normal points out of the solid where the face is used forward.
  gp_Vec normal = ToVec(faces_[f].surface.axis);
  if (face.Orientation() == TopAbs_FORWARD) normal.Reverse();
  end.inward = ToVector(normal);
  for (TopExp_Explorer explorer(outer, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const int e = edge_map_.FindIndex(explorer.Current()) - 1;
    // FindIndex counts from 1 and returns 0 for an edge outside the map, which becomes -1.
    if (e < 0) continue;
    for (const gp_Pnt& p : Samples(e)) end.boundary.push_back(ToPoint(p));
  }
  return end;
}

}  // namespace extraction::internal
