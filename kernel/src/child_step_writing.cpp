// A STEP file written by a forked child process, beside whatever the parent does meanwhile.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cad_read_process.h"
#include "kernel/kernel.h"

namespace kernel {
namespace {

[[noreturn]] void WriteInChild(int fd, const std::string& path, const std::function<void()>& write) {
  // A parent that ends (killed, or gone past its own failure) takes the child with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A fault ends the child by its signal, which the parent reports; handlers inherited from the parent (a
  // sanitizer's, a fuzzer's, OCCT's) would report it as the parent's own.
  for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(fault, SIG_DFL);
  // The translators' chatter goes nowhere; the parent's standard output is its own.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  // The file written, the child answers and ends at once.
  internal::WhenStepFileWritten(path, [fd] {
    close(fd);
    _exit(0);
  });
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

namespace internal {
namespace {

struct StepWrittenAction {
  std::string path;
  std::function<void()> action;
};

StepWrittenAction& WrittenAction() {
  static StepWrittenAction action;
  return action;
}

}  // namespace

void StepFileWritten(const std::string& path) {
  const StepWrittenAction& set = WrittenAction();
  if (set.action && set.path == path) set.action();
}

void WhenStepFileWritten(const std::string& path, std::function<void()> action) {
  WrittenAction() = {path, std::move(action)};
}

}  // namespace internal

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
    WriteInChild(fds[1], path, write);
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

namespace {

// The text of a part written into a file in memory, mapped for as long as this lives.
class MappedPart {
 public:
  explicit MappedPart(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return;
    size_ = static_cast<std::size_t>(status.st_size);
    if (size_ == 0) return;
    void* data = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data != MAP_FAILED) data_ = data;
  }
  ~MappedPart() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  MappedPart(const MappedPart&) = delete;
  MappedPart& operator=(const MappedPart&) = delete;

  bool ok() const { return data_ != nullptr; }
  std::string_view text() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// `text` with every `from` in it replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

PartedStepWriting::PartedStepWriting(const std::string& path,
                                     const std::vector<std::function<void(const std::string&)>>& parts, bool in_memory)
    : path_(path) {
  if (parts.empty()) throw KernelError("cannot write the STEP file '" + path + "': it has no parts");
  if (parts.size() == 1) {
    writers_.push_back(std::make_unique<ChildStepWriting>(path, [&] { parts.front()(path); }));
    return;
  }
  // Each child opens its part again through its own descriptor, which it holds from this process; where the system
  // shows no descriptors by path, the parts are files in a temporary folder of their own.
  in_memory = in_memory && access("/proc/self/fd", X_OK) == 0;
  if (!in_memory) {
    std::string folder = (std::filesystem::temp_directory_path() / "step-parts-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      throw KernelError("cannot write the STEP file '" + path + "': no temporary folder for its parts");
    }
    part_folder_ = folder;
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string name = "part-" + std::to_string(k + 1) + ".step";
    const int fd = in_memory ? memfd_create(name.c_str(), MFD_CLOEXEC)
                             : open((part_folder_ + "/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw KernelError("cannot write the STEP file '" + path + "': no room for its parts");
    parts_.push_back(fd);
    part_paths_.push_back(in_memory ? "/proc/self/fd/" + std::to_string(fd) : part_folder_ + "/" + name);
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string& part_path = part_paths_[k];
    const std::function<void(const std::string&)>& write = parts[k];
    writers_.push_back(std::make_unique<ChildStepWriting>(part_path, [&] { write(part_path); }));
  }
}

PartedStepWriting::~PartedStepWriting() {
  writers_.clear();
  for (const int fd : parts_) close(fd);
  std::error_code error;
  if (!part_folder_.empty()) std::filesystem::remove_all(part_folder_, error);
}

void PartedStepWriting::Wait() {
  std::string failure;
  for (std::size_t k = 0; k < writers_.size(); ++k) {
    try {
      writers_[k]->Wait();
    } catch (const KernelError& error) {
      if (failure.empty())
        failure = k < part_paths_.size() ? Replaced(error.what(), part_paths_[k], path_) : error.what();
    }
  }
  if (!failure.empty()) throw KernelError(failure);
  if (parts_.empty()) return;

  std::vector<std::unique_ptr<MappedPart>> mapped;
  std::vector<std::string_view> texts;
  for (const int fd : parts_) {
    mapped.push_back(std::make_unique<MappedPart>(fd));
    if (!mapped.back()->ok()) throw KernelError("cannot write the STEP file '" + path_ + "': a part was not written");
    texts.push_back(mapped.back()->text());
  }
  std::string joined;
  try {
    joined = JoinStepTexts(texts);
  } catch (const KernelError& error) {
    throw KernelError("cannot write the STEP file '" + path_ + "': " + error.what());
  }
  std::ofstream file(path_, std::ios::binary | std::ios::trunc);
  file.write(joined.data(), static_cast<std::streamsize>(joined.size()));
  file.close();
  if (!file) throw KernelError("cannot write the STEP file '" + path_ + "'");
}

}  // namespace kernel
