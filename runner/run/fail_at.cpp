/*
 * Parses a text of the form OPERATION[#N] into an operation name and a call number. The name must
 * be in the host's list of operations; otherwise the error offers the three names nearest by edit
 * distance. Every rejected text ends in std::invalid_argument.
 */
#include "run/fail_at.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "standin/driver.h"

namespace runner {
namespace {

// Edit distance between two texts, ignoring case.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the distance table is enough: row[j] is the distance from the part of `a` read so
  // far to the first j characters of `b`.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value at j - 1, which row[j - 1] no longer holds once overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      const std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

// The `count` names closest to `text`, closest first: by the edit distance to the whole name or to its operation
// part alone (so that "Commit" finds "Builder::Commit").
std::vector<std::string> NearestNames(const std::string& text, const std::vector<std::string>& names,
                                      std::size_t count) {
  std::vector<std::pair<std::size_t, std::string>> scored;
  for (const std::string& name : names) {
    const std::size_t separator = name.rfind("::");
    std::size_t score = EditDistance(text, name);
    // "Comit" is 10 edits from "Builder::Commit" but 1 from "Commit", so it scores 1.
    if (separator != std::string::npos) score = std::min(score, EditDistance(text, name.substr(separator + 2)));
    scored.emplace_back(score, name);
  }
  // Equal scores fall back to the order of the names, which keeps the suggestions deterministic.
  std::sort(scored.begin(), scored.end());
  std::vector<std::string> nearest;
  for (std::size_t i = 0; i < scored.size() && i < count; ++i) nearest.push_back(scored[i].second);
  return nearest;
}

}  // namespace

FailAt ParseFailAt(const std::string& text) {
  FailAt fail_at;
  const std::size_t hash = text.find('#');
  // Without a '#', `hash` is npos and substr takes the whole text.
  fail_at.operation = text.substr(0, hash);
  if (fail_at.operation.empty()) {
    throw std::invalid_argument("expected OPERATION[#N], OPERATION as Class::Operation or a vector routine, got \"" +
                                text + "\"");
  }
  const std::vector<std::string>& operations = standin::HostOperations();
  // The binary search relies on the host's list being sorted.
  if (!std::binary_search(operations.begin(), operations.end(), fail_at.operation)) {
    std::string nearest;
    for (const std::string& name : NearestNames(fail_at.operation, operations, 3)) {
      nearest += (nearest.empty() ? "" : ", ") + name;
    }
    throw std::invalid_argument("\"" + fail_at.operation + "\" names no operation of the host; the nearest are " +
                                nearest);
  }
  if (hash != std::string::npos) {
    const std::string count = text.substr(hash + 1);
    std::size_t used = 0;
    long nth = 0;
    try {
      nth = std::stol(count, &used);
    } catch (const std::exception&) {
      // Text that is no number or overflows long leaves nth at 0, which the check below rejects.
      used = 0;
    }
    // Comparing `used` with the size rejects trailing characters: "3x" uses 1 of 2. The upper
    // bound keeps the cast to int from overflowing.
    if (count.empty() || used != count.size() || nth < 1 || nth > 1000000000) {
      throw std::invalid_argument("expected a call number of at least 1 after '#', got \"" + count + "\"");
    }
    fail_at.nth = static_cast<int>(nth);
  }
  return fail_at;
}

}  // namespace runner
