// Shared pieces of the construction tests: a session in which the plug-in's operations are called directly from a
// probe inside the host's update, and readers of the call log.
#pragma once

#include <string>
#include <vector>

#include "feature/kept_session.h"
#include "host/tovan_open.h"
#include "standin/driver.h"
#include "support/host_fixture.h"

namespace centerline_test {

// No handler of the plug-in is registered; the session is kept as the registration would keep it.
class OperationTest : public HostTest {
 protected:
  void SetUp() override {
    ResetWithoutPlugin();
    centerline::KeepSession(TovanOpen::Session::GetSession());
  }
};

inline standin::Tag TagOf(TovanOpen::TaggedObject* object) { return object == nullptr ? 0 : object->Tag(); }

inline std::string ObjectArgument(standin::Tag tag) { return "#" + std::to_string(tag); }

// The operations of the call log, in order.
inline std::vector<std::string> LoggedOperations() {
  std::vector<std::string> operations;
  for (const standin::CallRecord& record : standin::CallLog()) operations.push_back(record.operation);
  return operations;
}

// The argument texts of every call of `operation`, in order.
inline std::vector<std::string> LoggedArguments(const std::string& operation) {
  std::vector<std::string> arguments;
  for (const standin::CallRecord& record : standin::CallLog()) {
    if (record.operation == operation) arguments.push_back(record.arguments);
  }
  return arguments;
}

}  // namespace centerline_test
