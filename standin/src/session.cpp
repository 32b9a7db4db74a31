// The one session of the process with its permanent services: the listing window, the UI and its message box, the
// update manager, the session preferences and the part collection; and the reset that gives a fresh model.
#include "session.h"

#include "custom_features.h"
#include "feature_builders.h"
#include "geometry_objects.h"
#include "host/preferences.h"
#include "parts_and_collections.h"
#include "sketches.h"

namespace standin::internal {
namespace {

// Provides the permanent services of the session and swaps the model beneath them. The service
// methods report their call through HostCall, with kNoTag because services have no tag, and then
// work on whatever State() returns at that moment. Since the services keep no model data
// themselves, pointers to them stay good across a reset, while pointers to parts and other model
// objects do not. State() builds the first model on demand; ResetSessionState builds each later
// one and deletes its predecessor.
constexpr TovanOpen::Tag kNoTag = 0;

// Lines are accepted between Open and Close. Neither of those clears the earlier lines, so
// reopening the window continues the same list until the session is reset.
class ListingWindowImpl : public TovanOpen::ListingWindow {
 public:
  void Open() override {
    HostCall("ListingWindow::Open", kNoTag);
    State().listing_open = true;
  }
  void WriteLine(const char* line) override {
    HostCall("ListingWindow::WriteLine", kNoTag, line);
    // The call has been reported by now, so a refused write still counts as a call although its
    // line is not stored.
    if (!State().listing_open)
      Reject(kErrorWrongState, "ListingWindow::WriteLine while the listing window is not open");
    // A null pointer is stored as an empty line, because a std::string must not be built from
    // null.
    State().listing_lines.emplace_back(line == nullptr ? "" : line);
  }
  void Close() override {
    HostCall("ListingWindow::Close", kNoTag);
    State().listing_open = false;
  }
};

// Shows nothing and waits for nobody: the message is recorded in the session state and the answer
// is 0.
class MessageBoxImpl : public TovanOpen::TovanMessageBox {
 public:
  int Show(const char* title, DialogType type, const char* message) override {
    HostCall("TovanMessageBox::Show", kNoTag, title, type, message);
    State().message_boxes.push_back(
        MessageBoxRecord{title == nullptr ? "" : title, static_cast<int>(type), message == nullptr ? "" : message});
    return 0;
  }
};

class UIImpl : public TovanOpen::UI {
 public:
  TovanOpen::TovanMessageBox* TovanMessageBox() override {
    HostCall("UI::TovanMessageBox", kNoTag);
    return &message_box_;
  }

 private:
  MessageBoxImpl message_box_;
};

class UpdateImpl : public TovanOpen::Update {
 public:
  void LogForUpdate(TovanOpen::TaggedObject* object) override {
    HostCall("Update::LogForUpdate", kNoTag, object);
    const HostObject* marked = As<const HostObject>(object);
    if (marked == nullptr) Reject(kErrorInvalidArgument, "Update::LogForUpdate with no object of this host");
    if (!marked->alive()) Reject(kErrorDeadObject, "Update::LogForUpdate on " + marked->Describe() + ", which is gone");
    // The first list is the lasting history, the second the work that DoUpdate takes away. Neither
    // drops duplicates: an object marked twice is evaluated twice.
    State().update_marks.push_back(marked->tag());
    State().pending_update.push_back(marked->tag());
  }

  // The undo mark is reported but does not select anything; whatever is pending is handled, in the
  // order in which it was marked.
  int DoUpdate(TovanOpen::Session::UndoMarkId mark) override {
    HostCall("Update::DoUpdate", kNoTag, mark);
    // Section curves are the only objects whose result depends on others; bring each marked one up to date.
    std::vector<TovanOpen::Tag> pending;
    // The list is emptied before the loop. An object marked while a section curve is evaluated
    // thus waits for the next update, and the vector being walked cannot grow.
    pending.swap(State().pending_update);
    for (TovanOpen::Tag tag : pending) {
      // Marks are tags, so the object is looked up afresh; a tag that yields no section curve is
      // passed over.
      if (auto* section = dynamic_cast<SectionCurveImpl*>(State().objects.Find(tag))) section->Evaluate();
    }
    return 0;
  }
};

// The setters store the values as given, without checks. They land in the session state, so a
// reset brings back the defaults.
class SessionSketchImpl : public TovanOpen::Preferences::SessionSketch {
 public:
  void SetCreateInferredConstraints(bool create) override {
    HostCall("SessionSketch::SetCreateInferredConstraints", kNoTag, create);
    Values().create_inferred_constraints = create;
  }
  void SetContinuousAutoDimensioning(bool enabled) override {
    HostCall("SessionSketch::SetContinuousAutoDimensioning", kNoTag, enabled);
    Values().continuous_auto_dimensioning = enabled;
  }
  void SetDimensionLabel(TovanOpen::Preferences::SketchPreferences::DimensionLabelType label) override {
    HostCall("SessionSketch::SetDimensionLabel", kNoTag, label);
    Values().dimension_label = static_cast<int>(label);
  }
  void SetTextSizeFixed(bool fixed) override {
    HostCall("SessionSketch::SetTextSizeFixed", kNoTag, fixed);
    Values().text_size_fixed = fixed;
  }
  void SetFixedTextSize(double size) override {
    HostCall("SessionSketch::SetFixedTextSize", kNoTag, size);
    Values().fixed_text_size = size;
  }
  void SetDisplayParenthesesOnReferenceDimensions(bool display) override {
    HostCall("SessionSketch::SetDisplayParenthesesOnReferenceDimensions", kNoTag, display);
    Values().display_parentheses_on_reference_dimensions = display;
  }
  void SetDisplayReferenceGeometry(bool display) override {
    HostCall("SessionSketch::SetDisplayReferenceGeometry", kNoTag, display);
    Values().display_reference_geometry = display;
  }
  void SetDisplayShadedRegions(bool display) override {
    HostCall("SessionSketch::SetDisplayShadedRegions", kNoTag, display);
    Values().display_shaded_regions = display;
  }
  void SetFindMovableObjects(bool find) override {
    HostCall("SessionSketch::SetFindMovableObjects", kNoTag, find);
    Values().find_movable_objects = find;
  }
  void SetConstraintSymbolSize(double size) override {
    HostCall("SessionSketch::SetConstraintSymbolSize", kNoTag, size);
    Values().constraint_symbol_size = size;
  }
  void SetDisplayObjectColor(bool display) override {
    HostCall("SessionSketch::SetDisplayObjectColor", kNoTag, display);
    Values().display_object_color = display;
  }
  void SetDisplayObjectName(bool display) override {
    HostCall("SessionSketch::SetDisplayObjectName", kNoTag, display);
    Values().display_object_name = display;
  }
  void SetEditDimensionOnCreation(bool edit) override {
    HostCall("SessionSketch::SetEditDimensionOnCreation", kNoTag, edit);
    Values().edit_dimension_on_creation = edit;
  }
  void SetCreateDimensionForTypedValues(bool create) override {
    HostCall("SessionSketch::SetCreateDimensionForTypedValues", kNoTag, create);
    Values().create_dimension_for_typed_values = create;
  }
  void SetSectionView(bool section_view) override {
    HostCall("SessionSketch::SetSectionView", kNoTag, section_view);
    Values().section_view = section_view;
  }

 private:
  // Fetched anew on each call: a stored reference would dangle once a reset deletes the old state.
  static SketchPreferenceValues& Values() { return State().sketch_preferences; }
};

class SessionPreferencesImpl : public TovanOpen::Preferences::SessionPreferences {
 public:
  TovanOpen::Preferences::SessionSketch* Sketch() override {
    HostCall("SessionPreferences::Sketch", kNoTag);
    return &sketch_;
  }

 private:
  SessionSketchImpl sketch_;
};

// The work part is replaced by a reset, so a caller must ask again afterwards and not keep the old
// pointer.
class PartCollectionImpl : public TovanOpen::PartCollection {
 public:
  TovanOpen::Part* Work() override {
    HostCall("PartCollection::Work", kNoTag);
    return State().work_part;
  }
};

// The services are members, so they live exactly as long as the session object, which is never
// deleted. Callers must not delete what these accessors return.
class SessionImpl : public TovanOpen::Session {
 public:
  TovanOpen::PartCollection* Parts() override {
    HostCall("Session::Parts", kNoTag);
    return &parts_;
  }
  TovanOpen::Features::CustomFeatureClassManager* CustomFeatureClassManager() override {
    HostCall("Session::CustomFeatureClassManager", kNoTag);
    return TheClassManager();
  }
  TovanOpen::ListingWindow* ListingWindow() override {
    HostCall("Session::ListingWindow", kNoTag);
    return &listing_window_;
  }
  TovanOpen::Update* UpdateManager() override {
    HostCall("Session::UpdateManager", kNoTag);
    return &update_;
  }
  // Null while no sketch is active.
  TovanOpen::Sketch* ActiveSketch() override {
    HostCall("Session::ActiveSketch", kNoTag);
    return State().active_sketch;
  }
  TovanOpen::Preferences::SessionPreferences* Preferences() override {
    HostCall("Session::Preferences", kNoTag);
    return &preferences_;
  }
  UndoMarkId SetUndoMark(MarkVisibility visibility, const char* name) override {
    HostCall("Session::SetUndoMark", kNoTag, visibility, name);
    auto& marks = State().undo_marks;
    // Ids are positions counted from 1: the first mark gets 1, the third 3. They stay unique as
    // long as marks are not removed from the list, and start again at 1 after a reset.
    const UndoMarkId id = static_cast<UndoMarkId>(marks.size() + 1);
    marks.push_back(UndoMark{id, static_cast<int>(visibility), name == nullptr ? "" : name});
    return id;
  }
  void CleanUpFacetedFacesAndEdges() override { HostCall("Session::CleanUpFacetedFacesAndEdges", kNoTag); }

 private:
  PartCollectionImpl parts_;
  ListingWindowImpl listing_window_;
  UpdateImpl update_;
  SessionPreferencesImpl preferences_;
};

// Null until the first call of State(), and replaced in ResetSessionState alone.
SessionState* current_state = nullptr;
// The first state already raises this to 1.
unsigned generation = 0;

}  // namespace

// The returned reference is valid until the next reset, so it must not be kept across one.
SessionState& State() {
  if (current_state == nullptr) ResetSessionState();
  return *current_state;
}

unsigned Generation() { return generation; }

// Created on first use and deliberately left undeleted, so it can still be used while other static
// objects are destroyed at exit.
TovanOpen::Session* TheSession() {
  static SessionImpl* session = new SessionImpl();
  return session;
}

void ResetSessionState() {
  SessionState* old_state = current_state;
  if (old_state != nullptr) {
    // The handlers are held by plain pointers, which deleting the vector would not release. They
    // are destroyed while the old state is still current, so code run by Destroy that calls
    // State() meets the state it belonged to.
    for (RegisteredHandler& handler : old_state->handlers) {
      if (handler.pre != nullptr) handler.pre->Destroy();
      if (handler.post != nullptr) handler.post->Destroy();
    }
  }
  // Rule options belong to callers and may outlive this reset. Options made in generation 1 see 2
  // from here on, and their destructor then leaves the new tables alone.
  ++generation;
  // Made current before the work part is built, so that a call of State() during the building
  // finds the new state.
  current_state = new SessionState();
  current_state->work_part = MakeWorkPart(current_state->objects);
  // Comes after the building, so the fresh session starts with an empty log.
  ResetCallLog();
  // Deleted last; from here on, pointers to objects its table owned are dangling.
  delete old_state;
}

}  // namespace standin::internal

TovanOpen::Session* TovanOpen::Session::GetSession() {
  standin::internal::HostCall("Session::GetSession", 0);
  return standin::internal::TheSession();
}

// The UI is a separate permanent object, not a member of the session, and it too survives a reset.
TovanOpen::UI* TovanOpen::UI::GetUI() {
  static standin::internal::UIImpl* ui = new standin::internal::UIImpl();
  standin::internal::HostCall("UI::GetUI", 0);
  return ui;
}
