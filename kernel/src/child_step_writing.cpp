// A STEP file written by a forked child process, beside whatever the parent does meanwhile.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "cad_read_process.h"
#include "kernel/kernel.h"

namespace kernel {
namespace {

[[noreturn]] void WriteInChild(int fd, const std::function<void()>& write) {
  // A parent that ends (killed, or gone past its own failure) takes the child with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A fault ends the child by its signal, which the parent reports; handlers inherited from the parent (a
  // sanitizer's, a fuzzer's, OCCT's) would report it as the parent's own.
  for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(fault, SIG_DFL);
  // The translators' chatter goes nowhere; the parent's standard output is its own.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  std::string failure;
  try {
    write();
  } catch (const std::exception& error) {
    failure = *error.what() != '\0' ? error.what() : "an unnamed failure";
  } catch (...) {
    failure = "an unknown failure";
  }
  internal::WriteAll(fd, failure);
  close(fd);
  // Straight out: the parent's exit handlers, buffers and leak checks are the parent's business.
  _exit(failure.empty() ? 0 : 1);
}

}  // namespace

ChildStepWriting::ChildStepWriting(const std::string& path, const SolidShape& body,
                                   const std::vector<std::string>& names, const std::string& unnamed)
    : ChildStepWriting(path, [&] { WriteNamedSolidsStep(path, body, names, unnamed); }) {}

ChildStepWriting::ChildStepWriting(const std::string& path, const std::function<void()>& write) : path_(path) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw KernelError("cannot write the STEP file '" + path + "': no pipe to a writer");
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    throw KernelError("cannot write the STEP file '" + path + "': no writing process");
  }
  if (pid == 0) {
    close(fds[0]);
    WriteInChild(fds[1], write);
  }
  close(fds[1]);
  pid_ = pid;
  answer_ = fds[0];
}

ChildStepWriting::~ChildStepWriting() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  close(answer_);
}

void ChildStepWriting::Wait() {
  if (pid_ < 0) throw KernelError("the STEP file '" + path_ + "' was waited for already");
  std::string message;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(answer_, buffer, sizeof buffer);
    if (got > 0) message.append(buffer, static_cast<std::size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  close(answer_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    throw KernelError("the STEP writer crashed on '" + path_ + "' (signal " + std::to_string(signal) + ", " +
                      strsignal(signal) + ")");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw KernelError(message.empty() ? "the STEP writer gave no answer on '" + path_ + "'" : message);
  }
}

}  // namespace kernel
