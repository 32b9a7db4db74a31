// The object table, the misuse record and the host's own exceptions.
#include "object_table.h"

#include "object_mixins.h"
#include "session.h"

namespace standin::internal {

// Gives each host object a tag equal to its index in the session's table, and turns a forbidden
// operation into an entry in the misuse list plus a host exception with the same text.
std::string HostObject::Describe() const { return std::string(kind_) + " #" + std::to_string(tag_); }

void HostObject::RejectDeadUse(std::string_view operation) const {
  Reject(kErrorDeadObject, std::string(operation) + " on " + Describe() + " after it was destroyed or released");
}

void Reject(int error_code, const std::string& message) {
  // Recorded before the throw, so the misuse stays listed even when the caller catches the
  // exception.
  RecordMisuse(message);
  throw TovanOpen::TovanException(error_code, message);
}

void RecordMisuse(std::string message) { State().misuse.push_back(std::move(message)); }

// An empty entry fills slot 0, so the first real object gets tag 1 and Find(0) returns null.
ObjectTable::ObjectTable() { entries_.emplace_back(); }

TovanOpen::Tag ObjectTable::Next(HostObject* object) {
  // The tag is the index of the entry about to be appended, so it must be taken before push_back.
  object->tag_ = static_cast<TovanOpen::Tag>(entries_.size());
  return object->tag_;
}

void ObjectTable::AddOwned(std::unique_ptr<HostObject> object) {
  Next(object.get());
  Entry entry;
  entry.object = object.get();
  entry.owned = std::move(object);
  entries_.push_back(std::move(entry));
}

void ObjectTable::AddUnowned(HostObject* object) {
  Next(object);
  Entry entry;
  entry.object = object;
  entries_.push_back(std::move(entry));
}

void ObjectTable::Forget(TovanOpen::Tag tag) {
  // Clears only the pointer and keeps the slot, so no tag shifts or is reused; owned objects are
  // left alone.
  if (tag < entries_.size() && !entries_[tag].owned) entries_[tag].object = nullptr;
}

void RegisterLiveBuilder(const HostObject& builder) { State().live_builders.insert(builder.tag()); }

void ReleaseLiveBuilder(const HostObject& builder) { State().live_builders.erase(builder.tag()); }

}  // namespace standin::internal
