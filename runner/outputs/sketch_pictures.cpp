#include "outputs/sketch_pictures.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

#include "outputs/output_text.h"

namespace runner {
namespace {

constexpr std::size_t kMaxFileNameLength = 100;

// Shortest text that reads back as the same double, for SVG coordinates.
std::string Coordinate(double value) {
  std::ostringstream out;
  out << std::setprecision(9) << value;
  return out.str();
}

// The picture is drawn in pixels: a square drawing area below a title strip, onto which the sketch coordinates are
// mapped with y up. Line widths, dots and text so keep their size in any viewer, whatever the section's size.
constexpr double kCanvas = 480;  // width and height of the drawing area
constexpr double kStrip = 28;    // height of the title strip above it

// Where the sketch lies in the picture: the sketch's origin, its mid-curve point and its loops, with room for the
// axes, fill the drawing area but for a margin.
struct PictureFrame {
  double axis = 0;    // the length of the axes drawn at the origin (mm)
  double extent = 0;  // the width and height of the drawing area (mm)
  double scale = 0;   // pixels per millimetre
  double left = 0;    // the sketch x at the drawing area's left edge
  double upper = 0;   // the sketch y at its upper edge
  std::string X(double x) const { return Coordinate((x - left) * scale); }
  std::string Y(double y) const { return Coordinate(kStrip + (upper - y) * scale); }
};

PictureFrame FrameOf(const SketchResult& sketch) {
  double min_x = std::min(0.0, sketch.mid_point.x), max_x = std::max(0.0, sketch.mid_point.x);
  double min_y = std::min(0.0, sketch.mid_point.y), max_y = std::max(0.0, sketch.mid_point.y);
  for (const standin::LoopView& loop : sketch.view.loops) {
    for (const standin::CurveView& curve : loop.curves) {
      for (const geometry::Vec3& p : curve.samples) {
        min_x = std::min(min_x, p[0]), max_x = std::max(max_x, p[0]);
        min_y = std::min(min_y, p[1]), max_y = std::max(max_y, p[1]);
      }
    }
  }
  PictureFrame frame;
  // The axes are a third of the section's size (of 10 mm when there is no section) and lie inside the picture.
  const double size = std::max(max_x - min_x, max_y - min_y);
  frame.axis = 0.3 * (size > 0 ? size : 10.0);
  max_x = std::max(max_x, 1.1 * frame.axis);
  max_y = std::max(max_y, 1.1 * frame.axis);
  frame.extent = 1.2 * std::max(max_x - min_x, max_y - min_y);
  frame.scale = kCanvas / frame.extent;
  frame.left = 0.5 * (min_x + max_x) - 0.5 * frame.extent;
  frame.upper = 0.5 * (min_y + max_y) + 0.5 * frame.extent;
  return frame;
}

// The path data of a loop in picture pixels, closed for a closed loop.
std::string PathOf(const standin::LoopView& loop, const PictureFrame& frame) {
  std::string d;
  for (const standin::CurveView& curve : loop.curves) {
    for (const geometry::Vec3& p : curve.samples) d += (d.empty() ? "M" : " L") + frame.X(p[0]) + " " + frame.Y(p[1]);
  }
  return loop.closed && !d.empty() ? d + " Z" : d;
}

// The path data of the sketch's loops, one path each for the region's closed loops, the other closed loops and the
// open loops.
struct LoopPaths {
  std::string region;
  std::string others;
  std::string open;
};

LoopPaths LoopPathsOf(const SketchResult& sketch, const PictureFrame& frame) {
  LoopPaths paths;
  const std::vector<standin::LoopView>& loops = sketch.view.loops;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const LoopFigures& figures = sketch.figures.loops[i];
    std::string& target = !figures.closed ? paths.open : (figures.in_region ? paths.region : paths.others);
    target += PathOf(loops[i], frame) + " ";
  }
  return paths;
}

// A round length (1, 2 or 5 times a power of ten) near a fifth of the drawing, for the scale bar.
double ScaleBarLength(double extent) {
  const double wanted = 0.2 * extent;
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  return wanted >= 5 * decade ? 5 * decade : (wanted >= 2 * decade ? 2 * decade : decade);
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
  const PictureFrame frame = FrameOf(sketch);
  const LoopPaths paths = LoopPathsOf(sketch, frame);
  const double axis = frame.axis;
  const double scale = frame.scale;
  const double left = frame.left;
  const double upper = frame.upper;
  const double bar = ScaleBarLength(frame.extent);

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << kCanvas << " " << kCanvas + kStrip
      << "\" width=\"" << kCanvas << "\" height=\"" << kCanvas + kStrip << "\" font-family=\"sans-serif\">\n";
  svg << "<title>" << EscapeMarkup(sketch.view.name) << " (sketch coordinates, mm)</title>\n";
  svg << "<rect width=\"" << kCanvas << "\" height=\"" << kCanvas + kStrip << "\" fill=\"white\"/>\n";
  if (!paths.region.empty()) {
    svg << "<path d=\"" << paths.region
        << "\" fill=\"#9cc3e6\" fill-rule=\"evenodd\" stroke=\"#1f4e79\" stroke-width=\"1.5\"/>\n";
  }
  if (!paths.others.empty()) {
    svg << "<path d=\"" << paths.others
        << "\" fill=\"#d9d9d9\" fill-rule=\"evenodd\" stroke=\"#595959\" stroke-width=\"1.5\"/>\n";
  }
  if (!paths.open.empty()) {
    svg << "<path d=\"" << paths.open << "\" fill=\"none\" stroke=\"#e36c09\" stroke-width=\"2\"/>\n";
  }
  svg << "<line x1=\"" << frame.X(0) << "\" y1=\"" << frame.Y(0) << "\" x2=\"" << frame.X(axis) << "\" y2=\""
      << frame.Y(0) << "\" stroke=\"#c00000\"/>\n";
  svg << "<line x1=\"" << frame.X(0) << "\" y1=\"" << frame.Y(0) << "\" x2=\"" << frame.X(0) << "\" y2=\""
      << frame.Y(axis) << "\" stroke=\"#00a000\"/>\n";
  svg << "<text x=\"" << Coordinate((axis - left) * scale + 3) << "\" y=\"" << Coordinate(kStrip + upper * scale + 4)
      << "\" font-size=\"12\" fill=\"#c00000\">x</text>\n";
  svg << "<text x=\"" << Coordinate(-left * scale - 3) << "\" y=\"" << Coordinate(kStrip + (upper - axis) * scale - 4)
      << "\" font-size=\"12\" fill=\"#00a000\">y</text>\n";
  svg << "<circle cx=\"" << frame.X(sketch.mid_point.x) << "\" cy=\"" << frame.Y(sketch.mid_point.y)
      << "\" r=\"3\" fill=\"#000000\"><title>mid-curve point</title></circle>\n";
  const double bar_y = kStrip + kCanvas - 12;
  svg << "<line x1=\"12\" y1=\"" << bar_y << "\" x2=\"" << Coordinate(12 + bar * scale) << "\" y2=\"" << bar_y
      << "\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
  svg << "<text x=\"12\" y=\"" << bar_y - 5 << "\" font-size=\"12\">" << Coordinate(bar) << " mm</text>\n";
  svg << "<text x=\"8\" y=\"19\" font-size=\"14\">" << EscapeMarkup(sketch.view.name) << "  ";
  if (sketch.view.loops.empty()) {
    svg << "no section curves";
  } else {
    svg << "net area " << FixedNumber(sketch.figures.net_area, 4) << " mm\u00b2";
  }
  svg << "</text>\n</svg>\n";
  return svg.str();
}

void WriteSketchPictures(const std::filesystem::path& folder, const RunResult& run,
                         const std::vector<std::string>& svg_names) {
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    if (run.instances[i].sketch) WriteTextFile(folder / svg_names[i], SketchSvg(*run.instances[i].sketch));
  }
}

}  // namespace runner
