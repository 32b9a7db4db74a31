// The runner writes only where it may: the output folder replaces only a folder that it wrote itself, the trace is
// replaced atomically only where that is safe, and what killed runs left is cleared only when it is theirs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "killed_run.h"
#include "output_folder/output_folder.h"
#include "run/trace_file.h"
#include "runner_process.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using runner_test::Outcome;
using runner_test::ReadText;

// The whole stamp of the program's first versions, which listed nothing.
constexpr char kUnlistedStamp[] =
    "centerline-sections output folder: the program replaces this folder as a whole on its next run\n";

// A listing stamp of the program's earlier versions, which hashed with FNV-1a, of a folder holding report.json "{}".
constexpr char kFnvListingStamp[] =
    "centerline-sections output folder: the program replaces it only while it holds nothing but the files listed "
    "here, unchanged\nfiles 1\n08f44b07b5901a25 2 report.json\n";

// The segment lies wholly inside the box (x 10 to 90 of 0 to 100), so a run on this model ends
// with status 0, on which the tests of accepted output rely.
constexpr char kBoxModel[] =
    R"({"body": {"box": {"min": [0, -10, -5], "max": [100, 10, 5]}},
        "centerline": [{"line": {"start": [10, 0, 0], "end": [90, 0, 0]}}]})";

// Every file under the folder (symbolic links not followed) with its content (a large one with its size and time),
// "<folder>" for a folder, "<special>" for a FIFO or a device.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      contents[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file() && it->file_size() > (1u << 20)) {
      // A program or a library: told by its size and time.
      contents[name] = std::to_string(it->file_size()) + " bytes of " +
                       std::to_string(it->last_write_time().time_since_epoch().count());
    } else {
      contents[name] = it->is_directory() ? "<folder>" : it->is_regular_file() ? ReadText(it->path()) : "<special>";
    }
  }
  return contents;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  // The wait reaps the child. Without it the child would remain a zombie whose id still counts as
  // existing.
  const pid_t child = ::fork();
  // _exit keeps the child from running the test process's exit handlers or flushing its copied
  // output buffers.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class OutputSafetyTest : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args) { return runner_test::RunRunner(args, work(), logs()); }
  fs::path work() const { return temp_.path() / "work"; }
  fs::path logs() const { return temp_.path() / "logs"; }
  // A previous result under work: a folder this program wrote, holding report.json and a picture.
  fs::path StampedFolder(const std::string& name) {
    const fs::path folder = work() / name;
    fs::create_directories(work());
    runner::WriteOutputFolder(folder.string(), {}, [](const fs::path& staging) {
      runner::WriteTextFile(staging / "report.json", "{}");
      runner::WriteTextFile(staging / "SECTION_SKETCH_9.svg", "<svg/>");
    });
    return folder;
  }
  // The run, with `fifo` read (and what comes through dropped) from `seconds` on, should the run wait for a reader.
  Outcome RunReadingFifoAfter(const std::vector<std::string>& args, const fs::path& fifo, int seconds) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
      for (int tenth = 0; tenth < 10 * seconds; ++tenth) {
        if (done) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      const int end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      std::array<char, 4096> buffer{};
      while (end >= 0 && !done) {
        if (::read(end, buffer.data(), buffer.size()) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (end >= 0) ::close(end);
    });
    Outcome outcome = Run(args);
    done = true;
    reader.join();
    return outcome;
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
      {"a previous result with the user's notes saved into it",
       [&] {
         StampedFolder("keep");
         temp_.Write("work/keep/my_notes.txt", "x");
         temp_.Write("work/keep/measurements/caliper.csv", "1,2");
         return std::vector<std::string>{model.string(), "--out", "keep"};
       },
       "keep: --out holds 2 file(s) that this program did not write or that changed since it wrote them: "
       "measurements/, my_notes.txt; the folder's files would be replaced, so nothing was written: move them out of "
       "the folder, or give another --out"},
      {"a previous result with a file changed since, its size kept",
       [&] {
         StampedFolder("keep");
         temp_.Write("work/keep/report.json", "[]");
         return std::vector<std::string>{model.string(), "--out", "keep"};
       },
       "keep: --out holds 1 file(s) that this program did not write or that changed since it wrote them: "
       "report.json;"},
      {"a result's stamp copied into a folder of the user's",
       [&] {
         const fs::path result = StampedFolder("result");
         temp_.Write("work/keep/thesis.txt", "x");
         temp_.Write("work/keep/sub/data.bin", "x");
         temp_.Write("work/keep/.hidden", "x");
         fs::copy_file(result / runner::kStampFileName, work() / "keep" / runner::kStampFileName);
         return std::vector<std::string>{model.string(), "--out", "keep"};
       },
       "keep: --out holds 3 file(s) that this program did not write or that changed since it wrote them: .hidden, "
       "sub/, thesis.txt;"},
      {"more foreign files than are named",
       [&] {
         StampedFolder("keep");
         for (int i = 10; i < 22; ++i) temp_.Write("work/keep/note" + std::to_string(i) + ".txt", "x");
         return std::vector<std::string>{model.string(), "--out", "keep"};
       },
       "keep: --out holds 12 file(s) that this program did not write or that changed since it wrote them: "
       "note10.txt, note11.txt, note12.txt, note13.txt, note14.txt, note15.txt, note16.txt, note17.txt, note18.txt, "
       "note19.txt (and 2 more);"},
      {"a stamp of the first versions, which lists nothing, beside files",
       [&] {
         temp_.Write("work/keep/" + std::string(runner::kStampFileName), kUnlistedStamp);
         temp_.Write("work/keep/thesis.txt", "x");
         return std::vector<std::string>{model.string(), "--out", "keep"};
       },
       "keep: --out names a folder that is not empty and that this program did not write (its stamp is of an "
       "earlier version of the program and lists nothing)"},
      {"a file named like the stamp that is no stamp",
       [&] {
         temp_.Write("work/keep/" + std::string(runner::kStampFileName), "anything\n");
         return std::vector<std::string>{model.string(), "--out", "keep"};
       },
       "keep: --out names a folder that is not empty and that this program did not write (its .centerline-sections "
       "file is not a stamp that lists what the program wrote)"},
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
  StampedFolder("previous");
  temp_.Write("work/first/" + std::string(runner::kStampFileName), kUnlistedStamp);
  temp_.Write("work/earlier/report.json", "{}");
  temp_.Write("work/earlier/" + std::string(runner::kStampFileName), kFnvListingStamp);
  for (const char* out : {"empty", "previous", "first", "earlier"}) {
    SCOPED_TRACE(out);
    const Outcome outcome = Run({model.string(), "--out", out});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(runner::IsStampedFolder(work() / out));
    EXPECT_TRUE(fs::exists(work() / out / "report.json"));
    EXPECT_FALSE(fs::exists(work() / out / "SECTION_SKETCH_9.svg"));
  }
}

// What killed runs left beside the folder is removed as far as it is theirs: what a stamp lists, unchanged, or for
// a staging folder killed while writing, the outputs it made; a leftover holding anything else keeps it, with a
// note; a live run's and an unstamped one's are left alone.
TEST_F(OutputSafetyTest, LeftoversOfKilledRunsAreClearedOnlyAsFarAsTheyAreTheirs) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  const fs::path out = work() / "out";
  const auto outputs = [](const fs::path& staging) {
    runner::WriteTextFile(staging / "report.json", "{");
    runner::WriteTextFile(staging / "SECTION_SKETCH_1.svg", "<svg");
  };
  fs::create_directories(work());
  const std::string writing =
      std::to_string(runner_test::KilledOutputRun(out, runner_test::KilledAt::kWriting, outputs));
  const std::string writing_with_notes =
      std::to_string(runner_test::KilledOutputRun(out, runner_test::KilledAt::kWriting, outputs));
  temp_.Write("work/.out.tmp-" + writing_with_notes + "/thesis.txt", "mine");
  // Another run's stamp, copied into a folder: the folder is not that run's own.
  const std::string copied_stamp = ReadText(work() / (".out.tmp-" + writing_with_notes) / runner::kStampFileName);
  const std::string staged_with_notes =
      std::to_string(runner_test::KilledOutputRun(out, runner_test::KilledAt::kStaged, outputs));
  temp_.Write("work/.out.tmp-" + staged_with_notes + "/measurements/caliper.csv", "mine");
  std::vector<std::string> ended;
  for (int i = 0; i < 5; ++i) ended.push_back(std::to_string(EndedProcess()));
  temp_.Write("work/.out.tmp-" + ended[0] + "/" + runner::kStampFileName, kUnlistedStamp);
  temp_.Write("work/.out.tmp-" + ended[0] + "/report.json", "mine");
  temp_.Write("work/.out.tmp-" + ended[1] + "/thesis.txt", "not stamped");
  fs::create_directories(work() / (".out.old-" + ended[2]));  // killed before it was stamped: empty
  temp_.Write("work/.out.tmp-" + ended[3] + "/" + runner::kStampFileName, copied_stamp);
  temp_.Write("work/.out.tmp-" + ended[3] + "/report.json", "mine");
  const std::string alive = std::to_string(::getpid());
  temp_.Write("work/.out.tmp-" + alive + "/report.json", "{");
  temp_.Write("work/trace.tsv.tmp-" + ended[4], std::string(runner::kTraceHeader) + "0\t-\tSession::GetSession\t\t-\n");
  temp_.Write("work/trace.tsv.tmp-" + ended[0], "my notes\n");
  const auto kept = [&](const std::string& leftover) {
    std::map<std::string, std::string> contents = Contents(work() / leftover);
    contents.erase(runner::kStampFileName);
    return contents;
  };
  const std::map<std::string, std::map<std::string, std::string>> expected_kept = {
      {".out.tmp-" + writing_with_notes, {{"thesis.txt", "mine"}}},
      {".out.tmp-" + staged_with_notes, {{"measurements", "<folder>"}, {"measurements/caliper.csv", "mine"}}},
      {".out.tmp-" + ended[0], kept(".out.tmp-" + ended[0])},
      {".out.tmp-" + ended[1], kept(".out.tmp-" + ended[1])},
      {".out.tmp-" + ended[3], kept(".out.tmp-" + ended[3])},
      {".out.tmp-" + alive, kept(".out.tmp-" + alive)},
  };

  const Outcome outcome = Run({model.string(), "--out", "out", "--trace", "trace.tsv"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work())) names.insert(entry.path().filename().string());
  std::set<std::string> expected_names{"box.json", "out", "trace.tsv", "trace.tsv.tmp-" + ended[0]};
  for (const auto& [leftover, files] : expected_kept) {
    SCOPED_TRACE(leftover);
    expected_names.insert(leftover);
    if (fs::exists(work() / leftover)) {
      EXPECT_EQ(kept(leftover), files);
    }
  }
  EXPECT_EQ(names, expected_names);
  EXPECT_EQ(ReadText(work() / ("trace.tsv.tmp-" + ended[0])), "my notes\n");
  // Each leftover of an ended run that is kept is named on standard error; the live run's is not.
  for (const std::string& run : {writing_with_notes, staged_with_notes, ended[0], ended[1], ended[3]}) {
    EXPECT_NE(outcome.err.find("note: left " + (work() / (".out.tmp-" + run)).string()), std::string::npos)
        << outcome.err;
  }
  EXPECT_EQ(outcome.err.find(".out.tmp-" + alive), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("thesis.txt"), std::string::npos) << outcome.err;
}

// A run killed at any step leaves what the next one clears, with the last whole result in place meanwhile: the
// previous one until the new one took its place.
TEST_F(OutputSafetyTest, NextRunAfterAKillFindsTheLastWholeResultAndClearsTheRest) {
  struct Case {
    const char* name;
    runner_test::KilledAt step;
    bool between_renames;  // the new result had been taken away again: killed between the two renames
    std::string in_place;  // report.json of the result in place when the next run begins
    // What of the previous result, renamed aside, was removed already: killed while removing it.
    std::vector<std::string> removed;
    bool new_result_removed = false;  // and then the new result removed by hand
  };
  constexpr runner_test::KilledAt kPlaced = runner_test::KilledAt::kPutInPlace;
  const Case cases[] = {
      {"killed while writing", runner_test::KilledAt::kWriting, false, "previous", {}},
      {"killed once written", runner_test::KilledAt::kStaged, false, "previous", {}},
      {"killed between the renames", kPlaced, true, "previous", {}},
      {"killed before the previous result was removed", kPlaced, false, "new", {}},
      {"killed while removing the previous result's files", kPlaced, false, "new", {"report.json"}},
      {"killed while removing its folders", kPlaced, false, "new", {"report.json", "pictures/a.svg"}},
      {"killed before its stamp was removed", kPlaced, false, "new", {"report.json", "pictures/a.svg", "pictures"}},
      {"killed while removing it, the new result removed since", kPlaced, false, "", {"pictures/a.svg"}, true},
  };
  const fs::path out = work() / "out";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work());
    fs::create_directories(work());
    const auto report = [](const char* text) {
      return [text](const fs::path& staging) { runner::WriteTextFile(staging / "report.json", text); };
    };
    runner::WriteOutputFolder(out.string(), {}, [&](const fs::path& staging) {
      report("previous")(staging);
      fs::create_directory(staging / "pictures");
      runner::WriteTextFile(staging / "pictures" / "a.svg", "<svg");
    });
    const pid_t killed = runner_test::KilledOutputRun(out, c.step, report("new"));
    if (c.between_renames) fs::rename(out, work() / (".out.tmp-" + std::to_string(killed)));
    for (const std::string& removed : c.removed) fs::remove(work() / (".out.old-" + std::to_string(killed)) / removed);
    if (c.new_result_removed) fs::remove_all(out);

    std::vector<std::string> notes;
    std::string seen;
    runner::WriteOutputFolder(
        out.string(), {},
        [&](const fs::path& staging) {
          seen = ReadText(out / "report.json");
          report("next")(staging);
        },
        [&notes](const std::string& note) { notes.push_back(note); });
    EXPECT_EQ(seen, c.in_place);
    EXPECT_EQ(ReadText(out / "report.json"), "next");
    EXPECT_EQ(Contents(work()).size(), 3u);  // out, its stamp and its report
    EXPECT_TRUE(notes.empty()) << notes.front();
  }
}

// A previous result the user made read-only is still replaced whole, nothing of it left beside the new one.
TEST_F(OutputSafetyTest, ReadOnlyPreviousResultIsReplacedWithNothingLeft) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  ASSERT_EQ(Run({model.string(), "--out", "out"}).status, 0);
  for (const auto& entry : fs::recursive_directory_iterator(work() / "out")) {
    fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  fs::permissions(work() / "out", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Outcome outcome = Run({model.string(), "--out", "out"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(outcome.err.empty()) << outcome.err;
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"box.json", "out"}));
}

// The trace never takes the place of a file that the run or the program reads, nor of a file that is no trace of
// this program's, nor waits for a FIFO that nothing reads; each is refused with everything left as it was.
TEST_F(OutputSafetyTest, TraceThatMayNotBeWrittenIsRefusedAndEverythingKept) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  fs::copy_file(fs::path(CENTERLINE_EXAMPLES_DIR) / "bent_tube_body.step", work() / "b.step");
  const fs::path step_model = temp_.Write("work/step.json", R"({"body": {"step": "b.step"},
                                   "centerline": [{"line": {"start": [0, 0, 0], "end": [40, 0, 0]}}]})");
  const fs::path plugin = work() / "libplugin.so";
  fs::copy_file(CENTERLINE_PLUGIN_PATH, plugin);
  fs::create_symlink("box.json", work() / "link.json");
  temp_.Write("work/notes.tsv", "my notes\n");
  ASSERT_EQ(::mkfifo((work() / "unread.fifo").c_str(), 0600), 0);
  // Hard links, so that a fault here replaces the link and not the build's own files; where the temporary folder
  // is on another file system, those cases are left out.
  std::error_code no_link;
  fs::create_hard_link(CENTERLINE_RUNNER_PATH, work() / "program", no_link);
  fs::create_hard_link(CENTERLINE_NOT_A_PLUGIN, work() / "standin.so", no_link);
  // A trace of this program's is replaced.
  ASSERT_EQ(Run({model.string(), "--out", "out", "--trace", "trace.tsv"}).status, 0);
  ASSERT_EQ(Run({model.string(), "--out", "out", "--trace", "trace.tsv"}).status, 0);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the model file", {model.string(), "--trace", "box.json"}, "box.json: --trace names the model file"},
      {"the model file through a symbolic link",
       {model.string(), "--trace", "link.json"},
       "link.json: --trace names the model file"},
      {"the STEP body", {step_model.string(), "--trace", "b.step"}, "b.step: --trace names the STEP body"},
      {"the plug-in library",
       {model.string(), "--plugin", plugin.string(), "--trace", "libplugin.so"},
       "libplugin.so: --trace names the plug-in library"},
      {"the program itself", {model.string(), "--trace", "program"}, "program: --trace names the program itself"},
      {"a library of the program", {model.string(), "--trace", "standin.so"}, "standin.so: --trace names a library"},
      {"a file of the user's",
       {model.string(), "--trace", "notes.tsv"},
       "notes.tsv: --trace names a file that is "
       "not a trace of this program"},
      {"a FIFO that nothing reads",
       {model.string(), "--trace", "unread.fifo"},
       "unread.fifo: --trace names a FIFO that nothing reads"},
  };
  const auto before = Contents(work());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(work() / c.args.back())) continue;  // a hard link that could not be made
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", "out"});
    const Outcome outcome = RunReadingFifoAfter(args, work() / "unread.fifo", 10);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("centerline-sections: " + c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(Contents(work()), before);
  }
}

TEST_F(OutputSafetyTest, TraceToAFifoIsWrittenDirectlyAndStaysAFifo) {
  const fs::path model = temp_.Write("work/box.json", kBoxModel);
  const fs::path fifo = work() / "trace.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO blocks until the other end is opened too, so the reader needs its own thread,
  // started before the run.
  std::thread reader([&] { received = ReadText(fifo); });
  const Outcome outcome = Run({model.string(), "--out", "out", "--trace", fifo.string()});
  // Should the run not have opened the FIFO, this lets the reader's open return.
  const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // The non-blocking open fails when no reader is left, the usual case after a complete run.
  // Otherwise closing at once gives the reader its end of file.
  if (unblock >= 0) ::close(unblock);
  // The thread writes received, so it may be read only after the join.
  reader.join();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Renaming a finished temporary file onto the path would have left a regular file here.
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
  // One snapshot serves both cases, since the first refusal must leave everything as it was for
  // the second.
  const auto before = Contents(work());
  // The first path is refused for being a folder, the second for lying in the output folder,
  // although out is stamped and replaceable.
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
