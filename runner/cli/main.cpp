// centerline-sections: loads the plug-in library as a host does, runs it on a model in the stand-in host and shows
// the section of every centerline segment.
//
// Exit status: 0 when every instance ends with its sketch and nothing went wrong, 1 when the run completed with a
// problem in some instance, 2 for bad input, a plug-in library that cannot be loaded or an output that cannot be
// written (then nothing is written), 3 for an internal failure.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "cli/command.h"
#include "cli/number_text.h"
#include "output_folder/terminal_text.h"

namespace {

constexpr int kExitInternalFailure = 3;

// Numbers on the command line are decimal: the library would also take hexadecimal, `inf` and `nan`, and an empty
// value for no value at all.
const CLI::Validator kDecimalNumber(
    [](const std::string& text) {
      return runner::IsDecimalNumber(text) ? std::string() : "expected a decimal number, got \"" + text + "\"";
    },
    "NUMBER");
const CLI::Validator kDecimalInteger(
    [](const std::string& text) {
      return runner::IsDecimalInteger(text) ? std::string() : "expected a decimal whole number, got \"" + text + "\"";
    },
    "INTEGER");

int ParseAndRun(int argc, char** argv) {
  CLI::App app{"Runs the centerline section plug-in on a model and shows the section of every segment."};
  runner::CommandOptions options;
  bool quiet = false;
  app.add_option(
      "MODEL", options.model_path,
      "model file (JSON) or CAD file (.step, .stp, .iges, .igs); without it, the embedded default bent tube");
  app.add_option("--out", options.out, "output folder (default: centerline-out)");
  app.add_option("--plugin", options.plugin_path, "plug-in library (default: the one built beside this program)");
  app.add_option("--updates", options.updates, "update passes over all instances (default: 2)")->check(kDecimalInteger);
  app.add_option("--trace", options.trace_path, "write one line per host call to this file");
  app.add_option("--fail-at", options.fail_at, "raise a host exception at the Nth call of OPERATION, as OPERATION[#N]");
  app.add_option("--max-segment-length", options.max_segment_length,
                 "split every centerline curve into the fewest equal arc-length pieces no longer than L mm")
      ->check(kDecimalNumber);
  app.add_option("--centerline", options.centerline,
                 "extract: find the centerline in the body, in place of any centerline the model gives");
  app.add_flag("--quiet", quiet, "no progress line");
  app.add_option("--region", options.region,
                 "which loops are each section: tube (default: the loops around the point, else, where a hole "
                 "breaks the ring, those within the tube's outer radius of it, flagged broken), enclosing, nearest, "
                 "largest or all");
  app.add_option("--region-radius", options.region_radius,
                 "with --region nearest: the distance cap in mm (default: twice the distance to the nearest loop)")
      ->check(kDecimalNumber);
  app.add_option("--min-straight", options.min_straight,
                 "bend table: warn of a straight shorter than MM mm, and end with exit status 1 (default: none)")
      ->check(kDecimalNumber);
  app.add_option("--ovality-limit", options.ovality_limit,
                 "sections on bends: the largest ovality in percent (default: 8)")
      ->check(kDecimalNumber);
  app.add_option("--thinning-limit", options.thinning_limit,
                 "sections on bends: the largest wall thinning in percent (default: none)")
      ->check(kDecimalNumber);
  app.add_flag("--compare-extracted", options.compare_extracted,
               "extract the body's own centerline too and report its deviation from the given one");
  app.add_option("--max-read-seconds", options.max_read_seconds,
                 "refuse a CAD file whose reading takes longer than S seconds (default: 120)")
      ->check(kDecimalNumber);
  app.add_option("--max-read-memory", options.max_read_memory,
                 "refuse a CAD file whose reading takes more than MB megabytes of memory (default: 4096)")
      ->check(kDecimalNumber);
  app.add_option("--max-solids", options.max_solids,
                 "refuse a CAD file whose product structure places more than N solids (default: 200)")
      ->check(kDecimalNumber);
  app.add_option("--max-instances", options.max_instances,
                 "refuse a model whose centerline makes more than N segments, one instance each (default: 10000)")
      ->check(kDecimalNumber);
  app.add_option("--max-poles", options.max_poles, "refuse a model B-spline of more than N poles (default: 10000)")
      ->check(kDecimalNumber);
  app.add_option("--max-faces-per-plane", options.max_faces_per_plane,
                 "refuse a segment whose section plane crosses more than N faces of the body (default: 100000)")
      ->check(kDecimalNumber);
  app.set_version_flag("--version", "centerline-sections " CENTERLINE_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    std::cerr << "centerline-sections: " << runner::EscapeForTerminal(error.what()) << "\n";
    return runner::kExitBadInput;
  }
  options.progress = !quiet && ::isatty(STDERR_FILENO);
  // A trace written to a FIFO whose reader has gone fails as a write error, not as a signal that ends the run.
  ::signal(SIGPIPE, SIG_IGN);
  return runner::RunCommand(options, std::cout, std::cerr);
}

}  // namespace

// Anything that escapes the run is a fault of the runner or the host, not of the user's input: one message and a
// status of its own, never an abrupt end.
int main(int argc, char** argv) {
  try {
    return ParseAndRun(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "centerline-sections: internal failure: " << runner::EscapeForTerminal(failure.what()) << "\n";
  } catch (...) {
    std::cerr << "centerline-sections: internal failure of an unknown kind\n";
  }
  return kExitInternalFailure;
}
