// The fault that --fail-at plans: a host exception at the nth call of one host operation, as the call log names it.
#pragma once

#include <string>

namespace runner {

// A planned host exception at the nth call of one host operation ("Class::Operation").
struct FailAt {
  std::string operation;
  int nth = 1;
};
// Parses "OPERATION[#N]", where OPERATION is one of the host's operations as the call log names them
// ("Class::Operation", or a vector routine's name). Throws std::invalid_argument with a readable reason, naming the
// nearest operations for a name that the host does not know.
FailAt ParseFailAt(const std::string& text);

}  // namespace runner
