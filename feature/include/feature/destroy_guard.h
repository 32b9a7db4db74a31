// Ownership of a host object that the plug-in must release exactly once (a builder, a temporary plane), on every
// path out of the operation that made it.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

// Holds an object until Destroy() has released it. When the guard goes out of scope still holding the object, an
// exception is passing through: the guard releases the object then and drops anything the release throws, so that
// no second exception escapes while the first one unwinds.
template <typename Object, void (Object::*kRelease)()>
class DestroyGuard {
 public:
  explicit DestroyGuard(Object* object = nullptr) noexcept : object_(object) {}
  DestroyGuard(const DestroyGuard&) = delete;
  DestroyGuard& operator=(const DestroyGuard&) = delete;

  ~DestroyGuard() {
    if (object_ == nullptr) return;
    try {
      (object_->*kRelease)();
    } catch (...) {
      // Dropped: a destructor must not throw while another exception unwinds.
    }
  }

  // Takes over an object made after the guard; the guard must hold none.
  void Hold(Object* object) noexcept { object_ = object; }

  // Releases the object now, unless it was already released or there is none. When the release throws, the guard
  // keeps the object, so that a later Destroy() or the destructor tries again.
  void Destroy() {
    if (object_ == nullptr) return;
    (object_->*kRelease)();
    object_ = nullptr;
  }

  Object* get() const noexcept { return object_; }

 private:
  Object* object_;
};

using BuilderGuard = DestroyGuard<TovanOpen::Builder, &TovanOpen::Builder::Destroy>;
using TemporaryPlaneGuard = DestroyGuard<TovanOpen::Plane, &TovanOpen::Plane::DestroyPlane>;

}  // namespace centerline
