#include "outputs/step_outputs.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "outputs/output_text.h"
#include "run/silenced_stdout.h"
#include "standin/driver.h"

namespace runner {
namespace {

constexpr std::size_t kSketchesPerStepPart = 50;
constexpr std::size_t kMaxStepParts = 4;

constexpr char kEmptyStepFile[] =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('no section curves'),'2;1');\n"
    "FILE_NAME('sections.step','',(''),(''),'centerline-sections','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";

// Runs `write` with its failures as OutputError.
template <typename Write>
auto StepWriting(Write write) -> decltype(write()) {
  try {
    return write();
  } catch (const std::exception& step_error) {
    throw OutputError(std::string("cannot write a STEP file: ") + step_error.what());
  }
}

// Each solid under the name of the product that held it in the CAD file read; a body made in code, or a solid
// without a name, as "body".
std::vector<std::string> SolidNames(const RunResult& run) {
  std::vector<std::string> names;
  for (const standin::CadSolid& solid : run.solids) names.push_back(solid.name);
  return names;
}

using StepPartWrite = std::function<void(const std::string&)>;

// The sketches that hold loops, in their order, in as many runs as sections.step is written in parts: the STEP
// writer's time goes mostly to each sketch's product, so each part holds about as many sketches, at least
// kSketchesPerStepPart, in at most kMaxStepParts parts and no more than the machine has threads.
std::vector<std::vector<standin::Tag>> SectionsStepParts(const InstanceSketches& sketches) {
  std::vector<standin::Tag> with_loops;
  for (std::size_t i = 0; i < sketches.sketches.size(); ++i) {
    if (sketches.loop_counts[i] > 0) with_loops.push_back(sketches.sketches[i]);
  }
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t count =
      std::max<std::size_t>(1, std::min({with_loops.size() / kSketchesPerStepPart, kMaxStepParts, threads}));
  std::vector<std::vector<standin::Tag>> parts(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t first = with_loops.size() * k / count;
    const std::size_t last = with_loops.size() * (k + 1) / count;
    parts[k].assign(with_loops.begin() + static_cast<std::ptrdiff_t>(first),
                    with_loops.begin() + static_cast<std::ptrdiff_t>(last));
  }
  return parts;
}

// The kernel writes no file without a shape; an exchange file without entities still opens in any CAD tool.
void WriteEmptySectionsStep(const std::filesystem::path& folder) {
  WriteTextFile(folder / "sections.step", kEmptyStepFile);
}

}  // namespace

void WriteSectionsStep(const std::filesystem::path& folder, const RunResult& run) {
  InstanceSketches sketches;
  for (const InstanceResult& instance : run.instances) {
    if (!instance.sketch) continue;
    sketches.sketches.push_back(instance.sketch->tag);
    sketches.loop_counts.push_back(instance.sketch->view.loops.size());
    sketches.loops += sketches.loop_counts.back();
  }
  StepWriting([&] {
    if (sketches.loops == 0) {
      WriteEmptySectionsStep(folder);
      return;
    }
    const SilencedStdout silenced;
    standin::WriteStep((folder / "sections.step").string(), sketches.sketches);
  });
}

void WriteBodyStep(const std::filesystem::path& folder, const RunResult& run) {
  StepWriting([&] {
    const SilencedStdout silenced;
    kernel::WriteNamedSolidsStep((folder / "body.step").string(), standin::BodyShape(run.body), SolidNames(run),
                                 "body");
  });
}

std::unique_ptr<EarlyStepFile> EarlyStepFile::Body(const std::filesystem::path& folder, const RunResult& run) {
  return StepWriting([&] {
    // Here rather than in each writing process, which would all set it up anew.
    kernel::PrepareStepWriting();
    const kernel::SolidShape& body = standin::BodyShape(run.body);
    const std::vector<std::string> names = SolidNames(run);
    const auto write = [&body, &names](const std::string& path) {
      kernel::WriteNamedSolidsStep(path, body, names, "body");
    };
    return std::unique_ptr<EarlyStepFile>(new EarlyStepFile(std::make_unique<kernel::PartedStepWriting>(
        (folder / "body.step").string(), std::vector<StepPartWrite>{write})));
  });
}

std::unique_ptr<EarlyStepFile> EarlyStepFile::Sections(const std::filesystem::path& folder,
                                                       const InstanceSketches& sketches) {
  return StepWriting([&] {
    if (sketches.loops == 0) {
      WriteEmptySectionsStep(folder);
      return std::unique_ptr<EarlyStepFile>(new EarlyStepFile(nullptr));
    }
    const std::vector<std::vector<standin::Tag>> parts = SectionsStepParts(sketches);
    std::vector<StepPartWrite> writes;
    writes.reserve(parts.size());
    for (const std::vector<standin::Tag>& part : parts) {
      writes.emplace_back([&part](const std::string& path) { standin::WriteStep(path, part); });
    }
    return std::unique_ptr<EarlyStepFile>(
        new EarlyStepFile(std::make_unique<kernel::PartedStepWriting>((folder / "sections.step").string(), writes)));
  });
}

void EarlyStepFile::Wait() {
  if (writing_) StepWriting([&] { writing_->Wait(); });
}

void WriteCenterlineStep(const std::filesystem::path& folder, const RunResult& run) {
  if (!run.extracted) return;
  StepWriting([&] {
    const SilencedStdout silenced;
    runner::WriteCenterlineStep((folder / "centerline.step").string(), *run.extracted);
  });
}

}  // namespace runner
