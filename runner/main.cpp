// centerline-sections: loads the plug-in library as a host does, runs it on a model in the stand-in host and shows
// the section of every centerline segment.
//
// Exit status: 0 when every instance ends with its sketch and nothing went wrong, 1 when the run completed with a
// problem in some instance, 2 for bad input, a plug-in library that cannot be loaded or an output that cannot be
// written (then nothing is written).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "runner/default_model.h"
#include "runner/model_file.h"
#include "runner/model_run.h"
#include "runner/output_folder.h"
#include "runner/plugin_library.h"

namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitInternalFailure = 3;

int Refuse(const std::string& message) {
  std::cerr << "centerline-sections: " << message << "\n";
  return kExitBadInput;
}

// A single line on the terminal, rewritten in place (what a longer line left is erased) and at most ten times a
// second.
class ProgressLine {
 public:
  void Update(int pass, int passes, std::size_t done, std::size_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (done != total && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    std::fprintf(stderr, "\rpass %d/%d: %zu of %zu instances updated, %.1f s\033[K", pass, passes, done, total,
                 elapsed);
    std::fflush(stderr);
    shown_ = true;
  }
  void Finish() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
  bool shown_ = false;
};

int RunCommand(int argc, char** argv) {
  CLI::App app{"Runs the centerline section plug-in on a model and shows the section of every segment."};
  std::string model_path;
  std::string out = "centerline-out";
  std::string plugin_path;
  int updates = 2;
  std::string trace_path;
  std::string fail_at_text;
  bool quiet = false;
  std::string region = "enclosing";
  std::optional<double> region_radius;
  app.add_option("MODEL", model_path, "model file (JSON); without it, the embedded default bent tube");
  app.add_option("--out", out, "output folder (default: centerline-out)");
  app.add_option("--plugin", plugin_path, "plug-in library (default: the one built beside this program)");
  app.add_option("--updates", updates, "update passes over all instances (default: 2)");
  app.add_option("--trace", trace_path, "write one line per host call to this file");
  app.add_option("--fail-at", fail_at_text, "raise a host exception at the Nth call of OPERATION, as OPERATION[#N]");
  app.add_flag("--quiet", quiet, "no progress line");
  app.add_option("--region", region, "which loops are each section: enclosing (default), nearest, largest or all");
  app.add_option("--region-radius", region_radius,
                 "with --region nearest: the distance cap in mm (default: twice the distance to the nearest loop)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    return Refuse(error.what());
  }
  if (updates < 1) return Refuse("--updates: must be at least 1, got " + std::to_string(updates));

  runner::RunOptions options;
  options.updates = updates;
  const std::optional<runner::RegionMode> mode = runner::ParseRegionMode(region);
  if (!mode) return Refuse("--region: expected enclosing, nearest, largest or all, got \"" + region + "\"");
  options.region.mode = *mode;
  if (region_radius) {
    if (*mode != runner::RegionMode::kNearest) return Refuse("--region-radius: applies to --region nearest only");
    if (!(*region_radius > 0) || !std::isfinite(*region_radius)) {
      return Refuse("--region-radius: must be a positive number of millimetres");
    }
    options.region.radius = region_radius;
  }
  if (!fail_at_text.empty()) {
    try {
      options.fail_at = runner::ParseFailAt(fail_at_text);
    } catch (const std::invalid_argument& error) {
      return Refuse(std::string("--fail-at: ") + error.what());
    }
  }
  std::error_code error;
  if (std::filesystem::exists(out, error) && !std::filesystem::is_directory(out, error)) {
    return Refuse(out + ": --out names a file that is not a folder");
  }
  {
    // The output folder is replaced as a whole, so it must not hold the folder the runner works in.
    const std::filesystem::path here = std::filesystem::current_path(error);
    const std::filesystem::path target = std::filesystem::absolute(out, error).lexically_normal();
    const std::string upward = here.lexically_relative(target).string();
    if (upward.empty() || upward == "." || upward.rfind("..", 0) != 0) {
      return Refuse(out + ": --out must not be the current folder or one that holds it");
    }
  }

  std::optional<runner::Model> model;
  try {
    model = model_path.empty() ? runner::DefaultModel() : runner::ReadModelFile(model_path);
  } catch (const runner::ModelError& model_error) {
    return Refuse(model_error.what());
  }

  std::optional<runner::PluginLibrary> plugin;
  try {
    plugin.emplace(plugin_path.empty() ? runner::DefaultPluginPath() : plugin_path);
  } catch (const runner::PluginLoadError& load_error) {
    return Refuse(load_error.what());
  }

  // The trace goes to a file beside the chosen one and takes its name only once the run has completed.
  std::ofstream trace;
  const std::string trace_staging = trace_path + ".tmp-" + std::to_string(::getpid());
  if (!trace_path.empty()) {
    trace.open(trace_staging, std::ios::trunc);
    if (!trace) return Refuse(trace_path + ": --trace: cannot write the trace file");
    options.trace = &trace;
  }
  ProgressLine progress;
  if (!quiet && ::isatty(STDERR_FILENO)) {
    options.progress = [&progress](int pass, int passes, std::size_t done, std::size_t total) {
      progress.Update(pass, passes, done, total);
    };
  }

  runner::RunResult run;
  try {
    run = runner::RunModel(*model, *plugin, options);
  } catch (const runner::ModelError& model_error) {
    if (trace.is_open()) {
      trace.close();
      std::filesystem::remove(trace_staging, error);
    }
    return Refuse(model_error.what());
  }
  progress.Finish();
  if (trace.is_open()) {
    trace.close();
    if (!trace) {
      std::filesystem::remove(trace_staging, error);
      return Refuse(trace_path + ": --trace: cannot write the trace file");
    }
  }

  try {
    runner::WriteOutputFolder(*model, run, out);
  } catch (const runner::OutputError& output_error) {
    if (!trace_path.empty()) std::filesystem::remove(trace_staging, error);
    return Refuse(output_error.what());
  }
  // The trace takes its name last, so that a run refused for any reason leaves none.
  if (!trace_path.empty()) {
    std::filesystem::rename(trace_staging, trace_path, error);
    if (error) {
      std::filesystem::remove(trace_staging, error);
      return Refuse(trace_path + ": --trace: cannot write the trace file");
    }
  }
  std::cout << runner::SummaryTable(run) << "output: " << out << "\n";
  if (run.fail_at && run.fail_at_calls < static_cast<std::size_t>(run.fail_at->nth)) {
    // Most likely a misspelt operation: say so rather than let a run without the fault pass for one with it.
    std::cerr << "centerline-sections: --fail-at: no fault was raised: " << run.fail_at->operation << " was called "
              << run.fail_at_calls << " time(s) in the run, fewer than " << run.fail_at->nth << "\n";
  }
  return run.ExitStatus();
}

}  // namespace

// Anything that escapes the run is a fault of the runner or the host, not of the user's input: one message and a
// status of its own, never an abrupt end.
int main(int argc, char** argv) {
  try {
    return RunCommand(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "centerline-sections: internal failure: " << failure.what() << "\n";
  } catch (...) {
    std::cerr << "centerline-sections: internal failure of an unknown kind\n";
  }
  return kExitInternalFailure;
}
