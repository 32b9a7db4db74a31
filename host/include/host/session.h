// The session, the update manager, the listing window and the message box.
#pragma once

#include "host/core_types.h"

namespace TovanOpen {

// The one session of the process.
class Session {
 public:
  enum MarkVisibility : int {};
  using UndoMarkId = unsigned int;

  static Session* GetSession();

  virtual PartCollection* Parts() = 0;
  virtual Features::CustomFeatureClassManager* CustomFeatureClassManager() = 0;
  virtual TovanOpen::ListingWindow* ListingWindow() = 0;
  virtual Update* UpdateManager() = 0;
  // The sketch being edited, or null.
  virtual Sketch* ActiveSketch() = 0;
  virtual TovanOpen::Preferences::SessionPreferences* Preferences() = 0;
  virtual UndoMarkId SetUndoMark(MarkVisibility visibility, const char* name) = 0;
  virtual void CleanUpFacetedFacesAndEdges() = 0;

 protected:
  virtual ~Session() = default;
};

class ListingWindow {
 public:
  virtual void Open() = 0;
  virtual void WriteLine(const char* line) = 0;
  virtual void Close() = 0;

 protected:
  virtual ~ListingWindow() = default;
};

class TovanMessageBox {
 public:
  enum DialogType : int {};

  virtual int Show(const char* title, DialogType type, const char* message) = 0;

 protected:
  virtual ~TovanMessageBox() = default;
};

class UI {
 public:
  static UI* GetUI();

  virtual TovanOpen::TovanMessageBox* TovanMessageBox() = 0;

 protected:
  virtual ~UI() = default;
};

// The update manager: marks objects for update and brings the model up to date.
class Update {
 public:
  virtual void LogForUpdate(TaggedObject* object) = 0;
  virtual int DoUpdate(Session::UndoMarkId mark) = 0;

 protected:
  virtual ~Update() = default;
};

}  // namespace TovanOpen
