/*
 * Checks, evaluates and measures B-spline curves held as poles, weights, knots and multiplicities.
 * Except for the checks, the work rests on the flat knot vector: FindSpan picks the span holding a
 * parameter, BasisDerivatives weighs the degree + 1 poles acting there, and EvaluateOnKnots sums
 * them into a point and two derivatives. Length, nearest-parameter search and end tangents are
 * built on that evaluation. CheckBSpline has to pass first, since the numeric functions index and
 * divide without testing their input. No state is kept between calls.
 */
#include "geometry/bspline.h"

#include <algorithm>
#include <cmath>

#include "geometry/chain_rules.h"

namespace geometry {
namespace {

std::string Indexed(const char* part, std::size_t index) {
  return std::string(part) + "[" + std::to_string(index) + "]";
}

// The non-zero basis functions of the span and their first two derivatives: ders[k][j] is the k-th derivative of
// the basis function of pole span - degree + j.
std::vector<std::vector<double>> BasisDerivatives(const std::vector<double>& flat, std::size_t span, int degree,
                                                  double t) {
  // One table serves both purposes: on and above the diagonal ndu[r][j] is the value of the r-th
  // basis function of degree j, and below it ndu[j][r] is the knot difference that the recurrence
  // divides by. The derivative pass further down reuses both halves.
  const int p = degree;
  const auto at = [&](long index) { return flat[static_cast<std::size_t>(index)]; };
  const long s = static_cast<long>(span);
  std::vector<std::vector<double>> ndu(p + 1, std::vector<double>(p + 1, 0.0));
  // left[j] is the distance from t back to the j-th knot counting down from the span's start,
  // right[j] the distance ahead to the j-th knot counting up from its end.
  std::vector<double> left(p + 1), right(p + 1);
  ndu[0][0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = t - at(s + 1 - j);
    right[j] = at(s + j) - t;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      // This difference reaches from a knot at or before flat[span] to one at or after flat[span +
      // 1], so a non-empty span keeps it above zero and the divisions are defined.
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  constexpr int kOrders = 2;
  std::vector<std::vector<double>> ders(kOrders + 1, std::vector<double>(p + 1, 0.0));
  // The last column holds the values of full degree. For flat knots 0,0,0,1,1,1, degree 2 and t =
  // 0.5 it is 0.25, 0.5, 0.25.
  for (int j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];
  // Two rows of coefficients take turns: row s1 holds those of derivative order k - 1 while row s2
  // receives those of order k, and the swap at the end of each round exchanges them.
  std::vector<std::vector<double>> a(2, std::vector<double>(std::max(p, kOrders) + 1, 0.0));
  for (int r = 0; r <= p; ++r) {
    int s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int k = 1; k <= kOrders; ++k) {
      double d = 0.0;
      // pk is the degree of the lower basis functions that the k-th derivative combines. For
      // degree 1 and k = 2 it is -1; then both conditions below fail and the loop is empty, so ndu
      // is not read at a negative index and the second derivative stays 0.
      const int rk = r - k, pk = p - k;
      if (r >= k) {
        a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
        d = a[s2][0] * ndu[rk][pk];
      }
      // j1 and j2 trim the sum to lower-degree functions that are non-zero on this span, which
      // also keeps rk + j inside the table.
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = r - 1 <= pk ? k - 1 : p - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
        d += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
        d += a[s2][k] * ndu[r][pk];
      }
      ders[k][r] = d;
      std::swap(s1, s2);
    }
  }
  // The loops above leave out the constant factor of each order: p for the first derivative and p
  // * (p - 1) for the second, so 3 and 6 for a cubic. In the degree 2 example the first
  // derivatives become -1, 0, 1.
  double factor = p;
  for (int k = 1; k <= kOrders; ++k) {
    for (int j = 0; j <= p; ++j) ders[k][j] *= factor;
    factor *= p - k;
  }
  return ders;
}

// At least two knots, finite, distinct and increasing.
std::optional<BSplineProblem> KnotProblem(const BSplineCurve& curve) {
  if (curve.knots.size() < 2) return BSplineProblem{"knots", "expected at least 2 knots"};
  for (std::size_t i = 0; i < curve.knots.size(); ++i) {
    if (!std::isfinite(curve.knots[i])) return BSplineProblem{Indexed("knots", i), "expected a finite number"};
    // Equal neighbours are refused too: knots 0, 1, 1, 2 fail at knots[2], and the repeat belongs
    // in multiplicities as 1, 2, 1.
    if (i > 0 && !(curve.knots[i] > curve.knots[i - 1])) {
      return BSplineProblem{Indexed("knots", i), "must exceed knots[" + std::to_string(i - 1) +
                                                     "]: knots are distinct and increasing, repeats are "
                                                     "multiplicities"};
    }
  }
  return std::nullopt;
}

// One multiplicity per knot, from 1 to the degree inside and to the degree + 1 at the end knots.
std::optional<BSplineProblem> MultiplicityProblem(const BSplineCurve& curve) {
  const int p = curve.degree;
  if (curve.multiplicities.size() != curve.knots.size()) {
    return BSplineProblem{"multiplicities", "expected one per knot: " + std::to_string(curve.knots.size()) +
                                                " knots but " + std::to_string(curve.multiplicities.size()) +
                                                " multiplicities"};
  }
  for (std::size_t i = 0; i < curve.multiplicities.size(); ++i) {
    const bool end = i == 0 || i + 1 == curve.multiplicities.size();
    // A knot repeated as often as the degree still leaves the curve continuous; one more repeat
    // inside could break it apart, while at an end it merely makes the curve start or stop at its
    // outermost pole. A cubic thus allows 3 inside and 4 at the ends.
    const int limit = end ? p + 1 : p;
    const int m = curve.multiplicities[i];
    if (m < 1 || m > limit) {
      return BSplineProblem{Indexed("multiplicities", i),
                            "must be from 1 to " + std::to_string(limit) +
                                (end ? " (degree + 1 at an end knot)" : " (the degree, inside)")};
    }
  }
  return std::nullopt;
}

// As many poles as the knots and multiplicities call for, at least degree + 1 of them, each finite.
std::optional<BSplineProblem> PoleProblem(const BSplineCurve& curve) {
  const int p = curve.degree;
  long sum = 0;
  for (const int m : curve.multiplicities) sum += m;
  // Signed on purpose: few repeats can make this negative, as 1 + 1 - 3 - 1 = -2 for a cubic,
  // which an unsigned count would wrap to a huge number. Multiplicities 4, 1, 4 with degree 3 call
  // for 5 poles.
  const long expected = sum - p - 1;
  if (static_cast<long>(curve.poles.size()) != expected) {
    return BSplineProblem{"poles", "expected " + std::to_string(expected) +
                                       " poles (the sum of the multiplicities minus the degree minus 1), got " +
                                       std::to_string(curve.poles.size())};
  }
  if (expected < p + 1) {
    return BSplineProblem{"poles", "a curve of degree " + std::to_string(p) + " needs at least " +
                                       std::to_string(p + 1) + " poles; the knots and multiplicities give " +
                                       std::to_string(expected)};
  }
  for (std::size_t i = 0; i < curve.poles.size(); ++i) {
    if (!IsFinite(curve.poles[i])) return BSplineProblem{Indexed("poles", i), "expected finite coordinates"};
  }
  return std::nullopt;
}

// No weights, or one finite positive weight per pole.
std::optional<BSplineProblem> WeightProblem(const BSplineCurve& curve) {
  if (curve.weights.empty()) return std::nullopt;
  if (curve.weights.size() != curve.poles.size()) {
    return BSplineProblem{"weights", "expected one per pole: " + std::to_string(curve.poles.size()) + " poles but " +
                                         std::to_string(curve.weights.size()) + " weights"};
  }
  for (std::size_t i = 0; i < curve.weights.size(); ++i) {
    // Positive weights keep the denominator w[0] in EvaluateOnKnots above zero, as basis functions
    // are not negative within their span.
    if (!(std::isfinite(curve.weights[i]) && curve.weights[i] > 0)) {
      return BSplineProblem{Indexed("weights", i), "must be a finite positive number"};
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<double> FlatKnots(const BSplineCurve& curve) {
  std::vector<double> flat;
  // Knots 0, 1, 2 with multiplicities 3, 1, 3 give 0, 0, 0, 1, 2, 2, 2. Multiplicities must
  // already be checked, because a negative one would convert to an enormous repeat count.
  for (std::size_t i = 0; i < curve.knots.size(); ++i) flat.insert(flat.end(), curve.multiplicities[i], curve.knots[i]);
  return flat;
}

std::size_t FindSpan(const std::vector<double>& flat, std::size_t poles, int degree, double t) {
  const std::size_t p = static_cast<std::size_t>(degree);
  // The last parameter lies in no half-open span, so it takes the span that ends there. The walk
  // back passes repeats of that knot, which occur when the end multiplicity is below degree + 1
  // and the range stops at an inner knot.
  if (t >= flat[poles]) {
    std::size_t k = poles - 1;
    while (k > p && flat[k] >= flat[poles]) --k;
    return k;
  }
  // Finds the first knot beyond t and steps back one. With flat knots 0, 0, 0, 1, 2, 2, 2, degree
  // 2 and 4 poles, t = 0.5 gives 2 and t = 1 gives 3, so an inner knot belongs to the span on its
  // right. A t below flat[degree] would give degree - 1, which callers must prevent.
  const auto upper = std::upper_bound(flat.begin() + static_cast<std::ptrdiff_t>(p),
                                      flat.begin() + static_cast<std::ptrdiff_t>(poles), t);
  return static_cast<std::size_t>(upper - flat.begin()) - 1;
}

std::optional<BSplineProblem> CheckBSpline(const BSplineCurve& curve) {
  if (curve.degree < 1 || curve.degree > kMaxBSplineDegree) {
    return BSplineProblem{"degree", "must be a whole number from 1 to " + std::to_string(kMaxBSplineDegree)};
  }
  // The order matters: multiplicity limits need a valid degree, the pole count needs valid
  // multiplicities, and the weights are matched against a checked pole count. The first problem
  // found is the one reported.
  if (std::optional<BSplineProblem> problem = KnotProblem(curve)) return problem;
  if (std::optional<BSplineProblem> problem = MultiplicityProblem(curve)) return problem;
  if (std::optional<BSplineProblem> problem = PoleProblem(curve)) return problem;
  if (std::optional<BSplineProblem> problem = WeightProblem(curve)) return problem;
  // PoleProblem has ensured at least two finite poles, so front() exists. Poles count as
  // coinciding when each lies within the joint gap of the first, not only when they are equal.
  const bool all_coincide = std::all_of(curve.poles.begin(), curve.poles.end(),
                                        [&](const Vec3& pole) { return EndsMeet(pole, curve.poles.front()); });
  if (all_coincide) return BSplineProblem{"poles", "all poles coincide, so the curve has no length"};
  return std::nullopt;
}

double FirstParameter(const BSplineCurve& curve) { return FlatKnots(curve)[static_cast<std::size_t>(curve.degree)]; }

double LastParameter(const BSplineCurve& curve) { return FlatKnots(curve)[curve.poles.size()]; }

namespace {

// Evaluate with the curve's flat knots made once by the caller: a curve of many poles is evaluated many times.
CurveDerivatives EvaluateOnKnots(const BSplineCurve& curve, const std::vector<double>& flat, double parameter) {
  const std::size_t n = curve.poles.size();
  // Clamping keeps FindSpan at or above the degree; otherwise the pole index below would wrap
  // around zero.
  const double t = std::clamp(parameter, flat[static_cast<std::size_t>(curve.degree)], flat[n]);
  const std::size_t span = FindSpan(flat, n, curve.degree, t);
  const std::vector<std::vector<double>> ders = BasisDerivatives(flat, span, curve.degree, t);
  // Homogeneous sums: a[k] = sum of N_j^(k) w_j P_j, w[k] = sum of N_j^(k) w_j.
  Vec3 a[3] = {};
  double w[3] = {};
  for (int j = 0; j <= curve.degree; ++j) {
    const std::size_t index = span - static_cast<std::size_t>(curve.degree) + static_cast<std::size_t>(j);
    const double weight = curve.weights.empty() ? 1.0 : curve.weights[index];
    for (int k = 0; k < 3; ++k) {
      a[k] = Add(a[k], Scale(curve.poles[index], ders[k][j] * weight));
      w[k] += ders[k][j] * weight;
    }
  }
  CurveDerivatives result;
  result.point = Scale(a[0], 1.0 / w[0]);
  // The quotient rule for a[0] / w[0], where each order uses the results before it, so point,
  // first and second must be computed in this order. Without weights the basis functions sum to 1,
  // so w is 1, 0, 0 and the results are just the sums in a.
  result.first = Scale(Sub(a[1], Scale(result.point, w[1])), 1.0 / w[0]);
  result.second = Scale(Sub(Sub(a[2], Scale(result.first, 2 * w[1])), Scale(result.point, w[2])), 1.0 / w[0]);
  return result;
}

}  // namespace

CurveDerivatives Evaluate(const BSplineCurve& curve, double parameter) {
  return EvaluateOnKnots(curve, FlatKnots(curve), parameter);
}

double RefineNearestParameter(const BSplineCurve& curve, const Vec3& point, double start) {
  const std::vector<double> flat = FlatKnots(curve);
  const double first = flat[static_cast<std::size_t>(curve.degree)];
  const double last = flat[curve.poles.size()];
  double t = std::clamp(start, first, last);
  for (int iteration = 0; iteration < 50; ++iteration) {
    const CurveDerivatives d = EvaluateOnKnots(curve, flat, t);
    const Vec3 offset = Sub(d.point, point);
    // Slope and curvature are the first and second derivatives of half the squared distance. On a
    // straight curve from (0, 0, 0) to (10, 0, 0) over 0 to 1, with the point (3, 4, 0) and start
    // 0, they are -30 and 100, so one step lands on 0.3.
    const double slope = Dot(offset, d.first);
    const double curvature = Dot(d.first, d.first) + Dot(offset, d.second);
    // Without positive curvature a Newton step could head for a maximum or divide by zero, so the
    // current parameter is returned as it is. The negated test also stops on NaN.
    if (!(curvature > 0)) break;
    const double next = std::clamp(t - slope / curvature, first, last);
    // The limit is absolute for parameters up to 1 in magnitude and relative beyond. A step held
    // at an end of the range leaves t unchanged and so settles as well.
    const bool settled = std::abs(next - t) <= 1e-15 * std::max(1.0, std::abs(t));
    t = next;
    if (settled) break;
  }
  return t;
}

double BSplineLength(const BSplineCurve& curve) {
  // 8-point Gauss-Legendre nodes and weights on [-1, 1], over four pieces of each knot span.
  static constexpr double kNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
  static constexpr double kWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                         0.1012285362903763};
  constexpr int kPieces = 4;
  const std::vector<double> flat = FlatKnots(curve);
  const double first = flat[static_cast<std::size_t>(curve.degree)];
  const double last = flat[curve.poles.size()];
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < curve.knots.size(); ++i) {
    // Knot spans may lie outside the curve's range when an end multiplicity is below degree + 1.
    // For degree 2 and knots 0 to 5 used once each, only 2 to 3 counts; the others shrink to
    // nothing and are skipped.
    const double a = std::max(curve.knots[i], first);
    const double b = std::min(curve.knots[i + 1], last);
    if (!(b > a)) continue;
    for (int piece = 0; piece < kPieces; ++piece) {
      const double lo = a + (b - a) * piece / kPieces;
      const double hi = a + (b - a) * (piece + 1) / kPieces;
      const double mid = (lo + hi) / 2;
      const double half = (hi - lo) / 2;
      for (int k = 0; k < 4; ++k) {
        // The nodes are symmetric about the middle, so each stored one serves both sides.
        // Multiplying by half scales the rule from [-1, 1] to the piece, and the norm of the first
        // derivative is the speed being integrated.
        for (double sign : {-1.0, 1.0})
          length += kWeights[k] * half * Norm(EvaluateOnKnots(curve, flat, mid + sign * half * kNodes[k]).first);
      }
    }
  }
  return length;
}

Vec3 BSplineEndTangent(const BSplineCurve& curve, bool at_end) {
  const CurveDerivatives end = Evaluate(curve, at_end ? LastParameter(curve) : FirstParameter(curve));
  double extent = 0.0;
  for (const Vec3& pole : curve.poles) extent = std::max(extent, Distance(pole, curve.poles.front()));
  const double span = LastParameter(curve) - FirstParameter(curve);
  // Multiplying by the parameter span makes the test independent of how the curve is
  // parameterised: it compares a length with the poles' greatest distance from the first pole. At
  // the end the second derivative is negated because just before it the first derivative points
  // against the second.
  if (Norm(end.first) * span > 1e-12 * extent) return Unit(end.first);
  // Where the first derivative vanishes the curve leaves along the second, in the direction of travel.
  return Unit(at_end ? Scale(end.second, -1.0) : end.second);
}

}  // namespace geometry
