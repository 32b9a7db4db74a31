// Feeds arbitrary bytes to the CAD file reader as the text of a STEP file. Every input must either read as contents
// whose solids and curves lie within the faithful range, or be refused with a KernelError that names the file; a
// crash, a hang or runaway memory inside the reader must stay inside its reading process and come back as such a
// refusal. Anything else (a crash of this process, a sanitizer report, another exception, a hang) is a finding.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/kernel.h"

namespace {

// A file of its own in a fresh folder for the whole fuzz run, removed at exit.
const std::string& StepPath() {
  static const std::string kPath = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/cad-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::string kFolder = pattern;
    std::atexit([] {
      ::unlink((kFolder + "/input.step").c_str());
      ::rmdir(kFolder.c_str());
    });
    // Short limits: a fuzz input that the reader runs away on is refused within seconds.
    kernel::CadReadLimits limits;
    limits.seconds = 10;
    limits.memory_mb = 1024;
    kernel::SetCadReadLimits(limits);
    return pattern + "/input.step";
  }();
  return kPath;
}

bool Within(const kernel::Point3d& p) {
  // Vertices lie within 1e8 mm and radii are at most 1e8 mm, so a face reaches no farther than about 2e8 mm.
  return std::fabs(p.X) <= 3e8 && std::fabs(p.Y) <= 3e8 && std::fabs(p.Z) <= 3e8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = StepPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  try {
    const kernel::CadContents contents = kernel::ReadCadFile(path);
    for (const kernel::NamedSolid& solid : contents.solids) {
      const kernel::Bounds bounds = solid.solid.GetBounds();
      if (!Within(bounds.min) || !Within(bounds.max) || !(solid.solid.FaceCount() > 0)) std::abort();
    }
    for (const kernel::CurveShape& curve : contents.free_curves) {
      if (!Within(curve.Start()) || !Within(curve.End())) std::abort();
    }
  } catch (const kernel::KernelError& error) {
    if (std::string(error.what()).find(path) == std::string::npos) std::abort();
  }
  return 0;
}
