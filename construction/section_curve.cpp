#include "construction/section_curve.h"

#include "feature/destroy_guard.h"
#include "feature/feature_inputs.h"
#include "feature/generated_names.h"
#include "feature/reporting.h"

namespace centerline {
namespace {

constexpr TovanOpen::SmartObject::UpdateOption kUpdateOption{1};

// The base plane only orients the builder; the cut is made by the datum plane in the section planes list.
constexpr TovanOpen::Point3d kBasePlaneOrigin{0.0, 0.0, 0.0};
constexpr TovanOpen::Vector3d kBasePlaneNormal{0.0, 0.0, 1.0};

constexpr double kCurveFitTolerance = 0.01;
constexpr double kCurveFitAngleTolerance = 0.5;
constexpr double kChordalTolerance = 0.01;

}  // namespace

int CreateSectionCurveFeature(TovanOpen::Features::CustomFeature* custom_feature,
                              TovanOpen::Features::DatumPlaneFeature* datum_plane_feature,
                              TovanOpen::Features::Feature** section_curve_feature) {
  TovanOpen::Session* session = TovanOpen::Session::GetSession();
  TovanOpen::Part* work_part = session->Parts()->Work();

  if (custom_feature == nullptr || datum_plane_feature == nullptr || section_curve_feature == nullptr) {
    LogFeatureDiagnostic(custom_feature, kSectionCurveInvalidInputs);
    return kInvalidInputResult;
  }

  TovanOpen::DatumPlane* datum_plane = datum_plane_feature->DatumPlane();
  if (datum_plane == nullptr) {
    LogFeatureDiagnostic(custom_feature, kSectionCurveInvalidDatumPlane);
    return kInvalidInputResult;
  }

  FeatureInputs inputs;
  ReadFeatureInputs(custom_feature, &inputs.selected_body, &inputs.segment_curve, &inputs.segment_index);
  if (inputs.selected_body == nullptr) {
    LogFeatureDiagnostic(custom_feature, kSectionCurveInvalidBody);
    return kInvalidInputResult;
  }

  // Declared before the builder's guard, so that an exception passing through releases the builder first.
  TemporaryPlaneGuard base_plane_guard;
  BuilderGuard builder_guard;
  TovanOpen::Features::SectionCurveBuilder* builder =
      work_part->Features()->CreateSectionCurveBuilder(*section_curve_feature);
  builder_guard.Hold(builder);

  try {
    TovanOpen::Plane* base_plane = work_part->Planes()->CreatePlane(kBasePlaneOrigin, kBasePlaneNormal, kUpdateOption);
    base_plane_guard.Hold(base_plane);
    builder->SetBasePlane(base_plane);

    builder->CurveFitData()->SetTolerance(kCurveFitTolerance);
    builder->CurveFitData()->SetAngleTolerance(kCurveFitAngleTolerance);
    builder->SetChordalTolerance(kChordalTolerance);

    builder->ObjectsToSection()->Add(inputs.selected_body);
    builder->SectionPlanes()->Add(datum_plane);

    auto* committed = dynamic_cast<TovanOpen::Features::SectionCurve*>(builder->Commit());
    if (committed == nullptr) {
      builder_guard.Destroy();
      base_plane_guard.Destroy();
      LogFeatureDiagnostic(custom_feature, kSectionCurveUnexpectedCommit);
      return kInvalidInputResult;
    }
    // Handed to the caller only once it bears its generated name: a declared feature without it could never be
    // recognised again, and every later update of the instance would stop at it.
    committed->AssignName(kSectionCurveFeatureName);
    *section_curve_feature = committed;

    builder_guard.Destroy();
    base_plane_guard.Destroy();
    committed->HideBody();
  } catch (const TovanOpen::TovanException& exception) {
    builder_guard.Destroy();
    base_plane_guard.Destroy();
    return ReportHostException(session, exception);
  }
  return 0;
}

}  // namespace centerline
