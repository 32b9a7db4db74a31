/*
 * Describes how a run's centerlines bend and how well the tube's sections hold their shape on the
 * bends. DescribeBends sorts the curves of each centerline into a chain that runs in one
 * direction, draws a bend table, turning and curvature from each chain, gives each instance its
 * local shape, and last checks the sections on arcs against the limits. The results go into the
 * run's bend data, and warnings go to the instances as well. Run it once per run, as a second call
 * would append the same warnings again.
 */
#include "run/bend_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <utility>

#include "analysis/centerline_position.h"
#include "analysis/centerline_shape.h"
#include "geometry/chain_rules.h"
#include "run/model_run.h"

namespace runner {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Samples of the curvature along a centerline: enough to follow a B-spline, while lines and arcs need only their
// ends.
constexpr double kCurvatureSamples = 200;

// A ratio as a percentage with at most one decimal: 0.091 -> "9.1", 0.08 -> "8".
std::string Percent(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", ratio * 100);
  std::string result = text;
  // Only a trailing ".0" is cut, after rounding: 0.0996 prints as "10.0" and becomes "10".
  if (result.size() > 2 && result.compare(result.size() - 2, 2, ".0") == 0) result.resize(result.size() - 2);
  return result;
}

}  // namespace

geometry::Segment ReversedSegment(geometry::Segment segment) {
  // The segment is a copy, so the caller's stays as it was. A line or an arc needs no more than
  // this swap, since an arc's through point still lies between its ends.
  std::swap(segment.start, segment.end);
  if (segment.kind != Segment::Kind::kBSpline) return segment;
  geometry::BSplineCurve& curve = segment.bspline;
  std::reverse(curve.poles.begin(), curve.poles.end());
  std::reverse(curve.weights.begin(), curve.weights.end());
  std::reverse(curve.multiplicities.begin(), curve.multiplicities.end());
  const double first = curve.knots.front(), last = curve.knots.back();
  std::reverse(curve.knots.begin(), curve.knots.end());
  // Mirroring the knots within their own range keeps them ascending and the range unchanged: 0, 1,
  // 3 are reversed to 3, 1, 0 and become 0, 2, 3. The knot list must not be empty.
  for (double& knot : curve.knots) knot = first + last - knot;
  return segment;
}

namespace {

// The fraction of the segment's arc length at which the instance's section lies: where the datum plane meets a line
// or an arc, else the middle.
double SectionFraction(const InstanceResult& instance) {
  const Segment& segment = instance.segment;
  const bool circular = segment.kind == Segment::Kind::kLine || segment.kind == Segment::Kind::kArc;
  const double length = SegmentLength(segment);
  // The negated comparison also catches a length that is not a number, and it keeps the division
  // below from a zero length.
  if (!instance.datum_plane || !circular || !(length > 0)) return 0.5;
  const standin::Point3d& p = instance.datum_plane->point;
  const analysis::CenterlinePosition position = analysis::LocateOnCenterline({segment}, 0, {p.X, p.Y, p.Z});
  // A datum point found 10 mm along a 40 mm segment gives 0.25; the clamp keeps rounding at the
  // ends from leaving the range.
  return std::clamp(position.arc_length / length, 0.0, 1.0);
}

std::optional<InstanceShape> ShapeOf(const InstanceResult& instance) {
  try {
    const analysis::LocalShape local = analysis::SegmentShapeAt(instance.segment, SectionFraction(instance));
    return InstanceShape{local.curvature, local.bend_radius_mm, local.torsion};
  } catch (const std::exception&) {
    return std::nullopt;  // a segment without a shape, as a line of zero length the plug-in refused
  }
}

// A straight shorter than the minimum, by the rule by which the table warns of it.
bool HasShortStraight(const analysis::BendTable& table, const std::optional<double>& minimum) {
  // Without a minimum nothing counts as short. The comparisons are strict, so a straight of
  // exactly the minimum passes, and the last straight is tested only when the table has a bend.
  if (!minimum) return false;
  for (const analysis::BendRow& row : table.rows) {
    if (row.kind == analysis::BendRowKind::kBend && row.length_mm < *minimum) return true;
  }
  return table.bend_count > 0 && table.last_straight_mm < *minimum;
}

}  // namespace

CenterlineBends DescribeCenterlineBends(std::size_t index, const std::vector<Segment>& chain,
                                        const BendDataOptions& options) {
  CenterlineBends bends;
  bends.centerline = index;
  // An empty chain returns early with an error text, so that its centerline still has an entry
  // while the other figures keep their defaults.
  if (chain.empty()) {
    bends.table_error = "the centerline has no segment of non-zero length";
    return bends;
  }
  // A chain the table refuses with invalid_argument only loses its table: the reason is kept as
  // text and the figures below are still worked out. Other exceptions pass to the caller.
  try {
    bends.table = analysis::BuildBendTable(chain, analysis::BendTableOptions{options.min_straight_mm});
    bends.short_straight = HasShortStraight(*bends.table, options.min_straight_mm);
  } catch (const std::invalid_argument& error) {
    bends.table_error = error.what();
  }
  bends.tortuosity = analysis::Tortuosity(chain);
  bends.total_turning_deg = analysis::TotalTurningAngle(chain) * 180 / kPi;
  double length = 0;
  for (const Segment& segment : chain) length += SegmentLength(segment);
  // The spacing follows the length, so a 400 mm chain is sampled every 2 mm; the floor keeps the
  // step above zero for a tiny chain.
  for (const analysis::ShapeSample& sample :
       analysis::SampleCenterlineShape(chain, std::max(length / kCurvatureSamples, 1e-6))) {
    bends.curvature.push_back({sample.arc_length_mm, sample.shape.curvature});
  }
  return bends;
}

namespace {

std::optional<double> MeanWall(const InstanceResult& instance) {
  if (!instance.sketch || !instance.sketch->metrics.wall_thickness) return std::nullopt;
  return instance.sketch->metrics.wall_thickness->mean;
}

// The sections on bends with their figures, and their warnings added to their instances.
BendQuality CheckBendSections(const BendDataOptions& options, RunResult& run) {
  std::map<std::size_t, std::pair<double, std::size_t>> straight_walls;  // per centerline: sum and count
  // The straights are gathered in a pass of their own, because a bend is compared with the mean
  // over all straight sections of its centerline, including those that come later in the run.
  for (const InstanceResult& instance : run.instances) {
    const std::optional<double> wall = MeanWall(instance);
    if (instance.segment.kind != Segment::Kind::kLine || !wall) continue;
    auto& [sum, count] = straight_walls[instance.centerline];
    sum += *wall;
    ++count;
  }
  BendQuality quality{options.ovality_limit, options.thinning_limit, {}};
  for (InstanceResult& instance : run.instances) {
    // Each arc instance gets an entry, even when it has no sketch; its ovality and thinning then
    // stay empty and raise no warning.
    if (instance.segment.kind != Segment::Kind::kArc) continue;
    BendSection section;
    section.instance = instance.index;
    section.centerline = instance.centerline;
    section.arc_length = instance.arc_length;
    const auto straight = straight_walls.find(instance.centerline);
    if (straight != straight_walls.end())
      section.straight_wall_mm = straight->second.first / static_cast<double>(straight->second.second);
    // Only a tube's section, a ring around its bore, is held to the limits: a section of another body on a bend
    // (a block cut along an arc) has the shape of that body.
    if (instance.sketch && instance.sketch->figures.has_region && instance.sketch->metrics.bore) {
      const SectionMetrics& metrics = instance.sketch->metrics;
      section.ovality = metrics.ovality;
      if (metrics.wall_thickness && section.straight_wall_mm && *section.straight_wall_mm > 0) {
        // The thinnest point on the bend is set against the mean straight wall: straights of 2.0
        // and 2.2 mm give 2.1, and a minimum of 1.89 gives a thinning of 0.1. A wall thicker than
        // that mean gives a negative value.
        section.thinning = 1 - metrics.wall_thickness->min / *section.straight_wall_mm;
      }
    }
    section.over_limit = BendQualityWarnings(section.ovality, section.thinning, options);
    instance.warnings.insert(instance.warnings.end(), section.over_limit.begin(), section.over_limit.end());
    quality.sections.push_back(std::move(section));
  }
  return quality;
}

}  // namespace

std::vector<std::string> BendQualityWarnings(const std::optional<double>& ovality,
                                             const std::optional<double>& thinning, const BendDataOptions& options) {
  std::vector<std::string> warnings;
  // The unrounded ratios are compared, and a value equal to its limit passes. The thinning limit
  // is optional, and without it thinning raises no warning.
  if (ovality && *ovality > options.ovality_limit) {
    warnings.push_back("ovality " + Percent(*ovality) + "% over the limit of " + Percent(options.ovality_limit) + "%");
  }
  if (thinning && options.thinning_limit && *thinning > *options.thinning_limit) {
    warnings.push_back("wall thinning " + Percent(*thinning) + "% over the limit of " +
                       Percent(*options.thinning_limit) + "%");
  }
  return warnings;
}

std::vector<Segment> TravelChain(const std::vector<Segment>& segments) {
  std::vector<Segment> chain;
  for (const Segment& segment : segments) {
    // A line without length has no direction to travel in, and left in the chain it would stand
    // between its neighbours.
    if (segment.kind == Segment::Kind::kLine && !(SegmentLength(segment) > 0)) continue;
    if (chain.empty()) {
      chain.push_back(segment);
      continue;
    }
    // The first curve keeps its direction unless only its start meets the second.
    if (chain.size() == 1 && !geometry::EndsMeet(chain[0].end, segment.start) &&
        !geometry::EndsMeet(chain[0].end, segment.end) &&
        (geometry::EndsMeet(chain[0].start, segment.start) || geometry::EndsMeet(chain[0].start, segment.end))) {
      // The first curve can be turned only once the second is known. If it runs from 10 to 0 and
      // the second from 10 to 20, only its start meets the second, so it becomes 0 to 10.
      chain[0] = ReversedSegment(chain[0]);
    }
    // This is read after the possible turn above, so it uses the new end. A segment that meets the
    // chain at neither end is added as it stands, leaving a gap.
    const bool forward = geometry::EndsMeet(chain.back().end, segment.start);
    chain.push_back(!forward && geometry::EndsMeet(chain.back().end, segment.end) ? ReversedSegment(segment) : segment);
  }
  return chain;
}

std::vector<std::vector<Segment>> CenterlineChains(const std::vector<standin::CenterlineCurve>& curves,
                                                   const std::vector<Segment>& segments, std::size_t centerline_count) {
  // One list per centerline, also for those without curves, so that a chain's position in the
  // result remains its centerline's index. Curves and segments pair by position, and a curve with
  // an index out of range is skipped.
  std::vector<std::vector<std::pair<double, const Segment*>>> along(centerline_count);
  for (std::size_t i = 0; i < curves.size() && i < segments.size(); ++i) {
    if (curves[i].centerline < along.size())
      along[curves[i].centerline].push_back({curves[i].start_arc_length, &segments[i]});
  }
  std::vector<std::vector<Segment>> chains;
  for (auto& curves_along : along) {
    // Curves with the same start keep their given order, so the chain does not depend on the sort.
    std::stable_sort(curves_along.begin(), curves_along.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Segment> ordered;
    ordered.reserve(curves_along.size());
    for (const auto& [start, segment] : curves_along) ordered.push_back(*segment);
    chains.push_back(TravelChain(ordered));
  }
  return chains;
}

void DescribeBends(const std::vector<standin::CenterlineCurve>& curves, const std::vector<Segment>& segments,
                   std::size_t centerline_count, const BendDataOptions& options, RunResult& run) {
  // The whole bend data is replaced first, since the tables and the quality are then stored in it.
  run.bends = BendData{options.min_straight_mm, {}, {}};
  const std::vector<std::vector<Segment>> chains = CenterlineChains(curves, segments, centerline_count);
  for (std::size_t c = 0; c < chains.size(); ++c)
    run.bends.tables.push_back(DescribeCenterlineBends(c, chains[c], options));
  for (InstanceResult& instance : run.instances) instance.shape = ShapeOf(instance);
  run.bends.quality = CheckBendSections(options, run);
}

}  // namespace runner
