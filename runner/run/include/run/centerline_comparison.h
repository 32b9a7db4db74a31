// A given centerline against the body's own: the body's centerline extracted beside the one the model gives, each
// given centerline paired with the extracted path nearest to it, and per curve of the given one the largest distance
// from it to that path (the sheath deviation of tube inspection: the radius of the thinnest tube around the
// extracted path that holds the curve), with the bend table of each.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "extraction/centerline_extraction.h"
#include "geometry/segment.h"
#include "geometry/vec3.h"
#include "run/bend_data.h"

namespace runner {

// How densely a given curve is sampled: points at equal steps of arc length no farther apart than this (mm), but no
// more than kMaxDeviationSamples steps on one curve.
inline constexpr double kDeviationSpacingMm = 0.01;
inline constexpr std::size_t kMaxDeviationSamples = 4000;
// Points per given curve, at equal steps of arc length with both ends, for the mean distance that pairs a given
// centerline with an extracted path.
inline constexpr std::size_t kPairingSamples = 16;

// One curve of a given centerline, in the order of travel (lines of zero length left out), against the extracted
// path. The distance to the path changes no faster than the arc length along the curve, so no point of the curve
// lies farther from the path than max_deviation_mm + sample_spacing_mm / 2; the largest sampled distance is then
// refined between the samples beside it.
struct PieceDeviation {
  std::size_t piece = 0;                                          // from 0 along the given centerline
  geometry::Segment::Kind kind = geometry::Segment::Kind::kLine;  // of the given curve
  double start_arc_length_mm = 0;
  double length_mm = 0;
  double max_deviation_mm = 0;
  geometry::Vec3 at{};          // the point of the given curve where the largest distance is reached
  double at_arc_length_mm = 0;  // along the given centerline
  geometry::Vec3 nearest{};     // the point of the extracted path nearest to `at`
  double sample_spacing_mm = 0;
};

// A path the body gave, as the comparison took it.
struct ComparedPath {
  std::string name;    // "centerline_1", "centerline_2", ... in the order of the body's solids
  std::string method;  // "analytic", "marched" or "mixed"
  double length = 0;
  double accuracy = 0;
  std::size_t solid = 0;
  std::vector<geometry::Segment> chain;  // its curves from its start to its end
};

struct CenterlineComparison {
  std::size_t centerline = 0;  // the given one
  std::size_t path = 0;        // the paired extracted path: the one of the least mean distance
  double mean_distance_mm = 0;
  double max_deviation_mm = 0;  // over all pieces
  std::vector<PieceDeviation> pieces;
  // The bend table of the paired path, taken in the given centerline's direction of travel (the path turned round
  // when its end lies nearer the given start than its start does), so that it reads beside the given one's.
  CenterlineBends extracted_bends;
};

struct CenterlineComparisons {
  std::vector<ComparedPath> paths;
  std::vector<CenterlineComparison> centerlines;  // one per given centerline
};

// The distance from a point to a segment: exact on lines and arcs; on a B-spline from the nearest of a sampling of
// each knot span, refined by Newton's method. Writes the nearest point to `nearest` when it is given.
double DistanceToSegment(const geometry::Segment& segment, const geometry::Vec3& point,
                         geometry::Vec3* nearest = nullptr);

// Each given centerline (a chain in the order of travel, as TravelChain gives it) against the paths, which must not be
// empty. A given centerline without a curve is paired with path 0 and has no piece.
std::vector<CenterlineComparison> CompareCenterlines(const std::vector<std::vector<geometry::Segment>>& given,
                                                     const std::vector<ComparedPath>& paths,
                                                     const BendDataOptions& options);

// The extraction's paths as chains of segments, named as the run names extracted centerlines. Throws
// std::invalid_argument for a curve that has no exact B-spline form.
std::vector<ComparedPath> ComparedPaths(const extraction::Extraction& extraction);

}  // namespace runner
