#include "outputs/step_outputs.h"

#include <exception>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "outputs/output_text.h"
#include "run/silenced_stdout.h"
#include "standin/driver.h"

namespace runner {
namespace {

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
    sketches.loops += instance.sketch->view.loops.size();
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
    return std::unique_ptr<EarlyStepFile>(new EarlyStepFile(std::make_unique<kernel::ChildStepWriting>(
        (folder / "body.step").string(), standin::BodyShape(run.body), SolidNames(run), "body")));
  });
}

std::unique_ptr<EarlyStepFile> EarlyStepFile::Sections(const std::filesystem::path& folder,
                                                       const InstanceSketches& sketches) {
  return StepWriting([&] {
    if (sketches.loops == 0) {
      WriteEmptySectionsStep(folder);
      return std::unique_ptr<EarlyStepFile>(new EarlyStepFile(nullptr));
    }
    const std::string path = (folder / "sections.step").string();
    const std::vector<standin::Tag>& tags = sketches.sketches;
    return std::unique_ptr<EarlyStepFile>(new EarlyStepFile(
        std::make_unique<kernel::ChildStepWriting>(path, [&path, &tags] { standin::WriteStep(path, tags); })));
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
