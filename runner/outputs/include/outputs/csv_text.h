// The CSV rules that the runner's tables share (sections.csv, bends.csv): RFC 4180, comma-separated, CRLF line ends,
// a field in double quotes only when it holds a comma, a quote or a line break (quotes doubled inside), numbers with
// a '.' and as many digits as read back to the same double, and an empty field for a figure that does not apply.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace runner {

std::string CsvField(const std::string& text);
// The shortest text that reads back as the same double.
std::string CsvNumber(double value);
std::string CsvNumber(const std::optional<double>& value);
// Appends the fields as one row, ended by CRLF.
void AppendCsvRow(std::string& csv, const std::vector<std::string>& fields);

}  // namespace runner
