#include "analysis/bspline_derivatives.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace analysis {
namespace {

using geometry::Vec3;

// The basis functions that do not vanish on the span, of every degree up to `degree`: values[q][j] is the function of
// degree q that belongs to the pole span - q + j (Cox-de Boor, built up one degree at a time).
std::vector<std::vector<double>> BasisByDegree(const std::vector<double>& flat, std::size_t span, int degree,
                                               double t) {
  std::vector<std::vector<double>> values(static_cast<std::size_t>(degree) + 1);
  values[0] = {1.0};
  for (int q = 1; q <= degree; ++q) {
    const std::vector<double>& lower = values[static_cast<std::size_t>(q) - 1];
    std::vector<double>& current = values[static_cast<std::size_t>(q)];
    current.assign(static_cast<std::size_t>(q) + 1, 0.0);
    for (int j = 0; j <= q; ++j) {
      // The function of pole i = span - q + j, from the lower-degree functions of poles i and i + 1.
      const std::size_t i = span + static_cast<std::size_t>(j) - static_cast<std::size_t>(q);
      const std::size_t uq = static_cast<std::size_t>(q);
      double value = 0.0;
      if (j >= 1) {
        const double denominator = flat[i + uq] - flat[i];
        if (denominator > 0) value += (t - flat[i]) / denominator * lower[static_cast<std::size_t>(j) - 1];
      }
      if (j <= q - 1) {
        const double denominator = flat[i + uq + 1] - flat[i + 1];
        if (denominator > 0) value += (flat[i + uq + 1] - t) / denominator * lower[static_cast<std::size_t>(j)];
      }
      current[static_cast<std::size_t>(j)] = value;
    }
  }
  return values;
}

double Binomial(int n, int k) {
  double result = 1.0;
  for (int i = 1; i <= k; ++i) result = result * (n - k + i) / i;
  return result;
}

}  // namespace

std::vector<Vec3> BSplineDerivatives(const geometry::BSplineCurve& curve, double parameter, int order) {
  return BSplineEvaluator(curve).Derivatives(parameter, order);
}

BSplineEvaluator::BSplineEvaluator(geometry::BSplineCurve curve)
    : curve_(std::move(curve)), flat_(geometry::FlatKnots(curve_)) {}

std::vector<Vec3> BSplineEvaluator::Derivatives(double parameter, int order) const {
  const geometry::BSplineCurve& curve = curve_;
  const std::vector<double>& flat = flat_;
  const std::size_t poles = curve.poles.size();
  const std::size_t degree = static_cast<std::size_t>(curve.degree);
  const double t = std::clamp(parameter, flat[degree], flat[poles]);
  const std::size_t span = geometry::FindSpan(flat, poles, static_cast<int>(degree), t);
  const std::vector<std::vector<double>> by_degree = BasisByDegree(flat, span, curve.degree, t);

  // The derivatives of the homogeneous form (w P, w), from the differences of its poles: the k-th derivative is the
  // curve of degree p - k whose poles on the span are E(k, j) = (p - k + 1) / (u(s + j + 1) - u(s - p + j + k))
  // (E(k - 1, j + 1) - E(k - 1, j)). Differencing nearby poles first keeps the rounding of high derivatives
  // small where the poles lie close together.
  const std::size_t count = static_cast<std::size_t>(std::max(order, 0)) + 1;
  std::vector<Vec3> a(count, Vec3{0, 0, 0});
  std::vector<double> w(count, 0.0);
  std::vector<Vec3> local(degree + 1);
  std::vector<double> local_weight(degree + 1);
  for (std::size_t j = 0; j <= degree; ++j) {
    const std::size_t index = span - degree + j;
    local_weight[j] = curve.weights.empty() ? 1.0 : curve.weights[index];
    local[j] = geometry::Scale(curve.poles[index], local_weight[j]);
  }
  for (std::size_t k = 0; k < count && k <= degree; ++k) {
    if (k > 0) {
      for (std::size_t j = 0; j + k <= degree; ++j) {
        const double factor = static_cast<double>(degree - k + 1) / (flat[span + j + 1] - flat[span - degree + j + k]);
        local[j] = geometry::Scale(geometry::Sub(local[j + 1], local[j]), factor);
        local_weight[j] = (local_weight[j + 1] - local_weight[j]) * factor;
      }
    }
    const std::vector<double>& basis = by_degree[degree - k];
    for (std::size_t j = 0; j + k <= degree; ++j) {
      a[k] = geometry::Add(a[k], geometry::Scale(local[j], basis[j]));
      w[k] += basis[j] * local_weight[j];
    }
  }
  // The quotient rule: C^(k) = (a[k] - sum over i = 1..k of binomial(k, i) w[i] C^(k-i)) / w[0].
  std::vector<Vec3> result(count);
  for (std::size_t k = 0; k < count; ++k) {
    Vec3 numerator = a[k];
    for (std::size_t i = 1; i <= k; ++i) {
      const double factor = Binomial(static_cast<int>(k), static_cast<int>(i)) * w[i];
      numerator = geometry::Sub(numerator, geometry::Scale(result[k - i], factor));
    }
    result[k] = geometry::Scale(numerator, 1.0 / w[0]);
  }
  return result;
}

}  // namespace analysis
