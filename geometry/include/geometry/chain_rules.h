// The rules that a chain of segments must keep, shared by everything that reads, builds or sweeps one: how far from
// the origin geometry stays faithful, when three points define an arc, when consecutive segments meet, and how
// sharply a swept tube may turn at a joint.
#pragma once

#include <cstddef>
#include <string>

#include "geometry/vec3.h"

namespace geometry {

// Consecutive segments meet when the end of one and the start of the next lie at most this far apart (mm).
inline constexpr double kJointGap = 1e-6;
// Tangents at a joint that differ by at most this angle (radians) are the same: the joint is smooth.
inline constexpr double kJointAngle = 1e-6;
// A tube's joint may turn by at most this angle (radians); a sharper one has no round transition.
inline constexpr double kMaxKinkAngle = kPi / 3;
// A tube's joint that turns by at most this angle (radians) is swept straight on, the walls straying by at most
// R * angle^2 / 2; a larger one gets a round transition.
inline constexpr double kSmallKinkAngle = 1e-3;
// Three points of an arc are collinear when the sine of the angle at the start is at most this.
inline constexpr double kCollinearSine = 1e-9;
// Doubles of magnitude M lie about M * 2^-52 apart. Up to this magnitude (mm) that spacing stays below 1.5e-8 mm, a
// sixtieth of the joint gap, so that the absolute tolerances of the rules and of the host's geometry hold; farther
// from the origin, points that the rules tell apart may be rounded together and no section is faithful.
inline constexpr double kMaxCoordinate = 1e8;

// True when the point is finite and no coordinate exceeds kMaxCoordinate in magnitude.
bool WithinFaithfulRange(const Vec3& point);
// Why a point beyond the faithful range is refused, with the spacing of coordinates where it lies.
std::string BeyondFaithfulRangeMessage(const Vec3& point);

// True when the three points define no arc: two of them lie within the joint gap of each other, or the sine of the
// angle at the start between the chord and the through point is at most kCollinearSine.
bool ArcPointsCollinear(const Vec3& start, const Vec3& through, const Vec3& end);

// True when a segment ending at `end` and one starting at `start` meet.
bool EndsMeet(const Vec3& end, const Vec3& start);

// The angle (radians, 0 to pi) between the incoming and the outgoing tangent at a joint.
double JointAngle(const Vec3& incoming, const Vec3& outgoing);

// The refusal of a tube's joint that turns by more than kMaxKinkAngle: "segments A and B are not tangent at their
// joint (x, y, z): they meet at D degrees, more than the 60 degrees a round transition allows".
std::string KinkMessage(std::size_t before, std::size_t after, const Vec3& joint, double angle);

// Why the end of one curve and the start (or end) of another that should meet do not: "their ends (x, y, z) and
// (x, y, z) are D mm apart, more than the tolerance of T mm".
std::string JointGapMessage(const Vec3& end, const Vec3& start, double tolerance);

// Numbers and points as messages show them: six significant digits.
// What is wrong with a maximum segment length (mm), the length a centerline is split by: empty for a positive finite
// number, else "must be a positive finite number of millimetres, got X". Every place that takes one checks it here.
std::string MaxSegmentLengthProblem(double length);

std::string FormatNumber(double value);
std::string FormatPoint(const Vec3& point);

}  // namespace geometry
