// Faces to walls: the solid's faces and edges indexed once, the walls grouped by the axis they share, and the holes
// cut into another group's wall set aside.
#include "solid_extraction.h"

namespace extraction::internal {

// The middle of the face's parameter bounds, evaluated on the untrimmed surface, so the point can
// lie off the face itself: for a ring-shaped flat cap it falls in the hole.
Point3d SolidExtraction::FaceMiddle(int f) const {
  double u0, u1, v0, v1;
  BRepTools::UVBounds(faces_[f].face, u0, u1, v0, v1);
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(faces_[f].face);
  return ToPoint(surface->Value((u0 + u1) / 2, (v0 + v1) / 2));
}

std::string SolidExtraction::FaceName(int f) const {
  std::string kind = "freeform";
  switch (faces_[f].surface.kind) {
    case Kind::kPlane:
      kind = "flat";
      break;
    case Kind::kCylinder:
      kind = "cylindrical";
      break;
    case Kind::kCone:
      kind = "conical";
      break;
    case Kind::kTorus:
      kind = "toroidal";
      break;
    case Kind::kSphere:
      kind = "spherical";
      break;
    case Kind::kFreeform:
      break;
  }
  return "the " + kind + " face near " + FormatPoint(FaceMiddle(f));
}

// The maps count from 1 and faces_ and edges_ from 0, and a shape's index in a map less one is its
// index in the vector. That holds only while both grow in step. The tolerance also grows during
// this pass, so comparisons against it belong after it.
void SolidExtraction::IndexTopology() {
  for (TopExp_Explorer faces(solid_, TopAbs_FACE); faces.More(); faces.Next()) {
    const int f = face_map_.Add(faces.Current()) - 1;
    // A face met again gets its old index from Add, which is below the size of faces_; a new one
    // gets exactly that size.
    if (f < static_cast<int>(faces_.size())) continue;
    FaceRecord record;
    record.face = TopoDS::Face(faces.Current());
    record.surface = ClassifyWallSurface(record.face);
    for (TopExp_Explorer explorer(record.face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      const int e = edge_map_.Add(explorer.Current()) - 1;
      if (e == static_cast<int>(edges_.size())) edges_.push_back(MakeEdgeRecord(TopoDS::Edge(explorer.Current())));
      // An edge without samples keeps its place in edges_, so the indices stay aligned, but is
      // linked to no face. Later walks over a face's edges therefore don't meet it.
      if (edges_[e].sample_count == 0) continue;
      // A seam occurs twice in its face, once in each direction. Linking it once keeps the face
      // from appearing as its own neighbour and its points from being visited twice.
      if (std::find(record.edges.begin(), record.edges.end(), e) != record.edges.end()) continue;
      record.edges.push_back(e);
      edges_[e].faces.push_back(f);
    }
    faces_.push_back(record);
  }
}

EdgeRecord SolidExtraction::MakeEdgeRecord(const TopoDS_Edge& edge) {
  EdgeRecord record;
  TopoDS_Vertex first;
  TopoDS_Vertex last;
  TopExp::Vertices(edge, first, last);
  for (const TopoDS_Vertex* vertex : {&first, &last}) {
    if (vertex->IsNull()) continue;
    // Two points that each lie within a vertex's tolerance of it can be twice that tolerance
    // apart, hence the factor.
    tolerance_ = std::max(tolerance_, 2.0 * BRep_Tool::Tolerance(*vertex));
    record.vertices[vertex == &first ? 0 : 1] = vertex_map_.Add(*vertex);
  }
  // An edge with neither vertex also counts as closed, both indices being 0.
  record.closed = record.vertices[0] == record.vertices[1];
  if (BRep_Tool::Degenerated(edge)) return record;
  double u0 = 0.0;
  double u1 = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, u0, u1);
  if (curve.IsNull()) return record;
  Handle(Geom_Curve) basis = curve;
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis)) basis = trimmed->BasisCurve();
  // A line is known by its ends, a conic by a few points; other curves need more.
  int count = kEdgeSamples;
  if (basis->IsKind(STANDARD_TYPE(Geom_Line))) {
    count = 1;
  } else if (const auto conic = Handle(Geom_Conic)::DownCast(basis)) {
    // Eight steps give nine points; on a full circle they are 45 degrees apart, and the last
    // repeats the first.
    count = 8;
    record.conic_plane = gp_Pln(gp_Ax3(conic->Position()));
  }
  // An index, not a pointer, because samples_ moves in memory as it grows. For the same reason,
  // spans from Samples must not be held while edges are still being recorded.
  record.first_sample = samples_.size();
  record.sample_count = static_cast<std::size_t>(count) + 1;
  for (int k = 0; k <= count; ++k) samples_.push_back(curve->Value(u0 + (u1 - u0) * k / count));
  return record;
}

void SolidExtraction::RequireWalls() {
  for (const FaceRecord& face : faces_) {
    if (IsAxial(face.surface.kind) || face.surface.kind == Kind::kFreeform) return;
  }
  Refuse(
      "it has no wall around a centerline: its faces are all flat or spherical, where a tube's walls are "
      "cylinders, cones, tori or freeform surfaces");
}

// The cross product also vanishes for opposite normals, so faces looking opposite ways in one
// plane are coplanar here.
bool SolidExtraction::Coplanar(const WallSurface& a, const WallSurface& b) const {
  const gp_Vec na = ToVec(a.axis);
  return na.Crossed(ToVec(b.axis)).Magnitude() <= kAxisAngle &&
         std::abs(gp_Vec(ToPnt(a.origin), ToPnt(b.origin)).Dot(na)) <= tolerance_;
}

bool SolidExtraction::IsCapLike(int f) const {
  for (int e : faces_[f].edges) {
    for (int other : edges_[e].faces) {
      if (other == f || faces_[other].surface.kind != Kind::kPlane) continue;
      if (!Coplanar(faces_[f].surface, faces_[other].surface)) return false;
    }
  }
  return true;
}

// One group must hold all the sample points; being partly in one and partly in another is not
// enough. Groups set aside don't count, so the result depends on which features are already
// marked.
bool SolidExtraction::WithinWalls(int f) const {
  for (const AxisGroup& group : groups_) {
    if (group.feature) continue;
    bool inside = true;
    // The tolerance is a length, while a circle's parameter is an angle: at radius 50, 1e-6 mm
    // becomes 2e-8 radians.
    const double along = tolerance_ / group.axis.Scale();
    ForEachSample(f, [&](const gp_Pnt& p) {
      inside = inside && group.axis.Distance(p) <= group.reach + tolerance_ &&
               RangeHolds(group.axis, group.extent, group.axis.Parameter(p), along);
    });
    if (inside) return true;
  }
  return false;
}

void SolidExtraction::FindStrayFlats() {
  for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
    if (faces_[f].surface.kind != Kind::kPlane || IsCapLike(f) || WithinWalls(f)) continue;
    faces_[f].stray = true;
    if (stray_reason_.empty()) {
      stray_reason_ =
          FaceName(f) +
          " meets other flat faces at an angle, where a tube's flat faces are end caps bounded by its walls";
    }
  }
}

Axis SolidExtraction::AxisOf(const WallSurface& surface) const {
  Axis axis;
  const gp_Dir direction(ToVec(surface.axis));
  axis.circular = surface.kind == Kind::kTorus;
  axis.radius = axis.circular ? surface.radius : 0.0;
  // Only the main direction is given, so the frame picks its own x direction. Angles around two
  // tori of one circle may thus start at different places, and parameters compare only when taken
  // on the same Axis, as MeasureGroup does with the group's.
  axis.frame = gp_Ax2(ToPnt(surface.origin), direction);
  return axis;
}

// Opposite directions pass as one axis, so a face's own parameter may run against its group's.
bool SolidExtraction::SameAxis(const Axis& a, const Axis& b) const {
  if (a.circular != b.circular) return false;
  const gp_Vec da(a.frame.Direction());
  const gp_Vec db(b.frame.Direction());
  if (da.Crossed(db).Magnitude() > kAxisAngle) return false;
  if (!a.circular) return a.Distance(b.frame.Location()) <= tolerance_;
  return a.frame.Location().Distance(b.frame.Location()) <= tolerance_ && std::abs(a.radius - b.radius) <= tolerance_;
}

std::vector<SolidExtraction::Cell> SolidExtraction::CellsNear(const Axis& axis) const {
  gp_XYZ key = axis.frame.Location().XYZ();
  if (!axis.circular) {
    const gp_XYZ along = axis.frame.Direction().XYZ();
    // Removing the part along the line leaves its point nearest the origin, so frames placed
    // anywhere along one line give the same key.
    key -= along * key.Dot(along);
  }
  // The size follows the tolerance and stays 1000 times as large, so a key can be near one side of
  // a cell at most, and no more than eight cells result.
  const double size = kAxisCell * std::max(1.0, tolerance_ / kBaseTolerance);
  std::vector<Cell> cells(1);
  for (int k = 0; k < 3; ++k) {
    const double position = key.Coord(k + 1) / size;
    const long long cell = static_cast<long long>(std::floor(position));
    const double into = (position - static_cast<double>(cell)) * size;
    const std::size_t count = cells.size();
    // The count is fixed before neighbours are appended. With tolerance 1e-6 and cells of 1e-3, a
    // coordinate of 0.0050005 lies 5e-7 into cell 5, so cell 4 is added and cell 6 is not. The
    // axis's own cell stays first, which GroupOfAxis relies on.
    for (std::size_t i = 0; i < count; ++i) {
      cells[i][k] = cell;
      for (const long long next : {cell - 1, cell + 1}) {
        if ((next < cell && into > 2 * tolerance_) || (next > cell && size - into > 2 * tolerance_)) continue;
        Cell neighbour = cells[i];
        neighbour[k] = next;
        cells.push_back(neighbour);
      }
    }
  }
  return cells;
}

void SolidExtraction::GroupWallsByAxis() {
  std::map<Cell, std::vector<int>> groups_by_cell;
  for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
    if (!IsAxial(faces_[f].surface.kind)) continue;
    const int group = GroupOfAxis(AxisOf(faces_[f].surface), groups_by_cell);
    groups_[group].faces.push_back(f);
    faces_[f].group = group;
  }
  for (AxisGroup& group : groups_) MeasureGroup(group);
}

// A group is filed under its own cell only; the search covers the neighbouring cells instead. The
// first face's axis stays the group's axis, and later faces are compared with that one, not with
// each other.
int SolidExtraction::GroupOfAxis(const Axis& axis, std::map<Cell, std::vector<int>>& groups_by_cell) {
  const std::vector<Cell> cells = CellsNear(axis);
  for (const Cell& cell : cells) {
    const auto found = groups_by_cell.find(cell);
    if (found == groups_by_cell.end()) continue;
    for (int g : found->second) {
      if (SameAxis(groups_[g].axis, axis)) return g;
    }
  }
  const int group = static_cast<int>(groups_.size());
  groups_.push_back(AxisGroup{});
  groups_.back().axis = axis;
  groups_by_cell[cells.front()].push_back(group);
  return group;
}

void SolidExtraction::MeasureGroup(AxisGroup& group) const {
  std::vector<double> parameters;
  for (int f : group.faces) {
    std::vector<double> face_parameters;
    ForEachSample(f, [&](const gp_Pnt& p) {
      face_parameters.push_back(group.axis.Parameter(p));
      group.reach = std::max(group.reach, group.axis.Distance(p));
      group.boundary.Add(p);
    });
    parameters.insert(parameters.end(), face_parameters.begin(), face_parameters.end());
    // Kept in the order of group.faces, so the two lists share indices.
    group.face_ranges.push_back(RangeOf(group.axis, std::move(face_parameters)));
  }
  group.extent = RangeOf(group.axis, parameters);
  group.walls = group.boundary;
  group.walls.Enlarge(group.reach + tolerance_);
  // The faces' own axes, seen along the group's: how far the walls taken as one stray from each other.
  const double middle = (group.extent.low + group.extent.high) / 2;
  for (int f : group.faces) {
    const Axis own = AxisOf(faces_[f].surface);
    group.spread = std::max(group.spread, faces_[f].surface.deviation);
    // Between two lines the distance is largest at an end of the stretch; the middle matters for
    // circles. Directions 1e-7 apart still drift 1e-4 mm over 1000 mm, which shows up here. Around
    // a circle the high end may pass 2 pi, which Point accepts.
    for (double t : {group.extent.low, middle, group.extent.high}) {
      group.spread = std::max(group.spread, own.Distance(group.axis.Point(t)));
    }
  }
}

void SolidExtraction::SetAside(int h, int host) {
  groups_[h].feature = true;
  groups_[h].host = host;
  for (int f : groups_[h].faces) faces_[f].feature = true;
}

// Runs before the search by boxes, because a bead standing out of the tube lies beyond the wall's
// reach and would fail the test there.
void SolidExtraction::SetBeadsAside() {
  for (int h = 0; h < static_cast<int>(groups_.size()); ++h) {
    if (!groups_[h].axis.circular) continue;
    const gp_Ax2& ring = groups_[h].axis.frame;
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
      const Axis& line = groups_[g].axis;
      if (line.circular || groups_[g].feature) continue;
      if (gp_Vec(line.frame.Direction()).Crossed(gp_Vec(ring.Direction())).Magnitude() > kAxisAngle) continue;
      if (line.Distance(ring.Location()) > tolerance_) continue;
      SetAside(h, g);
      break;
    }
  }
}

// Needs the groups measured. The boxes only narrow the candidates: a boundary within a host's
// reach and extent must meet the host's box, and the exact test on the points then decides.
void SolidExtraction::SetFeaturesAside() {
  if (groups_.size() < 2) return;
  SetBeadsAside();
  BoxTree walls;
  NCollection_UBTreeFiller<int, Bnd_Box> filler(walls);
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) filler.Add(g, groups_[g].walls);
  filler.Fill();
  for (int h = 0; h < static_cast<int>(groups_.size()); ++h) {
    if (groups_[h].feature) continue;
    BoxesMeeting meeting(groups_[h].boundary);
    walls.Select(meeting);
    // The tree returns groups in its own order; sorting makes the host the lowest-numbered group
    // that fits.
    std::sort(meeting.found.begin(), meeting.found.end());
    for (const int g : meeting.found) {
      // Skipping groups already set aside keeps two groups that lie within each other from both
      // vanishing: the first becomes a feature of the second, which then can't take the first as
      // its host.
      if (g == h || groups_[g].feature) continue;
      const AxisGroup& host = groups_[g];
      bool inside = true;
      const double along = tolerance_ / host.axis.Scale();
      for (int f : groups_[h].faces) {
        ForEachSample(f, [&](const gp_Pnt& p) {
          // The edge of a radius 3 hole drilled across a radius 10 tube lies on the tube's
          // surface, 10 from its axis, and passes. The reverse fails, as the tube's ends lie
          // farther than 3 from the hole's axis.
          inside = inside && host.axis.Distance(p) <= host.reach + tolerance_ &&
                   RangeHolds(host.axis, host.extent, host.axis.Parameter(p), along);
        });
      }
      if (inside) {
        SetAside(h, g);
        break;
      }
    }
  }
}

}  // namespace extraction::internal
