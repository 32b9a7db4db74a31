// The name of a new section sketch: the sketch name prefix, the separator and the lowest number that gives a name
// no sketch of the work part bears.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/tovan_open.h"

namespace centerline {

inline constexpr char kSketchNamePrefix[] = "SECTION_SKETCH";
inline constexpr char kSketchNameSeparator[] = "_";

// The candidate name for n: prefix, separator, then the decimal digits of n without sign or leading zeros.
std::string SketchNameCandidate(std::uint64_t n);

// The lowest n >= 1 whose candidate name equals none of the names added, byte for byte, found as the names come
// without keeping them: only names of the exact candidate form can block a number, and with k names the answer is
// at most k + 1. Linear in the total length of the names.
class FreeSketchNumberSearch {
 public:
  void Add(std::string_view name);
  // A name that ends at its first NUL, as the host gives it, read without first finding its length.
  void Add(const char* name);
  std::uint64_t Lowest() const;

 private:
  std::uint64_t names_ = 0;
  std::vector<std::uint64_t> numbers_;  // the numbers of the names of candidate form
};

// The lowest free number for `names`, as FreeSketchNumberSearch finds it.
std::uint64_t LowestFreeSketchNumber(const std::vector<std::string>& names);

// Calls `visit` with the name of each of the work part's sketches in the order the sketch collection yields them,
// each read from the host once; duplicates and empty names as they come.
void VisitSketchNames(const std::function<void(const char*)>& visit);

// The names that VisitSketchNames visits, in its order.
std::vector<std::string> GatherSketchNames();

// The lowest free sketch name of the work part, as a new string (mode 2). Reads each sketch's name from the host
// once, creates and reserves nothing, so two calls with no new or renamed sketch between them agree. Catches
// nothing: host exceptions pass to the caller.
TovanOpen::TovanString MakeUniqueSketchName();

}  // namespace centerline
