/*
 * Draws one SVG chart of a run's sections: an area panel above a diameter panel, sharing an
 * arc-length axis. A first pass turns each instance into a Point and gathers the maxima, which fix
 * the scales before anything is drawn. Then come the panels, the legend, the series lines, the
 * rings around the extreme areas and finally a group per instance; later elements paint over
 * earlier ones. Points stay in the order of the run's instances, since the last step pairs the two
 * by index.
 */
#include "runner/section_plot.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <vector>

#include "runner/output_text.h"

namespace runner {
namespace {

constexpr double kWidth = 900;
constexpr double kLeft = 72;
constexpr double kRight = 24;
constexpr double kTop = 34;
constexpr double kAreaHeight = 210;
constexpr double kGap = 46;
constexpr double kDiameterHeight = 150;
constexpr double kBottom = 46;
constexpr double kHeight = kTop + kAreaHeight + kGap + kDiameterHeight + kBottom;

constexpr const char* kNetColor = "#1f4e79";
constexpr const char* kBoreColor = "#2ca02c";

// Tick values 1, 2 or 5 times a power of ten apart, about five over [0, top].
std::vector<double> Ticks(double top) {
  // For a top of 115 the wanted spacing is 23 and the decade 10, so the step is 20 and the ticks
  // run from 0 to 100. The top must be above zero, as a logarithm is taken.
  const double wanted = top / 5;
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  const double step = wanted >= 5 * decade ? 5 * decade : (wanted >= 2 * decade ? 2 * decade : decade);
  std::vector<double> ticks;
  // The sum gathers rounding error, so a little slack keeps a last tick that falls on the top
  // itself.
  for (double t = 0; t <= top * (1 + 1e-9); t += step) ticks.push_back(t);
  return ticks;
}

std::string Short(double value) {
  std::ostringstream out;
  // Six significant digits hide the error of summed ticks: 0.30000000000000004 prints as 0.3.
  out << std::setprecision(6) << value;
  return out.str();
}

// One panel's vertical scale: from 0 to a round value above the largest.
struct Scale {
  double top = 1;
  double y0 = 0;  // the pixel row of the panel's top
  double height = 0;
  // Pixel rows grow downwards, so 0 lies on the panel's lower edge and top on its upper one: in
  // the area panel, rows 244 and 34.
  double Y(double value) const { return y0 + height * (1 - value / top); }
};

Scale ScaleFor(double largest, double y0, double height) {
  // Leaves 15 percent of room above the largest value. With nothing above zero the top is 1, which
  // keeps Ticks from the logarithm of zero and Y from dividing by zero.
  Scale scale{largest > 0 ? largest * 1.15 : 1, y0, height};
  const std::vector<double> ticks = Ticks(scale.top);
  scale.top = std::max(scale.top, ticks.back());
  return scale;
}

// The values of one instance. All four are empty without a region around the point; bore and
// hydraulic are also empty when the metrics hold no bore.
struct Point {
  double s;
  std::optional<double> net, bore, equivalent, hydraulic;
};

}  // namespace

std::string SectionPlotSvg(const RunResult& run) {
  std::vector<Point> points;
  double s_max = 0, area_max = 0, diameter_max = 0;
  for (const InstanceResult& instance : run.instances) {
    Point p{instance.arc_length, {}, {}, {}, {}};
    if (instance.sketch && instance.sketch->figures.has_region) {
      const SketchResult& sketch = *instance.sketch;
      p.net = sketch.figures.net_area;
      p.equivalent = sketch.figures.equivalent_diameter;
      if (sketch.metrics.bore) {
        p.bore = sketch.metrics.bore->area;
        p.hydraulic = sketch.metrics.bore->hydraulic_diameter;
      }
    }
    s_max = std::max(s_max, p.s);
    area_max = std::max({area_max, p.net.value_or(0), p.bore.value_or(0)});
    diameter_max = std::max({diameter_max, p.equivalent.value_or(0), p.hydraulic.value_or(0)});
    points.push_back(p);
  }
  // When no arc length is above 0, the value 1 keeps x_of from dividing by zero. Otherwise the
  // farthest section lies just inside the right edge: 72 + 804 / 1.02, about column 860 of 876.
  const double s_top = s_max > 0 ? s_max * 1.02 : 1;
  const auto x_of = [&](double s) { return kLeft + (kWidth - kLeft - kRight) * s / s_top; };
  const Scale areas = ScaleFor(area_max, kTop, kAreaHeight);
  const Scale diameters = ScaleFor(diameter_max, kTop + kAreaHeight + kGap, kDiameterHeight);

  std::ostringstream svg;
  svg << "<svg id=\"area-plot\" viewBox=\"0 0 " << kWidth << " " << kHeight << "\" width=\"" << kWidth << "\" height=\""
      << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\" role=\"img\" "
      << "aria-label=\"Net area, bore area and diameters against arc length\">\n";
  const auto panel = [&](const Scale& scale, const char* label) {
    svg << "<rect x=\"" << kLeft << "\" y=\"" << scale.y0 << "\" width=\"" << kWidth - kLeft - kRight << "\" height=\""
        << scale.height << "\" fill=\"#ffffff\" stroke=\"#999999\"/>\n";
    for (const double t : Ticks(scale.top)) {
      const double y = scale.Y(t);
      svg << "<line x1=\"" << kLeft - 4 << "\" y1=\"" << y << "\" x2=\"" << kWidth - kRight << "\" y2=\"" << y
          << "\" stroke=\"#e4e4e4\"/><text x=\"" << kLeft - 7 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
          << Short(t) << "</text>\n";
    }
    svg << "<text x=\"16\" y=\"" << scale.y0 + scale.height / 2
        << "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " << scale.y0 + scale.height / 2 << ")\">" << label
        << "</text>\n";
  };
  panel(areas, "area (mm\u00b2)");
  panel(diameters, "diameter (mm)");
  const double axis_y = diameters.y0 + diameters.height;
  for (const double t : Ticks(s_top)) {
    svg << "<line x1=\"" << x_of(t) << "\" y1=\"" << axis_y << "\" x2=\"" << x_of(t) << "\" y2=\"" << axis_y + 5
        << "\" stroke=\"#999999\"/><text x=\"" << x_of(t) << "\" y=\"" << axis_y + 18 << "\" text-anchor=\"middle\">"
        << Short(t) << "</text>\n";
  }
  svg << "<text x=\"" << (kLeft + kWidth - kRight) / 2 << "\" y=\"" << kHeight - 8
      << "\" text-anchor=\"middle\">arc length along the centerline (mm)</text>\n";
  // The legend.
  const std::pair<const char*, const char*> legend[] = {{kNetColor, "net area / equivalent diameter"},
                                                        {kBoreColor, "bore area / hydraulic diameter"}};
  double legend_x = kLeft;
  for (const auto& [color, label] : legend) {
    svg << "<circle cx=\"" << legend_x + 5 << "\" cy=\"16\" r=\"4\" fill=\"" << color << "\"/><text x=\""
        << legend_x + 14 << "\" y=\"20\">" << label << "</text>\n";
    legend_x += 250;
  }

  // The lines through each series, in arc-length order.
  const auto series = [&](std::optional<double> Point::*member, const Scale& scale, const char* color) {
    // The pointers stay valid because points no longer grows here. Instances without this value
    // are left out, so the line runs straight across their gap.
    std::vector<const Point*> ordered;
    for (const Point& p : points) {
      if (p.*member) ordered.push_back(&p);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const Point* a, const Point* b) { return a->s < b->s; });
    if (ordered.size() < 2) return;
    svg << "<polyline fill=\"none\" stroke=\"" << color << "\" stroke-width=\"1.5\" points=\"";
    for (const Point* p : ordered) svg << x_of(p->s) << "," << scale.Y(*(p->*member)) << " ";
    svg << "\"/>\n";
  };
  series(&Point::net, areas, kNetColor);
  series(&Point::bore, areas, kBoreColor);
  series(&Point::equivalent, diameters, kNetColor);
  series(&Point::hydraulic, diameters, kBoreColor);

  // The smallest and largest net area, marked by a ring and labelled.
  std::optional<std::size_t> smallest, largest;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!points[i].net) continue;
    if (!smallest || *points[i].net < *points[*smallest].net) smallest = i;
    if (!largest || *points[i].net > *points[*largest].net) largest = i;
  }
  const auto extreme = [&](std::size_t i, const std::string& label, double dy, bool everywhere) {
    const double x = x_of(points[i].s), y = areas.Y(*points[i].net);
    // Past the middle of the picture the label runs leftwards from its ring, which keeps long text
    // away from the right edge.
    const char* anchor = x > kWidth / 2 ? "end" : "start";
    svg << "<circle cx=\"" << x << "\" cy=\"" << y
        << "\" r=\"8\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.5\"/>"
        << "<text class=\"extreme\" x=\"" << x + (x > kWidth / 2 ? -10 : 10) << "\" y=\"" << y + dy
        << "\" text-anchor=\"" << anchor << "\" fill=\"#d62728\">" << label << " " << FixedNumber(*points[i].net, 4)
        << " mm\u00b2" << (everywhere ? std::string(" at every section") : " at " + Short(points[i].s) + " mm")
        << "</text>\n";
  };
  // Areas equal to rounding are one value, whichever section holds it.
  if (smallest && largest && *points[*largest].net - *points[*smallest].net <= 1e-9 * *points[*largest].net) {
    // For an area of 100, a difference of up to 1e-7 ends here, as does a lone section of positive
    // net area, whose minimum is its maximum.
    extreme(*smallest, "min = max:", -12, true);
  } else if (smallest && largest) {
    // The offsets put the minimum's label below its ring and the maximum's above, which helps to
    // keep them apart when the two lie close.
    extreme(*smallest, "min", 18, false);
    extreme(*largest, "max", -12, false);
  }

  // One mark per instance.
  const double hit_width = std::max(6.0, std::min(24.0, (kWidth - kLeft - kRight) / (points.size() + 1.0)));
  // The hit strips share the plot's 804 pixels within limits of 6 and 24: with 66 sections each is
  // 12 wide, with 10 it is 24, with 200 it is 6.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const InstanceResult& instance = run.instances[i];
    const double x = x_of(p.s);
    // The strip spans both panels, so the title also shows away from the small dots. Its fill is
    // transparent because a fill of none would not catch the pointer.
    svg << "<g class=\"mark\" data-section=\"" << instance.index << "\"><title>"
        << EscapeMarkup(
               (instance.sketch ? instance.sketch->view.name : std::string("no sketch")) + " at " + Short(p.s) +
               " mm: " + (p.net ? "net area " + FixedNumber(*p.net, 4) + " mm\u00b2" : InstanceStatus(instance)))
        << "</title><rect class=\"hit\" x=\"" << x - hit_width / 2 << "\" y=\"" << kTop << "\" width=\"" << hit_width
        << "\" height=\"" << axis_y - kTop << "\" fill=\"transparent\"/>";
    const auto dot = [&](const std::optional<double>& value, const Scale& scale, const char* color) {
      if (value)
        svg << "<circle cx=\"" << x << "\" cy=\"" << scale.Y(*value) << "\" r=\"3.5\" fill=\"" << color << "\"/>";
    };
    dot(p.net, areas, kNetColor);
    dot(p.bore, areas, kBoreColor);
    dot(p.equivalent, diameters, kNetColor);
    dot(p.hydraulic, diameters, kBoreColor);
    // A cross on the zero line keeps a section without net area visible, since no dot is drawn for
    // it.
    if (!p.net) {
      const double y = areas.Y(0);
      svg << "<path d=\"M" << x - 5 << " " << y - 5 << " L" << x + 5 << " " << y + 5 << " M" << x - 5 << " " << y + 5
          << " L" << x + 5 << " " << y - 5 << "\" stroke=\"#d62728\" stroke-width=\"2\"/>";
    }
    svg << "</g>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace runner
