// Starts the built centerline-sections executable as a child process with its output captured in files.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace runner_test {

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes as the child wrote them. A file that cannot be opened yields an
// empty string, not an error.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A running runner in `work`, with stdout and stderr written to files in `logs`, which must be another folder.
class RunnerProcess {
 public:
  RunnerProcess(const std::vector<std::string>& args, const std::filesystem::path& work,
                const std::filesystem::path& logs)
      : out_file_(logs / "stdout.txt"), err_file_(logs / "stderr.txt") {
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(logs);
    std::string program = CENTERLINE_RUNNER_PATH;
    // execv wants writable char pointers, so argv points into these owned strings, which must stay
    // alive and unchanged until the fork has copied them into the child.
    std::vector<std::string> copies = args;
    std::vector<char*> argv{program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Both files are opened before chdir, so a relative logs path resolves against the same
      // folder that Wait later reads from.
      const int out = ::open(out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // _exit skips the exit handlers and stream buffers copied from the test process. A child
      // that fails to start therefore shows up as status 127.
      if (out < 0 || err < 0 || ::chdir(work.c_str()) != 0) ::_exit(127);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;
  ~RunnerProcess() {
    // Reaps a child nobody waited for, blocking until it ends.
    if (pid_ > 0) Wait();
  }

  // Call it before Wait, which resets pid_ to -1, a value kill takes as every process it may
  // signal.
  void Kill(int signal) const { ::kill(pid_, signal); }

  Outcome Wait() {
    int wait_status = 0;
    ::waitpid(pid_, &wait_status, 0);
    // Tells the destructor that the child is already reaped.
    pid_ = -1;
    Outcome outcome;
    // An exit code of 3 gives 3; death by SIGKILL, signal 9, gives 137.
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    outcome.out = ReadText(out_file_);
    outcome.err = ReadText(err_file_);
    return outcome;
  }

 private:
  std::filesystem::path out_file_;
  std::filesystem::path err_file_;
  pid_t pid_ = -1;
};

inline Outcome RunRunner(const std::vector<std::string>& args, const std::filesystem::path& work,
                         const std::filesystem::path& logs) {
  return RunnerProcess(args, work, logs).Wait();
}

}  // namespace runner_test
