// Shared pieces of the construction tests: a session in which the plug-in's operations are called directly from a
// probe inside the host's update, readers of the call log, and the cases of a host call that fails inside an
// operation.
#pragma once

#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "feature/kept_session.h"
#include "host/tovan_open.h"
#include "standin/driver.h"
#include "support/case_table.h"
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
  for (const standin::CallRecord& record : standin::CallLog()) operations.emplace_back(record.operation);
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

// What one call of a construction operation did inside an update.
struct OperationRun {
  int result = -1;
  standin::Tag feature = 0;  // the out-parameter afterwards
  std::optional<int> escaped_host_error;
  bool escaped_bad_alloc = false;
};

// Records in `run` what `call` returned, or the host exception or failed allocation that left it.
template <typename Call>
void RecordRun(OperationRun& run, Call call) {
  try {
    run.result = call();
  } catch (const TovanOpen::TovanException& exception) {
    run.escaped_host_error = exception.ErrorCode();
  } catch (const std::bad_alloc&) {
    run.escaped_bad_alloc = true;
  }
}

// A host call that fails inside an operation, and what the operation leaves after it.
struct FailingCall {
  const char* operation;
  int nth;
  bool caught;  // inside the guarded region: reported and turned into the result
  bool stored;  // the out-parameter holds the new feature afterwards
  bool named;   // and that feature bears its generated name
};

// One failing call with one kind of fault.
struct HostFailure {
  FailingCall call;
  standin::FaultKind kind;
};

// Each failing call with a host exception and with a failed allocation.
inline std::vector<HostFailure> HostFailures(const std::vector<FailingCall>& calls) {
  std::vector<HostFailure> failures;
  for (const FailingCall& call : calls) {
    failures.push_back({call, standin::FaultKind::kHostException});
    failures.push_back({call, standin::FaultKind::kBadAlloc});
  }
  return failures;
}

// "FeatureCollection::CreateDatumPlaneBuilder, host exception", "SelectObjectList::Add call 2, failed allocation".
inline std::string Describe(const HostFailure& failure) {
  return std::string(failure.call.operation) +
         (failure.call.nth > 1 ? " call " + std::to_string(failure.call.nth) : "") +
         (failure.kind == standin::FaultKind::kBadAlloc ? ", failed allocation" : ", host exception");
}

inline void PrintTo(const HostFailure& failure, std::ostream* out) { *out << Describe(failure); }

inline std::string HostFailureName(const ::testing::TestParamInfo<HostFailure>& info) {
  return TestNameOf(Describe(info.param));
}

// What a failing call left, for an operation that names its feature `generated_name`: a host exception caught and
// reported once, or passed on; a failed allocation passed on; the feature stored and named as far as it got; no
// diagnostic.
inline void ExpectLeftAfterFailure(const HostFailure& failure, const OperationRun& run, int error_code,
                                   const std::string& message, const char* generated_name, standin::Tag instance) {
  const FailingCall& call = failure.call;
  if (failure.kind == standin::FaultKind::kBadAlloc) {
    EXPECT_TRUE(run.escaped_bad_alloc);
    EXPECT_TRUE(standin::ListingWindowLines().empty());
  } else if (call.caught) {
    EXPECT_EQ(run.result, error_code);
    EXPECT_EQ(standin::ListingWindowLines(), std::vector<std::string>{message});
  } else {
    EXPECT_EQ(run.escaped_host_error, error_code);
    EXPECT_TRUE(standin::ListingWindowLines().empty());
  }
  EXPECT_EQ(run.feature != 0, call.stored);
  if (run.feature != 0) {
    EXPECT_EQ(standin::ObjectName(run.feature), call.named ? generated_name : "");
  }
  EXPECT_TRUE(standin::Diagnostics(instance).empty());
}

}  // namespace centerline_test
