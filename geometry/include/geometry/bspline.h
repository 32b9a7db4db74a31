// A B-spline curve as a plain value, rational or not, with the rules that its parts must fit and its evaluation.
//
// The curve is open (not periodic). Its knot vector is the knots each repeated by its multiplicity; with n poles
// and degree p the curve runs over the parameters from the (p+1)-th to the (n+1)-th entry of that vector, so that
// a curve whose end knots have multiplicity p+1 starts at its first pole and ends at its last.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "geometry/vec3.h"

namespace geometry {

// The highest degree the host's geometry holds.
inline constexpr int kMaxBSplineDegree = 25;

struct BSplineCurve {
  int degree = 0;
  std::vector<Vec3> poles;
  std::vector<double> weights;      // empty for a non-rational curve, else one positive weight per pole
  std::vector<double> knots;        // distinct values, strictly increasing
  std::vector<int> multiplicities;  // one per knot
};

// What does not fit: the part (relative to the curve: "degree", "poles", "weights[2]", "knots[1]",
// "multiplicities[0]", or empty for the curve as a whole) and why.
struct BSplineProblem {
  std::string part;
  std::string detail;
};

// Nothing when the parts fit together: degree 1 to kMaxBSplineDegree; at least two knots, finite and strictly
// increasing; one multiplicity per knot, each at least 1 and at most the degree (at most degree + 1 at the ends);
// as many poles as the multiplicities' sum minus degree minus 1, and at least degree + 1 of them, all finite; no
// weights or one finite positive weight per pole; and poles that do not all coincide.
std::optional<BSplineProblem> CheckBSpline(const BSplineCurve& curve);

// For a curve that passes CheckBSpline:
// the parameters of its start and end;
// The knots repeated by their multiplicities.
std::vector<double> FlatKnots(const BSplineCurve& curve);
// The index k of the non-empty knot span [flat[k], flat[k+1]) of the flat knots that holds the parameter, with
// degree <= k < number of poles; the last non-empty span for the last parameter.
std::size_t FindSpan(const std::vector<double>& flat, std::size_t poles, int degree, double t);

double FirstParameter(const BSplineCurve& curve);
double LastParameter(const BSplineCurve& curve);
// its point and its first and second derivatives at a parameter (clamped to the curve's range);
struct CurveDerivatives {
  Vec3 point;
  Vec3 first;
  Vec3 second;
};
CurveDerivatives Evaluate(const BSplineCurve& curve, double parameter);
// its length, by Gauss quadrature over its knot spans.
// The parameter nearest `start` at which the curve's point is nearest `point`, by Newton's method on the squared
// distance, within the curve's parameter range: a local refinement of a good start.
double RefineNearestParameter(const BSplineCurve& curve, const Vec3& point, double start);

double BSplineLength(const BSplineCurve& curve);
// The unit tangent in the direction of travel at the start (at_end false) or end, taken from the second derivative
// where the first vanishes (a repeated end pole); zero when neither gives a direction.
Vec3 BSplineEndTangent(const BSplineCurve& curve, bool at_end);

}  // namespace geometry
