#include "outputs/section_plot.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "outputs/output_text.h"

namespace runner {
namespace {

constexpr double kWidth = 900;
constexpr double kLeft = 72;
constexpr double kRight = 24;
constexpr double kTop = 34;
constexpr double kAreaHeight = 210;
constexpr double kGap = 46;
constexpr double kDiameterHeight = 150;
constexpr double kCurvatureHeight = 110;
constexpr double kBottom = 46;
constexpr double kHeight = kTop + kAreaHeight + kGap + kDiameterHeight + kGap + kCurvatureHeight + kBottom;

// Above this many sections the plot draws no mark per section (thousands of elements would make the page slow).
constexpr std::size_t kMostMarks = 2000;

constexpr const char* kNetColor = "#1f4e79";
constexpr const char* kBoreColor = "#2ca02c";
constexpr const char* kCurvatureColor = "#7b3294";

// Tick values 1, 2 or 5 times a power of ten apart, about five over [0, top].
std::vector<double> Ticks(double top) {
  const double wanted = top / 5;
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  const double step = wanted >= 5 * decade ? 5 * decade : (wanted >= 2 * decade ? 2 * decade : decade);
  std::vector<double> ticks;
  for (double t = 0; t <= top * (1 + 1e-9); t += step) ticks.push_back(t);
  return ticks;
}

std::string Short(double value) {
  std::ostringstream out;
  out << std::setprecision(6) << value;
  return out.str();
}

// One panel's vertical scale: from 0 to a round value above the largest.
struct Scale {
  double top = 1;
  double y0 = 0;  // the pixel row of the panel's top
  double height = 0;
  double Y(double value) const { return y0 + height * (1 - value / top); }
};

Scale ScaleFor(double largest, double y0, double height) {
  Scale scale{largest > 0 ? largest * 1.15 : 1, y0, height};
  const std::vector<double> ticks = Ticks(scale.top);
  scale.top = std::max(scale.top, ticks.back());
  return scale;
}

struct Point {
  double s;
  std::optional<double> net, bore, equivalent, hydraulic, curvature;
};

// The horizontal scale, from 0 to a little beyond the largest arc length, and the three panels' vertical scales.
struct PlotScales {
  double s_top = 1;
  Scale areas;
  Scale diameters;
  Scale curvature;
  double Bottom() const { return curvature.y0 + curvature.height; }
  double X(double s) const { return kLeft + (kWidth - kLeft - kRight) * s / s_top; }
};

// One point per instance: its arc length, and its figures where its sketch has a region.
std::vector<Point> PlotPoints(const RunResult& run) {
  std::vector<Point> points;
  for (const InstanceResult& instance : run.instances) {
    Point p{instance.arc_length, {}, {}, {}, {}, {}};
    if (instance.shape) p.curvature = instance.shape->curvature_per_mm;
    if (instance.sketch && instance.sketch->figures.has_region) {
      const SketchResult& sketch = *instance.sketch;
      p.net = sketch.figures.net_area;
      p.equivalent = sketch.figures.equivalent_diameter;
      if (sketch.metrics.bore) {
        p.bore = sketch.metrics.bore->area;
        p.hydraulic = sketch.metrics.bore->hydraulic_diameter;
      }
    }
    points.push_back(p);
  }
  return points;
}

PlotScales ScalesFor(const std::vector<Point>& points, const RunResult& run) {
  double s_max = 0, area_max = 0, diameter_max = 0, curvature_max = 0;
  for (const Point& p : points) {
    s_max = std::max(s_max, p.s);
    area_max = std::max({area_max, p.net.value_or(0), p.bore.value_or(0)});
    diameter_max = std::max({diameter_max, p.equivalent.value_or(0), p.hydraulic.value_or(0)});
    curvature_max = std::max(curvature_max, p.curvature.value_or(0));
  }
  for (const CenterlineBends& bends : run.bends.tables) {
    for (const CurvatureSample& sample : bends.curvature) {
      s_max = std::max(s_max, sample.arc_length_mm);
      curvature_max = std::max(curvature_max, sample.curvature_per_mm);
    }
  }
  const double diameters_y0 = kTop + kAreaHeight + kGap;
  return PlotScales{s_max > 0 ? s_max * 1.02 : 1, ScaleFor(area_max, kTop, kAreaHeight),
                    ScaleFor(diameter_max, diameters_y0, kDiameterHeight),
                    ScaleFor(curvature_max, diameters_y0 + kDiameterHeight + kGap, kCurvatureHeight)};
}

// A panel's frame, its value ticks with grid lines, and its label.
void WritePanel(std::ostream& svg, const Scale& scale, const char* label) {
  svg << "<rect x=\"" << kLeft << "\" y=\"" << scale.y0 << "\" width=\"" << kWidth - kLeft - kRight << "\" height=\""
      << scale.height << "\" fill=\"#ffffff\" stroke=\"#999999\"/>\n";
  for (const double t : Ticks(scale.top)) {
    const double y = scale.Y(t);
    svg << "<line x1=\"" << kLeft - 4 << "\" y1=\"" << y << "\" x2=\"" << kWidth - kRight << "\" y2=\"" << y
        << "\" stroke=\"#e4e4e4\"/><text x=\"" << kLeft - 7 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
        << Short(t) << "</text>\n";
  }
  svg << "<text x=\"16\" y=\"" << scale.y0 + scale.height / 2 << "\" text-anchor=\"middle\" transform=\"rotate(-90 16 "
      << scale.y0 + scale.height / 2 << ")\">" << label << "</text>\n";
}

// The arc length ticks under the lowest panel, with the axis's label.
void WriteArcLengthAxis(std::ostream& svg, const PlotScales& scales) {
  const double axis_y = scales.Bottom();
  for (const double t : Ticks(scales.s_top)) {
    svg << "<line x1=\"" << scales.X(t) << "\" y1=\"" << axis_y << "\" x2=\"" << scales.X(t) << "\" y2=\"" << axis_y + 5
        << "\" stroke=\"#999999\"/><text x=\"" << scales.X(t) << "\" y=\"" << axis_y + 18
        << "\" text-anchor=\"middle\">" << Short(t) << "</text>\n";
  }
  svg << "<text x=\"" << (kLeft + kWidth - kRight) / 2 << "\" y=\"" << kHeight - 8
      << "\" text-anchor=\"middle\">arc length along the centerline (mm)</text>\n";
}

void WriteLegend(std::ostream& svg) {
  const std::pair<const char*, const char*> legend[] = {{kNetColor, "net area / equivalent diameter"},
                                                        {kBoreColor, "bore area / hydraulic diameter"},
                                                        {kCurvatureColor, "centerline curvature"}};
  double legend_x = kLeft;
  for (const auto& [color, label] : legend) {
    svg << "<circle cx=\"" << legend_x + 5 << "\" cy=\"16\" r=\"4\" fill=\"" << color << "\"/><text x=\""
        << legend_x + 14 << "\" y=\"20\">" << label << "</text>\n";
    legend_x += 250;
  }
}

// The line through the points that have the figure `member`, in arc-length order; none for fewer than two. Where
// there are more points than pixel columns, each column keeps its first, lowest, highest and last point, so that
// the line looks the same and stays small.
void WriteSeries(std::ostream& svg, const std::vector<Point>& points, std::optional<double> Point::*member,
                 const PlotScales& scales, const Scale& scale, const char* color) {
  std::vector<const Point*> ordered;
  for (const Point& p : points) {
    if (p.*member) ordered.push_back(&p);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const Point* a, const Point* b) { return a->s < b->s; });
  if (ordered.size() < 2) return;
  std::vector<const Point*> kept;
  for (std::size_t i = 0; i < ordered.size();) {
    const double column = std::floor(scales.X(ordered[i]->s));
    std::size_t end = i;
    const Point *low = ordered[i], *high = ordered[i];
    for (; end < ordered.size() && std::floor(scales.X(ordered[end]->s)) == column; ++end) {
      if (*(ordered[end]->*member) < *(low->*member)) low = ordered[end];
      if (*(ordered[end]->*member) > *(high->*member)) high = ordered[end];
    }
    for (const Point* p : {ordered[i], low, high, ordered[end - 1]}) {
      if (kept.empty() || kept.back() != p) kept.push_back(p);
    }
    i = end;
  }
  svg << "<polyline fill=\"none\" stroke=\"" << color << "\" stroke-width=\"1.5\" points=\"";
  for (const Point* p : kept) svg << Short(scales.X(p->s)) << "," << Short(scale.Y(*(p->*member))) << " ";
  svg << "\"/>\n";
}

// The curvature of each centerline along its arc length, as sampled from its curves: a step where a straight runs
// into an arc.
void WriteCurvature(std::ostream& svg, const RunResult& run, const PlotScales& scales) {
  for (const CenterlineBends& bends : run.bends.tables) {
    if (bends.curvature.size() < 2) continue;
    svg << "<polyline class=\"curvature\" data-centerline=\"" << bends.centerline << "\" fill=\"none\" stroke=\""
        << kCurvatureColor << "\" stroke-width=\"1.5\" points=\"";
    for (const CurvatureSample& sample : bends.curvature) {
      svg << scales.X(sample.arc_length_mm) << "," << scales.curvature.Y(sample.curvature_per_mm) << " ";
    }
    svg << "\"/>\n";
  }
}

// A ring round a point's net area and its label, `dy` below it, `where` saying where it lies.
void WriteExtreme(std::ostream& svg, const Point& point, const PlotScales& scales, const std::string& label, double dy,
                  const std::string& where) {
  const double x = scales.X(point.s), y = scales.areas.Y(*point.net);
  const char* anchor = x > kWidth / 2 ? "end" : "start";
  svg << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"8\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.5\"/>"
      << "<text class=\"extreme\" x=\"" << x + (x > kWidth / 2 ? -10 : 10) << "\" y=\"" << y + dy << "\" text-anchor=\""
      << anchor << "\" fill=\"#d62728\">" << label << " " << FixedNumber(*point.net, 4) << " mm\u00b2" << where
      << "</text>\n";
}

std::string SectionCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " section" : " sections"); }

// The smallest and largest net area, marked by a ring and labelled, and how many sections have no region.
void WriteExtremes(std::ostream& svg, const std::vector<Point>& points, const PlotScales& scales) {
  std::optional<std::size_t> smallest, largest;
  std::size_t with_region = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!points[i].net) continue;
    ++with_region;
    if (!smallest || *points[i].net < *points[*smallest].net) smallest = i;
    if (!largest || *points[i].net > *points[*largest].net) largest = i;
  }
  const std::size_t without = points.size() - with_region;
  if (without > 0) {
    svg << "<text class=\"no-region\" x=\"" << kWidth - kRight - 6 << "\" y=\"" << kTop + kAreaHeight - 8
        << "\" text-anchor=\"end\" fill=\"#d62728\">\u00d7 " << SectionCount(without) << " without a region"
        << "</text>\n";
  }
  if (!smallest || !largest) return;
  // Areas equal to rounding are one value, whichever section holds it.
  if (*points[*largest].net - *points[*smallest].net <= 1e-9 * *points[*largest].net) {
    const std::string where = with_region == 1 ? " at the one section with a region"
                              : without == 0   ? " at every section (" + std::to_string(with_region) + ")"
                                               : " at each of the " + SectionCount(with_region) + " with a region";
    WriteExtreme(svg, points[*smallest], scales, "min = max:", -12, where);
  } else {
    WriteExtreme(svg, points[*smallest], scales, "min", 18, " at " + Short(points[*smallest].s) + " mm");
    WriteExtreme(svg, points[*largest], scales, "max", -12, " at " + Short(points[*largest].s) + " mm");
  }
}

void WriteDot(std::ostream& svg, double x, const std::optional<double>& value, const Scale& scale, const char* color) {
  if (value) svg << "<circle cx=\"" << x << "\" cy=\"" << scale.Y(*value) << "\" r=\"3.5\" fill=\"" << color << "\"/>";
}

// An instance's mark: a titled strip across the panels from `left` to `right` that picks it, a dot per figure, and
// a cross on the area axis where it has no net area.
void WriteMark(std::ostream& svg, const Point& p, const InstanceResult& instance, const PlotScales& scales, double left,
               double right) {
  const double axis_y = scales.Bottom();
  const double x = scales.X(p.s);
  svg << "<g class=\"mark\" data-section=\"" << instance.index << "\"><title>"
      << EscapeMarkup((instance.sketch ? instance.sketch->view.name : std::string("no sketch")) + " at " + Short(p.s) +
                      " mm: " + (p.net ? "net area " + FixedNumber(*p.net, 4) + " mm\u00b2" : InstanceStatus(instance)))
      << "</title><rect class=\"hit\" x=\"" << Short(left) << "\" y=\"" << kTop << "\" width=\"" << Short(right - left)
      << "\" height=\"" << axis_y - kTop << "\" fill=\"transparent\"/>";
  WriteDot(svg, x, p.net, scales.areas, kNetColor);
  WriteDot(svg, x, p.bore, scales.areas, kBoreColor);
  WriteDot(svg, x, p.equivalent, scales.diameters, kNetColor);
  WriteDot(svg, x, p.hydraulic, scales.diameters, kBoreColor);
  WriteDot(svg, x, p.curvature, scales.curvature, kCurvatureColor);
  if (!p.net) {
    const double y = scales.areas.Y(0);
    svg << "<path d=\"M" << x - 5 << " " << y - 5 << " L" << x + 5 << " " << y + 5 << " M" << x - 5 << " " << y + 5
        << " L" << x + 5 << " " << y - 5 << "\" stroke=\"#d62728\" stroke-width=\"2\"/>";
  }
  svg << "</g>\n";
}

// One mark per instance, each strip reaching halfway to the marks beside it (at most 12 pixels out), so that no two
// strips overlap and a click picks the nearest mark.
void WriteMarks(std::ostream& svg, const std::vector<Point>& points, const RunResult& run, const PlotScales& scales) {
  std::vector<std::size_t> order(points.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a].s < points[b].s; });
  constexpr double kReach = 12;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const double x = scales.X(points[order[k]].s);
    const double left = k > 0 ? std::max(x - kReach, 0.5 * (x + scales.X(points[order[k - 1]].s))) : x - kReach;
    const double right =
        k + 1 < order.size() ? std::min(x + kReach, 0.5 * (x + scales.X(points[order[k + 1]].s))) : x + kReach;
    WriteMark(svg, points[order[k]], run.instances[order[k]], scales, left, right);
  }
}

// Too many sections for a mark each: the sections without a region as crosses in one path, and one strip over the
// panels whose clicks the page's script turns into the section nearest in arc length (its data-s-* attributes
// give the horizontal scale).
void WriteDenseMarks(std::ostream& svg, const std::vector<Point>& points, const PlotScales& scales) {
  std::string crosses;
  std::set<long> columns;
  for (const Point& p : points) {
    if (p.net) continue;
    const double x = scales.X(p.s), y = scales.areas.Y(0);
    if (!columns.insert(std::lround(x)).second) continue;
    crosses += "M" + Short(x - 5) + " " + Short(y - 5) + " l10 10 m-10 0 l10 -10 ";
  }
  if (!crosses.empty()) svg << "<path d=\"" << crosses << "\" stroke=\"#d62728\" stroke-width=\"2\"/>\n";
  svg << "<line id=\"plot-pick\" x1=\"0\" x2=\"0\" y1=\"" << kTop << "\" y2=\"" << scales.Bottom()
      << "\" stroke=\"#d62728\" stroke-width=\"1.5\" visibility=\"hidden\"/>\n"
      << "<rect class=\"hit-all\" x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kWidth - kLeft - kRight
      << "\" height=\"" << scales.Bottom() - kTop << "\" fill=\"transparent\" data-s-left=\"" << kLeft
      << "\" data-s-width=\"" << kWidth - kLeft - kRight << "\" data-s-top=\"" << Short(scales.s_top) << "\"/>\n";
}

}  // namespace

std::string SectionPlotSvg(const RunResult& run) {
  const std::vector<Point> points = PlotPoints(run);
  const PlotScales scales = ScalesFor(points, run);
  std::ostringstream svg;
  svg << "<svg id=\"area-plot\" viewBox=\"0 0 " << kWidth << " " << kHeight << "\" width=\"" << kWidth << "\" height=\""
      << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\" role=\"img\" "
      << "aria-label=\"Net area, bore area, diameters and centerline curvature against arc length\">\n";
  WritePanel(svg, scales.areas, "area (mm\u00b2)");
  WritePanel(svg, scales.diameters, "diameter (mm)");
  WritePanel(svg, scales.curvature, "curvature (1/mm)");
  WriteArcLengthAxis(svg, scales);
  WriteLegend(svg);
  WriteSeries(svg, points, &Point::net, scales, scales.areas, kNetColor);
  WriteSeries(svg, points, &Point::bore, scales, scales.areas, kBoreColor);
  WriteSeries(svg, points, &Point::equivalent, scales, scales.diameters, kNetColor);
  WriteSeries(svg, points, &Point::hydraulic, scales, scales.diameters, kBoreColor);
  WriteCurvature(svg, run, scales);
  WriteExtremes(svg, points, scales);
  if (points.size() <= kMostMarks) {
    WriteMarks(svg, points, run, scales);
  } else {
    WriteDenseMarks(svg, points, scales);
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace runner
