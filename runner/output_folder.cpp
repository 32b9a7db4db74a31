#include "runner/output_folder.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <system_error>

#include "runner/silenced_stdout.h"

namespace runner {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::size_t kMaxFileNameLength = 100;

constexpr char kEmptyStepFile[] =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('no section curves'),'2;1');\n"
    "FILE_NAME('sections.step','',(''),(''),'centerline-sections','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";

Json ToJson(const standin::Point3d& p) { return Json::array({p.X, p.Y, p.Z}); }
Json ToJson(const standin::Vector3d& v) { return Json::array({v.X, v.Y, v.Z}); }
Json ToJson(const Vec3& v) { return Json::array({v[0], v[1], v[2]}); }
Json ToJson(const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); }

const char* KindName(const Segment& segment) { return segment.kind == Segment::Kind::kArc ? "arc" : "line"; }

std::string Escape(const std::string& text) {
  std::string escaped;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += ch;
    }
  }
  return escaped;
}

std::string Number(double value, int precision = 6) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(precision) << value;
  return out.str();
}

// Shortest text that reads back as the same double, for SVG coordinates.
std::string Coordinate(double value) {
  std::ostringstream out;
  out << std::setprecision(9) << value;
  return out.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw OutputError(path.string() + ": cannot write the file");
}

Json LoopJson(const LoopFigures& loop) {
  return Json{{"closed", loop.closed}, {"length", loop.length},
              {"area", loop.area},     {"encloses_point", loop.encloses_point},
              {"depth", loop.depth},   {"in_region", loop.in_region}};
}

Json InstanceJson(const InstanceResult& instance, const std::string& svg_name) {
  Json segment{{"kind", KindName(instance.segment)},
               {"start", ToJson(instance.segment.start)},
               {"end", ToJson(instance.segment.end)}};
  if (instance.segment.kind == Segment::Kind::kArc) segment["through"] = ToJson(instance.segment.through);
  Json pre = Json::array();
  Json post = Json::array();
  for (const auto& value : instance.pre_update) pre.push_back(ToJson(value));
  for (const auto& value : instance.post_update) post.push_back(ToJson(value));

  Json datum_plane = nullptr;
  if (instance.datum_plane) {
    datum_plane = Json{{"name", instance.datum_plane->name},
                       {"point", ToJson(instance.datum_plane->point)},
                       {"normal", ToJson(instance.datum_plane->normal)}};
  }
  Json section_curve = nullptr;
  if (instance.section_curve) {
    section_curve = Json{{"name", instance.section_curve->name}, {"curves", instance.section_curve->curves}};
  }
  Json sketch = nullptr;
  if (instance.sketch) {
    const SketchResult& s = *instance.sketch;
    Json loops = Json::array();
    for (const LoopFigures& loop : s.figures.loops) loops.push_back(LoopJson(loop));
    sketch = Json{{"name", s.view.name},
                  {"feature_name", standin::ObjectName(s.view.feature)},
                  {"origin", ToJson(s.view.origin)},
                  {"x_axis", ToJson(s.view.x_axis)},
                  {"normal", ToJson(s.view.normal)},
                  {"svg", svg_name},
                  {"mid_point", Json::array({s.mid_point.x, s.mid_point.y})},
                  {"loops", loops},
                  {"net_area", s.figures.net_area},
                  {"perimeter", s.figures.perimeter},
                  {"equivalent_diameter", s.figures.equivalent_diameter},
                  {"other_loops", Json{{"count", s.figures.other_loop_count}, {"area", s.figures.other_area}}}};
  }
  return Json{{"index", instance.index},
              {"segment", segment},
              {"pre_update", pre},
              {"post_update", post},
              {"handler_error", instance.handler_error ? Json(*instance.handler_error) : Json(nullptr)},
              {"diagnostics", instance.diagnostics},
              {"diagnostics_by_pass", instance.diagnostics_by_pass},
              {"warnings", instance.warnings},
              {"datum_plane", datum_plane},
              {"section_curve", section_curve},
              {"sketch", sketch}};
}

// The loops of the region around the segment; the others are counted apart, so that a plane that also cuts a far
// leg of the body does not make the section look like more than it is.
std::size_t RegionLoops(const SectionFigures& figures) {
  return static_cast<std::size_t>(std::count_if(figures.loops.begin(), figures.loops.end(),
                                                [](const LoopFigures& loop) { return loop.in_region; }));
}

std::string UniqueSuffix() { return std::to_string(::getpid()); }

// Leftovers of runs that were killed while writing: their staging folders are removed, and a previous result that
// was renamed aside is put back when no result took its place. Folders of runs still alive are left alone.
void RecoverFromKilledRuns(const fs::path& parent, const std::string& name, const fs::path& target) {
  std::error_code error;
  for (const char* kind : {".old-", ".tmp-"}) {
    const std::string prefix = "." + name + kind;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
      const std::string entry_name = entry.path().filename().string();
      if (entry_name.rfind(prefix, 0) != 0) continue;
      const std::string pid_text = entry_name.substr(prefix.size());
      if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto pid = static_cast<pid_t>(std::strtol(pid_text.c_str(), nullptr, 10));
      const bool alive = pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
      if (pid <= 0 || alive) continue;
      if (std::string(kind) == ".old-" && !fs::exists(target, error)) {
        fs::rename(entry.path(), target, error);
      } else {
        fs::remove_all(entry.path(), error);
      }
    }
  }
}

}  // namespace

std::string SafeFileName(const std::string& name) {
  std::string safe;
  for (const char ch : name) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                      ch == '_' || ch == '.';
    safe += keep ? ch : '_';
    if (safe.size() == kMaxFileNameLength) break;
  }
  if (safe.empty()) safe = "unnamed";
  if (safe.front() == '.') safe.front() = '_';
  return safe;
}

std::vector<std::string> SketchFileNames(const RunResult& run) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const InstanceResult& instance : run.instances) {
    if (!instance.sketch) {
      names.emplace_back();
      continue;
    }
    const std::string stem = SafeFileName(instance.sketch->view.name);
    std::string name = stem + ".svg";
    for (int n = 2; taken.count(name) != 0; ++n) name = stem + "-" + std::to_string(n) + ".svg";
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

std::string SketchSvg(const SketchResult& sketch) {
  const std::vector<standin::LoopView>& loops = sketch.view.loops;
  // The picture is drawn in pixels: a square drawing area below a title strip, onto which the sketch coordinates
  // are mapped with y up. Line widths, dots and text so keep their size in any viewer, whatever the section's size.
  constexpr double kCanvas = 480;  // width and height of the drawing area
  constexpr double kStrip = 28;    // height of the title strip above it
  double min_x = std::min(0.0, sketch.mid_point.x), max_x = std::max(0.0, sketch.mid_point.x);
  double min_y = std::min(0.0, sketch.mid_point.y), max_y = std::max(0.0, sketch.mid_point.y);
  for (const standin::LoopView& loop : loops) {
    for (const standin::CurveView& curve : loop.curves) {
      for (const standin::Point3d& p : curve.samples) {
        min_x = std::min(min_x, p.X), max_x = std::max(max_x, p.X);
        min_y = std::min(min_y, p.Y), max_y = std::max(max_y, p.Y);
      }
    }
  }
  // The axes are a third of the section's size (of 10 mm when there is no section) and lie inside the picture.
  const double size = std::max(max_x - min_x, max_y - min_y);
  const double axis = 0.3 * (size > 0 ? size : 10.0);
  max_x = std::max(max_x, 1.1 * axis);
  max_y = std::max(max_y, 1.1 * axis);
  const double extent = 1.2 * std::max(max_x - min_x, max_y - min_y);
  const double scale = kCanvas / extent;  // pixels per millimetre
  const double left = 0.5 * (min_x + max_x) - 0.5 * extent;
  const double upper = 0.5 * (min_y + max_y) + 0.5 * extent;
  const auto x_of = [&](double x) { return Coordinate((x - left) * scale); };
  const auto y_of = [&](double y) { return Coordinate(kStrip + (upper - y) * scale); };

  const auto path_of = [&](const standin::LoopView& loop) {
    std::string d;
    for (const standin::CurveView& curve : loop.curves) {
      for (const standin::Point3d& p : curve.samples) d += (d.empty() ? "M" : " L") + x_of(p.X) + " " + y_of(p.Y);
    }
    return loop.closed && !d.empty() ? d + " Z" : d;
  };
  std::string region, others, open;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const LoopFigures& figures = sketch.figures.loops[i];
    std::string& target = !figures.closed ? open : (figures.in_region ? region : others);
    target += path_of(loops[i]) + " ";
  }

  // A scale bar of a round length (1, 2 or 5 times a power of ten) near a fifth of the drawing.
  const double wanted = 0.2 * extent;
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  const double bar = wanted >= 5 * decade ? 5 * decade : (wanted >= 2 * decade ? 2 * decade : decade);

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << kCanvas << " " << kCanvas + kStrip
      << "\" width=\"" << kCanvas << "\" height=\"" << kCanvas + kStrip << "\" font-family=\"sans-serif\">\n";
  svg << "<title>" << Escape(sketch.view.name) << " (sketch coordinates, mm)</title>\n";
  svg << "<rect width=\"" << kCanvas << "\" height=\"" << kCanvas + kStrip << "\" fill=\"white\"/>\n";
  if (!region.empty()) {
    svg << "<path d=\"" << region
        << "\" fill=\"#9cc3e6\" fill-rule=\"evenodd\" stroke=\"#1f4e79\" stroke-width=\"1.5\"/>\n";
  }
  if (!others.empty()) {
    svg << "<path d=\"" << others
        << "\" fill=\"#d9d9d9\" fill-rule=\"evenodd\" stroke=\"#595959\" stroke-width=\"1.5\"/>\n";
  }
  if (!open.empty()) svg << "<path d=\"" << open << "\" fill=\"none\" stroke=\"#e36c09\" stroke-width=\"2\"/>\n";
  svg << "<line x1=\"" << x_of(0) << "\" y1=\"" << y_of(0) << "\" x2=\"" << x_of(axis) << "\" y2=\"" << y_of(0)
      << "\" stroke=\"#c00000\"/>\n";
  svg << "<line x1=\"" << x_of(0) << "\" y1=\"" << y_of(0) << "\" x2=\"" << x_of(0) << "\" y2=\"" << y_of(axis)
      << "\" stroke=\"#00a000\"/>\n";
  svg << "<text x=\"" << Coordinate((axis - left) * scale + 3) << "\" y=\"" << Coordinate(kStrip + upper * scale + 4)
      << "\" font-size=\"12\" fill=\"#c00000\">x</text>\n";
  svg << "<text x=\"" << Coordinate(-left * scale - 3) << "\" y=\"" << Coordinate(kStrip + (upper - axis) * scale - 4)
      << "\" font-size=\"12\" fill=\"#00a000\">y</text>\n";
  svg << "<circle cx=\"" << x_of(sketch.mid_point.x) << "\" cy=\"" << y_of(sketch.mid_point.y)
      << "\" r=\"3\" fill=\"#000000\"><title>mid-curve point</title></circle>\n";
  const double bar_y = kStrip + kCanvas - 12;
  svg << "<line x1=\"12\" y1=\"" << bar_y << "\" x2=\"" << Coordinate(12 + bar * scale) << "\" y2=\"" << bar_y
      << "\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
  svg << "<text x=\"12\" y=\"" << bar_y - 5 << "\" font-size=\"12\">" << Coordinate(bar) << " mm</text>\n";
  svg << "<text x=\"8\" y=\"19\" font-size=\"14\">" << Escape(sketch.view.name) << "  ";
  if (loops.empty()) {
    svg << "no section curves";
  } else {
    svg << "net area " << Number(sketch.figures.net_area, 4) << " mm\u00b2";
  }
  svg << "</text>\n</svg>\n";
  return svg.str();
}

Json ReportJson(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names) {
  Json passes = Json::array();
  for (const PassResult& pass : run.passes) {
    passes.push_back(Json{{"pass", pass.pass},
                          {"seconds", pass.seconds},
                          {"host_calls", pass.host_calls},
                          {"features_created", pass.features_created}});
  }
  Json instances = Json::array();
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    instances.push_back(InstanceJson(run.instances[i], svg_names[i]));
  }
  Json boxes = Json::array();
  for (const standin::MessageBoxRecord& box : run.message_boxes) {
    boxes.push_back(Json{{"title", box.title}, {"dialog_type", box.dialog_type}, {"message", box.message}});
  }
  Json fail_at = nullptr;
  if (run.fail_at) {
    fail_at = Json{{"operation", run.fail_at->operation},
                   {"nth", run.fail_at->nth},
                   {"calls", run.fail_at_calls},
                   {"raised", run.fail_at_calls >= static_cast<std::size_t>(run.fail_at->nth)}};
  }
  return Json{{"model", model.source},
              {"plugin", run.plugin},
              {"unload_policy", run.unload_policy},
              {"exit_status", run.ExitStatus()},
              {"fail_at", fail_at},
              {"passes", passes},
              {"instances", instances},
              {"listing_window", run.listing_window},
              {"message_boxes", boxes},
              {"misuse", run.misuse}};
}

std::string IndexHtml(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names) {
  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<title>Centerline sections</title>\n<style>\n"
       << "body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
       << "td,th{border:1px solid #bbb;padding:4px 8px;vertical-align:top;text-align:left}"
       << ".bad{color:#a00000}img{width:320px;height:auto;border:1px solid #ddd}\n"
       << "</style>\n</head>\n<body>\n<h1>Centerline sections</h1>\n"
       << "<p>Model: " << Escape(model.source) << "<br>Plug-in: " << Escape(run.plugin)
       << "<br>Passes: " << run.passes.size() << ", exit status " << run.ExitStatus() << "</p>\n"
       << "<table>\n<tr><th>Segment</th><th>Kind</th><th>Sketch</th><th>Loops around the segment</th><th>Other "
          "loops</th><th>Net area</th>"
       << "<th>Equivalent diameter</th><th>Diagnostics and warnings</th><th>Picture</th></tr>\n";
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    const InstanceResult& instance = run.instances[i];
    html << "<tr><td>" << instance.index << "</td><td>" << KindName(instance.segment) << "</td>";
    if (instance.sketch) {
      const SectionFigures& figures = instance.sketch->figures;
      html << "<td>" << Escape(instance.sketch->view.name) << "</td><td>" << RegionLoops(figures) << "</td><td>"
           << figures.other_loop_count << "</td><td>" << Number(figures.net_area) << "</td><td>"
           << Number(figures.equivalent_diameter) << "</td>";
    } else {
      html << "<td>none</td><td></td><td></td><td></td><td></td>";
    }
    html << "<td class=\"bad\">";
    for (std::size_t pass = 0; pass < instance.diagnostics_by_pass.size(); ++pass) {
      for (const std::string& text : instance.diagnostics_by_pass[pass]) {
        html << "pass " << pass + 1 << ": " << Escape(text) << "<br>";
      }
    }
    for (const std::string& text : instance.warnings) html << "warning: " << Escape(text) << "<br>";
    if (instance.handler_error) html << "handler error: " << Escape(*instance.handler_error) << "<br>";
    html << "</td><td>";
    if (!svg_names[i].empty()) {
      html << "<a href=\"" << Escape(svg_names[i]) << "\"><img src=\"" << Escape(svg_names[i]) << "\" alt=\""
           << Escape(instance.sketch->view.name) << "\"></a>";
    }
    html << "</td></tr>\n";
  }
  html << "</table>\n";
  if (!run.listing_window.empty()) {
    html << "<h2>Listing window</h2>\n<pre>";
    for (const std::string& line : run.listing_window) html << Escape(line) << "\n";
    html << "</pre>\n";
  }
  html << "</body>\n</html>\n";
  return html.str();
}

void WriteOutputFolder(const Model& model, const RunResult& run, const fs::path& folder) {
  std::error_code error;
  fs::path target = fs::absolute(folder, error).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  const fs::path parent = target.parent_path();
  const std::string name = target.filename().string();
  const fs::path staging = parent / ("." + name + ".tmp-" + UniqueSuffix());
  const fs::path aside = parent / ("." + name + ".old-" + UniqueSuffix());

  bool moved_aside = false;
  try {
    fs::create_directories(parent);
    RecoverFromKilledRuns(parent, name, target);
    fs::remove_all(staging);
    fs::create_directory(staging);

    const std::vector<std::string> svg_names = SketchFileNames(run);
    std::vector<standin::Tag> sketches;
    std::size_t sketch_loops = 0;
    for (std::size_t i = 0; i < run.instances.size(); ++i) {
      if (!run.instances[i].sketch) continue;
      WriteText(staging / svg_names[i], SketchSvg(*run.instances[i].sketch));
      sketches.push_back(run.instances[i].sketch->tag);
      sketch_loops += run.instances[i].sketch->view.loops.size();
    }
    WriteText(staging / "report.json",
              ReportJson(model, run, svg_names).dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    WriteText(staging / "index.html", IndexHtml(model, run, svg_names));
    try {
      const SilencedStdout silenced;
      if (sketch_loops > 0) {
        standin::WriteStep((staging / "sections.step").string(), sketches);
      } else {
        // The kernel writes no file without a shape; an empty exchange file still opens in any CAD tool.
        WriteText(staging / "sections.step", kEmptyStepFile);
      }
      standin::WriteStep((staging / "body.step").string(), {run.body});
    } catch (const std::exception& step_error) {
      throw OutputError(std::string("cannot write a STEP file: ") + step_error.what());
    }

    if (fs::exists(target)) {
      fs::remove_all(aside);
      fs::rename(target, aside);
      moved_aside = true;
    }
    fs::rename(staging, target);
    if (moved_aside) fs::remove_all(aside, error);
  } catch (const std::exception& failure) {
    fs::remove_all(staging, error);
    if (moved_aside && !fs::exists(target, error)) fs::rename(aside, target, error);
    if (dynamic_cast<const OutputError*>(&failure) != nullptr) throw;
    std::string reason = failure.what();
    if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&failure)) {
      // The library's text repeats the operation and its own wording; the path and the system's reason suffice.
      reason = fs_error->path1().string() + ": " + fs_error->code().message();
    }
    throw OutputError(target.string() + ": cannot write the output folder: " + reason);
  }
}

std::string SummaryTable(const RunResult& run) {
  std::ostringstream out;
  out << std::left << std::setw(4) << "#" << std::setw(6) << "kind" << std::setw(22) << "sketch" << std::right
      << std::setw(6) << "loops" << std::setw(6) << "other" << std::setw(14) << "net area" << std::setw(14)
      << "eq. diameter"
      << "  status\n";
  std::size_t complete = 0;
  for (const InstanceResult& instance : run.instances) {
    out << std::left << std::setw(4) << instance.index << std::setw(6) << KindName(instance.segment);
    if (instance.sketch) {
      const SectionFigures& figures = instance.sketch->figures;
      out << std::setw(22) << instance.sketch->view.name << std::right << std::setw(6) << RegionLoops(figures)
          << std::setw(6) << figures.other_loop_count << std::setw(14) << Number(figures.net_area, 4) << std::setw(14)
          << Number(figures.equivalent_diameter, 4);
    } else {
      out << std::setw(22) << "-" << std::right << std::setw(6) << "-" << std::setw(6) << "-" << std::setw(14) << "-"
          << std::setw(14) << "-";
    }
    std::string status = "ok";
    if (instance.handler_error) {
      status = "handler error: " + *instance.handler_error;
    } else if (!instance.diagnostics.empty()) {
      status = instance.diagnostics.front();
    } else if (!instance.warnings.empty()) {
      status = "warning: " + instance.warnings.front();
    } else if (!instance.Complete()) {
      status = "handler returned non-zero";
      for (std::size_t pass = 0; pass < instance.diagnostics_by_pass.size(); ++pass) {
        if (instance.diagnostics_by_pass[pass].empty()) continue;
        status = "pass " + std::to_string(pass + 1) + ": " + instance.diagnostics_by_pass[pass].front();
        break;
      }
    }
    complete += instance.Complete() ? 1 : 0;
    out << "  " << status << "\n";
  }
  out << complete << " of " << run.instances.size() << " sections complete";
  if (!run.misuse.empty()) out << "; the host saw " << run.misuse.size() << " misuse(s)";
  out << "\n";
  return out.str();
}

}  // namespace runner
