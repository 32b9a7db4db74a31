/*
 * Turns a run's results into CSV text with one header row and one row per instance. Each row is
 * put together from left to right: the identifying fields, the sketch's block, the status pair,
 * then the shape's three fields. Where an instance has no sketch or no shape, empty fields take
 * the place of that block, so that later values stay under their headings. One length per row, its
 * section size, sets the scale that number formatting gets for lengths, and its square and
 * reciprocal serve areas and curvatures.
 */
#include "outputs/sections_csv.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "outputs/csv_text.h"
#include "outputs/output_text.h"

namespace runner {
namespace {

// The order here is the order in which SectionsCsv and SketchFields push their values; nothing
// checks the match, so a column added, moved or removed here needs the same change there.
constexpr const char* kColumns[] = {"instance",
                                    "centerline",
                                    "arc_length_mm",
                                    "segment_kind",
                                    "sketch",
                                    "region",
                                    "loops_around",
                                    "other_loops",
                                    "net_area_mm2",
                                    "perimeter_mm",
                                    "equivalent_diameter_mm",
                                    "bore_area_mm2",
                                    "bore_perimeter_mm",
                                    "hydraulic_diameter_mm",
                                    "min_caliper_mm",
                                    "max_caliper_mm",
                                    "ovality",
                                    "wall_thickness_min_mm",
                                    "wall_thickness_mean_mm",
                                    "wall_thickness_max_mm",
                                    "centroid_offset_mm",
                                    "obliqueness_deg",
                                    "status",
                                    "first_problem",
                                    "curvature_per_mm",
                                    "bend_radius_mm",
                                    "torsion_per_mm"};
// From `sketch` to `obliqueness_deg`: the columns that only an instance with a sketch fills.
constexpr std::size_t kSketchColumnCount = 18;

// The size of a row's section, the scale of its lengths for the CSV's number rule: the region's largest width, or
// without a region the segment's chord, else 1 mm.
double SectionSize(const InstanceResult& instance) {
  // The test for a positive caliper also turns away NaN, which compares false, so that a region
  // without a usable width falls through to the chord.
  if (instance.sketch && instance.sketch->figures.has_region && instance.sketch->metrics.max_caliper > 0) {
    return instance.sketch->metrics.max_caliper;
  }
  const Vec3& a = instance.segment.start;
  const Vec3& b = instance.segment.end;
  const double chord = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
  // The result must not be zero, as the caller divides by it. A segment from (0, 0, 0) to (3, 4,
  // 0) gives 5; coinciding ends, NaN or an infinite length give 1.
  return chord > 0 && std::isfinite(chord) ? chord : 1.0;
}

// The fields of the sketch's columns, from `sketch` to `obliqueness_deg`. A figure of the region is empty where the
// section has none.
std::vector<std::string> SketchFields(const SketchResult& sketch, double size) {
  const SectionFigures& figures = sketch.figures;
  const SectionMetrics& metrics = sketch.metrics;
  const std::optional<BoreFigures>& bore = metrics.bore;
  const std::optional<WallThickness>& wall = metrics.wall_thickness;
  const bool region = figures.has_region;
  const double area = size * size;
  // Keeps a missing region apart from a measured zero: without a region the field is empty,
  // whatever number the struct holds.
  const auto figure = [region](double value, double scale) { return region ? CsvNumber(value, scale) : std::string(); };
  // The member pointer lets one check of the optional serve each bore figure; the scale is passed
  // in because the bore has both an area and lengths.
  const auto of_bore = [&bore](double BoreFigures::*member, double scale) {
    return bore ? CsvNumber((*bore).*member, scale) : std::string();
  };
  const auto of_wall = [&wall, size](double WallThickness::*member) {
    return wall ? CsvNumber((*wall).*member, size) : std::string();
  };
  // One entry for each of the kSketchColumnCount columns, in heading order. The loop counts and
  // the obliqueness are written even without a region. Ovality has scale 1 because it is not a
  // length.
  return {CsvField(sketch.view.name),
          RegionModeName(figures.mode),
          std::to_string(RegionLoopCount(figures)),
          std::to_string(figures.other_loop_count),
          figure(figures.net_area, area),
          figure(figures.perimeter, size),
          figure(figures.equivalent_diameter, size),
          of_bore(&BoreFigures::area, area),
          of_bore(&BoreFigures::perimeter, size),
          of_bore(&BoreFigures::hydraulic_diameter, size),
          figure(metrics.min_caliper, size),
          figure(metrics.max_caliper, size),
          figure(metrics.ovality, 1),
          of_wall(&WallThickness::min),
          of_wall(&WallThickness::mean),
          of_wall(&WallThickness::max),
          figure(metrics.centroid_offset, size),
          CsvNumber(sketch.obliqueness_deg, kCsvDegreesScale)};
}

}  // namespace

std::string SectionsCsv(const RunResult& run) {
  std::string csv;
  AppendCsvRow(csv, std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
  for (const InstanceResult& instance : run.instances) {
    const double size = SectionSize(instance);
    std::vector<std::string> row{std::to_string(instance.index), std::to_string(instance.centerline),
                                 CsvNumber(instance.arc_length, size), KindName(instance.segment)};
    if (instance.sketch) {
      const std::vector<std::string> sketch = SketchFields(*instance.sketch, size);
      row.insert(row.end(), sketch.begin(), sketch.end());
    } else {
      // Adds empty strings, taking the row from 4 fields to 22, just as the sketch's fields would.
      row.resize(row.size() + kSketchColumnCount);
    }
    // The exact text "ok" marks success. Any other text becomes "problem" in the status column and
    // is itself written to first_problem, which stays empty for "ok".
    const std::string status = InstanceStatus(instance);
    row.push_back(status == "ok" ? "ok" : "problem");
    row.push_back(CsvField(status == "ok" ? std::string() : status));
    if (instance.shape) {
      // Curvature and torsion are per millimetre, so their scale is the reciprocal: a section of
      // 20 mm gives 0.05.
      row.insert(row.end(), {CsvNumber(instance.shape->curvature_per_mm, 1 / size),
                             CsvNumber(instance.shape->bend_radius_mm, size),
                             CsvNumber(instance.shape->torsion_per_mm, 1 / size)});
    } else {
      // Fills the last three columns, which brings the row to the header's 27.
      row.resize(row.size() + 3);
    }
    AppendCsvRow(csv, row);
  }
  return csv;
}

void WriteSectionsCsv(const std::filesystem::path& folder, const RunResult& run) {
  WriteTextFile(folder / "sections.csv", SectionsCsv(run));
}

}  // namespace runner
