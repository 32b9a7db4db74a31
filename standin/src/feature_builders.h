// Features and their builders: the diagnostics and hidden state every feature has, plain features, datum plane
// features with their DatumPlane, section curve features with the wires of their cut, the curve fit data, the datum
// plane builder, the section curve builder and the feature collection that makes them.
#pragma once

#include <string>
#include <vector>

#include "geometry_objects.h"
#include "host/features.h"
#include "object_mixins.h"
#include "standin/driver.h"

namespace standin::internal {

// What every feature holds besides its interface.
class FeatureState {
 public:
  virtual ~FeatureState() = default;
  std::vector<Diagnostic> diagnostics;
  bool hidden = false;
};

template <typename Interface>
class FeatureImpl : public DisplayableImpl<Interface>, public FeatureState {
 public:
  using DisplayableImpl<Interface>::DisplayableImpl;

  void LogDiagnostic(int code, const char* message, TovanOpen::Features::Feature::DiagnosticType type) override {
    this->Call("Feature::LogDiagnostic", code, message, type);
    diagnostics.push_back(Diagnostic{code, message == nullptr ? "" : message, static_cast<int>(type)});
  }
  void HideBody() override {
    this->Call("Feature::HideBody");
    hidden = true;
  }
};

// A feature of no particular type.
class PlainFeatureImpl : public FeatureImpl<TovanOpen::Features::Feature> {
 public:
  PlainFeatureImpl() : FeatureImpl("Feature", true) {}
};

class DatumPlaneFeatureImpl : public FeatureImpl<TovanOpen::Features::DatumPlaneFeature> {
 public:
  DatumPlaneFeatureImpl() : FeatureImpl("DatumPlaneFeature", true) {}
  TovanOpen::DatumPlane* DatumPlane() override;
  DatumPlaneImpl* plane = nullptr;  // owned by the table
};

// One closed or open chain of a section, with the normal of the plane it lies in.
struct SectionLoop {
  kernel::Wire wire;
  Vector3d normal;
};

class SectionCurveImpl : public FeatureImpl<TovanOpen::Features::SectionCurve> {
 public:
  SectionCurveImpl() : FeatureImpl("SectionCurve", true) {}
  // Cuts every listed body with every listed plane again.
  void Evaluate();

  std::vector<TovanOpen::Tag> bodies;
  std::vector<TovanOpen::Tag> planes;
  std::vector<SectionLoop> loops;  // in model space
};

class CurveFitDataImpl : public TovanOpen::GeometricUtilities::CurveFitData, public HostObject {
 public:
  CurveFitDataImpl() : HostObject("CurveFitData", false) {}
  void SetTolerance(double value) override;
  void SetAngleTolerance(double value) override;
  double tolerance = 0;
  double angle_tolerance = 0;
};

class DatumPlaneBuilderImpl : public BuilderImpl<TovanOpen::Features::DatumPlaneBuilder> {
 public:
  explicit DatumPlaneBuilderImpl(DatumPlaneFeatureImpl* edited);
  TovanOpen::TovanObject* Commit() override;
  TovanOpen::Features::Feature* CommitFeature() override;
  void SetParentFeatureInternal(bool internal) override;
  TovanOpen::Plane* GetPlane() override;
  void SetResizeDuringUpdate(bool resize) override;

  DatumPlaneFeatureImpl* DoCommit();

  DatumPlaneFeatureImpl* feature;  // the edited or committed feature, null before a first commit
  PlaneImpl* plane = nullptr;
  bool resize_during_update = false;
  bool parent_feature_internal = true;
};

class SectionCurveBuilderImpl : public BuilderImpl<TovanOpen::Features::SectionCurveBuilder> {
 public:
  explicit SectionCurveBuilderImpl(SectionCurveImpl* edited);
  TovanOpen::TovanObject* Commit() override;
  TovanOpen::Features::Feature* CommitFeature() override;
  void SetParentFeatureInternal(bool internal) override;
  void SetBasePlane(TovanOpen::ISurface* surface) override;
  TovanOpen::GeometricUtilities::CurveFitData* CurveFitData() override;
  void SetChordalTolerance(double tolerance) override;
  TovanOpen::SelectObjectList* ObjectsToSection() override;
  TovanOpen::SelectObjectList* SectionPlanes() override;

  SectionCurveImpl* DoCommit();

  SectionCurveImpl* feature;
  TovanOpen::Tag base_plane = 0;
  CurveFitDataImpl* curve_fit = nullptr;
  double chordal_tolerance = 0;
  SelectObjectListImpl* objects_to_section = nullptr;
  SelectObjectListImpl* section_planes = nullptr;
  bool parent_feature_internal = true;
};

class FeatureCollectionImpl : public TovanOpen::Features::FeatureCollection, public HostObject {
 public:
  FeatureCollectionImpl() : HostObject("FeatureCollection", false) {}
  TovanOpen::Features::DatumPlaneBuilder* CreateDatumPlaneBuilder(TovanOpen::Features::Feature* feature) override;
  TovanOpen::Features::SectionCurveBuilder* CreateSectionCurveBuilder(TovanOpen::Features::Feature* feature) override;
};

// Cuts the solid by the plane in the kernel, timing it for SectionSeconds.
std::vector<kernel::Wire> TimedSection(const kernel::SolidShape& solid, const kernel::PlaneGeometry& plane);

}  // namespace standin::internal
