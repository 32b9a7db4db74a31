/*
 * Builds a test name in a single pass over the characters, carrying one flag that says whether the
 * next kept character starts a word.
 */
#include "support/case_table.h"

#include <cctype>

namespace centerline_test {

std::string TestNameOf(const std::string& words) {
  std::string name;
  bool word_start = true;
  for (const char c : words) {
    // std::isalnum and std::toupper are undefined for negative values, which a plain char may
    // hold.
    const auto letter = static_cast<unsigned char>(c);
    if (c == '\'') continue;  // "curve's" is one word
    if (std::isalnum(letter) == 0) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(letter)) : c;
    word_start = false;
  }
  return name;
}

}  // namespace centerline_test
