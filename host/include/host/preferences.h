// Session preferences; the sketch preferences are shared by all sketching in the running host.
#pragma once

#include "host/core_types.h"

namespace TovanOpen {
namespace Preferences {

class SketchPreferences {
 public:
  // It has no enumerators but a fixed underlying type, so a value is made from a number with
  // braces or a cast; a plain int does not convert implicitly.
  enum DimensionLabelType : int {};

 protected:
  // Being protected, it stops callers from deleting the object through this interface.
  virtual ~SketchPreferences() = default;
};

// There are setters only: code that changes a setting cannot read the earlier value here in order
// to put it back afterwards, and the change reaches later sketching in the same session.
class SessionSketch {
 public:
  virtual void SetCreateInferredConstraints(bool create) = 0;
  virtual void SetContinuousAutoDimensioning(bool enabled) = 0;
  virtual void SetDimensionLabel(SketchPreferences::DimensionLabelType label) = 0;
  virtual void SetTextSizeFixed(bool fixed) = 0;
  virtual void SetFixedTextSize(double size) = 0;
  virtual void SetDisplayParenthesesOnReferenceDimensions(bool display) = 0;
  virtual void SetDisplayReferenceGeometry(bool display) = 0;
  virtual void SetDisplayShadedRegions(bool display) = 0;
  virtual void SetFindMovableObjects(bool find) = 0;
  virtual void SetConstraintSymbolSize(double size) = 0;
  virtual void SetDisplayObjectColor(bool display) = 0;
  virtual void SetDisplayObjectName(bool display) = 0;
  virtual void SetEditDimensionOnCreation(bool edit) = 0;
  virtual void SetCreateDimensionForTypedValues(bool create) = 0;
  virtual void SetSectionView(bool section_view) = 0;

 protected:
  virtual ~SessionSketch() = default;
};

class SessionPreferences {
 public:
  virtual SessionSketch* Sketch() = 0;

 protected:
  virtual ~SessionPreferences() = default;
};

}  // namespace Preferences
}  // namespace TovanOpen
