#include "run/centerline_comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "analysis/centerline_shape.h"
#include "geometry/bspline.h"

namespace runner {
namespace {

using geometry::Add;
using geometry::Cross;
using geometry::Dot;
using geometry::Norm;
using geometry::Scale;
using geometry::Segment;
using geometry::Sub;
using geometry::Vec3;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

Vec3 ToVec3(const kernel::Point3d& p) { return {p.X, p.Y, p.Z}; }

// The nearest point of a line.
Vec3 NearestOnLine(const Segment& line, const Vec3& point) {
  const Vec3 d = Sub(line.end, line.start);
  const double length2 = Dot(d, d);
  if (!(length2 > 0)) return line.start;
  return Add(line.start, Scale(d, std::clamp(Dot(Sub(point, line.start), d) / length2, 0.0, 1.0)));
}

// The nearest point of an arc: the point of its circle in the direction of the point's foot on the circle's plane
// when that direction lies within the arc, else the nearer end (the distance to a point of the circle grows with the
// angle from that direction). A point on the circle's axis is as far from every point of it.
Vec3 NearestOnArc(const Segment& arc, const Vec3& point) {
  const geometry::Circle circle = geometry::CircleThrough(arc.start, arc.through, arc.end);
  const Vec3 a = Sub(arc.start, circle.center);
  const Vec3 b = Cross(circle.normal, a);
  const Vec3 offset = Sub(point, circle.center);
  const Vec3 foot = Sub(offset, Scale(circle.normal, Dot(offset, circle.normal)));
  if (!(Norm(foot) > 0)) return arc.start;
  const auto angle_of = [&](const Vec3& v) {
    const double angle = std::atan2(Dot(v, b), Dot(v, a));
    return angle < 0 ? angle + 2 * geometry::kPi : angle;
  };
  const double angle = angle_of(foot);
  if (angle <= angle_of(Sub(arc.end, circle.center))) {
    return Add(circle.center, Scale(foot, circle.radius / Norm(foot)));
  }
  return geometry::Distance(point, arc.start) <= geometry::Distance(point, arc.end) ? arc.start : arc.end;
}

// A box that holds the segment: a line's ends, an arc's whole circle, a B-spline's poles (a B-spline with positive
// weights lies in the hull of its poles).
struct Box {
  Vec3 low{kInfinity, kInfinity, kInfinity};
  Vec3 high{-kInfinity, -kInfinity, -kInfinity};

  void Hold(const Vec3& p, double margin = 0) {
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k] - margin);
      high[k] = std::max(high[k], p[k] + margin);
    }
  }
  double DistanceTo(const Vec3& p) const {
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
      const double d = std::max({low[k] - p[k], 0.0, p[k] - high[k]});
      sum += d * d;
    }
    return std::sqrt(sum);
  }
};

// One knot span of a B-spline within its range, and the box of the poles that shape it, which holds that stretch
// of the curve.
struct Span {
  double from = 0;
  double to = 0;
  Box box;
};

// A curve of a path, with what its distance needs: its box, and for a B-spline its spans and the parameter of the
// nearest point found last, from which the next point's search starts.
struct IndexedCurve {
  const Segment* segment = nullptr;
  Box box;
  std::vector<Span> spans;
  double hint = 0;
};

std::vector<Span> SpansOf(const geometry::BSplineCurve& curve) {
  std::vector<double> flat;
  for (std::size_t i = 0; i < curve.knots.size(); ++i) {
    flat.insert(flat.end(), static_cast<std::size_t>(curve.multiplicities[i]), curve.knots[i]);
  }
  const auto degree = static_cast<std::size_t>(curve.degree);
  const double first = geometry::FirstParameter(curve);
  const double last = geometry::LastParameter(curve);
  std::vector<Span> spans;
  for (std::size_t j = degree; j + 1 < flat.size() && j < curve.poles.size(); ++j) {
    const double from = std::max(flat[j], first);
    const double to = std::min(flat[j + 1], last);
    if (!(to > from)) continue;
    Span span{from, to, {}};
    for (std::size_t k = j - degree; k <= j; ++k) span.box.Hold(curve.poles[k]);
    spans.push_back(span);
  }
  return spans;
}

// The nearest point of a B-spline: Newton's method from the curve's hint, then every span whose box lies nearer than
// the best so far searched from the nearest of samples across it and refined; the spans farther off cannot hold a
// nearer point. The hint becomes the nearest parameter found.
Vec3 NearestOnBSpline(IndexedCurve& indexed, const Vec3& point) {
  constexpr int kSamplesPerSpan = 12;
  const geometry::BSplineCurve& curve = indexed.segment->bspline;
  double best = geometry::RefineNearestParameter(curve, point, indexed.hint);
  double best_distance = geometry::Distance(geometry::Evaluate(curve, best).point, point);
  for (const Span& span : indexed.spans) {
    if (!(span.box.DistanceTo(point) < best_distance)) continue;
    double start = span.from;
    double start_distance = kInfinity;
    for (int j = 0; j <= kSamplesPerSpan; ++j) {
      const double t = span.from + (span.to - span.from) * j / kSamplesPerSpan;
      const double d = geometry::Distance(geometry::Evaluate(curve, t).point, point);
      if (d < start_distance) start_distance = d, start = t;
    }
    if (start_distance < best_distance) best_distance = start_distance, best = start;
    const double t = geometry::RefineNearestParameter(curve, point, start);
    const double d = geometry::Distance(geometry::Evaluate(curve, t).point, point);
    if (d < best_distance) best_distance = d, best = t;
  }
  indexed.hint = best;
  return geometry::Evaluate(curve, best).point;
}

Box BoxOf(const Segment& segment) {
  Box box;
  if (segment.kind == Segment::Kind::kLine) {
    box.Hold(segment.start);
    box.Hold(segment.end);
  } else if (segment.kind == Segment::Kind::kArc) {
    const geometry::Circle circle = geometry::CircleThrough(segment.start, segment.through, segment.end);
    box.Hold(circle.center, circle.radius);
  } else {
    for (const Vec3& pole : segment.bspline.poles) box.Hold(pole);
  }
  return box;
}

IndexedCurve IndexCurve(const Segment& segment) {
  IndexedCurve indexed{&segment, BoxOf(segment), {}, 0};
  if (segment.kind == Segment::Kind::kBSpline) {
    indexed.spans = SpansOf(segment.bspline);
    indexed.hint = geometry::FirstParameter(segment.bspline);
  }
  return indexed;
}

// The distance from the point to the curve, and its nearest point.
double DistanceToCurve(IndexedCurve& curve, const Vec3& point, Vec3& nearest) {
  const Segment& segment = *curve.segment;
  switch (segment.kind) {
    case Segment::Kind::kLine:
      nearest = NearestOnLine(segment, point);
      break;
    case Segment::Kind::kArc:
      nearest = NearestOnArc(segment, point);
      break;
    case Segment::Kind::kBSpline:
      nearest = NearestOnBSpline(curve, point);
      break;
  }
  return geometry::Distance(point, nearest);
}

// A path whose curves are indexed, so that a point's distance skips the curves that cannot be nearer.
struct IndexedPath {
  std::vector<IndexedCurve> curves;
};

IndexedPath IndexPath(const std::vector<Segment>& chain) {
  IndexedPath path;
  path.curves.reserve(chain.size());
  for (const Segment& segment : chain) path.curves.push_back(IndexCurve(segment));
  return path;
}

// The distance from the point to the path, and the nearest point of it; `hint` is the curve to try first (the
// nearest one of the sample before), set to the nearest one found.
double DistanceToPath(IndexedPath& path, const Vec3& point, std::size_t& hint, Vec3* nearest) {
  std::vector<IndexedCurve>& curves = path.curves;
  double best = kInfinity;
  std::size_t best_curve = hint;
  Vec3 best_point{};
  const auto consider = [&](std::size_t i) {
    Vec3 on{};
    const double d = DistanceToCurve(curves[i], point, on);
    if (d < best) best = d, best_curve = i, best_point = on;
  };
  if (hint < curves.size()) consider(hint);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    if (i != hint && curves[i].box.DistanceTo(point) < best) consider(i);
  }
  hint = best_curve;
  if (nearest != nullptr) *nearest = best_point;
  return best;
}

Vec3 PointAt(const Segment& segment, double fraction) { return analysis::SegmentShapeAt(segment, fraction).point; }

// The mean distance of the given chain's pairing samples from the path.
double MeanDistance(const std::vector<Segment>& given, IndexedPath& path) {
  double sum = 0;
  std::size_t count = 0;
  std::size_t hint = 0;
  for (const Segment& segment : given) {
    for (std::size_t j = 0; j < kPairingSamples; ++j) {
      const double fraction = static_cast<double>(j) / static_cast<double>(kPairingSamples - 1);
      sum += DistanceToPath(path, PointAt(segment, fraction), hint, nullptr);
      ++count;
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : 0;
}

// The largest distance of the given curve from the path: dense samples, then golden-section search for the largest
// between the samples beside the largest sampled one.
PieceDeviation Deviation(const Segment& segment, IndexedPath& path, std::size_t& hint) {
  PieceDeviation piece;
  piece.kind = segment.kind;
  piece.length_mm = geometry::SegmentLength(segment);
  const auto steps = static_cast<std::size_t>(
      std::clamp(std::ceil(piece.length_mm / kDeviationSpacingMm), 1.0, static_cast<double>(kMaxDeviationSamples)));
  piece.sample_spacing_mm = piece.length_mm / static_cast<double>(steps);
  const auto distance_at = [&](double fraction) {
    return DistanceToPath(path, PointAt(segment, fraction), hint, nullptr);
  };
  std::size_t top = 0;
  double top_distance = -1;
  for (std::size_t j = 0; j <= steps; ++j) {
    const double d = distance_at(static_cast<double>(j) / static_cast<double>(steps));
    if (d > top_distance) top_distance = d, top = j;
  }
  double low = static_cast<double>(top == 0 ? 0 : top - 1) / static_cast<double>(steps);
  double high = static_cast<double>(std::min(top + 1, steps)) / static_cast<double>(steps);
  double best_fraction = static_cast<double>(top) / static_cast<double>(steps);
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int iteration = 0; iteration < 60 && high - low > 1e-12; ++iteration) {
    const double a = high - ratio * (high - low);
    const double b = low + ratio * (high - low);
    const double da = distance_at(a);
    const double db = distance_at(b);
    if (da > top_distance) top_distance = da, best_fraction = a;
    if (db > top_distance) top_distance = db, best_fraction = b;
    if (da < db) {
      low = a;
    } else {
      high = b;
    }
  }
  piece.at = PointAt(segment, best_fraction);
  piece.max_deviation_mm = DistanceToPath(path, piece.at, hint, &piece.nearest);
  piece.at_arc_length_mm = best_fraction * piece.length_mm;
  return piece;
}

// The path's chain in the given chain's direction of travel.
std::vector<Segment> AlongGiven(const std::vector<Segment>& given, const std::vector<Segment>& chain) {
  if (given.empty() || chain.empty()) return chain;
  const Vec3& start = given.front().start;
  if (geometry::Distance(start, chain.back().end) >= geometry::Distance(start, chain.front().start)) return chain;
  std::vector<Segment> reversed;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) reversed.push_back(ReversedSegment(*it));
  return reversed;
}

Segment SegmentOf(const kernel::CurveShape& curve) {
  const std::string kind = curve.Kind();
  if (kind == "line") return {Segment::Kind::kLine, ToVec3(curve.Start()), {}, ToVec3(curve.End()), {}};
  if (kind == "arc") {
    return {
        Segment::Kind::kArc, ToVec3(curve.Start()), ToVec3(curve.PointAtLengthFraction(0.5)), ToVec3(curve.End()), {}};
  }
  const std::optional<geometry::BSplineCurve> spline = curve.AsBSpline();
  if (!spline) throw std::invalid_argument("an extracted curve of kind " + kind + " has no exact B-spline form");
  return geometry::BSplineSegment(*spline);
}

}  // namespace

double DistanceToSegment(const Segment& segment, const Vec3& point, Vec3* nearest) {
  IndexedCurve curve = IndexCurve(segment);
  Vec3 on{};
  const double distance = DistanceToCurve(curve, point, on);
  if (nearest != nullptr) *nearest = on;
  return distance;
}

std::vector<CenterlineComparison> CompareCenterlines(const std::vector<std::vector<Segment>>& given,
                                                     const std::vector<ComparedPath>& paths,
                                                     const BendDataOptions& options) {
  if (paths.empty()) throw std::invalid_argument("no extracted path to compare the given centerlines with");
  std::vector<IndexedPath> indexed;
  indexed.reserve(paths.size());
  for (const ComparedPath& path : paths) indexed.push_back(IndexPath(path.chain));
  std::vector<CenterlineComparison> comparisons;
  for (std::size_t c = 0; c < given.size(); ++c) {
    CenterlineComparison comparison;
    comparison.centerline = c;
    comparison.mean_distance_mm = kInfinity;
    for (std::size_t p = 0; p < paths.size(); ++p) {
      const double mean = MeanDistance(given[c], indexed[p]);
      if (mean < comparison.mean_distance_mm) comparison.mean_distance_mm = mean, comparison.path = p;
    }
    if (given[c].empty()) comparison.mean_distance_mm = 0;
    IndexedPath& path = indexed[comparison.path];
    std::size_t hint = 0;
    double along = 0;
    for (std::size_t i = 0; i < given[c].size(); ++i) {
      PieceDeviation piece = Deviation(given[c][i], path, hint);
      piece.piece = i;
      piece.start_arc_length_mm = along;
      piece.at_arc_length_mm += along;
      along += piece.length_mm;
      comparison.max_deviation_mm = std::max(comparison.max_deviation_mm, piece.max_deviation_mm);
      comparison.pieces.push_back(piece);
    }
    comparison.extracted_bends =
        DescribeCenterlineBends(comparison.path, AlongGiven(given[c], paths[comparison.path].chain), options);
    comparisons.push_back(std::move(comparison));
  }
  return comparisons;
}

std::vector<ComparedPath> ComparedPaths(const extraction::Extraction& extraction) {
  std::vector<ComparedPath> paths;
  for (std::size_t p = 0; p < extraction.paths.size(); ++p) {
    const extraction::ExtractedCenterline& found = extraction.paths[p];
    ComparedPath path{
        "centerline_" + std::to_string(p + 1), found.method, found.length, found.accuracy, found.solid, {}};
    for (const kernel::CurveShape& curve : found.curves) path.chain.push_back(SegmentOf(curve));
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace runner
