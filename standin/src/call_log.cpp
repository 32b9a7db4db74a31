// The call log, the fault plan and the argument formatting behind the choke point.
#include "call_log.h"

#include <charconv>
#include <new>
#include <stdexcept>
#include <utility>

#include "object_table.h"
#include "session.h"

namespace standin::internal {
namespace {

// `remaining` starts at `nth` and drops by one at each call of `operation`, so `nth - remaining`
// is the number of matching calls since planning. An entry leaves the list when it reaches 0.
struct PlannedFault {
  std::string operation;
  int nth;
  int remaining;
  Fault fault;
};

// A fault whose call has come, waiting for a call that can fail; `planned` says how it was planned.
struct DueFault {
  Fault fault;
  std::string planned;
};

struct LogState {
  std::vector<CallRecord> records;
  std::vector<PlannedFault> planned;
  // A fault at the kth host call of the next update.
  bool update_fault_armed = false;
  // Counts from 1, because EnterHostCall raises `update_calls` before it compares the two.
  std::size_t update_fault_at = 0;
  Fault update_fault;
  // Counting host calls of the update in progress.
  bool in_update = false;
  // Keeps its value after the update ends, until the next BeginUpdateCalls or a reset.
  std::size_t update_calls = 0;
  // Faults that are due. When the first of them is the update plan's, it dies with its update instead of firing at
  // a call after it.
  std::vector<DueFault> deferred;
  // True only while the update plan's fault is at the front of `deferred`; EndUpdateCalls relies
  // on this when it removes the front entry.
  bool update_fault_deferred = false;
  // Planned faults whose chance has passed without firing, one sentence each.
  std::vector<std::string> lapsed;
};

std::string PlannedAtCall(const PlannedFault& planned) {
  return "a fault at call " + std::to_string(planned.nth) + " of " + planned.operation;
}

std::string PlannedAtUpdateCall(std::size_t k) { return "a fault at host call " + std::to_string(k) + " of an update"; }

// Built at first use and never deleted, so a destructor that logs during program exit still finds
// it.
LogState& Log() {
  static LogState* state = new LogState();
  return *state;
}

[[noreturn]] void Fire(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::kHostException:
      throw TovanOpen::TovanException(fault.error_code, fault.message);
    case FaultKind::kStandardError:
      throw std::runtime_error(fault.message);
    case FaultKind::kBadAlloc:
      throw std::bad_alloc();
    case FaultKind::kForeign:
      throw ForeignFault{fault.message};
  }
  // A kind outside the four cases ends up here, so the function keeps its promise not to return.
  throw TovanOpen::TovanException(fault.error_code, fault.message);
}

}  // namespace

void AppendNumber(std::string& out, double value) {
  char buffer[32];
  // to_chars writes no terminating zero, so the append has to take the range up to `result.ptr`.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendNumber(std::string& out, long long value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the buffer cannot run short.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendNumber(std::string& out, unsigned long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A null pointer gives null without quotes, which keeps it apart from the text "null" in the log.
void AppendText(std::string& out, const char* text) {
  if (text == nullptr) {
    out += "null";
    return;
  }
  out += '"';
  for (const char* c = text; *c != '\0'; ++c) {
    // Escaping keeps the closing quote unambiguous: the text a"b is logged as "a\"b".
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  out += '"';
}

void AppendTriple(std::string& out, double x, double y, double z) {
  out += '(';
  AppendNumber(out, x);
  out += ", ";
  AppendNumber(out, y);
  out += ", ";
  AppendNumber(out, z);
  out += ')';
}

void AppendObject(std::string& out, const HostObject* object) {
  if (object == nullptr) {
    out += "#?";
    return;
  }
  out += '#';
  AppendNumber(out, static_cast<unsigned long long>(object->tag()));
}

void EnterHostCall(std::string_view operation, TovanOpen::Tag object, std::string arguments, bool can_fail) {
  LogState& log = Log();
  CallRecord& record = log.records.emplace_back();
  record.operation = operation;
  record.object = object;
  record.arguments = std::move(arguments);
  if (log.in_update) {
    ++log.update_calls;
    if (log.update_fault_armed && log.update_calls == log.update_fault_at) {
      log.update_fault_armed = false;
      log.deferred.push_back(DueFault{log.update_fault, PlannedAtUpdateCall(log.update_fault_at)});
      log.update_fault_deferred = log.deferred.size() == 1;
    }
  }
  for (std::size_t i = 0; i < log.planned.size();) {
    PlannedFault& planned = log.planned[i];
    if (planned.operation == operation && --planned.remaining == 0) {
      log.deferred.push_back(DueFault{planned.fault, PlannedAtCall(planned)});
      log.planned.erase(log.planned.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // A fault due at a call that cannot fail fires at the next call that can. Of several due at once, the first fires
  // and the others are spent with it.
  if (can_fail && !log.deferred.empty()) {
    const Fault fault = log.deferred.front().fault;
    for (std::size_t i = 1; i < log.deferred.size(); ++i) {
      log.lapsed.push_back(log.deferred[i].planned + " did not fire: another fault fired at the same call");
    }
    log.deferred.clear();
    log.update_fault_deferred = false;
    Fire(fault);
  }
}

void ResetCallLog() {
  LogState& log = Log();
  log.records.clear();
  log.planned.clear();
  log.deferred.clear();
  log.update_fault_deferred = false;
  log.update_fault_armed = false;
  log.lapsed.clear();
  log.in_update = false;
  log.update_calls = 0;
}

// The count is zeroed here and not at the end, while an armed fault is left in place for this
// update to meet.
void BeginUpdateCalls() {
  LogState& log = Log();
  log.in_update = true;
  log.update_calls = 0;
}

std::size_t EndUpdateCalls() {
  LogState& log = Log();
  log.in_update = false;
  // Still armed means that the count never met the planned call, as with a fault at call 10 in an
  // update of 7 calls. It lapses here and does not carry over to the next update.
  if (log.update_fault_armed) {
    log.update_fault_armed = false;
    log.lapsed.push_back(PlannedAtUpdateCall(log.update_fault_at) + " did not fire: the update made " +
                         std::to_string(log.update_calls) + " host calls");
  }
  if (log.update_fault_deferred) {
    log.lapsed.push_back(log.deferred.front().planned +
                         " did not fire: it fell due at a call that cannot fail, the last of its update");
    // Only the update's own fault goes; faults planned by operation that wait behind it stay due
    // for a later call.
    log.deferred.erase(log.deferred.begin());
    log.update_fault_deferred = false;
  }
  return log.update_calls;
}

}  // namespace standin::internal

namespace standin {

// A reference to the live log: later calls add to it and may move its elements, so copy it to keep
// a snapshot.
const std::vector<CallRecord>& CallLog() { return internal::Log().records; }

// Leaves the fault countdowns alone: a fault planned at the third call still counts calls made
// before the clearing.
void ClearCallLog() { internal::Log().records.clear(); }

// Counts what the log holds now, so calls before the last clearing are left out and calls that
// ended in a fault are included.
std::size_t CountCalls(const std::string& operation) {
  std::size_t count = 0;
  for (const CallRecord& record : internal::Log().records) {
    if (record.operation == operation) ++count;
  }
  return count;
}

// Counting starts now, whatever the log already holds. Plans for one operation count down side by
// side, so plans at 1 and 2 hit the next two calls.
void FailAtCall(const std::string& operation, int nth, const Fault& fault) {
  if (nth < 1) throw std::invalid_argument("FailAtCall: the call number counts from 1");
  internal::Log().planned.push_back(internal::PlannedFault{operation, nth, nth, fault});
}

// There is one slot for an update fault: planning again while it is armed replaces the earlier
// plan without a trace in `lapsed`.
void FailAtUpdateCall(std::size_t k, const Fault& fault) {
  if (k < 1) throw std::invalid_argument("FailAtUpdateCall: the call number counts from 1");
  auto& log = internal::Log();
  log.update_fault_armed = true;
  log.update_fault_at = k;
  log.update_fault = fault;
}

void ClearFaults() {
  auto& log = internal::Log();
  log.planned.clear();
  log.deferred.clear();
  log.update_fault_deferred = false;
  log.update_fault_armed = false;
  log.lapsed.clear();
}

// Joins lapsed, planned, armed and due faults without consuming them, so asking twice gives the
// same answer.
std::vector<std::string> UnfiredFaults() {
  const auto& log = internal::Log();
  std::vector<std::string> unfired = log.lapsed;
  for (const internal::PlannedFault& planned : log.planned) {
    // With `nth` 5 and `remaining` 3, the operation has been called 2 times.
    const int calls = planned.nth - planned.remaining;
    unfired.push_back(internal::PlannedAtCall(planned) + " has not fired: the operation was called " +
                      std::to_string(calls) + (calls == 1 ? " time" : " times") + " since it was planned");
  }
  if (log.update_fault_armed) {
    unfired.push_back(internal::PlannedAtUpdateCall(log.update_fault_at) +
                      " has not fired: no update has run since it was planned");
  }
  for (const internal::DueFault& due : log.deferred) {
    unfired.push_back(due.planned +
                      " has not fired: it fell due at a call that cannot fail and waits for one that can");
  }
  return unfired;
}

}  // namespace standin
