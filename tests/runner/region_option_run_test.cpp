// The region options on the command line: `--region` picks the rule every section is measured by, and
// `--region-radius` the distance cap of the nearest rule, as report.json says.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runner_process.h"
#include "temp_folder.h"

namespace {

using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

// A tube of radii 5 and 4 bent back on itself: the legs lie 30 apart, so the plane at the middle of the first leg
// also cuts the second, whose loops lie 25 and 26 from the mid-curve point.
constexpr char kUBend[] = R"({"body": {"tube": {"outer_radius": 5, "inner_radius": 4}},
  "centerline": [{"line": {"start": [0, 0, 0], "end": [40, 0, 0]}},
                 {"arc": {"start": [40, 0, 0], "through": [55, 15, 0], "end": [40, 30, 0]}},
                 {"line": {"start": [40, 30, 0], "end": [0, 30, 0]}}]})";

TEST(RegionOptionRunTest, TheRegionOptionsChooseTheLoopsOfEverySection) {
  const double annulus = kPi * (25 - 16);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string mode;
    std::optional<double> radius;  // as report.json gives it; none for null
    int region_loops;              // of the first leg's section
    double net_area;
  };
  const Case cases[] = {
      {"the default is the tube rule, at the tube's outer radius", {}, "tube", 5.0, 2, annulus},
      {"enclosing", {"--region", "enclosing"}, "enclosing", std::nullopt, 2, annulus},
      {"nearest, by default within twice the bore's distance", {"--region", "nearest"}, "nearest", 8.0, 2, annulus},
      {"nearest within a radius that reaches the far leg",
       {"--region", "nearest", "--region-radius", "30"},
       "nearest",
       30.0,
       4,
       2 * annulus},
      {"nearest within a radius well short of the far leg",
       {"--region", "nearest", "--region-radius", "20"},
       "nearest",
       20.0,
       2,
       annulus},
      {"all", {"--region", "all"}, "all", std::nullopt, 4, 2 * annulus},
  };
  runner_test::TempFolder temp;
  const std::filesystem::path model = temp.Write("work/u_bend.json", kUBend);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path out = temp.path() / "work" / "out";
    std::vector<std::string> args{model.string(), "--out", out.string(), "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const runner_test::Outcome outcome = runner_test::RunRunner(args, temp.path() / "work", temp.path() / "logs");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const Json report = Json::parse(runner_test::ReadText(out / "report.json"));
    EXPECT_TRUE(report["misuse"].empty());
    for (const Json& instance : report["instances"]) {
      EXPECT_EQ(instance["sketch"]["region"]["mode"], c.mode);
    }
    const Json& sketch = report["instances"][0]["sketch"];
    if (c.radius) {
      EXPECT_DOUBLE_EQ(sketch["region"]["radius"].get<double>(), *c.radius);
    } else {
      EXPECT_TRUE(sketch["region"]["radius"].is_null());
    }
    ASSERT_EQ(sketch["loops"].size(), 4u);
    int region_loops = 0;
    for (const Json& loop : sketch["loops"]) {
      const bool in_region = loop["in_region"].get<bool>();
      region_loops += in_region ? 1 : 0;
      // The first leg's own loops are in every region.
      if (loop["distance"].get<double>() < 5 + 1e-6) {
        EXPECT_TRUE(in_region);
      }
    }
    EXPECT_EQ(region_loops, c.region_loops);
    EXPECT_NEAR(sketch["net_area"].get<double>(), c.net_area, 1e-6 * c.net_area);
  }
}

// A radius is the nearest rule's only: with another rule, or not positive, it is refused before the run.
TEST(RegionOptionRunTest, ARegionRadiusWithoutTheNearestRuleIsRefused) {
  const std::vector<std::vector<std::string>> refused = {{"--region-radius", "10"},
                                                         {"--region", "largest", "--region-radius", "10"},
                                                         {"--region", "nearest", "--region-radius", "0"},
                                                         {"--region", "widest"}};
  runner_test::TempFolder temp;
  const std::filesystem::path model = temp.Write("work/u_bend.json", kUBend);
  for (const std::vector<std::string>& options : refused) {
    SCOPED_TRACE(options[options.size() - 1]);
    const std::filesystem::path out = temp.path() / "work" / "out";
    std::vector<std::string> args{model.string(), "--out", out.string(), "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    const runner_test::Outcome outcome = runner_test::RunRunner(args, temp.path() / "work", temp.path() / "logs");
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("--region"), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
