/*
 * Converts a tube centerline of lines, arcs and B-splines into a table of bends, and converts a
 * bend program back into segments. On the way in, BuildBendTable passes each segment in order to a
 * TableWalker, which gathers straight length and turns arcs, corners and curves into Pieces; the
 * pieces then become rows, where numbering, rotation and lengths are settled. The walker depends
 * on that order, since each piece takes the straight collected since the one before it. Warnings
 * come last because they compare finished rows. SegmentsFromBendTable goes the other way by
 * carrying a point, a direction and a bend-plane normal from step to step, with the same sign of
 * rotation. Invalid geometry or input ends in std::invalid_argument, whereas manufacturing
 * concerns become warnings.
 */
#include "analysis/bend_table.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "geometry/bspline.h"
#include "geometry/chain_rules.h"

namespace analysis {
namespace {

using geometry::Segment;
using geometry::Vec3;

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDegrees = 180 / geometry::kPi;
// Radii within this relative difference are the same die.
constexpr double kSameRadius = 1e-6;

// A row while the table is built: directions and angles kept in radians until the end.
struct Piece {
  // A kBend piece is either arcs with radius > 0 or a sharp corner with radius and arc 0. A
  // kBSpline piece leaves radius, normal and circle at their defaults.
  BendRowKind kind = BendRowKind::kBend;
  double straight_before = 0;
  double sweep = 0;  // radians
  double radius = 0;
  // Length along the centerline: radius times sweep for arcs, the curve's length for a B-spline, 0
  // for a corner. It goes into the cut length.
  double arc = 0;
  // At a corner both tangent points are the joint itself.
  Vec3 tangent_start{}, tangent_end{};
  Vec3 direction_in{}, direction_out{};
  Vec3 normal{};              // the bend plane's normal, oriented so that the bend turns positively about it
  geometry::Circle circle{};  // of the arcs of a bend of radius > 0
};

// The angle an arc sweeps from its start to its end, in (0, 2 pi].
double ArcSweep(const Segment& arc, const geometry::Circle& circle) {
  // Both radii are measured about circle.normal, so the sign of the cross product tells how far
  // round the end lies. A three-quarter arc gives -pi/2 from atan2, which the added 2 pi turns
  // into 3 pi/2.
  const Vec3 a = geometry::Sub(arc.start, circle.center);
  const Vec3 b = geometry::Sub(arc.end, circle.center);
  double sweep = std::atan2(geometry::Dot(circle.normal, geometry::Cross(a, b)), geometry::Dot(a, b));
  if (sweep <= 0) sweep += 2 * geometry::kPi;
  return sweep;
}

// Decides whether two arcs are parts of one bend. The allowance grows with the radius, because the
// centre of a large circle fitted through three points carries more rounding. Comparing normals
// also keeps apart arcs that run round the same circle in opposite senses.
bool SameCircle(const geometry::Circle& a, const geometry::Circle& b) {
  const double tolerance = geometry::kJointGap + 1e-9 * std::max(a.radius, b.radius);
  return geometry::Distance(a.center, b.center) <= tolerance && std::fabs(a.radius - b.radius) <= tolerance &&
         geometry::JointAngle(a.normal, b.normal) <= geometry::kJointAngle;
}

// Segments are counted from 0 in messages, while bends are counted from 1.
std::string SegmentName(std::size_t index) { return "segment " + std::to_string(index); }

// Walks the chain once, merging straights and arcs into pieces.
class TableWalker {
 public:
  // Takes the segments in centerline order. Checks come before any tangent is computed, then the
  // joint with the previous segment is examined, and only then is the segment itself recorded, so
  // a corner receives the straight before the joint and not the line after it.
  void Add(const Segment& segment, std::size_t index) {
    // A line this short has no dependable direction. Its length is kept, but direction_ stays as
    // it was, so the next corner is judged between the segments on either side of it.
    if (segment.kind == Segment::Kind::kLine && geometry::Distance(segment.start, segment.end) <= geometry::kJointGap) {
      straight_ += geometry::Distance(segment.start, segment.end);
      return;
    }
    if (segment.kind == Segment::Kind::kBSpline) {
      if (const std::optional<geometry::BSplineProblem> problem = geometry::CheckBSpline(segment.bspline)) {
        throw std::invalid_argument(SegmentName(index) + ": its B-spline's " +
                                    (problem->part.empty() ? std::string("curve") : problem->part) + " " +
                                    problem->detail);
      }
    }
    // Collinear points define no circle, so this must precede the tangent and AddArc.
    if (segment.kind == Segment::Kind::kArc &&
        geometry::ArcPointsCollinear(segment.start, segment.through, segment.end)) {
      throw std::invalid_argument(SegmentName(index) + ": the three points of the arc " +
                                  geometry::FormatPoint(segment.start) + ", " + geometry::FormatPoint(segment.through) +
                                  ", " + geometry::FormatPoint(segment.end) + " are collinear");
    }
    const Vec3 direction_in = geometry::SegmentTangent(segment, false);
    // direction_ is empty until a segment longer than the joint gap has been seen, so the chain's
    // start cannot count as a corner.
    if (direction_) AddCornerIfAny(segment.start, direction_in, index);
    switch (segment.kind) {
      case Segment::Kind::kLine:
        // Lines that continue each other within the joint angle simply add up: 100 mm and then 50
        // mm reach the next piece as one straight of 150 mm.
        straight_ += geometry::SegmentLength(segment);
        open_arc_ = false;
        break;
      case Segment::Kind::kArc:
        AddArc(segment, direction_in);
        break;
      case Segment::Kind::kBSpline:
        AddBSpline(segment, direction_in);
        break;
    }
    direction_ = geometry::SegmentTangent(segment, true);
  }

  std::vector<Piece>& Pieces() { return pieces_; }
  // After the last Add this is the straight that follows the final piece, or the whole tube if
  // there are no pieces.
  double Straight() const { return straight_; }

 private:
  // Turns a kink between two segments into a bend of radius 0. A line along +x followed by one
  // along +y gives a sweep of pi/2 with normal +z, reported later as a 90 degree bend whose
  // intersection is the joint.
  void AddCornerIfAny(const Vec3& joint, const Vec3& direction_in, std::size_t index) {
    const double angle = geometry::JointAngle(*direction_, direction_in);
    if (angle <= geometry::kJointAngle) return;
    // A full reversal has no bend plane: the cross product below would vanish, leaving no normal
    // to measure rotation from.
    if (angle >= geometry::kPi - geometry::kJointAngle) {
      throw std::invalid_argument("segments " + std::to_string(index - 1) + " and " + std::to_string(index) +
                                  " turn straight back at their joint " + geometry::FormatPoint(joint));
    }
    Piece corner;
    corner.straight_before = TakeStraight();
    corner.sweep = angle;
    corner.tangent_start = corner.tangent_end = joint;
    corner.direction_in = *direction_;
    corner.direction_out = direction_in;
    corner.normal = geometry::Unit(geometry::Cross(*direction_, direction_in));
    pieces_.push_back(corner);
    open_arc_ = false;
  }

  // Either extends the previous bend or starts a new one. Two 45 degree arcs on one circle become
  // a single 90 degree bend that keeps the first arc's start and incoming direction and takes the
  // second arc's end and outgoing direction.
  void AddArc(const Segment& arc, const Vec3& direction_in) {
    const geometry::Circle circle = geometry::CircleThrough(arc.start, arc.through, arc.end);
    const double sweep = ArcSweep(arc, circle);
    const Vec3 direction_out = geometry::SegmentTangent(arc, true);
    // A tiny line adds to straight_ without clearing open_arc_, so the exact zero test is needed:
    // merging across it would pass its length on to the piece after this bend.
    if (open_arc_ && straight_ == 0 && SameCircle(pieces_.back().circle, circle)) {
      Piece& bend = pieces_.back();
      bend.sweep += sweep;
      bend.arc += circle.radius * sweep;
      bend.tangent_end = arc.end;
      bend.direction_out = direction_out;
      return;
    }
    Piece bend;
    bend.straight_before = TakeStraight();
    bend.sweep = sweep;
    bend.radius = circle.radius;
    bend.arc = circle.radius * sweep;
    bend.tangent_start = arc.start;
    bend.tangent_end = arc.end;
    bend.direction_in = direction_in;
    bend.direction_out = direction_out;
    bend.normal = circle.normal;
    bend.circle = circle;
    pieces_.push_back(bend);
    open_arc_ = true;
  }

  // The sweep here is only the angle between the end tangents, not the turning along the curve, so
  // an S-shaped curve that leaves parallel to its entry has a sweep of 0.
  void AddBSpline(const Segment& segment, const Vec3& direction_in) {
    Piece piece;
    piece.kind = BendRowKind::kBSpline;
    piece.straight_before = TakeStraight();
    piece.direction_in = direction_in;
    piece.direction_out = geometry::SegmentTangent(segment, true);
    piece.sweep = geometry::JointAngle(piece.direction_in, piece.direction_out);
    piece.arc = geometry::SegmentLength(segment);
    piece.tangent_start = segment.start;
    piece.tangent_end = segment.end;
    pieces_.push_back(piece);
    open_arc_ = false;
  }

  // Hands the gathered straight to a new piece and resets it, so that no length is counted twice
  // in the cut length.
  double TakeStraight() {
    const double straight = straight_;
    straight_ = 0;
    return straight;
  }

  std::vector<Piece> pieces_;
  std::optional<Vec3> direction_;  // the tangent at the end of the last segment of non-zero length
  double straight_ = 0;            // the straight since the last piece
  bool open_arc_ = false;          // the last piece is a bend of arcs that the next arc may continue
};

// R (degrees, within (-180, 180]) of a bend from the previous bend's plane normal, about the incoming direction.
double RotationDegrees(const Vec3& previous_normal, const Piece& bend, bool* defined) {
  const Vec3& d = bend.direction_in;
  // Only the part of the old normal across the incoming direction can be compared with the new
  // one. Straights between bends keep that direction in the old bend plane, but a B-spline can
  // lead it out, even until it runs along the old normal and nothing is left to measure.
  const Vec3 across = geometry::Sub(previous_normal, geometry::Scale(d, geometry::Dot(previous_normal, d)));
  *defined = geometry::Norm(across) > 1e-9;
  if (!*defined) return 0.0;
  const Vec3 from = geometry::Unit(across);
  double degrees =
      std::atan2(geometry::Dot(d, geometry::Cross(from, bend.normal)), geometry::Dot(from, bend.normal)) * kDegrees;
  // atan2 gives -180 for a plane turned half round that rounding put just past it; the convention has +180.
  if (degrees <= -180 + 1e-9) degrees += 360;
  return degrees;
}

// Converts angles to degrees and finds the intersection of the two tangent lines. The bend number
// and rotation depend on earlier rows, so BuildBendTable fills them in.
BendRow RowOf(const Piece& piece) {
  BendRow row;
  row.kind = piece.kind;
  row.length_mm = piece.straight_before;
  row.angle_deg = piece.sweep * kDegrees;
  row.radius_mm = piece.radius;
  row.arc_mm = piece.arc;
  row.tangent_start = piece.tangent_start;
  row.tangent_end = piece.tangent_end;
  // Near 180 degrees the tangent lines are parallel and tan(sweep / 2) grows without bound, so the
  // intersection stays empty.
  if (piece.kind == BendRowKind::kBend && std::fabs(piece.sweep - geometry::kPi) > geometry::kJointAngle) {
    // A 90 degree bend of radius 30 has its intersection 30 mm past the tangent start. Beyond 180
    // degrees the tangent is negative and the point falls behind the start.
    row.intersection = geometry::Add(piece.tangent_start,
                                     geometry::Scale(piece.direction_in, piece.radius * std::tan(piece.sweep / 2)));
  }
  return row;
}

// Adds the corners of the polygon that the tube's straights would form if extended. The row's
// number must already be set, because it is copied into the points.
void AddXyzPoints(const Piece& piece, const BendRow& row, std::vector<XyzPoint>* xyz) {
  if (row.kind != BendRowKind::kBend) return;
  if (row.intersection) {
    xyz->push_back({row.bend, *row.intersection});
    return;
  }
  // A half-turn gets two points in place of one intersection, each a radius along the incoming
  // direction from its tangent point. At radius 30 they lie 60 mm apart, level with the far side
  // of the bend.
  xyz->push_back({row.bend, geometry::Add(piece.tangent_start, geometry::Scale(piece.direction_in, piece.radius))});
  xyz->push_back({row.bend, geometry::Sub(piece.tangent_end, geometry::Scale(piece.direction_out, piece.radius))});
}

// Without a minimum nothing is checked, and a straight exactly equal to the minimum passes.
// B-spline rows are skipped.
void CheckStraights(const BendTableOptions& options, BendTable* table) {
  if (!options.min_straight_mm) return;
  const double minimum = *options.min_straight_mm;
  for (const BendRow& row : table->rows) {
    if (row.kind != BendRowKind::kBend || !(row.length_mm < minimum)) continue;
    table->warnings.push_back({row.bend, "bend " + std::to_string(row.bend) + ": the straight before it, " +
                                             geometry::FormatNumber(row.length_mm) +
                                             " mm, is shorter than the minimum straight of " +
                                             geometry::FormatNumber(minimum) + " mm"});
  }
  // The last straight belongs to no row, so its warning carries bend number 0. A tube without
  // bends gets none.
  if (table->bend_count > 0 && table->last_straight_mm < minimum) {
    table->warnings.push_back({0, "the last straight, " + geometry::FormatNumber(table->last_straight_mm) +
                                      " mm, is shorter than the minimum straight of " +
                                      geometry::FormatNumber(minimum) + " mm"});
  }
}

bool SameRadius(double a, double b) { return std::fabs(a - b) <= kSameRadius * std::max(std::fabs(a), std::fabs(b)); }

// Finds the radius shared by the most bends and warns about those that differ from it. The
// pointers refer into table->rows, so rows must not be added or removed here.
void CheckRadii(BendTable* table) {
  std::vector<const BendRow*> bends;
  for (const BendRow& row : table->rows) {
    if (row.kind == BendRowKind::kBend) bends.push_back(&row);
  }
  if (bends.empty()) return;
  double common = bends.front()->radius_mm;
  std::size_t most = 0;
  for (const BendRow* candidate : bends) {
    std::size_t count = 0;
    for (const BendRow* other : bends) count += SameRadius(candidate->radius_mm, other->radius_mm) ? 1 : 0;
    // The strict comparison lets the earlier bend win a tie: with radii 30 and 40, the common
    // radius is 30 and bend 2 is reported.
    if (count > most) {
      most = count;
      common = candidate->radius_mm;
    }
  }
  for (const BendRow* row : bends) {
    if (SameRadius(row->radius_mm, common)) continue;
    const std::string name = "bend " + std::to_string(row->bend) + ": ";
    if (row->radius_mm == 0) {
      table->warnings.push_back({row->bend, name + "a sharp corner of " + geometry::FormatNumber(row->angle_deg) +
                                                " degrees with no bend radius"});
      continue;
    }
    table->warnings.push_back({row->bend, name + "its radius of " + geometry::FormatNumber(row->radius_mm) +
                                              " mm differs from the most common radius of " +
                                              geometry::FormatNumber(common) + " mm: it needs a second bend die"});
  }
}

void CheckFinite(double value, const char* what) {
  if (!std::isfinite(value)) throw std::invalid_argument(std::string(what) + " must be a finite number");
}

// Rejects a step that cannot be built, naming the bend by its number from 1. The conditions are
// written as negated ranges so that NaN, for which every comparison is false, is rejected too.
void CheckStep(const BendStep& step, std::size_t index) {
  const std::string name = "bend " + std::to_string(index + 1) + ": ";
  CheckFinite(step.rotation_deg, (name + "its rotation").c_str());
  if (!(std::isfinite(step.length_mm) && step.length_mm >= 0)) {
    throw std::invalid_argument(name + "the straight before it must be a length of 0 mm or more");
  }
  if (!(step.angle_deg > 0 && step.angle_deg < 360)) {
    throw std::invalid_argument(name + "its angle must lie between 0 and 360 degrees, not " +
                                geometry::FormatNumber(step.angle_deg));
  }
  if (!(std::isfinite(step.radius_mm) && step.radius_mm > 0)) {
    throw std::invalid_argument(name + "its radius must be a positive number of mm, not " +
                                geometry::FormatNumber(step.radius_mm));
  }
}

// v turned by an angle about the unit axis, v across the axis (Rodrigues' rotation, right-handed).
Vec3 TurnAcross(const Vec3& v, const Vec3& axis, double angle) {
  return geometry::Add(geometry::Scale(v, std::cos(angle)), geometry::Scale(geometry::Cross(axis, v), std::sin(angle)));
}

Segment Line(const Vec3& start, const Vec3& end) { return {Segment::Kind::kLine, start, {}, end, {}}; }

}  // namespace

const char* BendRowKindName(BendRowKind kind) { return kind == BendRowKind::kBSpline ? "bspline" : "bend"; }

// Throws on an empty centerline, on segments whose ends do not meet and on segments the walker
// rejects. Joints are checked before each Add, so the walker only compares directions across ends
// that touch.
BendTable BuildBendTable(const std::vector<Segment>& centerline, const BendTableOptions& options) {
  if (centerline.empty()) throw std::invalid_argument("a centerline needs at least one segment");
  TableWalker walker;
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    if (i > 0 && !geometry::EndsMeet(centerline[i - 1].end, centerline[i].start)) {
      throw std::invalid_argument(
          "segments " + std::to_string(i - 1) + " and " + std::to_string(i) + " do not meet: " +
          geometry::JointGapMessage(centerline[i - 1].end, centerline[i].start, geometry::kJointGap));
    }
    walker.Add(centerline[i], i);
  }
  BendTable table;
  table.start = centerline.front().start;
  table.end = centerline.back().end;
  // Takes the first tangent that is not zero, so a leading segment without length does not decide
  // the start direction.
  for (const Segment& segment : centerline) {
    table.start_direction = geometry::SegmentTangent(segment, false);
    if (geometry::Norm(table.start_direction) > 0) break;
  }
  table.last_straight_mm = walker.Straight();
  // The cut length is the last straight plus each row's straight and arc. For straights of 100 and
  // 50 mm around a 90 degree bend of radius 30 it is 50 + 100 + 47.12 = 197.12 mm.
  table.cut_length_mm = table.last_straight_mm;
  table.xyz.push_back({0, table.start});
  std::optional<Vec3> previous_normal;
  for (const Piece& piece : walker.Pieces()) {
    BendRow row = RowOf(piece);
    table.cut_length_mm += row.length_mm + row.arc_mm;
    // Only bends are numbered and carry a plane. A B-spline leaves previous_normal alone, so the
    // next bend's rotation is measured from the last bend before the curve.
    if (piece.kind == BendRowKind::kBend) {
      row.bend = ++table.bend_count;
      bool defined = true;
      // The first bend has no predecessor, so its rotation keeps the row's default and raises no
      // warning.
      if (previous_normal) row.rotation_deg = RotationDegrees(*previous_normal, piece, &defined);
      if (!defined) {
        table.warnings.push_back({row.bend, "bend " + std::to_string(row.bend) +
                                                ": the previous bend's plane stands across its incoming straight, "
                                                "so its rotation is taken as 0"});
      }
      previous_normal = piece.normal;
    }
    AddXyzPoints(piece, row, &table.xyz);
    table.rows.push_back(row);
  }
  // Numbers the end point one past the last bend, as the start point is numbered 0.
  table.xyz.push_back({table.bend_count + 1, table.end});
  CheckStraights(options, &table);
  CheckRadii(&table);
  return table;
}

// Builds one arc per step, preceded by a line if its straight is longer than 0. Throughout the
// loop, direction and normal stay unit vectors at right angles to each other, which the arc
// construction and TurnAcross both need.
std::vector<Segment> SegmentsFromBendTable(const BendProgram& program) {
  CheckFinite(program.last_straight_mm, "the last straight");
  if (!(program.last_straight_mm >= 0)) throw std::invalid_argument("the last straight must be 0 mm or more");
  Vec3 direction = geometry::Unit(program.start_direction);
  // Keeps only the part of the given side that lies across the start direction, so the caller need
  // not supply an exact perpendicular. The check below is relative to the vector's own length, so
  // its scale does not matter.
  const Vec3 toward = geometry::Sub(program.first_bend_toward,
                                    geometry::Scale(direction, geometry::Dot(program.first_bend_toward, direction)));
  if (!(geometry::Norm(direction) > 0) ||
      !(geometry::Norm(toward) > 1e-12 * geometry::Norm(program.first_bend_toward))) {
    throw std::invalid_argument(
        "the start direction and the side of the first bend must be non-zero and not along "
        "each other");
  }
  // The bend plane's normal, oriented so that the bend turns positively about it: direction x toward.
  Vec3 normal = geometry::Unit(geometry::Cross(direction, toward));
  Vec3 point = program.start;
  std::vector<Segment> segments;
  for (std::size_t i = 0; i < program.bends.size(); ++i) {
    const BendStep& step = program.bends[i];
    CheckStep(step, i);
    if (step.length_mm > 0) {
      const Vec3 next = geometry::Add(point, geometry::Scale(direction, step.length_mm));
      segments.push_back(Line(point, next));
      point = next;
    }
    // The first bend's plane is already fixed by first_bend_toward, so its rotation is checked but
    // not applied. For later bends, a rotation of 90 degrees while travelling along +x turns a
    // normal of +z to -y, matching RotationDegrees.
    if (i > 0) normal = TurnAcross(normal, direction, step.rotation_deg / kDegrees);
    const Vec3 inward = geometry::Cross(normal, direction);  // from the tangent point toward the center
    const Vec3 center = geometry::Add(point, geometry::Scale(inward, step.radius_mm));
    // The point reached after turning by the angle; at 0 it is the tangent point. Travelling along
    // +x from the origin and bending toward +y with radius 30, the centre is (0, 30, 0) and 90
    // degrees gives (30, 30, 0).
    const auto at = [&](double angle) {
      return geometry::Add(center, geometry::Scale(geometry::Add(geometry::Scale(inward, -std::cos(angle)),
                                                                 geometry::Scale(direction, std::sin(angle))),
                                                   step.radius_mm));
    };
    const double sweep = step.angle_deg / kDegrees;
    const Vec3 end = at(sweep);
    // The point at half the sweep shows which way round the arc runs, so 270 degrees is not
    // mistaken for the 90 degree arc between the same ends.
    segments.push_back({Segment::Kind::kArc, point, at(sweep / 2), end, {}});
    // Scaling back to unit length keeps rounding from building up over many bends.
    direction = geometry::Unit(
        geometry::Add(geometry::Scale(direction, std::cos(sweep)), geometry::Scale(inward, std::sin(sweep))));
    point = end;
  }
  // A program with no bends and no last straight still yields one line of zero length, so the
  // result is not empty.
  if (program.last_straight_mm > 0 || segments.empty()) {
    segments.push_back(Line(point, geometry::Add(point, geometry::Scale(direction, program.last_straight_mm))));
  }
  return segments;
}

}  // namespace analysis
