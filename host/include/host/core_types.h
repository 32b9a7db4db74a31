// Core value types and the roots of the host object hierarchy.
//
// Host objects are owned by the host and reached through non-owning raw pointers. Their destructors are protected:
// the plug-in never deletes a host object (the one exception, the rule options, has its own public destructor).
// Enumerated arguments are opaque enumerations with a fixed underlying type; callers write the number they pass,
// for example SmartObject::UpdateOption{1}. What each number means is the host's matter.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "host/forward.h"

namespace TovanOpen {

// The host's handle of an object; 0 stands for no object.
using Tag = unsigned int;

struct Point3d {
  double X;
  double Y;
  double Z;
};

struct Vector3d {
  double X;
  double Y;
  double Z;
};

enum TovanStringMode : int {};

// Host text. Holds UTF-8 bytes; GetUTF8Text stays valid while the string lives and is not changed. Text shorter than
// the string's own buffer (every name of a feature or a sketch) is held in the string itself, so that reading a name
// allocates nothing: a search for a free name reads every sketch's name.
class TovanString {
 public:
  TovanString() = default;
  TovanString(std::string_view text, TovanStringMode mode) : mode_(mode) { Assign(text); }
  explicit TovanString(const char* text) { Assign(text == nullptr ? std::string_view() : std::string_view(text)); }

  const char* GetUTF8Text() const { return long_.empty() ? short_ : long_.c_str(); }
  TovanStringMode Mode() const { return mode_; }

 private:
  void Assign(std::string_view text) {
    if (text.size() < sizeof short_) {
      text.copy(short_, text.size());
      short_[text.size()] = '\0';
    } else {
      long_.assign(text);
    }
  }

  char short_[40] = {};
  std::string long_;  // text that does not fit in short_; empty otherwise
  TovanStringMode mode_{};
};

// The host's exception: an error code and a message.
class TovanException : public std::exception {
 public:
  TovanException(int error_code, std::string message) : error_code_(error_code), message_(std::move(message)) {}

  int ErrorCode() const noexcept { return error_code_; }
  const char* Message() const noexcept { return message_.c_str(); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int error_code_;
  std::string message_;
};

// Root of every host object, builders included.
class TovanObject {
 protected:
  virtual ~TovanObject() = default;
};

// An object with a tag in the host's object table.
class TaggedObject : public TovanObject {
 public:
  virtual TovanOpen::Tag Tag() const = 0;
};

// An object that bears a name.
class NamedObject : public TaggedObject {
 public:
  // The object's name, as a new string owned by the caller.
  virtual TovanString ReadName() = 0;
  // Gives the object a name; a later ReadName yields exactly this text.
  virtual void AssignName(const char* name) = 0;
  virtual void AssignName(const TovanString& name) = 0;
};

// An object defined by other objects and kept up to date by the host.
class SmartObject : public NamedObject {
 public:
  enum UpdateOption : int {};
};

// An object that the host can draw.
class DisplayableObject : public NamedObject {
 public:
  virtual void RedisplayObject() = 0;
};

}  // namespace TovanOpen
