// The host's callback templates. A callback wraps a plain function; the host keeps its own copies of the callbacks
// that it is given, made with Copy, and releases them with Destroy.
//
// The virtual operations and their order (destroy, copy, compare, call) are part of the host's binary interface, and
// they are the only virtual slots: the destructors are not virtual, so that no destructor slot sits among them. The
// bases' destructors are protected, so that a callback is never deleted through a base; a copy is released with
// Destroy, which deletes it as its own, final type.
#pragma once

namespace TovanOpen {

class BaseCallback {
 public:
  virtual void Destroy() = 0;
  virtual BaseCallback* Copy() const = 0;
  // True exactly when `other` is of the same callback type and wraps the same function.
  virtual bool Compare(const BaseCallback* other) const = 0;

 protected:
  ~BaseCallback() = default;
};

template <typename Result, typename Argument>
class Callback1 : public BaseCallback {
 public:
  Callback1* Copy() const override = 0;
  virtual Result Call(Argument argument) const = 0;

 protected:
  ~Callback1() = default;
};

template <typename Result, typename Argument>
class Callback1Function final : public Callback1<Result, Argument> {
 public:
  using Function = Result (*)(Argument);

  explicit Callback1Function(Function function) : function_(function) {}

  void Destroy() override { delete this; }
  Callback1Function* Copy() const override { return new Callback1Function(function_); }
  bool Compare(const BaseCallback* other) const override {
    const auto* same_type = dynamic_cast<const Callback1Function*>(other);
    return same_type != nullptr && same_type->function_ == function_;
  }
  Result Call(Argument argument) const override { return function_(argument); }

 private:
  Function function_;
};

}  // namespace TovanOpen
