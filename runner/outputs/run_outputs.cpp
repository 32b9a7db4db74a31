#include "outputs/run_outputs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "outputs/bends_csv.h"
#include "outputs/index_page.h"
#include "outputs/output_text.h"
#include "outputs/report_json.h"
#include "outputs/sections_csv.h"
#include "outputs/sections_gltf.h"
#include "outputs/sketch_pictures.h"
#include "outputs/step_outputs.h"
#include "outputs/view_geometry.h"

namespace runner {
namespace {

constexpr unsigned kMaxPictureThreads = 4;
constexpr std::chrono::milliseconds kReportInterval(100);

// What the writers are at, for the progress line; each writer sets its own part.
struct Activity {
  std::atomic<bool> failed{false};  // a writer failed: the others stop where they can
  std::atomic<std::size_t> pictures_done{0};
  std::atomic<bool> report_done{false};
  std::atomic<bool> view_done{false};
  std::atomic<bool> body_done{false};
  std::atomic<bool> sections_done{false};
  std::atomic<bool> centerline_step{false};  // centerline.step being written
};

std::string Describe(const Activity& activity, std::size_t pictures) {
  std::vector<std::string> parts;
  const std::size_t done = activity.pictures_done.load();
  if (done < pictures) {
    parts.push_back(std::to_string(pictures) + " pictures (" + std::to_string(done) + " done)");
  }
  if (!activity.report_done.load()) parts.emplace_back("report.json, sections.csv and bends.csv");
  if (!activity.view_done.load()) parts.emplace_back("the 3D view");
  if (!activity.body_done.load()) parts.emplace_back("body.step");
  if (!activity.sections_done.load()) parts.emplace_back("sections.step");
  if (activity.centerline_step.load()) parts.emplace_back("centerline.step");
  std::string text = "writing ";
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return parts.empty() ? "outputs written" : text;
}

// The writer, marking a failure for the others to see.
template <typename Write>
std::future<void> Start(Activity& activity, Write write) {
  return std::async(std::launch::async, [&activity, write] {
    try {
      write();
    } catch (...) {
      activity.failed = true;
      throw;
    }
  });
}

// Tells what is going on until every writer has stopped, then passes on the first failure.
void AwaitWriters(std::vector<std::future<void>>& writers, const Activity& activity, std::size_t pictures,
                  const ProgressReport& progress) {
  if (progress) progress(Describe(activity, pictures), false);
  std::exception_ptr failure;
  for (std::future<void>& writer : writers) {
    while (writer.wait_for(kReportInterval) != std::future_status::ready) {
      if (progress) progress(Describe(activity, pictures), false);
    }
    try {
      writer.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (progress) progress(Describe(activity, pictures), true);
}

}  // namespace

void WriteOutputs(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                  const ProgressReport& progress, const EarlyOutputs& early) {
  const std::vector<std::string> svg_names = SketchFileNames(run);
  std::vector<std::size_t> with_sketch;
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    if (run.instances[i].sketch) with_sketch.push_back(i);
  }
  Activity activity;

  std::vector<std::future<void>> writers;
  // body.step and sections.step, the largest of the STEP files, come from processes of their own where the run began
  // them, and go on beside the rest; else they are written here one after the other, since the kernel's STEP writer
  // is not to be run on two threads at once. The body's tessellation for the 3D view, made meanwhile on another
  // thread, only reads the body too: it meshes a copy.
  if (early.body != nullptr) {
    writers.push_back(Start(activity, [&] {
      early.body->Wait();
      activity.body_done = true;
    }));
  }
  if (early.sections != nullptr) {
    writers.push_back(Start(activity, [&] {
      early.sections->Wait();
      activity.sections_done = true;
    }));
  }
  writers.push_back(Start(activity, [&] {
    if (early.body == nullptr) {
      WriteBodyStep(folder, run);
      activity.body_done = true;
      if (activity.failed) return;
    }
    if (early.sections == nullptr) {
      WriteSectionsStep(folder, run);
      activity.sections_done = true;
      if (activity.failed) return;
    }
    activity.centerline_step = true;
    WriteCenterlineStep(folder, run);
    activity.centerline_step = false;
  }));
  writers.push_back(Start(activity, [&] {
    WriteReportJson(folder, model, run, svg_names);
    WriteSectionsCsv(folder, run);
    WriteBendsCsv(folder, run);
    activity.report_done = true;
  }));
  writers.push_back(Start(activity, [&] {
    const ViewGeometry geometry = CollectViewGeometry(run, early.body_mesh);
    if (activity.failed) return;
    // The page does not read sections.glb, so the two are written side by side.
    std::future<void> glb = std::async(std::launch::async, [&] { WriteSectionsGlb(folder, geometry); });
    try {
      WriteIndexPage(folder, model, run, svg_names, geometry);
    } catch (...) {
      glb.wait();
      throw;
    }
    glb.get();
    activity.view_done = true;
  }));
  // The pictures in interleaved shares, so that every thread gets sketches of all sizes.
  const unsigned threads = std::max(1u, std::min({kMaxPictureThreads, std::thread::hardware_concurrency(),
                                                  static_cast<unsigned>((with_sketch.size() + 63) / 64)}));
  for (unsigned t = 0; t < threads; ++t) {
    writers.push_back(Start(activity, [&, t] {
      for (std::size_t k = t; k < with_sketch.size() && !activity.failed; k += threads) {
        const std::size_t i = with_sketch[k];
        WriteTextFile(folder / svg_names[i], SketchSvg(*run.instances[i].sketch));
        ++activity.pictures_done;
      }
    }));
  }

  AwaitWriters(writers, activity, with_sketch.size(), progress);
}

}  // namespace runner
