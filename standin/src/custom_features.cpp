// Custom feature classes, instances, attributes, update events and the update cycle.
#include "custom_features.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "session.h"

namespace standin::internal {
namespace {

using TovanOpen::Features::ConstructionFeatureData;
using TovanOpen::Features::CustomFeature;
using TovanOpen::Features::Feature;
using TovanOpen::Features::OutputFeatureData;

// Gives null for an unknown tag, a dead object or an object that is no feature, where FeatureTag
// raises an exception instead.
Feature* FeatureOf(TovanOpen::Tag tag) {
  HostObject* object = State().objects.Find(tag);
  if (object == nullptr || !object->alive()) return nullptr;
  return dynamic_cast<Feature*>(object);
}

// Tags without a live feature are skipped, so the result can be shorter than the input and
// positions need not match. The object table receives ownership of each new data object; the list
// only points to them.
std::vector<ConstructionFeatureDataImpl*> MakeConstructionData(const std::vector<TovanOpen::Tag>& features) {
  std::vector<ConstructionFeatureDataImpl*> data;
  for (TovanOpen::Tag tag : features) {
    if (Feature* feature = FeatureOf(tag)) {
      data.push_back(State().objects.Add(std::make_unique<ConstructionFeatureDataImpl>(feature)));
    }
  }
  return data;
}

std::vector<OutputFeatureDataImpl*> MakeOutputData(const std::vector<TovanOpen::Tag>& features) {
  std::vector<OutputFeatureDataImpl*> data;
  for (TovanOpen::Tag tag : features) {
    if (Feature* feature = FeatureOf(tag)) {
      data.push_back(State().objects.Add(std::make_unique<OutputFeatureDataImpl>(feature)));
    }
  }
  return data;
}

// What the two events share: the instance and the feature lists that the event was built with.
template <typename Interface>
class EventImpl : public Interface, public HostObject {
 public:
  // Both lists are built once, from the instance's tags at this moment. Setting new features later
  // changes the instance but not what this event's getters return.
  EventImpl(const char* kind, CustomFeatureImpl& instance)
      : HostObject(kind, false),
        instance_(instance),
        construction_(MakeConstructionData(instance.construction_features)),
        output_(MakeOutputData(instance.output_features)) {}

  CustomFeature* GetCustomFeature() override {
    Call("CustomFeatureEvent::GetCustomFeature");
    return &instance_;
  }
  std::vector<ConstructionFeatureData*> GetConstructionFeatures() override {
    Call("CustomFeatureEvent::GetConstructionFeatures");
    // A vector of implementation pointers does not convert to a vector of interface pointers, so
    // the range constructor converts each element. The caller gets its own vector.
    return {construction_.begin(), construction_.end()};
  }
  std::vector<OutputFeatureData*> GetOutputFeatures() override {
    Call("CustomFeatureEvent::GetOutputFeatures");
    return {output_.begin(), output_.end()};
  }

 protected:
  CustomFeatureImpl& instance_;

 private:
  std::vector<ConstructionFeatureDataImpl*> construction_;
  std::vector<OutputFeatureDataImpl*> output_;
};

// Turns the data objects that a handler passes back into the tags that the instance stores,
// keeping order and duplicates. The first bad entry raises an exception before anything is
// returned, so the callers' assignments either replace the whole list or leave it as it was.
template <typename DataImpl, typename Data>
std::vector<TovanOpen::Tag> FeaturesOfData(const std::vector<Data*>& list, const HostObject& event,
                                           const char* operation) {
  std::vector<TovanOpen::Tag> features;
  features.reserve(list.size());
  for (Data* entry : list) {
    auto* data = As<DataImpl>(entry);
    if (data == nullptr) {
      Reject(kErrorInvalidArgument, std::string(operation) + " on " + event.Describe() + ": a null or foreign entry");
    }
    // The feature may have died since the data object was made, so it is checked again here.
    features.push_back(FeatureTag(data->feature, operation));
  }
  return features;
}

class PreUpdateEventImpl : public EventImpl<TovanOpen::Features::CustomFeaturePreUpdateEvent> {
 public:
  explicit PreUpdateEventImpl(CustomFeatureImpl& instance) : EventImpl("CustomFeaturePreUpdateEvent", instance) {}

  ConstructionFeatureData* CreateConstructionFeatureData(Feature* feature) override {
    Call("CustomFeaturePreUpdateEvent::CreateConstructionFeatureData", feature);
    // Called for its check alone: a null, foreign or dead feature raises an exception before a
    // data object is made.
    FeatureTag(feature, "CustomFeaturePreUpdateEvent::CreateConstructionFeatureData");
    // The new object is not yet part of the instance; that takes a call of SetConstructionFeatures
    // with it in the list.
    return State().objects.Add(std::make_unique<ConstructionFeatureDataImpl>(feature));
  }
  void SetConstructionFeatures(const std::vector<ConstructionFeatureData*>& features) override {
    Call("CustomFeaturePreUpdateEvent::SetConstructionFeatures", features);
    // Replaces the whole list. RunUpdate builds the post-update event after the pre-update
    // handlers, so that event already shows the new features.
    instance_.construction_features = FeaturesOfData<ConstructionFeatureDataImpl>(
        features, *this, "CustomFeaturePreUpdateEvent::SetConstructionFeatures");
  }
};

class PostUpdateEventImpl : public EventImpl<TovanOpen::Features::CustomFeaturePostUpdateEvent> {
 public:
  explicit PostUpdateEventImpl(CustomFeatureImpl& instance) : EventImpl("CustomFeaturePostUpdateEvent", instance) {}

  OutputFeatureData* CreateOutputFeatureData(Feature* feature) override {
    Call("CustomFeaturePostUpdateEvent::CreateOutputFeatureData", feature);
    FeatureTag(feature, "CustomFeaturePostUpdateEvent::CreateOutputFeatureData");
    return State().objects.Add(std::make_unique<OutputFeatureDataImpl>(feature));
  }
  void SetOutputFeatures(const std::vector<OutputFeatureData*>& features) override {
    Call("CustomFeaturePostUpdateEvent::SetOutputFeatures", features);
    // Replaces the whole list. This event keeps its old one, so the new features show from the
    // events of the next update on.
    instance_.output_features =
        FeaturesOfData<OutputFeatureDataImpl>(features, *this, "CustomFeaturePostUpdateEvent::SetOutputFeatures");
  }
};

class ClassManagerImpl : public TovanOpen::Features::CustomFeatureClassManager {
 public:
  TovanOpen::Features::CustomFeatureClass* GetClassFromName(const char* name) override {
    // Logged ahead of the null test, so a lookup with a null name leaves a record as well. The
    // manager is no HostObject and logs 0 as its tag.
    HostCall("CustomFeatureClassManager::GetClassFromName", 0, name);
    if (name == nullptr) return nullptr;
    const auto found = State().classes.find(name);
    return found == State().classes.end() ? nullptr : found->second;
  }
};

// Runs one handler and records its result; false when an exception left it, which ends the update.
template <typename Callback, typename Event>
bool RunHandler(const Callback& handler, Event* event, std::vector<int>& results, UpdateOutcome& outcome) {
  try {
    // The result is stored only if the handler returns, and its value does not stop the update.
    // Handlers that return 0 and 5 before a third one throws leave the results 0 and 5.
    results.push_back(handler.Call(event));
    return true;
  } catch (const TovanOpen::TovanException& error) {
    outcome.handler_error = error.Message();
  } catch (const std::exception& error) {
    outcome.handler_error = error.what();
  } catch (...) {
    outcome.handler_error = "unknown exception";
  }
  return false;
}

// Reports each builder that is still alive once only: `reported_builders` remembers it across
// updates, so a builder left by one update is not blamed on the next.
void RecordLeftBuilders(const CustomFeatureImpl& instance) {
  SessionState& state = State();
  std::vector<TovanOpen::Tag> left;
  for (TovanOpen::Tag tag : state.live_builders) {
    if (state.reported_builders.count(tag) == 0) left.push_back(tag);
  }
  // Sorting by tag makes the order of the reports independent of how `live_builders` is ordered.
  std::sort(left.begin(), left.end());
  for (TovanOpen::Tag tag : left) {
    state.reported_builders.insert(tag);
    // The lookup is used without a null test, so a tag in `live_builders` must still be known to
    // the object table.
    RecordMisuse(state.objects.Find(tag)->Describe() + " was still alive at the end of the update of " +
                 instance.Describe());
  }
}

}  // namespace

// Keeps two failures apart by error code: a pointer that leads to no host object is an invalid
// argument, while a feature that existed and was deleted is a dead object.
TovanOpen::Tag FeatureTag(Feature* feature, const char* operation) {
  const auto* object = As<const HostObject>(feature);
  if (object == nullptr) Reject(kErrorInvalidArgument, std::string(operation) + ": no feature");
  if (!object->alive()) Reject(kErrorDeadObject, std::string(operation) + ": " + object->Describe() + " is gone");
  return object->tag();
}

// Stores a copy, so the caller's callback object need not outlive this call. One list serves all
// classes, and RunUpdate picks entries by class name in order of registration; a handler added
// twice runs twice.
void CustomFeatureClassImpl::AddPreUpdateHandler(
    const TovanOpen::Callback1<int, TovanOpen::Features::CustomFeaturePreUpdateEvent*>& handler) {
  Call("CustomFeatureClass::AddPreUpdateHandler");
  RegisteredHandler registered;
  registered.class_name = class_name;
  registered.pre = handler.Copy();
  State().handlers.push_back(std::move(registered));
}

void CustomFeatureClassImpl::AddPostUpdateHandler(
    const TovanOpen::Callback1<int, TovanOpen::Features::CustomFeaturePostUpdateEvent*>& handler) {
  Call("CustomFeatureClass::AddPostUpdateHandler");
  // Only `post` is filled in, so the pre-update pass of RunUpdate skips this entry.
  RegisteredHandler registered;
  registered.class_name = class_name;
  registered.post = handler.Copy();
  State().handlers.push_back(std::move(registered));
}

// Holds a tag and looks it up at each call, so a referred object that has been deleted since gives
// null and not a stale pointer.
TovanOpen::TaggedObject* CustomTagAttributeImpl::Value() {
  Call("CustomTagAttribute::Value");
  HostObject* object = State().objects.Find(value);
  if (object == nullptr || !object->alive()) return nullptr;
  return object->AsTagged();
}

int CustomIntegerAttributeImpl::Value() {
  Call("CustomIntegerAttribute::Value");
  return value;
}

bool CustomFeatureDataImpl::HasCustomAttribute(const char* name, TovanOpen::Features::CustomAttribute::Type type) {
  Call("CustomFeatureData::HasCustomAttribute", name, type);
  if (name == nullptr) return false;
  // Each type has a map of its own, so a name found under one type can be missing under the other.
  // A type other than these two gives false.
  switch (static_cast<int>(type)) {
    case 3:
      return tag_attributes.find(name) != tag_attributes.end();
    case 7:
      return integer_attributes.find(name) != integer_attributes.end();
    default:
      return false;
  }
}

TovanOpen::Features::CustomTagAttribute* CustomFeatureDataImpl::CustomTagAttributeByName(const char* name) {
  Call("CustomFeatureData::CustomTagAttributeByName", name);
  // Tested before the lookup, because comparing a std::string with a null character pointer is
  // undefined. An unknown name gives null as well.
  if (name == nullptr) return nullptr;
  const auto found = tag_attributes.find(name);
  return found == tag_attributes.end() ? nullptr : found->second;
}

TovanOpen::Features::CustomIntegerAttribute* CustomFeatureDataImpl::CustomIntegerAttributeByName(const char* name) {
  Call("CustomFeatureData::CustomIntegerAttributeByName", name);
  if (name == nullptr) return nullptr;
  const auto found = integer_attributes.find(name);
  return found == integer_attributes.end() ? nullptr : found->second;
}

TovanOpen::Features::CustomFeatureData* CustomFeatureImpl::FeatureData() {
  Call("CustomFeature::FeatureData");
  return data;
}

Feature* ConstructionFeatureDataImpl::GetFeature() {
  Call("ConstructionFeatureData::GetFeature");
  return feature;
}

void ConstructionFeatureDataImpl::SetShowInGraphicView(bool shown) {
  Call("ConstructionFeatureData::SetShowInGraphicView", shown);
  // The flag lives on this data object only. FeaturesOfData passes on nothing but tags, so the
  // objects built for the next event start again with `show` true.
  show = shown;
}

Feature* OutputFeatureDataImpl::GetFeature() {
  Call("OutputFeatureData::GetFeature");
  return feature;
}

void OutputFeatureDataImpl::SetShowInGraphicView(bool shown) {
  Call("OutputFeatureData::SetShowInGraphicView", shown);
  show = shown;
}

// One manager serves the whole process and is never deleted. It has no state of its own and reads
// the session's classes at each lookup.
TovanOpen::Features::CustomFeatureClassManager* TheClassManager() {
  static ClassManagerImpl* manager = new ClassManagerImpl();
  return manager;
}

// Runs the pre-update handlers of the instance's class, then the post-update handlers, each group
// with one shared event. The first exception ends the handler calls, but counting is still closed
// and left builders are still reported.
UpdateOutcome RunUpdate(CustomFeatureImpl& instance) {
  SessionState& state = State();
  UpdateOutcome outcome;
  instance.diagnostics.clear();
  // A handler that registers further handlers does not change this update.
  const std::vector<RegisteredHandler> handlers = state.handlers;
  BeginUpdateCalls();
  // RunHandler deals with what handlers throw; this block catches the rest, such as a failure
  // while an event is built. Otherwise EndUpdateCalls would be skipped and later calls would count
  // as part of this update.
  try {
    auto* pre_event = state.objects.Add(std::make_unique<PreUpdateEventImpl>(instance));
    bool going_on = true;
    for (const RegisteredHandler& handler : handlers) {
      // Once `going_on` is false, the remaining entries are passed over: if the second of three
      // pre-update handlers throws, the third and all post-update handlers do not run.
      if (going_on && handler.pre != nullptr && handler.class_name == instance.class_name) {
        going_on = RunHandler(*handler.pre, pre_event, outcome.pre_update_results, outcome);
      }
    }
    // Reached after a failed handler too, since RunHandler returns false and does not throw.
    pre_event->Kill();
    if (going_on) {
      auto* post_event = state.objects.Add(std::make_unique<PostUpdateEventImpl>(instance));
      for (const RegisteredHandler& handler : handlers) {
        if (going_on && handler.post != nullptr && handler.class_name == instance.class_name) {
          going_on = RunHandler(*handler.post, post_event, outcome.post_update_results, outcome);
        }
      }
      post_event->Kill();
    }
  } catch (const std::exception& error) {
    outcome.handler_error = error.what();
  } catch (...) {
    outcome.handler_error = "unknown exception";
  }
  // Runs for failed updates as well. Besides the count, it settles an update fault that did not
  // fire, so that it cannot hit a later call.
  outcome.host_calls = EndUpdateCalls();
  RecordLeftBuilders(instance);
  return outcome;
}

}  // namespace standin::internal
