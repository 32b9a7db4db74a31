/*
 * Builds the whole page as one string in memory, then writes it to the folder in a single call.
 * The head of the page gives the model, the plug-in and the exit status; below it comes a table
 * with one row per instance, then orphan features and the listing window if the run has them.
 * Names and messages pass through EscapeMarkup on their way in, so markup characters in them show
 * as text. Pictures are linked by bare file name, so they must lie in the same folder as the page.
 */
#include "runner/index_page.h"

#include <sstream>

#include "runner/output_text.h"

namespace runner {

std::string IndexHtml(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names) {
  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<title>Centerline sections</title>\n<style>\n"
       << "body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
       << "td,th{border:1px solid #bbb;padding:4px 8px;vertical-align:top;text-align:left}"
       << ".bad{color:#a00000}img{width:320px;height:auto;border:1px solid #ddd}\n"
       << "</style>\n</head>\n<body>\n<h1>Centerline sections</h1>\n"
       << "<p>Model: " << EscapeMarkup(model.source) << "<br>Plug-in: " << EscapeMarkup(run.plugin)
       << "<br>Passes: " << run.passes.size() << ", exit status " << run.ExitStatus() << "</p>\n"
       << "<table>\n<tr><th>Segment</th><th>Kind</th><th>Sketch</th><th>Loops around the segment</th><th>Other "
          "loops</th><th>Net area</th>"
       << "<th>Equivalent diameter</th><th>Diagnostics and warnings</th><th>Picture</th></tr>\n";
  // The same index picks the instance and its picture name, so svg_names needs an entry for every
  // instance, in the same order, with an empty string where there is no picture.
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    const InstanceResult& instance = run.instances[i];
    html << "<tr><td>" << instance.index << "</td><td>" << KindName(instance.segment) << "</td>";
    if (instance.sketch) {
      const SectionFigures& figures = instance.sketch->figures;
      html << "<td>" << EscapeMarkup(instance.sketch->view.name) << "</td><td>" << RegionLoopCount(figures)
           << "</td><td>" << figures.other_loop_count << "</td><td>" << FixedNumber(figures.net_area) << "</td><td>"
           << FixedNumber(figures.equivalent_diameter) << "</td>";
    } else {
      // Five cells here too, matching the sketch branch (name, two loop counts, area, diameter),
      // so that the messages and the picture stay under their headings.
      html << "<td>none</td><td></td><td></td><td></td><td></td>";
    }
    html << "<td class=\"bad\">";
    for (std::size_t pass = 0; pass < instance.diagnostics_by_pass.size(); ++pass) {
      for (const std::string& text : instance.diagnostics_by_pass[pass]) {
        // Passes are stored from 0 and shown from 1: the texts at index 0 read "pass 1".
        html << "pass " << pass + 1 << ": " << EscapeMarkup(text) << "<br>";
      }
    }
    for (std::size_t pass = 0; pass < instance.listing_window_by_pass.size(); ++pass) {
      for (const std::string& text : instance.listing_window_by_pass[pass]) {
        html << "pass " << pass + 1 << " listing window: " << EscapeMarkup(text) << "<br>";
      }
    }
    for (const std::string& text : instance.warnings) html << "warning: " << EscapeMarkup(text) << "<br>";
    if (instance.handler_error) html << "handler error: " << EscapeMarkup(*instance.handler_error) << "<br>";
    html << "</td><td>";
    // A picture name may be non-empty only for an instance with a sketch, since the alt text reads
    // the sketch without testing for it.
    if (!svg_names[i].empty()) {
      html << "<a href=\"" << EscapeMarkup(svg_names[i]) << "\"><img src=\"" << EscapeMarkup(svg_names[i])
           << "\" alt=\"" << EscapeMarkup(instance.sketch->view.name) << "\"></a>";
    }
    html << "</td></tr>\n";
  }
  html << "</table>\n";
  if (!run.orphans.empty()) {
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
  if (!run.listing_window.empty()) {
    html << "<h2>Listing window</h2>\n<pre>";
    // Inside `pre` the newline alone ends each line, so no `<br>` is needed.
    for (const std::string& line : run.listing_window) html << EscapeMarkup(line) << "\n";
    html << "</pre>\n";
  }
  html << "</body>\n</html>\n";
  return html.str();
}

void WriteIndexPage(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                    const std::vector<std::string>& svg_names) {
  WriteTextFile(folder / "index.html", IndexHtml(model, run, svg_names));
}

}  // namespace runner
