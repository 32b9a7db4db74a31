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

struct PlannedFault {
  std::string operation;
  int remaining;
  Fault fault;
};

struct LogState {
  std::vector<CallRecord> records;
  std::vector<PlannedFault> planned;
  // A fault at the kth host call of the next update.
  bool update_fault_armed = false;
  std::size_t update_fault_at = 0;
  Fault update_fault;
  // Counting host calls of the update in progress.
  bool in_update = false;
  std::size_t update_calls = 0;
  // Faults that are due, waiting for a call that can fail. When the first of them is the update plan's, it dies
  // with its update instead of firing at a call after it.
  std::vector<Fault> deferred;
  bool update_fault_deferred = false;
};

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
  throw TovanOpen::TovanException(fault.error_code, fault.message);
}

}  // namespace

void AppendNumber(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendNumber(std::string& out, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendNumber(std::string& out, unsigned long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendText(std::string& out, const char* text) {
  if (text == nullptr) {
    out += "null";
    return;
  }
  out += '"';
  for (const char* c = text; *c != '\0'; ++c) {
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

void EnterHostCall(const char* operation, TovanOpen::Tag object, std::string arguments, bool can_fail) {
  LogState& log = Log();
  log.records.push_back(CallRecord{operation, object, std::move(arguments)});
  if (log.in_update) {
    ++log.update_calls;
    if (log.update_fault_armed && log.update_calls == log.update_fault_at) {
      log.update_fault_armed = false;
      log.deferred.push_back(log.update_fault);
      log.update_fault_deferred = log.deferred.size() == 1;
    }
  }
  for (std::size_t i = 0; i < log.planned.size();) {
    PlannedFault& planned = log.planned[i];
    if (planned.operation == operation && --planned.remaining == 0) {
      log.deferred.push_back(planned.fault);
      log.planned.erase(log.planned.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // A fault due at a call that cannot fail fires at the next call that can.
  if (can_fail && !log.deferred.empty()) {
    const Fault fault = log.deferred.front();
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
  log.in_update = false;
  log.update_calls = 0;
}

void BeginUpdateCalls() {
  LogState& log = Log();
  log.in_update = true;
  log.update_calls = 0;
}

std::size_t EndUpdateCalls() {
  LogState& log = Log();
  log.in_update = false;
  log.update_fault_armed = false;
  if (log.update_fault_deferred) {
    log.deferred.erase(log.deferred.begin());
    log.update_fault_deferred = false;
  }
  return log.update_calls;
}

}  // namespace standin::internal

namespace standin {

const std::vector<CallRecord>& CallLog() { return internal::Log().records; }

void ClearCallLog() { internal::Log().records.clear(); }

std::size_t CountCalls(const std::string& operation) {
  std::size_t count = 0;
  for (const CallRecord& record : internal::Log().records) {
    if (record.operation == operation) ++count;
  }
  return count;
}

void FailAtCall(const std::string& operation, int nth, const Fault& fault) {
  if (nth < 1) throw std::invalid_argument("FailAtCall: the call number counts from 1");
  internal::Log().planned.push_back(internal::PlannedFault{operation, nth, fault});
}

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
}

}  // namespace standin
