// Derivatives of any order of a B-spline curve, rational or not, with respect to its parameter: what the shape of a
// centerline (curvature needs the second, torsion the third) is computed from.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/bspline.h"
#include "geometry/vec3.h"

namespace analysis {

// For a curve that passes geometry::CheckBSpline: its point (entry 0) and its derivatives of orders 1 to `order`
// (entry k the k-th) at a parameter, clamped to the curve's range. A rational curve is differentiated exactly: the
// derivatives of its homogeneous form (w P, w) are the curves of lower degree whose poles are the scaled differences
// of its poles (de Boor's derivative form), divided out by the quotient rule. At an inner knot, where derivatives above
// the curve's continuity jump, the values are those of the span that starts at the knot (at the last parameter, of the
// last span).
std::vector<geometry::Vec3> BSplineDerivatives(const geometry::BSplineCurve& curve, double parameter, int order);

// The same for many parameters of one curve: the knot vector is expanded once, so that each evaluation costs only
// the work of its span, however many poles the curve has. Holds a copy of the curve.
class BSplineEvaluator {
 public:
  explicit BSplineEvaluator(geometry::BSplineCurve curve);
  const geometry::BSplineCurve& Curve() const { return curve_; }
  double FirstParameter() const { return flat_[static_cast<std::size_t>(curve_.degree)]; }
  double LastParameter() const { return flat_[curve_.poles.size()]; }
  std::vector<geometry::Vec3> Derivatives(double parameter, int order) const;

 private:
  geometry::BSplineCurve curve_;
  std::vector<double> flat_;  // the knots repeated by their multiplicities
};

}  // namespace analysis
