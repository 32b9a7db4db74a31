// What a run tells of its centerlines as a tube to be bent: the bend table of each centerline, its shape along the
// arc length (curvature, bend radius, torsion at each section, tortuosity and total turning), and the quality of
// the sections on its bends (ovality and wall thinning against limits).
//
// The bend table and the turning are notes for whoever bends the tube: they never change the run's exit status, but
// for a straight shorter than a minimum straight that was asked for. A section on a bend over a quality limit is a
// warning of its instance, as any other problem of its section.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/bend_table.h"
#include "geometry/segment.h"
#include "standin/driver.h"

namespace runner {

struct RunResult;

struct BendDataOptions {
  // A straight (before a bend, or the last one after a bend) shorter than this is warned of, and makes the run's
  // exit status 1: the bender cannot grip the tube there.
  std::optional<double> min_straight_mm;
  double ovality_limit = 0.08;           // ratio (0.08 is 8%)
  std::optional<double> thinning_limit;  // ratio; none: thinning is reported, not checked
};

// The shape of the centerline at an instance's mid-curve point (at the middle of its segment without a datum plane).
struct InstanceShape {
  double curvature_per_mm = 0;
  std::optional<double> bend_radius_mm;  // none where the centerline is straight
  double torsion_per_mm = 0;
};

struct CurvatureSample {
  double arc_length_mm = 0;
  double curvature_per_mm = 0;
};

// One centerline as a tube to be bent.
struct CenterlineBends {
  std::size_t centerline = 0;
  std::optional<analysis::BendTable> table;  // none when its chain gives no table
  std::string table_error;                   // why there is none
  bool short_straight = false;               // a straight shorter than the minimum straight that was asked for
  std::optional<double> tortuosity;          // none for a closed path
  double total_turning_deg = 0;
  std::vector<CurvatureSample> curvature;  // along the arc length, two samples at each joint
};

// A section on a bend (its segment an arc, or a piece of one) and its figures against the limits; only a section
// around a bore (a tube's) has figures.
struct BendSection {
  std::size_t instance = 0;
  std::size_t centerline = 0;
  double arc_length = 0;
  std::optional<double> ovality;           // none without a region
  std::optional<double> thinning;          // 1 - min wall / straight wall; none without either
  std::optional<double> straight_wall_mm;  // the mean wall of the sections on the centerline's straights
  std::vector<std::string> over_limit;     // one warning per figure over its limit
};

struct BendQuality {
  double ovality_limit = 0.08;
  std::optional<double> thinning_limit;
  std::vector<BendSection> sections;
};

// What a run found of its centerlines as tubes to be bent.
struct BendData {
  std::optional<double> min_straight_mm;  // as asked for
  std::vector<CenterlineBends> tables;    // one per centerline
  BendQuality quality;
};

// The warnings of a section on a bend: "ovality 9.1% over the limit of 8%", "wall thinning 12% over the limit of
// 10%". A figure at its limit is within it.
std::vector<std::string> BendQualityWarnings(const std::optional<double>& ovality,
                                             const std::optional<double>& thinning, const BendDataOptions& options);

// The chain of a centerline in the order of travel from its host curves' segments: lines of zero length left out,
// and a curve that runs against the travel turned round.
std::vector<geometry::Segment> TravelChain(const std::vector<geometry::Segment>& segments);

// The segment run the other way: its start and end swapped, a B-spline's poles, weights and knots reversed.
geometry::Segment ReversedSegment(geometry::Segment segment);

// The centerline curves before any split (`curves` and the segment each stands for, `segments`), centerline by
// centerline, each as its TravelChain in the order of its curves along it.
std::vector<std::vector<geometry::Segment>> CenterlineChains(const std::vector<standin::CenterlineCurve>& curves,
                                                             const std::vector<geometry::Segment>& segments,
                                                             std::size_t centerline_count);

// The bend table, tortuosity, turning and curvature of one centerline's chain, numbered `index`.
CenterlineBends DescribeCenterlineBends(std::size_t index, const std::vector<geometry::Segment>& chain,
                                        const BendDataOptions& options);

// Fills the run's bend tables, bend quality and each instance's shape, from the centerline curves before any split
// (`curves` and the segment each stands for, `segments`) and the instances' measured sections; adds the warnings of
// sections over a quality limit to their instances.
void DescribeBends(const std::vector<standin::CenterlineCurve>& curves, const std::vector<geometry::Segment>& segments,
                   std::size_t centerline_count, const BendDataOptions& options, RunResult& run);

}  // namespace runner
