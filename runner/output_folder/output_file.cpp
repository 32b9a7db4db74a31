#include "output_folder/output_file.h"

#include <fstream>
#include <ios>

namespace runner {

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw OutputError(path.string() + ": cannot write the file");
}

}  // namespace runner
