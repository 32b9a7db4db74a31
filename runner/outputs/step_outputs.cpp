#include "outputs/step_outputs.h"

#include <exception>
#include <future>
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

// The kernel's STEP writer, with its chatter kept off standard output and its failures as OutputError.
void WriteStepFile(const std::filesystem::path& path, const std::vector<standin::Tag>& objects) {
  try {
    const SilencedStdout silenced;
    standin::WriteStep(path.string(), objects);
  } catch (const std::exception& step_error) {
    throw OutputError(std::string("cannot write a STEP file: ") + step_error.what());
  }
}

}  // namespace

void WriteSectionsStep(const std::filesystem::path& folder, const RunResult& run) {
  std::vector<standin::Tag> sketches;
  std::size_t sketch_loops = 0;
  for (const InstanceResult& instance : run.instances) {
    if (!instance.sketch) continue;
    sketches.push_back(instance.sketch->tag);
    sketch_loops += instance.sketch->view.loops.size();
  }
  if (sketch_loops > 0) {
    WriteStepFile(folder / "sections.step", sketches);
  } else {
    // The kernel writes no file without a shape; an empty exchange file still opens in any CAD tool.
    try {
      WriteTextFile(folder / "sections.step", kEmptyStepFile);
    } catch (const std::exception& step_error) {
      throw OutputError(std::string("cannot write a STEP file: ") + step_error.what());
    }
  }
}

namespace {

// Each solid under the name of the product that held it in the CAD file read; a body made in code, or a solid
// without a name, as "body".
std::vector<std::string> SolidNames(const RunResult& run) {
  std::vector<std::string> names;
  for (const standin::CadSolid& solid : run.solids) names.push_back(solid.name);
  return names;
}

// The body as the host holds it; OutputError when the run has none.
kernel::SolidShape BodyOf(const RunResult& run) {
  try {
    return standin::BodyShape(run.body);
  } catch (const std::exception& body_error) {
    throw OutputError(std::string("cannot write a STEP file: ") + body_error.what());
  }
}

void WriteBody(const std::filesystem::path& path, const kernel::SolidShape& body,
               const std::vector<std::string>& names) {
  try {
    const SilencedStdout silenced;
    kernel::WriteNamedSolidsStep(path.string(), body, names, "body");
  } catch (const std::exception& step_error) {
    throw OutputError(std::string("cannot write a STEP file: ") + step_error.what());
  }
}

}  // namespace

void WriteBodyStep(const std::filesystem::path& folder, const RunResult& run) {
  WriteBody(folder / "body.step", BodyOf(run), SolidNames(run));
}

EarlyBodyStep::EarlyBodyStep(const std::filesystem::path& folder, const RunResult& run) {
  written_ = std::async(std::launch::async, [path = folder / "body.step", body = standin::BodyShape(run.body),
                                             names = SolidNames(run)] { WriteBody(path, body, names); });
}

EarlyBodyStep::~EarlyBodyStep() {
  if (written_.valid()) written_.wait();
}

void EarlyBodyStep::Wait() { written_.get(); }

void WriteCenterlineStep(const std::filesystem::path& folder, const RunResult& run) {
  if (!run.extracted) return;
  try {
    const SilencedStdout silenced;
    runner::WriteCenterlineStep((folder / "centerline.step").string(), *run.extracted);
  } catch (const std::exception& step_error) {
    throw OutputError(std::string("cannot write a STEP file: ") + step_error.what());
  }
}

}  // namespace runner
