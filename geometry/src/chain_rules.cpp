/*
 * Tests the points and directions of a curve chain against fixed limits and words the messages for
 * failures. The tests return plain values and the message builders judge nothing, so the caller
 * must pair each check with its message. Lengths are in millimetres; angles are passed in radians
 * and printed in degrees.
 */
#include "geometry/chain_rules.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace geometry {

bool WithinFaithfulRange(const Vec3& point) { return IsFinite(point) && MaxAbs(point) <= kMaxCoordinate; }

std::string BeyondFaithfulRangeMessage(const Vec3& point) {
  const double magnitude = MaxAbs(point);
  // The gap to the next larger double, which grows with magnitude: at 1e6 it is 2^-33, about
  // 1.2e-10.
  const double spacing = std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
  std::ostringstream precise;
  // The default six digits could round a coordinate just past the limit to the limit itself.
  precise.precision(15);
  precise << magnitude;
  return FormatPoint(point) +
         " lies too far from the origin for its geometry to be computed faithfully: its coordinate of " +
         precise.str() + " mm is beyond the " + FormatNumber(kMaxCoordinate) +
         " mm within which coordinates are held finely enough for the joint gap of " + FormatNumber(kJointGap) +
         " mm (there they are held " + FormatNumber(spacing) + " mm apart); move the model nearer the origin";
}

bool ArcPointsCollinear(const Vec3& start, const Vec3& through, const Vec3& end) {
  const Vec3 u = Sub(through, start);
  const Vec3 v = Sub(end, start);
  const double nu = Norm(u);
  const double nv = Norm(v);
  // Coinciding points fix no single circle, so they count as collinear, even when only start and
  // end meet.
  if (nu <= kJointGap || nv <= kJointGap || Distance(end, through) <= kJointGap) return true;
  // |u x v| is |u||v| times the sine of their angle, so this bounds the sine without dividing.
  return Norm(Cross(u, v)) <= kCollinearSine * nu * nv;
}

bool EndsMeet(const Vec3& end, const Vec3& start) { return Distance(end, start) <= kJointGap; }

double JointAngle(const Vec3& incoming, const Vec3& outgoing) {
  // Needs no unit vectors and yields 0 to pi; a zero vector gives 0, which reads as tangent.
  return std::atan2(Norm(Cross(incoming, outgoing)), Dot(incoming, outgoing));
}

std::string KinkMessage(std::size_t before, std::size_t after, const Vec3& joint, double angle) {
  return "segments " + std::to_string(before) + " and " + std::to_string(after) + " are not tangent at their joint " +
         FormatPoint(joint) + ": they meet at " + FormatNumber(angle * 180 / kPi) + " degrees, more than the " +
         FormatNumber(kMaxKinkAngle * 180 / kPi) + " degrees a round transition allows";
}

std::string JointGapMessage(const Vec3& end, const Vec3& start, double tolerance) {
  return "their ends " + FormatPoint(end) + " and " + FormatPoint(start) + " are " +
         FormatNumber(Distance(end, start)) + " mm apart, more than the tolerance of " + FormatNumber(tolerance) +
         " mm";
}

std::string FormatNumber(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string FormatPoint(const Vec3& point) {
  return "(" + FormatNumber(point[0]) + ", " + FormatNumber(point[1]) + ", " + FormatNumber(point[2]) + ")";
}

std::string MaxSegmentLengthProblem(double length) {
  // An empty result means the length is acceptable; NaN fails the first comparison.
  if (length > 0 && std::isfinite(length)) return "";
  std::ostringstream given;
  given << length;
  return "must be a positive finite number of millimetres, got " + given.str();
}

}  // namespace geometry
