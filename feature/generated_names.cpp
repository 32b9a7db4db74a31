/*
 * Compares a feature's name with a generated one; a null name matches nothing.
 */
#include "feature/generated_names.h"

#include <cstring>

namespace centerline {

bool MatchesGeneratedName(const char* name, const char* generated_name) {
  return name != nullptr && std::strcmp(name, generated_name) == 0;
}

}  // namespace centerline
