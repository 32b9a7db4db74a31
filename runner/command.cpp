#include "runner/command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "runner/default_model.h"
#include "runner/model_file.h"
#include "runner/model_run.h"
#include "runner/output_folder.h"
#include "runner/plugin_library.h"
#include "runner/summary_table.h"

namespace runner {
namespace {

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

}  // namespace

int RunCommand(const CommandOptions& command, std::ostream& out, std::ostream& err) {
  const auto refuse = [&err](const std::string& message) {
    err << "centerline-sections: " << message << "\n";
    return kExitBadInput;
  };
  if (command.updates < 1) return refuse("--updates: must be at least 1, got " + std::to_string(command.updates));

  RunOptions options;
  options.updates = command.updates;
  if (!command.fail_at.empty()) {
    try {
      options.fail_at = ParseFailAt(command.fail_at);
    } catch (const std::invalid_argument& error) {
      return refuse(std::string("--fail-at: ") + error.what());
    }
  }
  const std::string& out_path = command.out;
  std::error_code error;
  if (std::filesystem::exists(out_path, error) && !std::filesystem::is_directory(out_path, error)) {
    return refuse(out_path + ": --out names a file that is not a folder");
  }
  {
    // The output folder is replaced as a whole, so it must not hold the folder the runner works in.
    const std::filesystem::path here = std::filesystem::current_path(error);
    const std::filesystem::path target = std::filesystem::absolute(out_path, error).lexically_normal();
    const std::string upward = here.lexically_relative(target).string();
    if (upward.empty() || upward == "." || upward.rfind("..", 0) != 0) {
      return refuse(out_path + ": --out must not be the current folder or one that holds it");
    }
  }

  std::optional<Model> model;
  try {
    model = command.model_path.empty() ? DefaultModel() : ReadModelFile(command.model_path);
  } catch (const ModelError& model_error) {
    return refuse(model_error.what());
  }

  std::optional<PluginLibrary> plugin;
  try {
    plugin.emplace(command.plugin_path.empty() ? DefaultPluginPath() : command.plugin_path);
  } catch (const PluginLoadError& load_error) {
    return refuse(load_error.what());
  }

  // The trace goes to a file beside the chosen one and takes its name only once the run has completed.
  const std::string& trace_path = command.trace_path;
  std::ofstream trace;
  const std::string trace_staging = trace_path + ".tmp-" + std::to_string(::getpid());
  if (!trace_path.empty()) {
    trace.open(trace_staging, std::ios::trunc);
    if (!trace) return refuse(trace_path + ": --trace: cannot write the trace file");
    options.trace = &trace;
  }
  ProgressLine progress;
  if (command.progress) {
    options.progress = [&progress](int pass, int passes, std::size_t done, std::size_t total) {
      progress.Update(pass, passes, done, total);
    };
  }

  RunResult run;
  try {
    run = RunModel(*model, *plugin, options);
  } catch (const ModelError& model_error) {
    if (trace.is_open()) {
      trace.close();
      std::filesystem::remove(trace_staging, error);
    }
    return refuse(model_error.what());
  }
  progress.Finish();
  if (trace.is_open()) {
    trace.close();
    if (!trace) {
      std::filesystem::remove(trace_staging, error);
      return refuse(trace_path + ": --trace: cannot write the trace file");
    }
  }

  try {
    WriteOutputFolder(*model, run, out_path);
  } catch (const OutputError& output_error) {
    if (!trace_path.empty()) std::filesystem::remove(trace_staging, error);
    return refuse(output_error.what());
  }
  // The trace takes its name last, so that a run refused for any reason leaves none.
  if (!trace_path.empty()) {
    std::filesystem::rename(trace_staging, trace_path, error);
    if (error) {
      std::filesystem::remove(trace_staging, error);
      return refuse(trace_path + ": --trace: cannot write the trace file");
    }
  }
  out << SummaryTable(run) << "output: " << out_path << "\n";
  if (run.fail_at && run.fail_at_calls < static_cast<std::size_t>(run.fail_at->nth)) {
    // Most likely a misspelt operation: say so rather than let a run without the fault pass for one with it.
    err << "centerline-sections: --fail-at: no fault was raised: " << run.fail_at->operation << " was called "
        << run.fail_at_calls << " time(s) in the run, fewer than " << run.fail_at->nth << "\n";
  }
  return run.ExitStatus();
}

}  // namespace runner
