// The choke point of the stand-in host: every host operation enters through HostCall, which appends one call record
// with its arguments in the log's readable form and then consults the fault plan. A planned fault fires here, before
// the operation takes effect, so nothing can be logged without being injectable and nothing injectable goes unlogged.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/core_types.h"
#include "standin/driver.h"

namespace standin::internal {

class HostObject;

// ---------------------------------------------------------------------------------------------------------------
// Argument formatting: numbers in their shortest round-trip form, booleans as true/false, enumerations as their
// number, texts in double quotes, points and vectors as (x, y, z), objects as #tag or null, lists in brackets.

void AppendNumber(std::string& out, double value);
void AppendNumber(std::string& out, long long value);
void AppendNumber(std::string& out, unsigned long long value);
void AppendText(std::string& out, const char* text);
void AppendTriple(std::string& out, double x, double y, double z);
// #tag of a host object, "null" for a null pointer, "#?" for an object that is not the stand-in's.
void AppendObject(std::string& out, const HostObject* object);

inline void AppendArg(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void AppendArg(std::string& out, double value) { AppendNumber(out, value); }
inline void AppendArg(std::string& out, const char* text) { AppendText(out, text); }
inline void AppendArg(std::string& out, const std::string& text) { AppendText(out, text.c_str()); }
inline void AppendArg(std::string& out, const TovanOpen::TovanString& text) { AppendText(out, text.GetUTF8Text()); }
inline void AppendArg(std::string& out, const TovanOpen::Point3d& p) { AppendTriple(out, p.X, p.Y, p.Z); }
inline void AppendArg(std::string& out, const TovanOpen::Vector3d& v) { AppendTriple(out, v.X, v.Y, v.Z); }

// A three-component array of the vector routines.
struct Triple {
  const double* values;
};
inline void AppendArg(std::string& out, Triple t) {
  if (t.values == nullptr) {
    out += "null";
  } else {
    AppendTriple(out, t.values[0], t.values[1], t.values[2]);
  }
}

template <typename T>
std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>> AppendArg(std::string& out, T value) {
  if constexpr (std::is_signed_v<T>) {
    AppendNumber(out, static_cast<long long>(value));
  } else {
    AppendNumber(out, static_cast<unsigned long long>(value));
  }
}

template <typename T>
std::enable_if_t<std::is_enum_v<T>> AppendArg(std::string& out, T value) {
  AppendArg(out, static_cast<std::underlying_type_t<T>>(value));
}

// Any pointer to a host object; defined with the object table.
template <typename T>
std::enable_if_t<std::is_class_v<T>> AppendArg(std::string& out, T* object);

template <typename T>
void AppendArg(std::string& out, const std::vector<T>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    AppendArg(out, list[i]);
  }
  out += ']';
}

// ---------------------------------------------------------------------------------------------------------------
// The choke point.

// Appends the record and fires a planned fault, if one is due. A call that cannot fail (the deletion of an object
// that its caller owns, which runs in a destructor) is logged and counted, and a fault due at it fires at the next
// call that can fail.
void EnterHostCall(std::string_view operation, TovanOpen::Tag object, std::string arguments, bool can_fail = true);

template <typename... Args>
void HostCall(std::string_view operation, TovanOpen::Tag object, const Args&... args) {
  std::string arguments;
  if constexpr (sizeof...(Args) > 0) {
    bool first = true;
    ((first ? void(first = false) : void(arguments += ", "), AppendArg(arguments, args)), ...);
  }
  EnterHostCall(operation, object, std::move(arguments));
}

// ---------------------------------------------------------------------------------------------------------------
// Log and fault plan state, reset with the session.

// The exception of FaultKind::kForeign: of no standard type at all.
struct ForeignFault {
  std::string message;
};

void ResetCallLog();
// Starts counting host calls for a fault planned at the kth call of an update; returns the calls counted so far.
void BeginUpdateCalls();
std::size_t EndUpdateCalls();

}  // namespace standin::internal
