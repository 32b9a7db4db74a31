// The lowest free sketch name of the work part.
#include "sketch/unique_sketch_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "sketch_test_support.h"
#include "support/case_table.h"

namespace centerline_test {
namespace {

std::string NameOf(const TovanOpen::TovanString& name) { return name.GetUTF8Text(); }

// The rule as stated: try SECTION_SKETCH_1, _2, ... and take the first that equals no name byte for byte.
std::uint64_t LiteralLowestFree(const std::vector<std::string>& names) {
  // The loop needs no upper bound: a list of k names can block at most k candidates, so it returns
  // by n = k + 1.
  for (std::uint64_t n = 1;; ++n) {
    const std::string candidate = "SECTION_SKETCH_" + std::to_string(n);
    bool used = false;
    for (const std::string& name : names) used = used || name == candidate;
    if (!used) return n;
  }
}

class UniqueSketchNameTest : public HostTest {};

// One row of the table: the sketches present before the call and the name it must return.
struct NameCase {
  const char* name;
  std::vector<std::string> sketches;  // the names of the work part's sketches
  std::string expected;
};

// The test framework finds this overload by argument type and prints the case's label instead of
// the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

// Most rows hold names that come close to a candidate; they pin down that only an exact spelling
// takes a number. The others cover gaps, duplicates and the empty part.
std::vector<NameCase> NameCases() {
  // With all nine single digits taken, the answer moves to two digits, where ordering the names as
  // text would put 10 before 2.
  std::vector<std::string> one_to_nine;
  for (int i = 1; i <= 9; ++i) one_to_nine.push_back("SECTION_SKETCH_" + std::to_string(i));
  return {
      {"no sketches", {}, "SECTION_SKETCH_1"},
      {"1 and 2 in use", {"SECTION_SKETCH_1", "SECTION_SKETCH_2"}, "SECTION_SKETCH_3"},
      {"a gap is filled", {"SECTION_SKETCH_2"}, "SECTION_SKETCH_1"},
      {"a gap between", {"SECTION_SKETCH_3", "SECTION_SKETCH_1"}, "SECTION_SKETCH_2"},
      {"1 to 9 in use", one_to_nine, "SECTION_SKETCH_10"},
      {"lower case does not block", {"section_sketch_1"}, "SECTION_SKETCH_1"},
      {"a leading zero does not block", {"SECTION_SKETCH_01"}, "SECTION_SKETCH_1"},
      {"a trailing blank does not block", {"SECTION_SKETCH_1 "}, "SECTION_SKETCH_1"},
      {"a leading blank does not block", {" SECTION_SKETCH_1"}, "SECTION_SKETCH_1"},
      {"a sign does not block", {"SECTION_SKETCH_+1"}, "SECTION_SKETCH_1"},
      {"zero blocks nothing", {"SECTION_SKETCH_0", "SECTION_SKETCH_00"}, "SECTION_SKETCH_1"},
      {"a duplicate blocks once", {"SECTION_SKETCH_1", "SECTION_SKETCH_1"}, "SECTION_SKETCH_2"},
      {"a number beyond 64 bits blocks nothing",
       {"SECTION_SKETCH_99999999999999999999999", "SECTION_SKETCH_1"},
       "SECTION_SKETCH_2"},
      {"prefix alone and empty names block nothing", {"SECTION_SKETCH", "SECTION_SKETCH_", ""}, "SECTION_SKETCH_1"},
      {"another separator does not block", {"SECTION-SKETCH_1", "SECTION_SKETCH-1"}, "SECTION_SKETCH_1"},
  };
}

class LowestFreeNameTest : public UniqueSketchNameTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LowestFreeNameTest, TakesTheLowestFreeNumber) {
  const NameCase& c = GetParam();
  for (const std::string& name : c.sketches) standin::AddSketch(name);
  // Cleared after the sketches are added, so that the count of name reads below covers the call
  // under test alone.
  standin::ClearCallLog();

  const TovanOpen::TovanString result = centerline::MakeUniqueSketchName();

  EXPECT_EQ(NameOf(result), c.expected);
  EXPECT_EQ(static_cast<int>(result.Mode()), 2);
  // Each sketch's name is read once in the call, however many candidates were tried.
  EXPECT_EQ(standin::CountCalls("NamedObject::ReadName"), c.sketches.size());
}

INSTANTIATE_TEST_SUITE_P(SketchNames, LowestFreeNameTest, ::testing::ValuesIn(NameCases()), NameOfCase());

// The plain feature bears the first candidate's exact name, yet number 1 stays free because the
// feature is not a sketch.
TEST_F(UniqueSketchNameTest, OnlyTheWorkPartsSketchesCount) {
  standin::AddPlainFeature("SECTION_SKETCH_1");
  standin::AddPoint({0, 0, 0});
  EXPECT_EQ(NameOf(centerline::MakeUniqueSketchName()), "SECTION_SKETCH_1");
}

// Asking for a name reserves nothing: the answer follows from the sketches present at that moment.
// With 1 taken, both calls give 2; once a sketch is added under that name, 1 and 2 are taken and
// the next call gives 3.
TEST_F(UniqueSketchNameTest, TwoCallsAgreeUntilASketchTakesTheName) {
  standin::AddSketch("SECTION_SKETCH_1");
  const std::string first = NameOf(centerline::MakeUniqueSketchName());
  const std::string second = NameOf(centerline::MakeUniqueSketchName());
  EXPECT_EQ(first, "SECTION_SKETCH_2");
  EXPECT_EQ(second, first);
  standin::AddSketch(first);
  EXPECT_EQ(NameOf(centerline::MakeUniqueSketchName()), "SECTION_SKETCH_3");
}

// The work part's sketches are walked from the collection's first iterator to its last, each name read once.
TEST_F(UniqueSketchNameTest, WalksTheWorkPartsSketchesFromBeginToEnd) {
  const standin::Tag first = standin::AddSketch("SECTION_SKETCH_1");
  // This name blocks no number, but it must still be read, which gives the second ReadName in the
  // expected list.
  const standin::Tag second = standin::AddSketch("OTHER");
  standin::ClearCallLog();

  EXPECT_EQ(NameOf(centerline::MakeUniqueSketchName()), "SECTION_SKETCH_2");

  std::vector<std::string> operations;
  // The tags show which sketch each read was made on; the operation names alone could not tell one
  // sketch read twice from two read once.
  std::vector<standin::Tag> named;
  for (const standin::CallRecord& record : standin::CallLog()) {
    operations.emplace_back(record.operation);
    if (record.operation == "NamedObject::ReadName") named.push_back(record.object);
  }
  // The whole log is compared, so an additional call, a repeated lookup or a changed order fails
  // the test. Both iterators are fetched once, before the first name is read.
  EXPECT_EQ(operations, (std::vector<std::string>{"Session::GetSession", "Session::Parts", "PartCollection::Work",
                                                  "Part::Sketches", "SketchCollection::begin", "SketchCollection::end",
                                                  "NamedObject::ReadName", "NamedObject::ReadName"}));
  EXPECT_EQ(named, (std::vector<standin::Tag>{first, second}));
}

// The number search agrees with the literal rule on name lists that mix candidates, near-misses and duplicates.
TEST(LowestFreeSketchNumberTest, AgreesWithTheLiteralRule) {
  // The seed is fixed and the standard defines this generator's sequence, so each run tries the
  // same lists and a failure can be repeated.
  std::mt19937 random(20261222);
  // None of these equals a candidate, but a looser reading of the digits would take several for
  // one: "03" as 3, "4 " as 4 and "1x" as 1. The long number is 2^64 + 1, which wraps round to 1
  // in 64-bit arithmetic.
  const std::vector<std::string> near_misses = {"SECTION_SKETCH_0",
                                                "SECTION_SKETCH_",
                                                "section_sketch_2",
                                                "SECTION_SKETCH_03",
                                                "SECTION_SKETCH_4 ",
                                                "SECTION_SKETCH_1x",
                                                "SECTION_SKETCH_18446744073709551617",
                                                ""};
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::string> names;
    // Between 0 and 39 names, so the empty list, whose answer is 1, can occur as well.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      if (random() % 4 == 0) {
        names.push_back(near_misses[random() % near_misses.size()]);
      } else {
        // About three names in four are real candidates from 1 to 30. The narrow range makes
        // duplicates common and lets long lists fill the low numbers, which pushes the answer
        // upward; it cannot exceed 31.
        names.push_back(centerline::SketchNameCandidate(1 + random() % 30));
      }
    }
    // Prints the generated list with a failure, since the two numbers alone would not show which
    // names led to them.
    SCOPED_TRACE(testing::PrintToString(names));
    EXPECT_EQ(centerline::LowestFreeSketchNumber(names), LiteralLowestFree(names));
  }
}

// With every number up to the count of names taken, the answer is the one past them: the search must keep room for
// it. Near-misses among them add to the count but take no number. Run under the sanitizers as well: a search one
// short of room reads past its end.
TEST(LowestFreeSketchNumberTest, EveryNumberUpToTheCountTakenGivesTheNextOne) {
  std::mt19937 random(20261223);
  for (std::uint64_t count = 1; count <= 200; ++count) {
    SCOPED_TRACE("names 1 to " + std::to_string(count));
    std::vector<std::string> names;
    for (std::uint64_t n = 1; n <= count; ++n) names.push_back(centerline::SketchNameCandidate(n));
    std::shuffle(names.begin(), names.end(), random);
    EXPECT_EQ(centerline::LowestFreeSketchNumber(names), count + 1);
    names.push_back(centerline::SketchNameCandidate(count + 2));
    names.push_back("SECTION_SKETCH_0");
    EXPECT_EQ(centerline::LowestFreeSketchNumber(names), count + 1);
    names.push_back(centerline::SketchNameCandidate(count + 1));
    EXPECT_EQ(centerline::LowestFreeSketchNumber(names), count + 3);
  }
}

}  // namespace
}  // namespace centerline_test
