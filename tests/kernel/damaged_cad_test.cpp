// Hostile CAD files read by the kernel: a small file whose product structure places a great many solids is refused
// by their count before any is placed.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kernel.h"

namespace kernel {
namespace {

// A box placed twice by each of ten nested assemblies, 1024 boxes in all, from a file of 36 kB.
const std::string kNestedInstances = std::string(CENTERLINE_KERNEL_FIXTURES_DIR) + "/nested_instances.step";

class DamagedCadTest : public ::testing::Test {
 protected:
  void TearDown() override { SetCadReadLimits(saved_); }

  static void SetMaxSolids(double max_solids) {
    CadReadLimits limits = CurrentCadReadLimits();
    limits.max_solids = max_solids;
    limits.solids_option = "--max-solids";
    SetCadReadLimits(limits);
  }

 private:
  CadReadLimits saved_ = CurrentCadReadLimits();
};

TEST_F(DamagedCadTest, NestedInstancesAreCountedBeforeTheyArePlacedAndRefusedPastTheLimit) {
  struct Case {
    const char* name;
    double max_solids;
    std::string message;  // "" for a file that is read
  };
  const Case cases[] = {
      {"the default limit", CadReadLimits{}.max_solids,
       "places 1024 solids through its product structure, more than the limit of 200 (--max-solids raises it)"},
      {"one short of the count", 1023, "places 1024 solids through its product structure, more than the limit of 1023"},
      {"at the count", 1024, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMaxSolids(c.max_solids);
    if (c.message.empty()) {
      EXPECT_EQ(ReadCadFile(kNestedInstances).solids.size(), 1024U);
      continue;
    }
    try {
      ReadCadFile(kNestedInstances);
      ADD_FAILURE() << "read past the limit";
    } catch (const KernelError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(kNestedInstances), std::string::npos) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace kernel
