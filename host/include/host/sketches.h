// Sketches, their builders, sections and selection rules.
#pragma once

#include <cstddef>
#include <vector>

#include "host/core_types.h"
#include "host/features.h"
#include "host/geometry_objects.h"

namespace TovanOpen {

class Sketch : public DisplayableObject {
 public:
  enum ViewReorient : int {};
  enum UpdateLevel : int {};

  // Makes the sketch the session's active sketch; only one sketch can be active at a time.
  virtual void Activate(ViewReorient reorient) = 0;
  virtual void Deactivate(ViewReorient reorient, UpdateLevel level) = 0;
  // Works out how far the sketch's geometry is constrained; returns the number of remaining degrees of freedom.
  virtual int CalculateStatus() = 0;
  // The sketch's feature.
  virtual Features::Feature* Feature() = 0;
};

class SimpleSketchInPlaceBuilder : public Builder {
 public:
  virtual void SetUseWorkPartOrigin(bool use) = 0;
  virtual void SetCoordinateSystem(CoordinateSystem* coordinate_system) = 0;
  // The builder's own origin point.
  virtual Point* SketchOrigin() = 0;
  virtual void SetSketchOrigin(Point* origin) = 0;
};

class SketchFindMovableObjectsBuilder : public Builder {};

class SelectionIntentRule {
 protected:
  virtual ~SelectionIntentRule() = default;
};

class CurveFeatureRule : public SelectionIntentRule {};

// Options for making a rule; owned by whoever asked the factory for them, who deletes them.
class SelectionIntentRuleOptions {
 public:
  virtual ~SelectionIntentRuleOptions() = default;
  virtual void SetSelectedFromInactive(bool selected) = 0;
};

class ScRuleFactory {
 public:
  virtual SelectionIntentRuleOptions* CreateRuleOptions() = 0;
  // A rule that selects the curves of the listed features.
  virtual CurveFeatureRule* CreateRuleCurveFeature(const std::vector<Features::Feature*>& features,
                                                   DisplayableObject* seed, SelectionIntentRuleOptions* options) = 0;

 protected:
  virtual ~ScRuleFactory() = default;
};

// A chain of curves gathered by rules.
class Section {
 public:
  enum AllowTypes : int {};
  enum Mode : int {};

  virtual void PrepareMappingData() = 0;
  virtual void SetDistanceTolerance(double tolerance) = 0;
  virtual void SetChainingTolerance(double tolerance) = 0;
  virtual void SetAllowedEntityTypes(AllowTypes types) = 0;
  virtual void AllowSelfIntersection(bool allow) = 0;
  virtual void AllowDegenerateCurves(bool allow) = 0;
  virtual void AddToSection(const std::vector<SelectionIntentRule*>& rules, TovanObject* seed,
                            TovanObject* start_connector, TovanObject* end_connector, const Point3d& help_point,
                            Mode mode, bool chain_within_feature) = 0;
  virtual void CleanMappingData() = 0;

 protected:
  virtual ~Section() = default;
};

// Projects the curves of its section into the active sketch.
class SketchProjectBuilder : public Builder {
 public:
  virtual void SetTolerance(double tolerance) = 0;
  virtual TovanOpen::Section* Section() = 0;
  virtual void SetProjectAsDumbFixedCurves(bool dumb) = 0;
};

// The sketches of a part, in creation order.
class SketchCollection {
 public:
  class iterator {
   public:
    iterator(SketchCollection* collection, std::size_t position) : collection_(collection), position_(position) {}

    Sketch* operator*() const { return collection_->SketchAt(position_); }
    iterator& operator++() {
      ++position_;
      return *this;
    }
    bool operator==(const iterator& other) const {
      return collection_ == other.collection_ && position_ == other.position_;
    }
    bool operator!=(const iterator& other) const { return !(*this == other); }

   private:
    SketchCollection* collection_;
    std::size_t position_;
  };

  virtual iterator begin() = 0;
  virtual iterator end() = 0;
  virtual SimpleSketchInPlaceBuilder* CreateSimpleSketchInPlaceBuilder() = 0;
  virtual SketchFindMovableObjectsBuilder* CreateFindMovableObjectsBuilder() = 0;
  // A projection builder on the active sketch; `feature` is an existing projection to edit, or null.
  virtual SketchProjectBuilder* CreateProjectBuilder(Features::Feature* feature) = 0;

 protected:
  virtual ~SketchCollection() = default;
  // The sketch at a position between begin and end.
  virtual Sketch* SketchAt(std::size_t position) = 0;
};

}  // namespace TovanOpen
