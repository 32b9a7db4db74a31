// A fresh stand-in session for each test, with host pointers reached by tag, and the end-of-test checks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/tovan_open.h"
#include "object_table.h"
#include "session.h"
#include "standin/driver.h"
#include "support/temp_folder.h"

namespace standin_test {

// Every test starts from a fresh session and ends by asserting that the host saw no misuse and that every fault it
// planned fired; a test that stages misuse checks it and then calls ForgetMisuse.
class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Resets the session so that the staged misuse is not reported at the end.
  static void ForgetMisuse();
};

// The same, with a fresh temporary folder for the files a test writes, removed at the end.
class StandinFileTest : public StandinTest {
 protected:
  std::string PathOf(const std::string& name) const { return (temp_.path() / name).string(); }

  centerline_test::TempFolder temp_;
  const std::filesystem::path& folder_ = temp_.path();
};

TovanOpen::Session* HostSession();
TovanOpen::Part* WorkPart();

// The host object behind a tag, as the host interface T.
template <typename T>
T* Host(TovanOpen::Tag tag) {
  return dynamic_cast<T*>(standin::internal::State().objects.Find(tag));
}

// The tag of a host object.
template <typename T>
TovanOpen::Tag TagOf(T* object) {
  return dynamic_cast<const standin::internal::HostObject*>(object)->tag();
}

// True when one misuse entry contains the text.
bool MisuseMentions(const std::string& text);

}  // namespace standin_test
