// What a failed write of the run's results throws (the output folder, the trace and every output file), and the
// writing of one text file.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace runner {

// One message that names the file and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the file whole or throws OutputError naming it.
void WriteTextFile(const std::filesystem::path& path, const std::string& text);
// The same of a file made of these pieces, one after the other.
void WriteFilePieces(const std::filesystem::path& path, std::initializer_list<std::string_view> pieces);

}  // namespace runner
