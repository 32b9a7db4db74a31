// Custom feature classes, their instances, their attributes and their update events.
#pragma once

#include <vector>

#include "host/callbacks.h"
#include "host/core_types.h"
#include "host/features.h"

namespace TovanOpen {
namespace Features {

class CustomAttribute {
 public:
  enum Type : int {};

 protected:
  virtual ~CustomAttribute() = default;
};

class CustomTagAttribute : public CustomAttribute {
 public:
  // The object that the attribute refers to, or null.
  virtual TaggedObject* Value() = 0;
};

class CustomIntegerAttribute : public CustomAttribute {
 public:
  virtual int Value() = 0;
};

class CustomFeatureData {
 public:
  virtual bool HasCustomAttribute(const char* name, CustomAttribute::Type type) = 0;
  virtual CustomTagAttribute* CustomTagAttributeByName(const char* name) = 0;
  virtual CustomIntegerAttribute* CustomIntegerAttributeByName(const char* name) = 0;

 protected:
  virtual ~CustomFeatureData() = default;
};

class CustomFeature : public Feature {
 public:
  virtual CustomFeatureData* FeatureData() = 0;
};

class ConstructionFeatureData {
 public:
  virtual Feature* GetFeature() = 0;
  virtual void SetShowInGraphicView(bool show) = 0;

 protected:
  virtual ~ConstructionFeatureData() = default;
};

class OutputFeatureData {
 public:
  virtual Feature* GetFeature() = 0;
  virtual void SetShowInGraphicView(bool show) = 0;

 protected:
  virtual ~OutputFeatureData() = default;
};

class CustomFeatureEvent {
 public:
  virtual CustomFeature* GetCustomFeature() = 0;
  virtual std::vector<ConstructionFeatureData*> GetConstructionFeatures() = 0;
  virtual std::vector<OutputFeatureData*> GetOutputFeatures() = 0;

 protected:
  virtual ~CustomFeatureEvent() = default;
};

class CustomFeaturePreUpdateEvent : public CustomFeatureEvent {
 public:
  virtual ConstructionFeatureData* CreateConstructionFeatureData(Feature* feature) = 0;
  // The listed features become the instance's construction features, replacing the previous ones.
  virtual void SetConstructionFeatures(const std::vector<ConstructionFeatureData*>& features) = 0;
};

class CustomFeaturePostUpdateEvent : public CustomFeatureEvent {
 public:
  virtual OutputFeatureData* CreateOutputFeatureData(Feature* feature) = 0;
  // The listed features become the instance's output features, replacing the previous ones.
  virtual void SetOutputFeatures(const std::vector<OutputFeatureData*>& features) = 0;
};

class CustomFeatureClass {
 public:
  // The host keeps its own copy of the handler and calls it for every update of an instance of the class.
  virtual void AddPreUpdateHandler(const Callback1<int, CustomFeaturePreUpdateEvent*>& handler) = 0;
  virtual void AddPostUpdateHandler(const Callback1<int, CustomFeaturePostUpdateEvent*>& handler) = 0;

 protected:
  virtual ~CustomFeatureClass() = default;
};

class CustomFeatureClassManager {
 public:
  // The class of that name, or null when the host knows none.
  virtual CustomFeatureClass* GetClassFromName(const char* name) = 0;

 protected:
  virtual ~CustomFeatureClassManager() = default;
};

}  // namespace Features
}  // namespace TovanOpen
