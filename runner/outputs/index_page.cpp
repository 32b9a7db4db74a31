#include "outputs/index_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
    // The 3D view stays at the top of the window while the sections table below it scrolls in its own box, its
    // header and its segment and status columns kept in view; a row's height is fixed, so that only the rows in
    // view need to exist, and long diagnostics scroll within their cell.
    "#workbench{position:relative}"
    "#view-box{position:sticky;top:0;z-index:3;background:#fff;padding-top:4px;width:max-content;max-width:100%}"
    "#view-3d{width:900px;height:480px;border:1px solid #bbb;display:block}#view-note{margin:4px 0;max-width:900px}"
    ".table-scroll{overflow:auto;max-width:100%;height:calc(100vh - 600px);min-height:260px;"
    "border:1px solid #bbb}"
    "#sections thead th{position:sticky;top:0;z-index:2}"
    "#sections tbody tr.row{height:68px}#sections tbody tr.row td{height:62px;overflow:hidden}"
    "#sections td:nth-child(1),#sections th:nth-child(1){position:sticky;left:0;width:3.6em;min-width:3.6em;"
    "max-width:3.6em;box-sizing:border-box}"
    "#sections td:nth-child(2),#sections th:nth-child(2){position:sticky;left:3.6em}"
    "#sections td:nth-child(-n+2){background:#fff;z-index:1}#sections th:nth-child(-n+2){z-index:3}"
    "#sections .diagnostics{min-width:12em;max-width:24em;max-height:62px;overflow:auto;overflow-wrap:anywhere;"
    "white-space:pre-line}"
    "#sections .name{max-width:9em;max-height:62px;overflow:hidden;overflow-wrap:anywhere}"
    "#sections tbody tr.picked,#sections tbody tr.picked td{background:#fff2c2}"
    "#area-plot .mark{cursor:pointer}#area-plot .mark.picked circle{r:6px;stroke:#d62728;stroke-width:2px}"
    "#area-plot .mark.picked .hit{fill:#fff2c2;fill-opacity:0.6}#area-plot .hit-all{cursor:pointer}"
    "canvas.picture{width:60px;height:60px;border:1px solid #ddd;background:#fff;display:block}"
    ".note{color:#555;font-size:90%}.controls{margin:6px 0}";

// The content security policy: inline script and style, nothing fetched.
constexpr char kPolicy[] = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'";

// The Base64 digits of the `size` bytes at `data`, appended to `text`.
void AppendBase64(std::string& text, const void* data, std::size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t start = text.size();
  text.resize(start + (size + 2) / 3 * 4, '=');
  char* out = text.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3, out += 4) {
    const std::uint32_t word = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out[0] = kDigits[(word >> 18) & 63];
    out[1] = kDigits[(word >> 12) & 63];
    out[2] = kDigits[(word >> 6) & 63];
    out[3] = kDigits[word & 63];
  }
  // The last one or two bytes, padded with '='.
  if (i < size) {
    const std::uint32_t word = (std::uint32_t{bytes[i]} << 16) | (i + 1 < size ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out[0] = kDigits[(word >> 18) & 63];
    out[1] = kDigits[(word >> 12) & 63];
    if (i + 1 < size) out[2] = kDigits[(word >> 6) & 63];
  }
}

// The points' coordinates as 32-bit floats in Base64, appended to `text`, a run of points at a time: a run's
// 12 bytes a point make whole groups of three bytes, so that the runs' digits join into those of all.
template <class Vector>
void AppendFloats(std::string& text, const std::vector<Vector>& points) {
  constexpr std::size_t kRun = 1024;
  std::array<float, 3 * kRun> run{};
  for (std::size_t first = 0; first < points.size(); first += kRun) {
    const std::size_t count = std::min(kRun, points.size() - first);
    for (std::size_t k = 0; k < count; ++k) {
      const Vector& p = points[first + k];
      run[3 * k] = float(p.X), run[3 * k + 1] = float(p.Y), run[3 * k + 2] = float(p.Z);
    }
    AppendBase64(text, run.data(), 3 * count * sizeof(float));
  }
}

// A JSON object written member by member at the end of a text, whose values the caller writes.
class ObjectText {
 public:
  explicit ObjectText(std::string& text) : text_(text) { text_ += '{'; }
  ObjectText(const ObjectText&) = delete;
  ObjectText& operator=(const ObjectText&) = delete;
  ~ObjectText() { text_ += '}'; }

  // Writes the member's name; its value is to follow.
  std::string& Member(const char* name) {
    if (members_++ > 0) text_ += ',';
    text_ += '"';
    text_ += name;
    text_ += "\":";
    return text_;
  }
  // A member whose value is the Base64 text of the values, a string that needs no escaping.
  template <class T>
  void Base64Member(const char* name, const std::vector<T>& values) {
    Member(name) += '"';
    AppendBase64(text_, values.data(), values.size() * sizeof(T));
    text_ += '"';
  }
  template <class Vector>
  void FloatsMember(const char* name, const std::vector<Vector>& points) {
    Member(name) += '"';
    AppendFloats(text_, points);
    text_ += '"';
  }

 private:
  std::string& text_;
  int members_ = 0;
};

// Text for a script element: "</" never appears inside it, a name holding it is written with an escaped slash.
std::string ScriptText(const Json& data) {
  std::string text = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3))
    text.replace(at, 2, "<\\/");
  return text;
}

// The bounds of some of a sketch's loops.
struct Extent {
  double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x, min_y = min_x, max_y = -min_x;
  void Add(double x, double y) {
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  }
  void Add(const Extent& other) {
    if (!other.Empty()) Add(other.min_x, other.min_y), Add(other.max_x, other.max_y);
  }
  bool Empty() const { return !std::isfinite(min_x); }
  double Size() const { return Empty() ? 0.0 : std::max(max_x - min_x, max_y - min_y); }
  // The distance from (x, y) to the box, 0 inside it.
  double Distance(double x, double y) const {
    return std::hypot(std::max({min_x - x, 0.0, x - max_x}), std::max({min_y - y, 0.0, y - max_y}));
  }
};

Extent LoopExtent(const standin::LoopView& loop) {
  Extent extent;
  for (const standin::CurveView& curve : loop.curves) {
    for (const geometry::Vec3& p : curve.samples) extent.Add(p[0], p[1]);
  }
  return extent;
}

// What a section's pictures and its place in the 3D view centre on: the region's loops; without a region, the
// closed loop nearest the mid-curve point (any loop without a closed one). Loops far from it are context only.
struct Focus {
  double x = 0, y = 0;  // the centre (sketch mm)
  double radius = 0;    // half the larger side of its bounds
  bool region = false;
};

Focus FocusOf(const SketchResult& sketch) {
  const std::size_t count = std::min(sketch.view.loops.size(), sketch.figures.loops.size());
  Extent chosen;
  for (std::size_t i = 0; i < count; ++i) {
    if (sketch.figures.loops[i].in_region) chosen.Add(LoopExtent(sketch.view.loops[i]));
  }
  const bool region = sketch.figures.has_region && !chosen.Empty();
  if (!region) {
    chosen = Extent{};
    double nearest = std::numeric_limits<double>::infinity();
    for (int pass = 0; pass < 2 && chosen.Empty(); ++pass) {
      for (std::size_t i = 0; i < count; ++i) {
        if (pass == 0 && !sketch.view.loops[i].closed) continue;
        const Extent extent = LoopExtent(sketch.view.loops[i]);
        const double distance = extent.Empty() ? nearest : extent.Distance(sketch.mid_point.x, sketch.mid_point.y);
        if (distance < nearest) nearest = distance, chosen = extent;
      }
    }
  }
  if (chosen.Empty()) chosen.Add(sketch.mid_point.x, sketch.mid_point.y);
  const double radius = std::max(0.5 * chosen.Size(), 1e-3);
  return Focus{0.5 * (chosen.min_x + chosen.max_x), 0.5 * (chosen.min_y + chosen.max_y), radius, region};
}

// Which of `points` a chord height of `tolerance` keeps (Douglas-Peucker): the first, the last, the point farthest
// from the first (a closed loop so splits into two halves that are not degenerate), and in each span the point
// farthest from its chord while that is more than `tolerance`.
std::vector<char> KeptPoints(const std::vector<std::array<double, 2>>& points, double tolerance) {
  std::vector<char> keep(points.size(), 0);
  keep.front() = keep.back() = 1;
  std::size_t far = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (std::hypot(points[i][0] - points[0][0], points[i][1] - points[0][1]) >
        std::hypot(points[far][0] - points[0][0], points[far][1] - points[0][1]))
      far = i;
  }
  keep[far] = 1;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, far}, {far, points.size() - 1}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    if (b <= a + 1) continue;
    const double dx = points[b][0] - points[a][0], dy = points[b][1] - points[a][1];
    const double length = std::hypot(dx, dy);
    std::size_t worst = a;
    double worst_distance = -1;
    for (std::size_t i = a + 1; i < b; ++i) {
      const double ex = points[i][0] - points[a][0], ey = points[i][1] - points[a][1];
      const double distance = length > 0 ? std::abs(ex * dy - ey * dx) / length : std::hypot(ex, ey);
      if (distance > worst_distance) worst_distance = distance, worst = i;
    }
    if (worst_distance > tolerance) {
      keep[worst] = 1;
      spans.emplace_back(a, worst);
      spans.emplace_back(worst, b);
    }
  }
  return keep;
}

// A loop's points in sketch mm, thinned for the page: a point is dropped where the line through its neighbours
// kept passes within `tolerance` of it (Douglas-Peucker), so that corners stay and arcs keep a chord height of at
// most `tolerance`.
std::vector<std::array<double, 2>> ThinnedPoints(const standin::LoopView& loop, double tolerance) {
  std::vector<std::array<double, 2>> points;
  for (const standin::CurveView& curve : loop.curves) {
    for (std::size_t i = 0; i < curve.samples.size(); ++i) {
      const std::array<double, 2> p{curve.samples[i][0], curve.samples[i][1]};
      if (!points.empty() && i == 0 && std::hypot(p[0] - points.back()[0], p[1] - points.back()[1]) <= tolerance)
        continue;
      points.push_back(p);
    }
  }
  if (loop.closed && points.size() > 2 &&
      std::hypot(points.front()[0] - points.back()[0], points.front()[1] - points.back()[1]) <= tolerance)
    points.pop_back();
  if (points.size() <= 3) return points;
  const std::vector<char> keep = KeptPoints(points, tolerance);
  std::vector<std::array<double, 2>> kept;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) kept.push_back(points[i]);
  }
  return kept;
}

// The loop flags of the page's data: the kind in the low two bits (0 region, 1 other closed loop, 2 open), then
// closed (4) and far from the section's focus (8).
constexpr std::uint8_t kClosedFlag = 4;
constexpr std::uint8_t kFarFlag = 8;

// Every section's loops for the table's pictures and the 3D view, as page/view.js reads them: per section its
// frame (origin, x axis, y axis in model mm), focus (centre x, y and radius in sketch mm), mid-curve point and the
// step of its points; its loops' flags and point counts; the points as 16-bit steps from the focus centre.
struct SectionArrays {
  std::vector<std::uint32_t> instances;
  std::vector<float> frames;  // 15 a section
  std::vector<std::uint32_t> loop_counts;
  std::vector<std::uint8_t> loop_flags;
  std::vector<std::uint32_t> point_counts;
  std::vector<std::int16_t> points;
};

void AddSection(SectionArrays& arrays, std::size_t instance, const SketchResult& sketch) {
  const standin::SketchView& view = sketch.view;
  const Focus focus = FocusOf(sketch);
  const std::size_t count = std::min(view.loops.size(), sketch.figures.loops.size());
  std::vector<std::vector<std::array<double, 2>>> loops;
  double reach = focus.radius;
  for (std::size_t i = 0; i < count; ++i) {
    // About a pixel of a picture 300 pixels across the focus.
    loops.push_back(ThinnedPoints(view.loops[i], focus.radius / 150));
    for (const auto& p : loops.back()) reach = std::max({reach, std::abs(p[0] - focus.x), std::abs(p[1] - focus.y)});
  }
  const double step = reach / 32000;
  arrays.instances.push_back(static_cast<std::uint32_t>(instance));
  arrays.frames.insert(
      arrays.frames.end(),
      {float(view.origin.X), float(view.origin.Y), float(view.origin.Z), float(view.x_axis.X), float(view.x_axis.Y),
       float(view.x_axis.Z), float(view.y_axis.X), float(view.y_axis.Y), float(view.y_axis.Z), float(focus.x),
       float(focus.y), float(focus.radius), float(sketch.mid_point.x), float(sketch.mid_point.y), float(step)});
  arrays.loop_counts.push_back(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const LoopFigures& figures = sketch.figures.loops[i];
    std::uint8_t flags = !figures.closed ? 2 : (figures.in_region ? 0 : 1);
    if (view.loops[i].closed) flags |= kClosedFlag;
    if (LoopExtent(view.loops[i]).Distance(focus.x, focus.y) > 1.5 * focus.radius) flags |= kFarFlag;
    arrays.loop_flags.push_back(flags);
    arrays.point_counts.push_back(static_cast<std::uint32_t>(loops[i].size()));
    for (const auto& p : loops[i]) {
      arrays.points.push_back(static_cast<std::int16_t>(std::lround((p[0] - focus.x) / step)));
      arrays.points.push_back(static_cast<std::int16_t>(std::lround((p[1] - focus.y) / step)));
    }
  }
}

// The width of the shared view box of the pictures: of the widest region of the run (of the widest focus where no
// section has a region), so that a section whose plane also cuts far legs of the body leaves the scale alone.
double SharedPictureExtent(const RunResult& run) {
  double region_extent = 0, any_extent = 0;
  for (const InstanceResult& instance : run.instances) {
    if (!instance.sketch) continue;
    const Focus focus = FocusOf(*instance.sketch);
    (focus.region ? region_extent : any_extent) =
        std::max(focus.region ? region_extent : any_extent, 2.3 * focus.radius);
  }
  return region_extent > 0 ? region_extent : any_extent;
}

// The geometry of the 3D view and the pictures, as page/view.js reads it, appended to `text` (its members in the
// order of their names). Its large members are Base64 text, tens of megabytes on a large run, written in place
// rather than through the JSON writer, which would copy them and scan every character of them for escaping; none of
// it can hold "</".
void AppendViewData(std::string& text, const RunResult& run, const ViewGeometry& geometry, double shared_extent) {
  static_assert(sizeof(std::array<std::uint32_t, 3>) == 3 * sizeof(std::uint32_t), "triangles lie packed");
  SectionArrays arrays;
  for (const InstanceResult& instance : run.instances) {
    if (instance.sketch) AddSection(arrays, instance.index, *instance.sketch);
  }
  // Room for it all at once: three floats a point, and four digits for every three bytes.
  const auto bytes = [](const auto& values) { return values.size() * sizeof(values.front()); };
  const std::size_t points = geometry.body.normals.size() + geometry.body.vertices.size() + geometry.centerline.size();
  const std::size_t binary = bytes(geometry.body.triangles) + points * 3 * sizeof(float) + bytes(arrays.frames) +
                             bytes(arrays.instances) + bytes(arrays.loop_counts) + bytes(arrays.loop_flags) +
                             bytes(arrays.point_counts) + bytes(arrays.points);
  text.reserve(text.size() + (binary + 2) / 3 * 4 + 1024);
  ObjectText data(text);
  if (geometry.body.triangles.empty()) {
    data.Member("body") += "null";
  } else {
    ObjectText body(data.Member("body"));
    body.Base64Member("indices", geometry.body.triangles);
    body.FloatsMember("normals", geometry.body.normals);
    body.FloatsMember("positions", geometry.body.vertices);
  }
  data.FloatsMember("centerline", geometry.centerline);
  {
    ObjectText sections(data.Member("sections"));
    sections.Member("count") += std::to_string(arrays.instances.size());
    sections.Base64Member("frames", arrays.frames);
    sections.Base64Member("instances", arrays.instances);
    sections.Base64Member("loopCounts", arrays.loop_counts);
    sections.Base64Member("loopFlags", arrays.loop_flags);
    sections.Base64Member("pointCounts", arrays.point_counts);
    sections.Base64Member("points", arrays.points);
  }
  data.Member("sharedExtent") += Json(shared_extent).dump();
}

// A figure rounded to the digits the table shows, or null.
Json Figure(const std::optional<double>& value, int precision = 4) {
  if (!value || !std::isfinite(*value)) return nullptr;
  const double scale = std::pow(10.0, precision);
  return std::round(*value * scale) / scale;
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

// Every diagnostic, listing window line, warning and handler error of an instance, one a line.
std::string ProblemsText(const InstanceResult& instance) {
  std::string problems;
  for (std::size_t pass = 0; pass < instance.diagnostics_by_pass.size(); ++pass) {
    for (const std::string& text : instance.diagnostics_by_pass[pass]) {
      problems += "pass " + std::to_string(pass + 1) + ": " + text + "\n";
    }
  }
  for (std::size_t pass = 0; pass < instance.listing_window_by_pass.size(); ++pass) {
    for (const std::string& text : instance.listing_window_by_pass[pass]) {
      problems += "pass " + std::to_string(pass + 1) + " listing window: " + text + "\n";
    }
  }
  for (const std::string& text : instance.warnings) problems += "warning: " + text + "\n";
  if (instance.handler_error) problems += "handler error: " + *instance.handler_error + "\n";
  if (!problems.empty()) problems.pop_back();
  return problems;
}

// The cells of a row from the sketch on, as the table's data holds them (page/view.js writes the cells): its name,
// its picture's file, the region and its figures; the caliper figures stay empty without a region.
void AddSketchCells(Json& row, const SketchResult& sketch, const std::string& svg_name) {
  const SectionFigures& figures = sketch.figures;
  const SectionMetrics& metrics = sketch.metrics;
  const bool region = figures.has_region;
  const auto figure = [region](double value) { return region ? std::optional<double>(value) : std::nullopt; };
  const auto bore = [&metrics](double analysis::BoreFigures::*member) {
    return metrics.bore ? std::optional<double>((*metrics.bore).*member) : std::nullopt;
  };
  const auto wall = [&metrics](double analysis::WallThickness::*member) {
    return metrics.wall_thickness ? std::optional<double>((*metrics.wall_thickness).*member) : std::nullopt;
  };
  row.insert(row.end(), {Json(sketch.view.name), Json(svg_name), Json(RegionModeName(figures.mode)),
                         Json(RegionLoopCount(figures)), Json(figures.other_loop_count), Figure(figures.net_area),
                         Figure(figures.equivalent_diameter), Figure(bore(&analysis::BoreFigures::area)),
                         Figure(bore(&analysis::BoreFigures::hydraulic_diameter)), Figure(figure(metrics.min_caliper)),
                         Figure(figure(metrics.max_caliper)), Figure(figure(metrics.ovality), 6),
                         Figure(wall(&analysis::WallThickness::min)), Figure(wall(&analysis::WallThickness::mean))});
}

// The sections table's rows, one array each: instance, ok, problems, arc length, kind, centerline, then the sketch
// cells (null without a sketch).
std::string TableData(const RunResult& run, const std::vector<std::string>& svg_names) {
  Json rows = Json::array();
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    const InstanceResult& instance = run.instances[i];
    Json row{instance.index,
             InstanceStatus(instance) == "ok" ? 1 : 0,
             ProblemsText(instance),
             Figure(instance.arc_length, 3),
             KindName(instance.segment),
             instance.centerline};
    if (instance.sketch) AddSketchCells(row, *instance.sketch, svg_names[i]);
    rows.push_back(std::move(row));
  }
  return ScriptText(rows);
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
       << "<h2>3D view and sections</h2>\n<div id=\"workbench\">\n<div id=\"view-box\">"
       << "<canvas id=\"view-3d\" width=\"900\" height=\"480\"></canvas>\n"
       << "<p id=\"view-note\" class=\"note\"><button type=\"button\" id=\"view-reset\">Whole model</button> "
       << "Drag to orbit, right-drag (or shift-drag) to pan, scroll to zoom. Loops of a section's region are blue, "
       << "other loops grey, open loops orange; the centerline is black. Where sections lie closer than the view "
       << "can show, an even share of them is drawn; zoom in to see them all.</p>\n</div>\n"
       << "<p class=\"controls\"><label><input type=\"checkbox\" id=\"shared-scale\" checked> pictures on one "
       << "scale (" << FixedNumber(shared_extent, 2)
       << " mm across); unticked, each picture fits its section's region</label> "
       << "<button type=\"button\" id=\"jump-min\">Smallest net area</button> "
       << "<button type=\"button\" id=\"jump-max\">Largest net area</button> "
       << "<label><input type=\"checkbox\" id=\"problems-only\"> only sections with problems</label> "
       << "<span id=\"table-count\" class=\"note\"></span></p>\n"
       << "<div class=\"table-scroll\" id=\"table-box\">\n<table id=\"sections\">\n<thead><tr><th>Seg\u00adment</th>"
       << "<th>Status</th><th>Diagnos\u00adtics and warnings</th><th>Arc length (mm)</th><th>Kind</th>"
       << "<th>Center\u00adline</th><th>Sketch</th><th>Picture</th><th>Region</th><th>Loops around the segment</th>"
       << "<th>Other loops</th><th>Net area (mm\u00b2)</th><th>Equiv\u00adalent diameter (mm)</th>"
       << "<th>Bore area (mm\u00b2)</th><th>Hydrau\u00adlic diameter (mm)</th><th>Width min (mm)</th>"
       << "<th>Width max (mm)</th><th>Ovality</th><th>Wall min (mm)</th><th>Wall mean (mm)</th></tr></thead>\n"
       << "<tbody></tbody>\n</table>\n</div>\n</div>\n"
       << BendTableHtml(run);
  html << ComparisonHtml(run);
  WriteOrphans(html, run);
  WriteListingWindow(html, run);
  html << "<script type=\"application/json\" id=\"table-data\">" << TableData(run, svg_names) << "</script>\n"
       << "<script type=\"application/json\" id=\"view-data\">";
  // The view's data, most of the page on a large run, is written in place at the end of the page's text.
  std::string page = html.str();
  AppendViewData(page, run, geometry, shared_extent);
  page += "</script>\n<script>\n";
  page += PageScript();
  page += "\n</script>\n</body>\n</html>\n";
  return page;
}

void WriteIndexPage(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                    const std::vector<std::string>& svg_names, const ViewGeometry& geometry) {
  WriteTextFile(folder / "index.html", IndexHtml(model, run, svg_names, geometry));
}

}  // namespace runner
