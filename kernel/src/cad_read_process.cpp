#include "cad_read_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Solid.hxx>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kernel/kernel_internal.h"

namespace kernel::internal {
namespace {

// The child's answer: 'R' and the contents, or 'E' and the message of what it threw.
constexpr char kRead = 'R';
constexpr char kError = 'E';
constexpr char kOutOfMemory = 'M';  // the reading ran out of the memory the limit gives it

void PutSize(std::ostream& out, std::uint64_t value) { out.write(reinterpret_cast<const char*>(&value), 8); }
void PutDouble(std::ostream& out, double value) { out.write(reinterpret_cast<const char*>(&value), 8); }
void PutText(std::ostream& out, const std::string& text) {
  PutSize(out, text.size());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
void PutTexts(std::ostream& out, const std::vector<std::string>& texts) {
  PutSize(out, texts.size());
  for (const std::string& text : texts) PutText(out, text);
}

std::uint64_t GetSize(std::istream& in) {
  std::uint64_t value = 0;
  in.read(reinterpret_cast<char*>(&value), 8);
  if (!in) throw KernelError("the child's answer is cut short");
  return value;
}
double GetDouble(std::istream& in) {
  double value = 0;
  in.read(reinterpret_cast<char*>(&value), 8);
  if (!in) throw KernelError("the child's answer is cut short");
  return value;
}
std::string GetText(std::istream& in) {
  const std::uint64_t size = GetSize(in);
  std::string text(size, '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  if (!in) throw KernelError("the child's answer is cut short");
  return text;
}
std::vector<std::string> GetTexts(std::istream& in) {
  std::vector<std::string> texts(GetSize(in));
  for (std::string& text : texts) text = GetText(in);
  return texts;
}

std::string Encode(const CadContents& contents) {
  std::ostringstream out(std::ios::binary);
  out.put(kRead);
  PutSize(out, contents.solids.size());
  for (const NamedSolid& solid : contents.solids) PutText(out, solid.name);
  PutTexts(out, contents.free_curve_products);
  PutText(out, contents.unsewn_faces);
  PutTexts(out, contents.left_out_shells);
  PutSize(out, contents.accuracy.declared ? 1 : 0);
  PutDouble(out, contents.accuracy.declared.value_or(0));
  PutDouble(out, contents.accuracy.used);
  PutDouble(out, contents.tolerance);
  // One compound of two: the solids in order, then the free curves' edges in order; shared geometry stays shared.
  BRep_Builder builder;
  TopoDS_Compound all;
  TopoDS_Compound solids;
  TopoDS_Compound edges;
  builder.MakeCompound(all);
  builder.MakeCompound(solids);
  builder.MakeCompound(edges);
  for (const NamedSolid& solid : contents.solids) builder.Add(solids, ShapeOf(solid.solid));
  for (const CurveShape& curve : contents.free_curves) builder.Add(edges, EdgeOf(curve));
  builder.Add(all, solids);
  builder.Add(all, edges);
  BinTools::Write(all, out);
  return out.str();
}

CadContents Decode(const std::string& answer) {
  std::istringstream in(answer, std::ios::binary);
  in.get();
  CadContents contents;
  std::vector<std::string> names(GetSize(in));
  for (std::string& name : names) name = GetText(in);
  contents.free_curve_products = GetTexts(in);
  contents.unsewn_faces = GetText(in);
  contents.left_out_shells = GetTexts(in);
  const bool declared = GetSize(in) != 0;
  const double declared_value = GetDouble(in);
  if (declared) contents.accuracy.declared = declared_value;
  contents.accuracy.used = GetDouble(in);
  contents.tolerance = GetDouble(in);
  TopoDS_Shape all;
  Guarded("passing the shapes read back", [&] { BinTools::Read(all, in); });
  TopoDS_Iterator parts(all);
  if (!parts.More()) throw KernelError("the child's answer holds no shapes");
  const TopoDS_Shape solids = parts.Value();
  parts.Next();
  if (!parts.More()) throw KernelError("the child's answer holds no curves");
  const TopoDS_Shape edges = parts.Value();
  std::size_t index = 0;
  for (TopoDS_Iterator solid(solids); solid.More(); solid.Next(), ++index) {
    if (index >= names.size()) throw KernelError("the child's answer holds more solids than names");
    contents.solids.push_back(NamedSolid{names[index], SolidFromShape(solid.Value())});
  }
  for (TopoDS_Iterator edge(edges); edge.More(); edge.Next()) {
    contents.free_curves.push_back(CurveFromEdge(TopoDS::Edge(edge.Value())));
  }
  if (contents.solids.size() != names.size() || contents.free_curves.size() != contents.free_curve_products.size()) {
    throw KernelError("the child's answer does not match its shapes");
  }
  return contents;
}

// The address space this process has mapped, in bytes; 0 when it cannot be told.
double MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0;
  if (!(statm >> size)) return 0;
  return static_cast<double>(size) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Bounds the memory the child may add to what it inherited: its address space may grow by the limit, no more, so
// that an allocation past it fails (and the reading says so) instead of the machine running out. What the child
// inherited is mapped already, a sanitizer's reserved shadow memory included.
void LimitGrowth(double memory_mb) {
  const double mapped = MappedBytes();
  if (!(mapped > 0)) return;
  const double allowed = mapped + memory_mb * 1024.0 * 1024.0;
  if (!(allowed < 1.8e19)) return;
  const rlimit limit{static_cast<rlim_t>(allowed), static_cast<rlim_t>(allowed)};
  setrlimit(RLIMIT_AS, &limit);
}

// Whether a reading that failed with this message failed for want of memory: OCCT says so, or the reader gave up
// (some of its parts take a failed allocation for a bad file) and no more memory is to be had.
bool OutOfMemory(const std::string& message) {
  if (message.find("Standard_OutOfMemory") != std::string::npos || message.find("bad_alloc") != std::string::npos) {
    return true;
  }
  constexpr std::size_t kProbe = 16U << 20U;
  void* probe = std::malloc(kProbe);
  if (probe == nullptr) return true;
  std::free(probe);
  return false;
}

[[noreturn]] void RunChild(int fd, const std::function<CadContents()>& read, double memory_mb) {
  // A fault ends the child by its signal, which the parent reports; handlers inherited from the parent (a
  // sanitizer's, a fuzzer's, OCCT's) would report it as the parent's own.
  for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(fault, SIG_DFL);
  LimitGrowth(memory_mb);
  std::string answer;
  try {
    answer = Encode(read());
  } catch (const std::bad_alloc&) {
    answer = std::string(1, kOutOfMemory);
  } catch (const std::exception& error) {
    answer = std::string(1, OutOfMemory(error.what()) ? kOutOfMemory : kError) + error.what();
  } catch (...) {
    answer = std::string(1, kError) + "an unknown failure";
  }
  WriteAll(fd, answer);
  close(fd);
  // Straight out: the parent's exit handlers, buffers and leak checks are the parent's business.
  _exit(0);
}

std::string Figure(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string Raise(const std::string& option) { return option.empty() ? "" : " (" + option + " raises it)"; }

std::string MemoryVerdict(const std::string& what, const CadReadLimits& limits) {
  return "reading " + what + " took more than the memory limit of " + Figure(limits.memory_mb) + " MB" +
         Raise(limits.memory_option);
}

// Reads the child's answer until it closes the pipe, within the time limit; kills it past it.
std::string Collect(pid_t pid, int fd, const std::string& what, const CadReadLimits& limits) {
  const auto start = std::chrono::steady_clock::now();
  std::string answer;
  char buffer[65536];
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, 20);
    if (ready > 0) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got == 0) return answer;
      if (got > 0) answer.append(buffer, static_cast<std::size_t>(got));
      if (got < 0 && errno != EINTR && errno != EAGAIN) return answer;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string verdict;
    if (seconds > limits.seconds) {
      verdict = "reading " + what + " took longer than the limit of " + Figure(limits.seconds) + " s" +
                Raise(limits.seconds_option) +
                ": the reader ran away on it, or the file is larger than the limit allows";
    }
    if (!verdict.empty()) {
      kill(pid, SIGKILL);
      throw KernelError(verdict);
    }
  }
}

}  // namespace

void WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t written = write(fd, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

CadContents ReadInChild(const std::function<CadContents()>& read, const std::string& what,
                        const CadReadLimits& limits) {
  int fds[2];
  if (pipe(fds) != 0) throw KernelError("cannot read " + what + ": no pipe to a reading process");
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    throw KernelError("cannot read " + what + ": no reading process");
  }
  if (pid == 0) {
    close(fds[0]);
    RunChild(fds[1], read, limits.memory_mb);
  }
  close(fds[1]);
  std::string answer;
  try {
    answer = Collect(pid, fds[0], what, limits);
  } catch (...) {
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    throw;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    throw KernelError("the reader crashed on " + what + " (signal " + std::to_string(signal) + ", " +
                      strsignal(signal) + "): the file is damaged");
  }
  if (answer.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw KernelError("the reader gave no answer on " + what + ": the file is damaged");
  }
  if (answer[0] == kOutOfMemory) throw KernelError(MemoryVerdict(what, limits));
  if (answer[0] == kError) throw KernelError(answer.substr(1));
  // The shapes are indexed again here, where a damage that the reading let through may still show.
  try {
    return Decode(answer);
  } catch (const KernelError& error) {
    throw KernelError("reading " + what + ": " + error.what());
  }
}

}  // namespace kernel::internal
