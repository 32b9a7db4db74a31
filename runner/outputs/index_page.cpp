#include "outputs/index_page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "outputs/bend_table_page.h"
#include "outputs/comparison_page.h"
#include "outputs/output_text.h"
#include "outputs/page_script.h"
#include "outputs/section_plot.h"

namespace runner {
namespace {

using Json = nlohmann::json;

constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}table{border-collapse:collapse;font-size:85%}"
    "td,th{border:1px solid #bbb;padding:2px 4px;vertical-align:top;text-align:left}"
    "th{background:#f0f2f5;vertical-align:bottom;font-weight:600}"
    "td.number{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    ".bad{color:#a00000}.ok{color:#1d6b1d}#sections tbody tr{cursor:pointer}"
    // The table scrolls sideways within the page where it is wider than the window, its segment and status columns
    // staying in view; long diagnostics wrap within their column.
    ".table-scroll{overflow-x:auto;max-width:100%}"
    "#sections td:nth-child(1),#sections th:nth-child(1){position:sticky;left:0;width:3.6em;min-width:3.6em;"
    "max-width:3.6em;box-sizing:border-box}"
    "#sections td:nth-child(2),#sections th:nth-child(2){position:sticky;left:3.6em}"
    "#sections td:nth-child(-n+2){background:#fff;z-index:1}#sections th:nth-child(-n+2){z-index:1}"
    "#sections .diagnostics{min-width:12em;max-width:24em;overflow-wrap:anywhere}"
    "#sections tbody tr.picked,#sections tbody tr.picked td{background:#fff2c2}"
    "#area-plot .mark{cursor:pointer}#area-plot .mark.picked circle{r:6px;stroke:#d62728;stroke-width:2px}"
    "#area-plot .mark.picked .hit{fill:#fff2c2;fill-opacity:0.6}"
    "#view-3d{width:900px;height:520px;border:1px solid #bbb;display:block}"
    "svg.picture{width:80px;height:80px;border:1px solid #ddd;background:#fff;display:block}"
    ".note{color:#555;font-size:90%}";

// An object name for a narrow cell: escaped, and free to wrap after each underscore.
std::string BreakableName(const std::string& name) {
  std::string text;
  for (const char c : EscapeMarkup(name)) {
    text += c;
    if (c == '_') text += "<wbr>";
  }
  return text;
}

// The content security policy: inline script and style, nothing fetched.
constexpr char kPolicy[] = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'";

std::string Base64(const void* data, std::size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t word = (std::uint32_t{bytes[i]} << 16) | (i + 1 < size ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                               (i + 2 < size ? std::uint32_t{bytes[i + 2]} : 0);
    text += kDigits[(word >> 18) & 63];
    text += kDigits[(word >> 12) & 63];
    text += i + 1 < size ? kDigits[(word >> 6) & 63] : '=';
    text += i + 2 < size ? kDigits[word & 63] : '=';
  }
  return text;
}

template <class Vector>
std::string FloatsOf(const std::vector<Vector>& points) {
  std::vector<float> data;
  for (const Vector& p : points) data.insert(data.end(), {float(p.X), float(p.Y), float(p.Z)});
  return Base64(data.data(), data.size() * sizeof(float));
}

// The geometry of the 3D view, as page/view.js reads it.
std::string ViewData(const ViewGeometry& geometry) {
  Json body = nullptr;
  if (!geometry.body.triangles.empty()) {
    std::vector<std::uint32_t> indices;
    for (const auto& t : geometry.body.triangles) indices.insert(indices.end(), t.begin(), t.end());
    body = Json{{"positions", FloatsOf(geometry.body.vertices)},
                {"normals", FloatsOf(geometry.body.normals)},
                {"indices", Base64(indices.data(), indices.size() * sizeof(std::uint32_t))}};
  }
  Json sections = Json::array();
  for (const ViewSection& section : geometry.sections) {
    Json loops = Json::array();
    for (const ViewLoop& loop : section.loops) {
      const char* kind = loop.kind == ViewLoop::Kind::kRegion  ? "region"
                         : loop.kind == ViewLoop::Kind::kOther ? "other"
                                                               : "open";
      loops.push_back(Json{{"kind", kind}, {"closed", loop.closed}, {"points", FloatsOf(loop.points)}});
    }
    sections.push_back(Json{{"instance", section.instance}, {"sketch", section.sketch}, {"loops", loops}});
  }
  Json data{{"body", body}, {"centerline", FloatsOf(geometry.centerline)}, {"sections", sections}};
  // "</" never appears inside the script element: a name holding it is written with an escaped slash.
  std::string text = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3))
    text.replace(at, 2, "<\\/");
  return text;
}

std::string Coordinate(double value) {
  std::ostringstream out;
  out << std::setprecision(9) << value;
  return out.str();
}

// The bounds of a sketch's loops: of the region's loops only, or of every loop.
struct Extent {
  double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x, min_y = min_x, max_y = -min_x;
  void Add(double x, double y) {
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  }
  bool Empty() const { return !std::isfinite(min_x); }
  double Size() const { return Empty() ? 0.0 : std::max(max_x - min_x, max_y - min_y); }
};

Extent ExtentOf(const SketchResult& sketch, bool region_only) {
  Extent extent;
  for (std::size_t i = 0; i < sketch.view.loops.size() && i < sketch.figures.loops.size(); ++i) {
    if (region_only && !sketch.figures.loops[i].in_region) continue;
    for (const standin::CurveView& curve : sketch.view.loops[i].curves) {
      for (const geometry::Vec3& p : curve.samples) extent.Add(p[0], p[1]);
    }
  }
  return extent;
}

// A section's picture for the table, drawn in sketch millimetres with y up, strokes of a fixed width on screen.
// Its own view box shows every loop; the shared one is centred on the region (on every loop without one) and as
// wide as the widest region of the run, so that every picture shows millimetres at one scale.
std::string Picture(const SketchResult& sketch, double shared_extent) {
  Extent all = ExtentOf(sketch, false);
  all.Add(sketch.mid_point.x, sketch.mid_point.y);
  Extent centre = ExtentOf(sketch, true);
  if (centre.Empty()) centre = all;
  const double own = std::max(1.15 * all.Size(), 1e-6);
  const auto box = [](const Extent& around, double extent) {
    const double cx = 0.5 * (around.min_x + around.max_x), cy = 0.5 * (around.min_y + around.max_y);
    return Coordinate(cx - extent / 2) + " " + Coordinate(-cy - extent / 2) + " " + Coordinate(extent) + " " +
           Coordinate(extent);
  };
  std::string region, others, open;
  for (std::size_t i = 0; i < sketch.view.loops.size() && i < sketch.figures.loops.size(); ++i) {
    const standin::LoopView& loop = sketch.view.loops[i];
    std::string d;
    for (const standin::CurveView& curve : loop.curves) {
      for (const geometry::Vec3& p : curve.samples)
        d += (d.empty() ? "M" : " L") + Coordinate(p[0]) + " " + Coordinate(-p[1]);
    }
    if (loop.closed && !d.empty()) d += " Z";
    const LoopFigures& figures = sketch.figures.loops[i];
    (!figures.closed ? open : (figures.in_region ? region : others)) += d + " ";
  }
  std::ostringstream svg;
  svg << "<svg class=\"picture\" viewBox=\"" << box(all, own) << "\" data-own=\"" << box(all, own)
      << "\" data-shared=\"" << box(centre, shared_extent > 0 ? shared_extent : own) << "\" role=\"img\" aria-label=\""
      << EscapeMarkup(sketch.view.name) << "\">";
  const char* stroke = " vector-effect=\"non-scaling-stroke\" stroke-width=\"1.5\"";
  if (!region.empty())
    svg << "<path d=\"" << region << "\" fill=\"#9cc3e6\" fill-rule=\"evenodd\" stroke=\"#1f4e79\"" << stroke << "/>";
  if (!others.empty())
    svg << "<path d=\"" << others << "\" fill=\"#d9d9d9\" fill-rule=\"evenodd\" stroke=\"#595959\"" << stroke << "/>";
  if (!open.empty()) svg << "<path d=\"" << open << "\" fill=\"none\" stroke=\"#e36c09\"" << stroke << "/>";
  svg << "<circle cx=\"" << Coordinate(sketch.mid_point.x) << "\" cy=\"" << Coordinate(-sketch.mid_point.y) << "\" r=\""
      << Coordinate((shared_extent > 0 ? std::min(shared_extent, own) : own) / 80)
      << "\" fill=\"#000000\"><title>mid-curve point</title></circle></svg>";
  return svg.str();
}

std::string Cell(const std::optional<double>& value, int precision = 4) {
  return "<td class=\"number\">" + (value ? FixedNumber(*value, precision) : std::string()) + "</td>";
}

// The width of the shared view box of the pictures: of the widest region of the run, or of all loops of a section
// without one.
double SharedPictureExtent(const RunResult& run) {
  double shared_extent = 0;
  for (const InstanceResult& instance : run.instances) {
    if (!instance.sketch) continue;
    Extent region = ExtentOf(*instance.sketch, true);
    if (region.Empty()) region = ExtentOf(*instance.sketch, false);
    shared_extent = std::max(shared_extent, 1.15 * region.Size());
  }
  return shared_extent;
}

// The page's head and the paragraph that sums up the model and the run.
void WriteHeadAndSummary(std::ostream& html, const Model& model, const RunResult& run) {
  const auto complete = static_cast<std::size_t>(std::count_if(
      run.instances.begin(), run.instances.end(), [](const InstanceResult& instance) { return instance.Complete(); }));
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << kPolicy << "\">\n"
       << "<title>Centerline sections</title>\n<style>\n"
       << kStyle << "\n</style>\n</head>\n<body>\n"
       << "<h1>Centerline sections</h1>\n"
       << "<p>Model: " << EscapeMarkup(model.source) << "<br>Plug-in: " << EscapeMarkup(run.plugin)
       << "<br>Passes: " << run.passes.size() << ", exit status " << run.ExitStatus();
  if (!run.solids.empty()) html << "<br>Body: " << EscapeMarkup(SolidsText(run.solids));
  html << "<br>Centerlines: " << run.centerline_count;
  for (const standin::CenterlineBranchPoint& branch : run.branch_points) {
    html << "<br>" << EscapeMarkup(BranchPointText(branch));
  }
  html << "<br><span class=\"" << (complete == run.instances.size() ? "ok" : "bad") << "\">" << complete << " of "
       << run.instances.size() << " sections complete</span></p>\n";
}

// Every diagnostic, listing window line, warning and handler error of an instance, one a line, escaped.
std::string ProblemsText(const InstanceResult& instance) {
  std::string problems;
  for (std::size_t pass = 0; pass < instance.diagnostics_by_pass.size(); ++pass) {
    for (const std::string& text : instance.diagnostics_by_pass[pass]) {
      problems += "pass " + std::to_string(pass + 1) + ": " + EscapeMarkup(text) + "<br>";
    }
  }
  for (std::size_t pass = 0; pass < instance.listing_window_by_pass.size(); ++pass) {
    for (const std::string& text : instance.listing_window_by_pass[pass]) {
      problems += "pass " + std::to_string(pass + 1) + " listing window: " + EscapeMarkup(text) + "<br>";
    }
  }
  for (const std::string& text : instance.warnings) problems += "warning: " + EscapeMarkup(text) + "<br>";
  if (instance.handler_error) problems += "handler error: " + EscapeMarkup(*instance.handler_error) + "<br>";
  return problems;
}

// The cells of a row from the sketch on: its name, its picture linked to `svg_name` (none when empty), the region
// and its figures; the caliper figures stay empty without a region.
void WriteSketchCells(std::ostream& html, const SketchResult& sketch, const std::string& svg_name,
                      double shared_extent) {
  const SectionFigures& figures = sketch.figures;
  const SectionMetrics& metrics = sketch.metrics;
  const bool region = figures.has_region;
  const auto figure = [region](double value) { return region ? std::optional<double>(value) : std::nullopt; };
  html << "<td>" << BreakableName(sketch.view.name) << "</td><td>";
  if (!svg_name.empty()) {
    html << "<a href=\"" << EscapeMarkup(svg_name) << "\" title=\"" << EscapeMarkup(svg_name) << "\">"
         << Picture(sketch, shared_extent) << "</a>";
  }
  html << "</td><td>" << RegionModeName(figures.mode) << "</td><td>" << RegionLoopCount(figures) << "</td><td>"
       << figures.other_loop_count << "</td>" << Cell(figures.net_area) << Cell(figures.equivalent_diameter)
       << Cell(metrics.bore ? std::optional<double>(metrics.bore->area) : std::nullopt)
       << Cell(metrics.bore ? std::optional<double>(metrics.bore->hydraulic_diameter) : std::nullopt)
       << Cell(figure(metrics.min_caliper)) << Cell(figure(metrics.max_caliper)) << Cell(figure(metrics.ovality), 6)
       << Cell(metrics.wall_thickness ? std::optional<double>(metrics.wall_thickness->min) : std::nullopt)
       << Cell(metrics.wall_thickness ? std::optional<double>(metrics.wall_thickness->mean) : std::nullopt);
}

// One row of the sections table.
void WriteInstanceRow(std::ostream& html, const InstanceResult& instance, const std::string& svg_name,
                      double shared_extent) {
  const std::string status = InstanceStatus(instance);
  html << "<tr><td>" << instance.index << "</td><td class=\"" << (status == "ok" ? "ok" : "bad") << "\">"
       << (status == "ok" ? "ok" : "problem") << "</td><td class=\"bad\">";
  const std::string problems = ProblemsText(instance);
  if (!problems.empty()) html << "<div class=\"diagnostics\">" << problems << "</div>";
  html << "</td>" << Cell(instance.arc_length, 3) << "<td>" << KindName(instance.segment) << "</td><td>"
       << instance.centerline << "</td>";
  if (instance.sketch) {
    WriteSketchCells(html, *instance.sketch, svg_name, shared_extent);
  } else {
    html << "<td>none</td>";
    for (int k = 0; k < 13; ++k) html << "<td></td>";
  }
  html << "</tr>\n";
}

// The features that no instance declares, if any.
void WriteOrphans(std::ostream& html, const RunResult& run) {
  if (run.orphans.empty()) return;
  html << "<h2 class=\"bad\">Features that no instance declares</h2>\n"
       << "<p>A fault stopped an update after these were made and before they were declared; the plug-in removes "
       << "nothing it created, and a later update makes new ones.</p>\n<ul>\n";
  for (const OrphanFeature& orphan : run.orphans) {
    html << "<li>" << EscapeMarkup(orphan.kind) << " #" << orphan.tag << " " << EscapeMarkup(orphan.name);
    if (!orphan.sketch.empty()) html << " (sketch " << EscapeMarkup(orphan.sketch) << ")";
    html << "</li>\n";
  }
  html << "</ul>\n";
}

// The run's listing window, if it holds anything.
void WriteListingWindow(std::ostream& html, const RunResult& run) {
  if (run.listing_window.empty()) return;
  html << "<h2>Listing window</h2>\n<pre>";
  for (const std::string& line : run.listing_window) html << EscapeMarkup(line) << "\n";
  html << "</pre>\n";
}

}  // namespace

std::string IndexHtml(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names,
                      const ViewGeometry& geometry) {
  const double shared_extent = SharedPictureExtent(run);
  std::ostringstream html;
  WriteHeadAndSummary(html, model, run);
  html << "<h2>Along the centerline</h2>\n"
       << SectionPlotSvg(run)
       << "<p class=\"note\">Click a mark, a row or a loop in the 3D view to pick that section in all three.</p>\n"
       << "<h2>3D view</h2>\n<canvas id=\"view-3d\"></canvas>\n"
       << "<p id=\"view-note\" class=\"note\">Drag to orbit, right-drag (or shift-drag) to pan, scroll to zoom. "
       << "Loops of a section's region are blue, other loops grey, open loops orange; the centerline is black.</p>\n"
       << "<h2>Sections</h2>\n<p><label><input type=\"checkbox\" id=\"shared-scale\" checked> pictures on one "
       << "scale (" << FixedNumber(shared_extent, 2)
       << " mm across); unticked, each picture fits its section</label></p>\n"
       << "<div class=\"table-scroll\">\n<table id=\"sections\">\n<thead><tr><th>Seg\u00adment</th><th>Status</th>"
       << "<th>Diagnos\u00adtics and warnings</th><th>Arc length "
          "(mm)</th><th>Kind</th><th>Center\u00adline</th><th>Sketch</th>"
       << "<th>Picture</th><th>Region</th><th>Loops around the segment</th><th>Other loops</th>"
       << "<th>Net area (mm\u00b2)</th><th>Equiv\u00adalent diameter (mm)</th><th>Bore area (mm\u00b2)</th>"
       << "<th>Hydrau\u00adlic diameter (mm)</th><th>Width min (mm)</th><th>Width max (mm)</th><th>Ovality</th>"
       << "<th>Wall min (mm)</th><th>Wall mean (mm)</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    WriteInstanceRow(html, run.instances[i], svg_names[i], shared_extent);
  }
  html << "</tbody>\n</table>\n</div>\n" << BendTableHtml(run);
  html << ComparisonHtml(run);
  WriteOrphans(html, run);
  WriteListingWindow(html, run);
  html << "<script type=\"application/json\" id=\"view-data\">" << ViewData(geometry) << "</script>\n"
       << "<script>\n"
       << PageScript() << "\n</script>\n</body>\n</html>\n";
  return html.str();
}

void WriteIndexPage(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                    const std::vector<std::string>& svg_names, const ViewGeometry& geometry) {
  WriteTextFile(folder / "index.html", IndexHtml(model, run, svg_names, geometry));
}

}  // namespace runner
