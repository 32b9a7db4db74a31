// The runner writes only where it may: the output folder replaces only a folder that it wrote itself, the trace is
// replaced atomically only where that is safe, and what killed runs left is cleared only when it is theirs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output_folder/output_folder.h"
#include "runner_process.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using runner_test::Outcome;
using runner_test::ReadText;

constexpr char kBoxModel[] =
    R"({"body": {"box": {"min": [0, -10, -5], "max": [100, 10, 5]}},
        "centerline": [{"line": {"start": [10, 0, 0], "end": [90, 0, 0]}}]})";

// Every file under the folder (symbolic links not followed) with its content, "<folder>" for a folder.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      contents[name] = "-> " + fs::read_symlink(it->path()).string();
    } else {
      contents[name] = it->is_directory() ? "<folder>" : ReadText(it->path());
    }
  }
  return contents;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class OutputSafetyTest : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args) { return runner_test::RunRunner(args, work(), logs()); }
  fs::path work() const { return temp_.path() / "work"; }
  fs::path logs() const { return temp_.path() / "logs"; }
  // A folder under work with this program's stamp, as a previous result has it.
  fs::path StampedFolder(const std::string& name) {
    return temp_.Write("work/" + name + "/" + runner::kStampFileName, runner::kStampText).parent_path();
  }

  runner_test::TempFolder temp_;
};

TEST_F(OutputSafetyTest, OutputFolderThatMayNotBeReplacedIsRefusedAndKeptAsItWas) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> stage;  // makes the folder and gives the run's arguments
    std::string message;
  };
  const Case cases[] = {
      {"a folder of the user's",
       [&] {
         temp_.Write("work/keep/thesis.txt", "x");
         return std::vector<std::string>{model.string(), "--out", "keep"};
       },
       "keep: --out names a folder that is not empty and that this program did not write"},
      {"a previous result that holds the model",
       [&] {
         const fs::path own = StampedFolder("keep") / "box.json";
         fs::copy_file(model, own);
         return std::vector<std::string>{own.string(), "--out", "keep"};
       },
       "keep: --out holds the model file"},
      {"a previous result that holds the STEP body",
       [&] {
         fs::copy_file(fs::path(CENTERLINE_EXAMPLES_DIR) / "bent_tube_body.step", StampedFolder("keep") / "b.step");
         const fs::path step_model = temp_.Write("work/step.json", R"({"body": {"step": "keep/b.step"},
                                   "centerline": [{"line": {"start": [0, 0, 0], "end": [40, 0, 0]}}]})");
         return std::vector<std::string>{step_model.string(), "--out", "keep"};
       },
       "keep: --out holds the STEP body"},
      {"a previous result that holds the plug-in",
       [&] {
         const fs::path plugin = StampedFolder("keep") / "libplugin.so";
         fs::copy_file(CENTERLINE_PLUGIN_PATH, plugin);
         return std::vector<std::string>{model.string(), "--out", "keep", "--plugin", plugin.string()};
       },
       "keep: --out holds the plug-in library"},
      {"a previous result that would hold the trace",
       [&] {
         StampedFolder("keep");
         return std::vector<std::string>{model.string(), "--out", "keep", "--trace", "keep/trace.tsv"};
       },
       "keep: --out holds the trace file"},
      {"a symbolic link to a previous result",
       [&] {
         fs::create_directory_symlink(StampedFolder("elsewhere"), work() / "keep");
         return std::vector<std::string>{model.string(), "--out", "keep"};
       },
       "keep: --out names a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(work())) {
      if (entry.path() != model) fs::remove_all(entry.path());
    }
    const std::vector<std::string> args = c.stage();
    const auto before = Contents(work());
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2) << outcome.out;
    EXPECT_NE(outcome.err.find("centerline-sections: " + c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(Contents(work()), before);
  }
}

TEST_F(OutputSafetyTest, EmptyOrStampedFoldersAreReplaced) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  fs::create_directories(work() / "empty");
  temp_.Write("work/previous/SECTION_SKETCH_9.svg", "<svg/>");
  StampedFolder("previous");
  for (const char* out : {"empty", "previous"}) {
    SCOPED_TRACE(out);
    const Outcome outcome = Run({model.string(), "--out", out});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(runner::IsStampedFolder(work() / out));
    EXPECT_TRUE(fs::exists(work() / out / "report.json"));
    EXPECT_FALSE(fs::exists(work() / out / "SECTION_SKETCH_9.svg"));
  }
}

// Staging folders and traces that a killed run left are removed when they bear this program's mark (or are empty)
// and their run has ended; anything else stays.
TEST_F(OutputSafetyTest, LeftoversOfKilledRunsAreClearedOnlyWhenTheirsAndEnded) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  std::vector<std::string> ended;
  for (int i = 0; i < 5; ++i) ended.push_back(std::to_string(EndedProcess()));
  const std::string alive = std::to_string(::getpid());
  StampedFolder(".out.tmp-" + ended[0]);
  temp_.Write("work/.out.tmp-" + ended[0] + "/report.json", "{");
  temp_.Write("work/.out.tmp-" + ended[1] + "/thesis.txt", "not stamped");
  fs::create_directories(work() / (".out.old-" + ended[2]));  // killed before it was stamped: empty
  temp_.Write("work/.out.tmp-" + alive + "/" + runner::kStampFileName, runner::kStampText);
  temp_.Write("work/trace.tsv.tmp-" + ended[3], "0\t-\tSession::GetSession\t\t-\n");
  temp_.Write("work/trace.tsv.tmp-" + ended[4], "my notes\n");

  ASSERT_EQ(Run({model.string(), "--out", "out", "--trace", "trace.tsv"}).status, 0);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"box.json", "out", "trace.tsv", ".out.tmp-" + ended[1], ".out.tmp-" + alive,
                                          "trace.tsv.tmp-" + ended[4]}));
  EXPECT_EQ(ReadText(work() / (".out.tmp-" + ended[1]) / "thesis.txt"), "not stamped");
}

TEST_F(OutputSafetyTest, TraceToAFifoIsWrittenDirectlyAndStaysAFifo) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  const fs::path fifo = work() / "trace.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadText(fifo); });
  const Outcome outcome = Run({model.string(), "--out", "out", "--trace", fifo.string()});
  // Should the run not have opened the FIFO, this lets the reader's open return.
  const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) ::close(unblock);
  reader.join();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_NE(received.find("\tBuilder::Commit\t"), std::string::npos) << received.substr(0, 200);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"box.json", "out", "trace.fifo"}));
}

// A refusal leaves a previous result and a previous trace as they were.
TEST_F(OutputSafetyTest, RefusedTraceLeavesThePreviousResultAndTrace) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  ASSERT_EQ(Run({model.string(), "--out", "out", "--trace", "trace.tsv"}).status, 0);
  fs::create_directories(work() / "a_folder");
  const auto before = Contents(work());
  for (const char* trace : {"a_folder", "out/trace.tsv"}) {
    SCOPED_TRACE(trace);
    const Outcome outcome = Run({model.string(), "--out", "out", "--trace", trace});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(std::string(trace) == "a_folder" ? "a_folder: --trace names a folder"
                                                                : "out: --out holds the trace file"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(Contents(work()), before);
  }
}

}  // namespace
