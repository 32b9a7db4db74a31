// Sketches and everything that works on them: the sketch and its feature, the work part's sketch collection, the
// in-place builder, the find-movable-objects builder, the projection builder with its section, the rule options and
// the curve feature rule with the factory that makes them.
#pragma once

#include <cstddef>
#include <vector>

#include "feature_builders.h"
#include "host/sketches.h"
#include "object_mixins.h"

namespace standin::internal {

class PartImpl;
class SketchImpl;

class SketchFeatureImpl : public FeatureImpl<TovanOpen::Features::SketchFeature> {
 public:
  SketchFeatureImpl() : FeatureImpl("SketchFeature", true) {}
  SketchImpl* sketch = nullptr;
};

class SketchImpl : public DisplayableImpl<TovanOpen::Sketch> {
 public:
  explicit SketchImpl(const kernel::Frame& axes) : DisplayableImpl("Sketch", true), frame(axes) {}
  void Activate(ViewReorient reorient) override;
  void Deactivate(ViewReorient reorient, UpdateLevel level) override;
  int CalculateStatus() override;
  TovanOpen::Features::Feature* Feature() override;

  kernel::Frame frame;
  SketchFeatureImpl* feature = nullptr;
  std::vector<kernel::Wire> loops;  // in the sketch's own coordinates
  std::vector<TovanOpen::Tag> projected_from;
  int status_calculations = 0;

  // Sketches are allocated side by side, apart from the many other objects of an update, so that a walk over all
  // of a part's sketches (the plug-in's search for a free sketch name reads every sketch's name for each new sketch)
  // reads memory in order instead of objects scattered over the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* object, std::size_t size);
};

// A sketch with its feature, added to the work part's sketches.
SketchImpl* AddSketchToPart(const kernel::Frame& frame);

class SketchCollectionImpl : public TovanOpen::SketchCollection, public HostObject {
 public:
  explicit SketchCollectionImpl(PartImpl* part) : HostObject("SketchCollection", false), part_(part) {}
  iterator begin() override;
  iterator end() override;
  TovanOpen::SimpleSketchInPlaceBuilder* CreateSimpleSketchInPlaceBuilder() override;
  TovanOpen::SketchFindMovableObjectsBuilder* CreateFindMovableObjectsBuilder() override;
  TovanOpen::SketchProjectBuilder* CreateProjectBuilder(TovanOpen::Features::Feature* feature) override;

 protected:
  TovanOpen::Sketch* SketchAt(std::size_t position) override;

 private:
  PartImpl* part_;
};

class SimpleSketchInPlaceBuilderImpl : public BuilderImpl<TovanOpen::SimpleSketchInPlaceBuilder> {
 public:
  SimpleSketchInPlaceBuilderImpl() : BuilderImpl("SimpleSketchInPlaceBuilder", false) {}
  TovanOpen::TovanObject* Commit() override;
  void SetUseWorkPartOrigin(bool use) override;
  void SetCoordinateSystem(TovanOpen::CoordinateSystem* coordinate_system) override;
  TovanOpen::Point* SketchOrigin() override;
  void SetSketchOrigin(TovanOpen::Point* point) override;

  bool use_work_part_origin = true;
  TovanOpen::Tag coordinate_system = 0;
  PointImpl* own_origin = nullptr;  // the builder's own origin point, made with the builder
  TovanOpen::Tag origin = 0;        // the origin point set on the builder, 0 for the coordinate system's origin
  SketchImpl* sketch = nullptr;     // once committed
};

class FindMovableObjectsBuilderImpl : public BuilderImpl<TovanOpen::SketchFindMovableObjectsBuilder> {
 public:
  FindMovableObjectsBuilderImpl() : BuilderImpl("SketchFindMovableObjectsBuilder", false) {}
  TovanOpen::TovanObject* Commit() override;
  int commits = 0;
};

// The curves gathered by the rules added to a section, each with the feature it came from.
struct GatheredCurve {
  kernel::Wire wire;
  TovanOpen::Tag feature;
};

class SectionImpl : public TovanOpen::Section, public HostObject {
 public:
  SectionImpl() : HostObject("Section", false) {}
  void PrepareMappingData() override;
  void SetDistanceTolerance(double tolerance) override;
  void SetChainingTolerance(double tolerance) override;
  void SetAllowedEntityTypes(AllowTypes types) override;
  void AllowSelfIntersection(bool allow) override;
  void AllowDegenerateCurves(bool allow) override;
  void AddToSection(const std::vector<TovanOpen::SelectionIntentRule*>& rules, TovanOpen::TovanObject* seed,
                    TovanOpen::TovanObject* start_connector, TovanOpen::TovanObject* end_connector,
                    const TovanOpen::Point3d& help_point, Mode mode, bool chain_within_feature) override;
  void CleanMappingData() override;

  bool mapping_prepared = false;
  double distance_tolerance = 0;
  double chaining_tolerance = 0;
  int allowed_entity_types = 0;
  bool self_intersection_allowed = false;
  bool degenerate_curves_allowed = true;
  std::vector<GatheredCurve> curves;
  std::vector<TovanOpen::Tag> features;  // the features whose curves the section holds, in order
};

class SketchProjectBuilderImpl : public BuilderImpl<TovanOpen::SketchProjectBuilder> {
 public:
  explicit SketchProjectBuilderImpl(SketchImpl* active) : BuilderImpl("SketchProjectBuilder", false), sketch(active) {}
  TovanOpen::TovanObject* Commit() override;
  void SetTolerance(double value) override;
  TovanOpen::Section* Section() override;
  void SetProjectAsDumbFixedCurves(bool dumb) override;

  SketchImpl* sketch;  // the sketch that was active when the builder was made
  SectionImpl* section = nullptr;
  double tolerance = 0;
  bool dumb_fixed_curves = true;
};

// Owned and deleted by whoever asked for it; its destructor tells the session.
class RuleOptionsImpl : public TovanOpen::SelectionIntentRuleOptions, public HostObject {
 public:
  RuleOptionsImpl();
  ~RuleOptionsImpl() override;
  void SetSelectedFromInactive(bool selected) override;
  bool selected_from_inactive = true;

 private:
  unsigned generation_;
};

class CurveFeatureRuleImpl : public TovanOpen::CurveFeatureRule, public HostObject {
 public:
  explicit CurveFeatureRuleImpl(std::vector<TovanOpen::Tag> selected)
      : HostObject("CurveFeatureRule", false), features(std::move(selected)) {}
  std::vector<TovanOpen::Tag> features;
};

class ScRuleFactoryImpl : public TovanOpen::ScRuleFactory, public HostObject {
 public:
  ScRuleFactoryImpl() : HostObject("ScRuleFactory", false) {}
  TovanOpen::SelectionIntentRuleOptions* CreateRuleOptions() override;
  TovanOpen::CurveFeatureRule* CreateRuleCurveFeature(const std::vector<TovanOpen::Features::Feature*>& features,
                                                      TovanOpen::DisplayableObject* seed,
                                                      TovanOpen::SelectionIntentRuleOptions* options) override;
};

}  // namespace standin::internal
