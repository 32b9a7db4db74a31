#include "outputs/sections_csv.h"

#include <optional>
#include <vector>

#include "outputs/csv_text.h"
#include "outputs/output_text.h"

namespace runner {
namespace {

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

std::string Field(const std::string& text) { return CsvField(text); }
std::string Field(double value) { return CsvNumber(value); }
std::string Field(const std::optional<double>& value) { return CsvNumber(value); }

}  // namespace

std::string SectionsCsv(const RunResult& run) {
  std::string csv;
  const auto add_row = [&csv](const std::vector<std::string>& fields) { AppendCsvRow(csv, fields); };
  add_row(std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
  for (const InstanceResult& instance : run.instances) {
    std::vector<std::string> row{std::to_string(instance.index), std::to_string(instance.centerline),
                                 Field(instance.arc_length), KindName(instance.segment)};
    if (instance.sketch) {
      const SketchResult& sketch = *instance.sketch;
      const SectionFigures& figures = sketch.figures;
      const SectionMetrics& metrics = sketch.metrics;
      const std::optional<BoreFigures>& bore = metrics.bore;
      const std::optional<WallThickness>& wall = metrics.wall_thickness;
      const bool region = figures.has_region;
      const auto figure = [region](double value) { return region ? Field(value) : std::string(); };
      const auto of_bore = [&bore](double BoreFigures::*member) {
        return bore ? Field((*bore).*member) : std::string();
      };
      const auto of_wall = [&wall](double WallThickness::*member) {
        return wall ? Field((*wall).*member) : std::string();
      };
      row.insert(row.end(),
                 {Field(sketch.view.name), RegionModeName(figures.mode), std::to_string(RegionLoopCount(figures)),
                  std::to_string(figures.other_loop_count), Field(figures.net_area), Field(figures.perimeter),
                  Field(figures.equivalent_diameter), of_bore(&BoreFigures::area), of_bore(&BoreFigures::perimeter),
                  of_bore(&BoreFigures::hydraulic_diameter), figure(metrics.min_caliper), figure(metrics.max_caliper),
                  figure(metrics.ovality), of_wall(&WallThickness::min), of_wall(&WallThickness::mean),
                  of_wall(&WallThickness::max), figure(metrics.centroid_offset), Field(sketch.obliqueness_deg)});
    } else {
      row.resize(row.size() + 18);
    }
    const std::string status = InstanceStatus(instance);
    row.push_back(status == "ok" ? "ok" : "problem");
    row.push_back(Field(status == "ok" ? std::string() : status));
    if (instance.shape) {
      row.insert(row.end(), {Field(instance.shape->curvature_per_mm), Field(instance.shape->bend_radius_mm),
                             Field(instance.shape->torsion_per_mm)});
    } else {
      row.resize(row.size() + 3);
    }
    add_row(row);
  }
  return csv;
}

void WriteSectionsCsv(const std::filesystem::path& folder, const RunResult& run) {
  WriteTextFile(folder / "sections.csv", SectionsCsv(run));
}

}  // namespace runner
