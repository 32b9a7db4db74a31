// What centerline-sections does with its options, apart from reading them off the command line: read the model,
// load the plug-in, run it, write the output folder and the trace, and print the summary.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace runner {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitBadInput = 2;

struct CommandOptions {
  std::string model_path;  // a model file (JSON) or a CAD file; empty: the embedded default model
  std::string out = "centerline-out";
  std::string plugin_path;  // empty: the plug-in library built beside the runner
  int updates = 2;
  std::string trace_path;               // empty: no trace
  std::string fail_at;                  // empty: no planned fault
  bool progress = false;                // a progress line on standard error, rewritten in place
  std::string region = "tube";          // the region rule: tube, enclosing, nearest, largest or all
  std::optional<double> region_radius;  // the nearest rule's distance cap in mm
  // Replaces the model's max_segment_length: every centerline curve split into pieces no longer than this (mm).
  std::optional<double> max_segment_length;
  // "extract": the centerline is found in the body, whatever centerline the model gives; empty: as the model says.
  std::string centerline;
  std::optional<double> min_straight;    // mm: shorter straights are warned of, and end with exit status 1
  double ovality_limit = 8;              // percent, for the sections on bends
  std::optional<double> thinning_limit;  // percent, for the sections on bends; none: not checked
  // The limits of reading a CAD file: its time (s), its memory (MB), and the solids its product structure places;
  // none: the defaults.
  std::optional<double> max_read_seconds;
  std::optional<double> max_read_memory;
  std::optional<double> max_solids;
  // The most instances (segments) a run makes; none: the default.
  std::optional<double> max_instances;
  // The most poles a B-spline segment of the model may have; none: the default.
  std::optional<double> max_poles;
  std::optional<double> max_faces_per_plane;
  bool compare_extracted = false;  // the body's own centerline extracted and compared with the given one
};

// Runs the command: the summary goes to `out`, each refusal as one line to `err`. Returns kExitComplete,
// kExitProblems or kExitBadInput; anything it throws is an internal failure.
int RunCommand(const CommandOptions& command, std::ostream& out, std::ostream& err);

}  // namespace runner
