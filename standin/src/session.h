// The one session of the process and everything it holds: the object table, the misuse record, the listing window,
// the message boxes, the undo and update marks, the sketch preferences, the registered handlers and the work part.
// The session object itself and its permanent services (listing window, UI, update manager, preferences) are never
// destroyed; ResetSession replaces what the model holds.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/callbacks.h"
#include "host/custom_features.h"
#include "host/session.h"
#include "object_table.h"
#include "standin/driver.h"

namespace standin::internal {

class PartImpl;
class SketchImpl;
class CustomFeatureClassImpl;

using PreUpdateCallback = TovanOpen::Callback1<int, TovanOpen::Features::CustomFeaturePreUpdateEvent*>;
using PostUpdateCallback = TovanOpen::Callback1<int, TovanOpen::Features::CustomFeaturePostUpdateEvent*>;

// One handler copy held by the host.
struct RegisteredHandler {
  std::string class_name;
  PreUpdateCallback* pre = nullptr;  // exactly one of the two is set
  PostUpdateCallback* post = nullptr;
};

struct SessionState {
  ObjectTable objects;
  std::vector<std::string> misuse;
  // Live objects that a careful caller must release; listed by Misuse() while they live.
  std::unordered_set<TovanOpen::Tag> live_builders;
  std::unordered_set<TovanOpen::Tag> live_temporary_planes;
  std::unordered_set<TovanOpen::Tag> live_rule_options;
  // Builders already recorded as left alive at the end of an update, so that they are recorded once.
  std::unordered_set<TovanOpen::Tag> reported_builders;

  bool listing_open = false;
  std::vector<std::string> listing_lines;
  std::vector<MessageBoxRecord> message_boxes;

  std::vector<UndoMark> undo_marks;
  std::vector<TovanOpen::Tag> update_marks;    // every object ever marked, in order
  std::vector<TovanOpen::Tag> pending_update;  // marked and not yet brought up to date
  SketchPreferenceValues sketch_preferences;

  std::unordered_map<std::string, CustomFeatureClassImpl*> classes;
  std::vector<RegisteredHandler> handlers;

  PartImpl* work_part = nullptr;
  SketchImpl* active_sketch = nullptr;

  bool section_cull = true;
  double section_seconds = 0;
};

// The state of the current session. Every ResetSession bumps the generation, so that an object that outlives its
// session (the caller-owned rule options) can tell.
SessionState& State();
unsigned Generation();

// The permanent session object.
TovanOpen::Session* TheSession();

void ResetSessionState();

}  // namespace standin::internal
