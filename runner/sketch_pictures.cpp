/*
 * Turns each instance's sketch into an SVG picture of its own. SketchFileNames assigns one name
 * per instance, and WriteSketchPictures looks the names up by the same index, so both need the
 * same run. SketchSvg first finds the bounds of what it shows, derives from them the mapping to
 * pixels, then sorts the loops into three paths and draws these, the axes, the mid-curve point, a
 * scale bar and the title.
 */
#include "runner/sketch_pictures.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

#include "runner/output_text.h"

namespace runner {
namespace {

// Limits the stem alone; the number for duplicates and ".svg" come on top.
constexpr std::size_t kMaxFileNameLength = 100;

// Shortest text that reads back as the same double, for SVG coordinates.
std::string Coordinate(double value) {
  std::ostringstream out;
  out << std::setprecision(9) << value;
  return out.str();
}

}  // namespace

// Works byte by byte, so a character of two bytes in UTF-8 becomes two underscores. "a/b" gives
// "a_b", an empty name gives "unnamed", and ".x" gives "_x", which is not a hidden file.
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
      // An empty entry holds the place, so that names and instances share their indexes.
      names.emplace_back();
      continue;
    }
    const std::string stem = SafeFileName(instance.sketch->view.name);
    std::string name = stem + ".svg";
    // Different sketch names can end up as the same stem, so the final names are compared: a
    // second "A" becomes A-2.svg, or A-3.svg if that one is taken too.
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
  // Starting from the origin and the mid-curve point keeps both in the picture and gives usable
  // bounds even without a loop.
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
  // With a size of 0, axis is 3 and both maxima become 3.3, so extent is 3.96 and the division by
  // it below still works.
  max_x = std::max(max_x, 1.1 * axis);
  max_y = std::max(max_y, 1.1 * axis);
  // The factor 1.2 leaves a tenth of the longer side free at each end; left and upper then centre
  // the drawing.
  const double extent = 1.2 * std::max(max_x - min_x, max_y - min_y);
  const double scale = kCanvas / extent;  // pixels per millimetre
  const double left = 0.5 * (min_x + max_x) - 0.5 * extent;
  const double upper = 0.5 * (min_y + max_y) + 0.5 * extent;
  const auto x_of = [&](double x) { return Coordinate((x - left) * scale); };
  const auto y_of = [&](double y) { return Coordinate(kStrip + (upper - y) * scale); };

  const auto path_of = [&](const standin::LoopView& loop) {
    std::string d;
    for (const standin::CurveView& curve : loop.curves) {
      // The curves of a loop run on in one subpath; a new M at each curve would break the outline
      // into pieces that Z and the fill treat separately.
      for (const standin::Point3d& p : curve.samples) d += (d.empty() ? "M" : " L") + x_of(p.X) + " " + y_of(p.Y);
    }
    return loop.closed && !d.empty() ? d + " Z" : d;
  };
  // Loops of one kind share one path, because the even-odd rule leaves a hole unfilled only when
  // it lies in the same path as its outer boundary.
  std::string region, others, open;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const LoopFigures& figures = sketch.figures.loops[i];
    std::string& target = !figures.closed ? open : (figures.in_region ? region : others);
    target += path_of(loops[i]) + " ";
  }

  // A scale bar of a round length (1, 2 or 5 times a power of ten) near a fifth of the drawing.
  const double wanted = 0.2 * extent;
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  // For an extent of 96, wanted is 19.2 and the decade 10, so the bar is 10 mm long, or 50 pixels
  // at the scale of 5.
  const double bar = wanted >= 5 * decade ? 5 * decade : (wanted >= 2 * decade ? 2 * decade : decade);

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << kCanvas << " " << kCanvas + kStrip
      << "\" width=\"" << kCanvas << "\" height=\"" << kCanvas + kStrip << "\" font-family=\"sans-serif\">\n";
  svg << "<title>" << EscapeMarkup(sketch.view.name) << " (sketch coordinates, mm)</title>\n";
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
  // x_of and y_of return text, so the label positions repeat their arithmetic to add an offset in
  // pixels.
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
  svg << "<text x=\"8\" y=\"19\" font-size=\"14\">" << EscapeMarkup(sketch.view.name) << "  ";
  if (loops.empty()) {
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
