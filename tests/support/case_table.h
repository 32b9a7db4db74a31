// Tables of named cases for parameterised tests: each case says in words what it is, its test is named after it,
// and a case with many fields is written field by field, by name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace centerline_test {

// A test name made of words: each word capitalised and the words joined, everything but letters and digits left out
// ("first update, everything created" gives "FirstUpdateEverythingCreated").
std::string TestNameOf(const std::string& words);

// Names each test of INSTANTIATE_TEST_SUITE_P after the `name` of its case, or after the case itself when it is a
// text.
struct NameOfCase {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    if constexpr (std::is_convertible_v<Case, const char*>) {
      return TestNameOf(info.param);
    } else {
      return TestNameOf(info.param.name);
    }
  }
};

// A case with the given name and every other field at its default, then set by `fill`, which names each field it
// sets: `NamedCase<OutcomeCase>("missing sketch", [](OutcomeCase& c) { c.sketch_created = true; })`.
template <typename Case, typename Fill>
Case NamedCase(const char* name, Fill fill) {
  Case c{};
  c.name = name;
  fill(c);
  return c;
}

}  // namespace centerline_test
