// The object table of the stand-in host: every host object of the model has a tag and is owned here, including
// dead ones (a destroyed builder, a destroyed temporary plane, an event after its update), so that a later use of a
// dead object is recorded as misuse and raised as a host exception instead of touching freed memory. Also holds the
// misuse record and the error codes of the host's own exceptions.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "call_log.h"
#include "host/core_types.h"

namespace standin::internal {

// Error codes of the host exceptions that the stand-in raises itself.
inline constexpr int kErrorDeadObject = 3001;       // an object used after it was destroyed or released
inline constexpr int kErrorMissingInput = 3002;     // a commit whose required inputs are missing
inline constexpr int kErrorInvalidArgument = 3003;  // a null, zero or non-finite argument
inline constexpr int kErrorWrongState = 3004;       // the operation is not allowed in the host's current state
inline constexpr int kErrorKernel = 3100;           // the geometry kernel failed

// An object's name, held in the object itself up to a length that every name the plug-in gives fits: a search
// that reads the names of all of a part's objects (the plug-in's search for a free sketch name reads every sketch's
// name for each new sketch) then reads memory it has just touched for the call, not a string elsewhere on the heap.
class ObjectName {
 public:
  std::string_view view() const { return long_.empty() ? std::string_view(short_, size_) : std::string_view(long_); }
  void assign(std::string_view name) {
    if (name.size() <= sizeof short_) {
      long_.clear();
      name.copy(short_, name.size());
      size_ = static_cast<unsigned char>(name.size());
    } else {
      long_.assign(name);
      size_ = 0;
    }
  }

 private:
  char short_[32] = {};
  unsigned char size_ = 0;
  std::string long_;  // a longer name; empty otherwise
};

// What every host object of the stand-in has besides its host interface.
class HostObject {
 public:
  HostObject(const char* kind, bool in_part) : kind_(kind), in_part_(in_part) {}
  virtual ~HostObject() = default;
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  TovanOpen::Tag tag() const { return tag_; }
  const char* kind() const { return kind_; }
  bool in_part() const { return in_part_; }
  std::string_view name() const { return name_.view(); }
  void set_name(std::string_view name) { name_.assign(name); }

  // False once destroyed or released; an object that belongs to another (a builder's plane) dies with it.
  bool alive() const { return alive_ && (owner_ == nullptr || owner_->alive()); }
  void Kill() { alive_ = false; }
  void set_owner(const HostObject* owner) { owner_ = owner; }

  // The host interfaces of the object, where it has them.
  virtual TovanOpen::TaggedObject* AsTagged() { return nullptr; }
  virtual TovanOpen::TovanObject* AsTovanObject() { return nullptr; }

  // "Kind #tag", for messages.
  std::string Describe() const;

  // The choke point for an operation on this object, followed by the check that the object is still alive.
  template <typename... Args>
  void Call(std::string_view operation, const Args&... args) const {
    HostCall(operation, tag_, args...);
    if (!alive()) RejectDeadUse(operation);
  }

 private:
  friend class ObjectTable;
  [[noreturn]] void RejectDeadUse(std::string_view operation) const;

  TovanOpen::Tag tag_ = 0;
  const char* kind_;
  bool in_part_;
  bool alive_ = true;
  const HostObject* owner_ = nullptr;
  ObjectName name_;
};

// Records the misuse and raises a host exception with the same text.
[[noreturn]] void Reject(int error_code, const std::string& message);
// Records misuse that the host lets pass.
void RecordMisuse(std::string message);

// Tags are indexes into the table (tag 0 is no object), so look-ups are O(1).
class ObjectTable {
 public:
  ObjectTable();

  // Takes ownership and gives the object its tag.
  template <typename T>
  T* Add(std::unique_ptr<T> object) {
    T* raw = object.get();
    AddOwned(std::unique_ptr<HostObject>(std::move(object)));
    return raw;
  }
  // An object that someone else owns and deletes (the rule options); Forget drops it.
  void AddUnowned(HostObject* object);
  void Forget(TovanOpen::Tag tag);

  // The object with that tag, or null.
  HostObject* Find(TovanOpen::Tag tag) const { return tag < entries_.size() ? entries_[tag].object : nullptr; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    HostObject* object = nullptr;
    std::unique_ptr<HostObject> owned;
  };
  void AddOwned(std::unique_ptr<HostObject> object);
  TovanOpen::Tag Next(HostObject* object);

  std::vector<Entry> entries_;
};

// Looks up a stand-in object behind a host interface pointer; null for null or a foreign object.
template <typename T, typename From>
T* As(From* pointer) {
  return pointer == nullptr ? nullptr : dynamic_cast<T*>(pointer);
}

template <typename T>
std::enable_if_t<std::is_class_v<T>> AppendArg(std::string& out, T* object) {
  if (object == nullptr) {
    out += "null";
  } else {
    AppendObject(out, dynamic_cast<const HostObject*>(object));
  }
}

}  // namespace standin::internal
