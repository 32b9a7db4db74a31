// sections.csv: one row per instance with the figures a spreadsheet user wants, for a person or a script.
//
// RFC 4180: comma-separated, CRLF line ends, a field in double quotes when it holds a comma, a quote or a line
// break (quotes doubled inside), UTF-8 without a byte-order mark. One header row; a column's unit is the suffix
// of its name (_mm, _mm2, _deg; none for counts, ratios and text). Numbers use a '.' and as many digits as read
// back to the same double; a figure that does not apply (no sketch, no bore) is an empty field.
#pragma once

#include <filesystem>
#include <string>

#include "run/model_run.h"

namespace runner {

std::string SectionsCsv(const RunResult& run);

// Writes sections.csv into `folder`. Throws OutputError.
void WriteSectionsCsv(const std::filesystem::path& folder, const RunResult& run);

}  // namespace runner
