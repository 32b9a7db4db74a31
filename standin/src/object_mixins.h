// Shared implementations of the roots of the host object hierarchy (tag, name, redisplay), layered over any host
// interface, so that each stand-in class writes only its own operations.
#pragma once

#include <string>

#include "host/core_types.h"
#include "object_table.h"

namespace standin::internal {

template <typename Interface>
class TaggedImpl : public Interface, public HostObject {
 public:
  TaggedImpl(const char* kind, bool in_part) : HostObject(kind, in_part) {}

  TovanOpen::Tag Tag() const override {
    Call("TaggedObject::Tag");
    return tag();
  }
  TovanOpen::TaggedObject* AsTagged() override { return this; }
  TovanOpen::TovanObject* AsTovanObject() override { return this; }
};

template <typename Interface>
class NamedImpl : public TaggedImpl<Interface> {
 public:
  using TaggedImpl<Interface>::TaggedImpl;

  TovanOpen::TovanString ReadName() override {
    this->Call("NamedObject::ReadName");
    return TovanOpen::TovanString(this->name(), TovanOpen::TovanStringMode{2});
  }
  void AssignName(const char* name) override {
    this->Call("NamedObject::AssignName", name);
    if (name == nullptr)
      Reject(kErrorInvalidArgument, "NamedObject::AssignName on " + this->Describe() + ": null name");
    this->set_name(name);
  }
  void AssignName(const TovanOpen::TovanString& name) override {
    this->Call("NamedObject::AssignName", name);
    this->set_name(name.GetUTF8Text());
  }
};

template <typename Interface>
class DisplayableImpl : public NamedImpl<Interface> {
 public:
  using NamedImpl<Interface>::NamedImpl;

  void RedisplayObject() override {
    this->Call("DisplayableObject::RedisplayObject");
    ++redisplays_;
  }
  int redisplays() const { return redisplays_; }

 private:
  int redisplays_ = 0;
};

}  // namespace standin::internal

namespace standin::internal {

// Bookkeeping of live builders, for the misuse record.
void RegisterLiveBuilder(const HostObject& builder);
void ReleaseLiveBuilder(const HostObject& builder);

// A builder: alive from its creation until Destroy, which may be called once; any use after that is misuse.
template <typename Interface>
class BuilderImpl : public TaggedImpl<Interface> {
 public:
  using TaggedImpl<Interface>::TaggedImpl;

  void Destroy() override {
    this->Call("Builder::Destroy");
    ReleaseLiveBuilder(*this);
    this->Kill();
  }
};

}  // namespace standin::internal
