// Custom features: the classes that the driver defines, their manager, instances with their feature data and
// attributes, the construction and output feature data, the pre- and post-update events, and the update cycle that
// calls the registered handlers through the host's own copies of the callbacks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "feature_builders.h"
#include "host/custom_features.h"
#include "object_mixins.h"
#include "session.h"
#include "standin/driver.h"

namespace standin::internal {

class CustomFeatureClassImpl : public TovanOpen::Features::CustomFeatureClass, public HostObject {
 public:
  explicit CustomFeatureClassImpl(std::string name)
      : HostObject("CustomFeatureClass", false), class_name(std::move(name)) {}
  void AddPreUpdateHandler(
      const TovanOpen::Callback1<int, TovanOpen::Features::CustomFeaturePreUpdateEvent*>& handler) override;
  void AddPostUpdateHandler(
      const TovanOpen::Callback1<int, TovanOpen::Features::CustomFeaturePostUpdateEvent*>& handler) override;
  std::string class_name;
};

class CustomTagAttributeImpl : public TovanOpen::Features::CustomTagAttribute, public HostObject {
 public:
  explicit CustomTagAttributeImpl(TovanOpen::Tag referred) : HostObject("CustomTagAttribute", false), value(referred) {}
  TovanOpen::TaggedObject* Value() override;
  TovanOpen::Tag value;
};

class CustomIntegerAttributeImpl : public TovanOpen::Features::CustomIntegerAttribute, public HostObject {
 public:
  explicit CustomIntegerAttributeImpl(int number) : HostObject("CustomIntegerAttribute", false), value(number) {}
  int Value() override;
  int value;
};

class CustomFeatureDataImpl : public TovanOpen::Features::CustomFeatureData, public HostObject {
 public:
  CustomFeatureDataImpl() : HostObject("CustomFeatureData", false) {}
  bool HasCustomAttribute(const char* name, TovanOpen::Features::CustomAttribute::Type type) override;
  TovanOpen::Features::CustomTagAttribute* CustomTagAttributeByName(const char* name) override;
  TovanOpen::Features::CustomIntegerAttribute* CustomIntegerAttributeByName(const char* name) override;

  std::map<std::string, CustomTagAttributeImpl*, std::less<>> tag_attributes;
  std::map<std::string, CustomIntegerAttributeImpl*, std::less<>> integer_attributes;
};

class CustomFeatureImpl : public FeatureImpl<TovanOpen::Features::CustomFeature> {
 public:
  explicit CustomFeatureImpl(std::string of_class)
      : FeatureImpl("CustomFeature", true), class_name(std::move(of_class)) {}
  TovanOpen::Features::CustomFeatureData* FeatureData() override;

  std::string class_name;
  CustomFeatureDataImpl* data = nullptr;  // null once removed
  std::vector<TovanOpen::Tag> construction_features;
  std::vector<TovanOpen::Tag> output_features;
};

class ConstructionFeatureDataImpl : public TovanOpen::Features::ConstructionFeatureData, public HostObject {
 public:
  explicit ConstructionFeatureDataImpl(TovanOpen::Features::Feature* standing_for)
      : HostObject("ConstructionFeatureData", false), feature(standing_for) {}
  TovanOpen::Features::Feature* GetFeature() override;
  void SetShowInGraphicView(bool show) override;
  TovanOpen::Features::Feature* feature;
  bool show = true;
};

class OutputFeatureDataImpl : public TovanOpen::Features::OutputFeatureData, public HostObject {
 public:
  explicit OutputFeatureDataImpl(TovanOpen::Features::Feature* standing_for)
      : HostObject("OutputFeatureData", false), feature(standing_for) {}
  TovanOpen::Features::Feature* GetFeature() override;
  void SetShowInGraphicView(bool show) override;
  TovanOpen::Features::Feature* feature;
  bool show = true;
};

// The custom feature class manager of the session.
TovanOpen::Features::CustomFeatureClassManager* TheClassManager();

// The update cycle of one instance; nothing that a handler throws leaves it.
UpdateOutcome RunUpdate(CustomFeatureImpl& instance);

// The feature behind a host feature pointer, as a tag; raises a host exception for a null or foreign one.
TovanOpen::Tag FeatureTag(TovanOpen::Features::Feature* feature, const char* operation);

}  // namespace standin::internal
