// Builders, features and the feature builders that the plug-in uses.
#pragma once

#include "host/core_types.h"
#include "host/geometry_objects.h"

namespace TovanOpen {

// A builder is set up, committed, and destroyed exactly once by whoever created it.
class Builder : public TaggedObject {
 public:
  // Makes the builder's object and gives it back.
  virtual TovanObject* Commit() = 0;
  // Ends the builder; it must not be used afterwards.
  virtual void Destroy() = 0;
};

namespace GeometricUtilities {

class CurveFitData {
 public:
  virtual void SetTolerance(double tolerance) = 0;
  virtual void SetAngleTolerance(double tolerance) = 0;

 protected:
  virtual ~CurveFitData() = default;
};

}  // namespace GeometricUtilities

namespace Features {

class Feature : public DisplayableObject {
 public:
  enum DiagnosticType : int {};

  // Attaches a diagnostic to the feature.
  virtual void LogDiagnostic(int code, const char* message, DiagnosticType type) = 0;
  // Hides the bodies or curves that the feature produces.
  virtual void HideBody() = 0;
};

class FeatureBuilder : public Builder {
 public:
  virtual Feature* CommitFeature() = 0;
  virtual void SetParentFeatureInternal(bool internal) = 0;
};

class DatumPlaneFeature : public Feature {
 public:
  virtual TovanOpen::DatumPlane* DatumPlane() = 0;
};

// A feature holding the curves in which its section planes cut its objects.
class SectionCurve : public Feature {};

class SketchFeature : public Feature {};

class DatumPlaneBuilder : public FeatureBuilder {
 public:
  virtual Plane* GetPlane() = 0;
  virtual void SetResizeDuringUpdate(bool resize) = 0;
};

class SectionCurveBuilder : public FeatureBuilder {
 public:
  virtual void SetBasePlane(ISurface* plane) = 0;
  virtual GeometricUtilities::CurveFitData* CurveFitData() = 0;
  virtual void SetChordalTolerance(double tolerance) = 0;
  virtual SelectObjectList* ObjectsToSection() = 0;
  virtual SelectObjectList* SectionPlanes() = 0;
};

class FeatureCollection {
 public:
  // A builder that edits `feature`, or makes a new datum plane feature when it is null.
  virtual DatumPlaneBuilder* CreateDatumPlaneBuilder(Feature* feature) = 0;
  // A builder that edits `feature`, or makes a new section curve feature when it is null.
  virtual SectionCurveBuilder* CreateSectionCurveBuilder(Feature* feature) = 0;

 protected:
  virtual ~FeatureCollection() = default;
};

}  // namespace Features
}  // namespace TovanOpen
