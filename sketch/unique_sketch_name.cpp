#include "sketch/unique_sketch_name.h"

#include <cstddef>
#include <limits>

namespace centerline {
namespace {

constexpr TovanOpen::TovanStringMode kResultStringMode{2};
constexpr std::uint64_t kFirstNumber = 1;
// While names come, their count is not known: any number up to this is kept, far above any count of names.
constexpr std::uint64_t kLargestKeptNumber = std::numeric_limits<std::uint64_t>::max() / 2;

// The number that the name stands for when it is a candidate name, that is the prefix, the separator and canonical
// decimal digits (no leading zero), and that number is at most `limit`; 0 otherwise. 0 is never a candidate's
// number, so it is free to mean "blocks nothing". `at(i)` is the name's byte i and `ends(i)` tells that the name has
// no byte i, so that a name is read without first finding its length.
template <typename At, typename Ends>
std::uint64_t CandidateNumber(At at, Ends ends, std::uint64_t limit) {
  constexpr std::size_t kPrefixLength = sizeof(kSketchNamePrefix) - 1;
  constexpr std::size_t kSeparatorLength = sizeof(kSketchNameSeparator) - 1;
  constexpr std::size_t kDigitsStart = kPrefixLength + kSeparatorLength;

  for (std::size_t i = 0; i < kDigitsStart; ++i) {
    const char expected = i < kPrefixLength ? kSketchNamePrefix[i] : kSketchNameSeparator[i - kPrefixLength];
    if (ends(i) || at(i) != expected) return 0;
  }
  if (ends(kDigitsStart) || at(kDigitsStart) == '0') return 0;

  std::uint64_t value = 0;
  for (std::size_t i = kDigitsStart; !ends(i); ++i) {
    const char c = at(i);
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Past the limit the number cannot be the answer; stopping there also keeps the value from overflowing, since
    // the limit is far below the largest 64-bit value.
    if (value > limit / 10) return 0;
    value = value * 10 + digit;
    if (value > limit) return 0;
  }
  return value;
}

}  // namespace

std::string SketchNameCandidate(std::uint64_t n) {
  std::string candidate(kSketchNamePrefix);
  candidate += kSketchNameSeparator;
  candidate += std::to_string(n);
  return candidate;
}

void FreeSketchNumberSearch::Add(std::string_view name) {
  ++names_;
  const std::uint64_t number = CandidateNumber([name](std::size_t i) { return name[i]; },
                                               [name](std::size_t i) { return i >= name.size(); }, kLargestKeptNumber);
  if (number != 0) numbers_.push_back(number);
}

void FreeSketchNumberSearch::Add(const char* name) {
  ++names_;
  const std::uint64_t number = CandidateNumber([name](std::size_t i) { return name[i]; },
                                               [name](std::size_t i) { return name[i] == '\0'; }, kLargestKeptNumber);
  if (number != 0) numbers_.push_back(number);
}

std::uint64_t FreeSketchNumberSearch::Lowest() const {
  // With k names at most k numbers are taken, so one of 1 .. k + 1 is free.
  const std::uint64_t limit = names_ + kFirstNumber;
  std::vector<bool> taken(static_cast<std::size_t>(limit) + 1, false);
  for (const std::uint64_t number : numbers_) {
    if (number <= limit) taken[static_cast<std::size_t>(number)] = true;
  }
  std::uint64_t n = kFirstNumber;
  while (taken[static_cast<std::size_t>(n)]) ++n;
  return n;
}

std::uint64_t LowestFreeSketchNumber(const std::vector<std::string>& names) {
  FreeSketchNumberSearch search;
  for (const std::string& name : names) search.Add(name);
  return search.Lowest();
}

void VisitSketchNames(const std::function<void(const char*)>& visit) {
  TovanOpen::Session* session = TovanOpen::Session::GetSession();
  TovanOpen::Part* work_part = session->Parts()->Work();
  TovanOpen::SketchCollection* sketches = work_part->Sketches();

  TovanOpen::SketchCollection::iterator it = sketches->begin();
  const TovanOpen::SketchCollection::iterator end = sketches->end();
  for (; it != end; ++it) {
    const TovanOpen::TovanString name = (*it)->ReadName();
    visit(name.GetUTF8Text());
  }
}

std::vector<std::string> GatherSketchNames() {
  std::vector<std::string> names;
  VisitSketchNames([&names](const char* name) { names.emplace_back(name); });
  return names;
}

TovanOpen::TovanString MakeUniqueSketchName() {
  FreeSketchNumberSearch search;
  VisitSketchNames([&search](const char* name) { search.Add(name); });
  return TovanOpen::TovanString(SketchNameCandidate(search.Lowest()), kResultStringMode);
}

}  // namespace centerline
