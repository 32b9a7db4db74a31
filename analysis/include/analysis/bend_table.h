// The bend table of a tube's centerline, as a CNC bender is programmed from it (the LRA or YBC table: length, rotation,
// angle of each bend), and the centerline of a bend table.
//
// A centerline is a chain of segments in the order of travel. Collinear consecutive straights count as one
// straight; an arc, or consecutive tangent arcs of one circle, is one bend. Each bend has:
//   L  the straight before it: from the start of the centerline, or from the end of the previous row;
//   R  the rotation of its plane from the previous bend's plane, in degrees within (-180, 180]: the angle about the
//      incoming straight's direction (the direction of travel into the bend) that turns the previous bend's plane
//      into this one's, positive by the right-hand rule about that direction (counter-clockwise seen looking back
//      against the travel). A plane is taken with its side: a bend's plane is oriented by the direction in which
//      the bend turns (from its first tangent point toward its center), so R = 0 turns on in the same sense, as two
//      bends of 90 degrees make a U, and R = 180 turns back in the same plane, as they make an offset. The first
//      bend's R is 0;
//   A  the bend angle in degrees, the angle its arcs sweep (0 to 360; 180 for a U-bend, whose plane is still that
//      of its arcs);
//   the centerline bend radius, the arc length, the two tangent points and the intersection point of the straights
//      before and after it.
// A joint of two segments whose tangents differ (geometry::JointAngle above geometry::kJointAngle) is a sharp
// corner: a bend of radius 0 and arc length 0 at the joint. Two bends that touch with no straight between them
// (arcs of different circles) have L = 0.
//
// A B-spline piece is not forced into a bend: it is a row of its own (kind kBSpline) with the straight before it and
// its length. The bend after it is rotated from the last bend before it: R is measured from that bend's plane
// projected across the incoming straight's direction (0, with a warning, when the plane stands across that
// direction).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry/segment.h"
#include "geometry/vec3.h"

namespace analysis {

enum class BendRowKind { kBend, kBSpline };

// "bend" or "bspline".
const char* BendRowKindName(BendRowKind kind);

// One row of the table, in the order of travel.
struct BendRow {
  BendRowKind kind = BendRowKind::kBend;
  int bend = 0;             // 1..n along the centerline for a bend; 0 for a B-spline piece
  double length_mm = 0;     // L
  double rotation_deg = 0;  // R; 0 for a B-spline piece
  double angle_deg = 0;     // A; for a B-spline piece the angle between its end tangents
  double radius_mm = 0;     // the centerline bend radius; 0 for a sharp corner and for a B-spline piece
  double arc_mm = 0;        // the bend's arc length, or the B-spline piece's length
  // Where the straights before and after meet: tangent_start + r tan(A / 2) along the incoming direction. None for
  // a bend of 180 degrees, whose straights are parallel, and for a B-spline piece.
  std::optional<geometry::Vec3> intersection;
  geometry::Vec3 tangent_start{};  // where the bend (or piece) begins: the end of the straight before it
  geometry::Vec3 tangent_end{};    // where it ends: the start of the straight after it
};

// One point of the XYZ (intersection point) table. The table runs from the centerline's start (bend 0) through the
// intersection point of each bend to its end (bend n + 1). A bend of 180 degrees gives two points, both with its
// number: the corners of the two bends of 90 degrees it is made of (each tangent point moved r along its straight).
// B-spline pieces give none, so the table stands for the tube only where it has no B-spline piece.
struct XyzPoint {
  int bend = 0;
  geometry::Vec3 point{};
};

// A check that the tube may not be bent as drawn. bend is the bend's number, or 0 for the last straight.
struct BendTableWarning {
  int bend = 0;
  std::string message;
};

struct BendTable {
  std::vector<BendRow> rows;
  std::vector<XyzPoint> xyz;
  geometry::Vec3 start{};
  geometry::Vec3 end{};
  geometry::Vec3 start_direction{};  // unit tangent at the start
  double last_straight_mm = 0;       // after the last row
  double cut_length_mm = 0;          // the developed centerline length: every L, arc and piece and the last straight
  int bend_count = 0;                // rows of kind kBend
  std::vector<BendTableWarning> warnings;
};

struct BendTableOptions {
  // When set, each straight before a bend and the last straight (after a bend) shorter than this is warned of:
  // "bend 3: the straight before it, 4.2 mm, is shorter than the minimum straight of 10 mm".
  std::optional<double> min_straight_mm;
};

// The bend table of a centerline. Every bend whose radius differs from the most common radius (relatively by more
// than 1e-6; on a tie, the radius that comes first) is warned of, as it needs a second bend die. Throws
// std::invalid_argument for an empty chain, for segments (counted from 0) that do not meet end to start
// (geometry::EndsMeet), for an arc whose points are collinear, for a B-spline that fails geometry::CheckBSpline and
// for a corner that turns straight back.
BendTable BuildBendTable(const std::vector<geometry::Segment>& centerline, const BendTableOptions& options = {});

// One bend of a bend program: L, R, A (degrees) and the centerline bend radius, as in the table.
struct BendStep {
  double length_mm = 0;
  double rotation_deg = 0;
  double angle_deg = 0;
  double radius_mm = 0;
};

// A tube to be bent: where it starts, the direction of its first straight, the side toward which its first bend
// turns (any vector not along start_direction; its part across start_direction is used), its bends and its last
// straight.
struct BendProgram {
  geometry::Vec3 start{0, 0, 0};
  geometry::Vec3 start_direction{1, 0, 0};
  geometry::Vec3 first_bend_toward{0, 1, 0};
  std::vector<BendStep> bends;
  double last_straight_mm = 0;
};

// The centerline of a bend program: for each bend a line of its L (none for L = 0) and one arc of its angle and
// radius, then a line of the last straight (none for 0). Rotations follow the convention above, so that
// BuildBendTable gives the program back (but for a bend with L = 0 and R = 0 and the radius of the bend before it,
// which continues that bend's arc on its circle and reads back merged with it). Throws std::invalid_argument for a
// negative or non-finite length, an angle outside (0, 360), a radius that is not positive, or directions that are zero
// or along each other.
std::vector<geometry::Segment> SegmentsFromBendTable(const BendProgram& program);

}  // namespace analysis
