#include "cli/command.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "geometry/chain_rules.h"
#include "input/default_model.h"
#include "input/model_file.h"
#include "output_folder/output_folder.h"
#include "output_folder/terminal_text.h"
#include "outputs/run_outputs.h"
#include "outputs/summary_table.h"
#include "run/model_run.h"
#include "run/plugin_library.h"
#include "run/trace_file.h"

namespace runner {
namespace {

// A single line on the terminal, rewritten in place (what a longer line left is erased), with the time since the
// run started, at most ten times a second but for the last report of a step.
class ProgressLine {
 public:
  void Update(const std::string& text, bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - shown_at_ < std::chrono::milliseconds(100)) return;
    shown_at_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    std::fprintf(stderr, "\r%s, %.1f s\033[K", EscapeForTerminal(text).c_str(), elapsed);
    std::fflush(stderr);
    shown_ = true;
  }
  void Finish() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point shown_at_{};
  bool shown_ = false;
};

// Sets the minimum straight and the limits of the sections on bends; returns the refusal of the first one that is
// wrong, naming the option.
std::optional<std::string> SetBendOptions(const CommandOptions& command, BendDataOptions& bends) {
  if (command.min_straight) {
    if (!(*command.min_straight >= 0) || !std::isfinite(*command.min_straight)) {
      return "--min-straight: must be a finite number of millimetres, 0 or more";
    }
    bends.min_straight_mm = command.min_straight;
  }
  if (!(command.ovality_limit >= 0) || !std::isfinite(command.ovality_limit)) {
    return "--ovality-limit: must be a finite percentage, 0 or more";
  }
  bends.ovality_limit = command.ovality_limit / 100;
  if (command.thinning_limit) {
    if (!(*command.thinning_limit >= 0) || !std::isfinite(*command.thinning_limit)) {
      return "--thinning-limit: must be a finite percentage, 0 or more";
    }
    bends.thinning_limit = *command.thinning_limit / 100;
  }
  return std::nullopt;
}

// Sets the limits of reading a CAD file and of the instances; returns the refusal of the first one that is wrong,
// naming the option.
std::optional<std::string> SetLimits(const CommandOptions& command, RunOptions& options) {
  standin::CadReadLimits& limits = options.cad_limits;
  limits.seconds_option = "--max-read-seconds";
  limits.memory_option = "--max-read-memory";
  limits.solids_option = "--max-solids";
  const auto positive = [](const std::optional<double>& value) {
    return !value || (*value > 0 && std::isfinite(*value));
  };
  if (!positive(command.max_read_seconds)) return "--max-read-seconds: must be a positive number of seconds";
  if (!positive(command.max_read_memory)) return "--max-read-memory: must be a positive number of megabytes";
  const auto whole = [&](const std::optional<double>& value) {
    return positive(value) && (!value || std::floor(*value) == *value);
  };
  if (!whole(command.max_solids)) return "--max-solids: must be a whole number, 1 or more";
  if (!whole(command.max_instances)) return "--max-instances: must be a whole number, 1 or more";
  if (!whole(command.max_poles)) return "--max-poles: must be a whole number, 1 or more";
  if (!whole(command.max_faces_per_plane)) return "--max-faces-per-plane: must be a whole number, 1 or more";
  options.max_poles = command.max_poles.value_or(options.max_poles);
  options.max_faces_per_plane = command.max_faces_per_plane.value_or(options.max_faces_per_plane);
  options.max_instances = command.max_instances.value_or(options.max_instances);
  limits.seconds = command.max_read_seconds.value_or(limits.seconds);
  limits.memory_mb = command.max_read_memory.value_or(limits.memory_mb);
  limits.max_solids = command.max_solids.value_or(limits.max_solids);
  return std::nullopt;
}

// Sets the run options that the command gives; returns the refusal of the first one that is wrong, naming the option.
std::optional<std::string> SetRunOptions(const CommandOptions& command, RunOptions& options) {
  if (command.updates < 1) return "--updates: must be at least 1, got " + std::to_string(command.updates);
  options.updates = command.updates;
  const std::optional<RegionMode> mode = analysis::ParseRegionMode(command.region);
  if (!mode) return "--region: expected tube, enclosing, nearest, largest or all, got \"" + command.region + "\"";
  options.region.mode = *mode;
  if (command.region_radius) {
    if (*mode != RegionMode::kNearest) return "--region-radius: applies to --region nearest only";
    if (!(*command.region_radius > 0) || !std::isfinite(*command.region_radius)) {
      return "--region-radius: must be a positive number of millimetres";
    }
    options.region.radius = command.region_radius;
  }
  if (!command.fail_at.empty()) {
    try {
      options.fail_at = ParseFailAt(command.fail_at);
    } catch (const std::invalid_argument& error) {
      return std::string("--fail-at: ") + error.what();
    }
  }
  if (command.max_segment_length) {
    const std::string problem = geometry::MaxSegmentLengthProblem(*command.max_segment_length);
    if (!problem.empty()) return "--max-segment-length: " + problem;
  }
  if (std::optional<std::string> problem = SetBendOptions(command, options.bends)) return problem;
  if (std::optional<std::string> problem = SetLimits(command, options)) return problem;
  options.compare_extracted = command.compare_extracted;
  if (!command.centerline.empty() && command.centerline != kExtractCenterline) {
    return "--centerline: expected extract, got \"" + command.centerline + "\"";
  }
  return std::nullopt;
}

// Lets the command's options override the model's own, each recorded as the origin of its value.
void ApplyCommandToModel(const CommandOptions& command, Model& model) {
  if (command.max_segment_length) {
    model.max_segment_length = command.max_segment_length;
    model.max_segment_length_origin = "--max-segment-length";
  }
  if (!command.centerline.empty()) {
    model.extract_centerline = true;
    model.extract_centerline_origin = "--centerline";
    // A tube is still swept along the centerline the model gives; any other body leaves it unused.
    if (!std::holds_alternative<TubeBody>(model.body)) {
      model.centerline.clear();
      model.centerline_file.reset();
    }
  }
}

// The files the run reads, which neither the output folder nor the trace may replace.
std::vector<RunInput> RunInputsOf(const CommandOptions& command, const Model& model, const PluginLibrary& plugin) {
  std::vector<RunInput> inputs;
  if (!command.model_path.empty()) inputs.push_back({"the model file", command.model_path});
  if (const auto* step = std::get_if<StepBody>(&model.body)) inputs.push_back({"the STEP body", step->path});
  if (model.centerline_file) inputs.push_back({"the centerline file", model.centerline_file->path});
  inputs.push_back({"the plug-in library", plugin.path()});
  return inputs;
}

// A run without its planned fault must not pass for one that survived it: says why the fault was not raised.
void ReportUnraisedFault(const RunResult& run, std::ostream& err) {
  if (!run.fail_at || run.FaultRaised()) return;
  err << "centerline-sections: --fail-at: no fault was raised: ";
  if (run.fail_at_calls < static_cast<std::size_t>(run.fail_at->nth)) {
    err << EscapeForTerminal(run.fail_at->operation) << " was called " << run.fail_at_calls
        << " time(s) in the run, fewer than " << run.fail_at->nth << "\n";
  } else {
    err << EscapeForTerminal(run.fail_at_unfired) << "\n";
  }
}

}  // namespace

int RunCommand(const CommandOptions& command, std::ostream& out, std::ostream& err) {
  ProgressLine progress;
  const auto refuse = [&err, &progress](const std::string& message) {
    progress.Finish();
    err << "centerline-sections: " << EscapeForTerminal(message) << "\n";
    return kExitBadInput;
  };
  // What the output folder leaves alone or cannot remove; the run goes on.
  const auto note = [&err, &progress](const std::string& message) {
    progress.Finish();
    err << "centerline-sections: note: " << EscapeForTerminal(message) << "\n";
  };
  RunOptions options;
  if (const std::optional<std::string> problem = SetRunOptions(command, options)) return refuse(*problem);

  std::optional<Model> model;
  try {
    model = command.model_path.empty() ? DefaultModel() : ReadModelFile(command.model_path);
  } catch (const ModelError& model_error) {
    return refuse(model_error.what());
  }
  ApplyCommandToModel(command, *model);

  std::optional<PluginLibrary> plugin;
  try {
    plugin.emplace(command.plugin_path.empty() ? DefaultPluginPath() : command.plugin_path);
  } catch (const PluginLoadError& load_error) {
    return refuse(load_error.what());
  }

  // Whatever can be refused is refused before the run, and whatever can fail is written before the output folder
  // takes its place, so that a refusal leaves everything as it was.
  std::optional<OutputFolder> output;
  std::optional<TraceFile> trace;
  try {
    const std::vector<RunInput> inputs = RunInputsOf(command, *model, *plugin);
    std::vector<RunInput> folder_holds = inputs;
    if (!command.trace_path.empty()) folder_holds.push_back({"the trace file", command.trace_path});
    output.emplace(command.out, folder_holds, note);
    if (!command.trace_path.empty()) {
      trace.emplace(command.trace_path, inputs);
      options.trace = &trace->stream();
    }
  } catch (const OutputError& output_error) {
    return refuse(output_error.what());
  }

  if (command.progress) {
    options.progress = [&progress](const std::string& text, bool last) { progress.Update(text, last); };
  }

  // body.step is written, and the body's mesh for the 3D view made, from the moment the body is made, while the
  // update passes run, and sections.step from the moment the passes are done; declared after the output folder,
  // their writers end before a refusal removes the staging folder they write into. The writing processes start from
  // a copy of this one, so none starts while the mesh's thread is alive.
  std::unique_ptr<EarlyStepFile> body_step;
  std::unique_ptr<EarlyStepFile> sections_step;
  std::unique_ptr<EarlyBodyMesh> body_mesh;
  options.body_ready = [&](const RunResult& made) {
    body_step = EarlyStepFile::Body(output->Begin(), made);
    body_mesh = std::make_unique<EarlyBodyMesh>(made);
  };
  options.sketches_ready = [&](const InstanceSketches& sketches) {
    body_mesh->Wait();
    sections_step = EarlyStepFile::Sections(output->Begin(), sketches);
  };
  RunResult run;
  try {
    run = RunModel(*model, *plugin, options);
  } catch (const ModelError& model_error) {
    return refuse(model_error.what());
  } catch (const OutputError& output_error) {
    return refuse(output_error.what());
  }

  try {
    if (trace) trace->Close();
    output->Stage([&](const std::filesystem::path& staging) {
      WriteOutputs(staging, *model, run, options.progress,
                   EarlyOutputs{body_step.get(), sections_step.get(), body_mesh.get()});
    });
    output->PutInPlace();
  } catch (const OutputError& output_error) {
    return refuse(output_error.what());
  }
  // The trace takes its name last; should that fail, the previous result goes back in place.
  try {
    if (trace) trace->PutInPlace();
  } catch (const OutputError& output_error) {
    output->Undo();
    return refuse(output_error.what());
  }
  output->Finish();
  progress.Finish();
  const std::string& out_path = command.out;
  out << SummaryTable(run) << "output: " << EscapeForTerminal(out_path) << "\n";
  ReportUnraisedFault(run, err);
  return run.ExitStatus();
}

}  // namespace runner
