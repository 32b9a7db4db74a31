/*
 * Reports OCCT failures and bad coordinates as C++ exceptions. RunGuarded turns a Standard_Failure
 * into a KernelError naming the operation, the failure's type and any message; unrelated
 * exceptions, such as std::invalid_argument, pass through unchanged. The RequireFinite overloads
 * refuse NaN and infinity, naming the offending input.
 */
#include <Standard_Failure.hxx>
#include <cmath>
#include <stdexcept>
#include <string>

#include "kernel/kernel_internal.h"

namespace kernel::internal {

void RunGuarded(const char* what, const std::function<void()>& body) {
  try {
    body();
  } catch (const Standard_Failure& failure) {
    const char* message = failure.GetMessageString();
    std::string text = std::string(what) + ": " + failure.DynamicType()->Name();
    if (message != nullptr && *message != '\0') text += ": " + std::string(message);
    throw KernelError(text);
  }
}

void RequireFinite(const Point3d& point, const char* what) {
  if (!std::isfinite(point.X) || !std::isfinite(point.Y) || !std::isfinite(point.Z)) {
    throw std::invalid_argument(std::string(what) + " is not finite");
  }
}

void RequireFinite(const Vector3d& vector, const char* what) {
  if (!std::isfinite(vector.X) || !std::isfinite(vector.Y) || !std::isfinite(vector.Z)) {
    throw std::invalid_argument(std::string(what) + " is not finite");
  }
}

}  // namespace kernel::internal
