/*
 * Places a datum plane at the middle of the segment curve, facing along the straight line between
 * the curve's end points. CreateSectionDatumPlane works in two stages: it first reads and checks
 * the inputs and derives the direction with UnitDirection, refusing bad ones with a diagnostic,
 * and only then makes the builder. From then on a guard owns the builder, while the plane is set
 * up, committed, stored for the caller and named, in that order.
 */
#include "construction/section_datum_plane.h"

#include <cmath>
#include <optional>
#include <vector>

#include "feature/destroy_guard.h"
#include "feature/feature_inputs.h"
#include "feature/generated_names.h"
#include "feature/reporting.h"
#include "feature/segment_points.h"
#include "vector/vector_operations.h"

namespace centerline {
namespace {

using TovanOpen::Point3d;
using TovanOpen::Vector3d;

constexpr double kMidCurveFraction = 0.5;
constexpr TovanOpen::SmartObject::UpdateOption kUpdateOption{1};
constexpr TovanOpen::Scalar::DimensionalityType kScalarDimensionality{0};

// Plane setup of the builder's plane: defined by a point and a normal direction.
constexpr int kPointAndDirectionDefinition = 1;
constexpr int kSolutionVariant = 22;
constexpr int kKeepNormalSense = 0;

bool IsFinite(const Point3d& p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }

bool IsFinite(const Vector3d& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

}  // namespace

// Points (0, 0, 0) and (3, 0, 4) give the difference (3, 0, 4), length 5 and factor 0.2, hence
// (0.6, 0, 0.8). The length is not checked here, so the caller must test the result.
Vector3d UnitDirection(const Point3d& first, const Point3d& second) {
  const Vector3d difference{second.X - first.X, second.Y - first.Y, second.Z - first.Z};
  const double length =
      std::sqrt(difference.X * difference.X + difference.Y * difference.Y + difference.Z * difference.Z);
  return ScaleVector(difference, std::pow(length, -1.0));
}

int CreateSectionDatumPlane(TovanOpen::Features::CustomFeature* custom_feature,
                            TovanOpen::Features::DatumPlaneFeature** datum_plane_feature) {
  TovanOpen::Session* session = TovanOpen::Session::GetSession();
  TovanOpen::Part* work_part = session->Parts()->Work();

  // A null custom_feature yields only the result code, because LogFeatureDiagnostic skips a null
  // feature.
  if (custom_feature == nullptr || datum_plane_feature == nullptr) {
    LogFeatureDiagnostic(custom_feature, kDatumPlaneInvalidInputs);
    return kInvalidInputResult;
  }

  FeatureInputs inputs;
  ReadFeatureInputs(custom_feature, &inputs.selected_body, &inputs.segment_curve, &inputs.segment_index);
  // Still null from the struct's default when an attribute is missing, and null as well when the
  // attribute's object is not a curve.
  if (inputs.segment_curve == nullptr) {
    LogFeatureDiagnostic(custom_feature, kDatumPlaneInvalidCurve);
    return kInvalidInputResult;
  }

  // A segment whose chord has no finite direction is refused before any host object is made, so that no infinite
  // or undefined vector reaches the host.
  const std::optional<SegmentPoints> segment = ReadSegmentPoints(inputs.segment_curve);
  if (!segment || !IsFinite(segment->start) || !IsFinite(segment->end)) {
    LogFeatureDiagnostic(custom_feature, kDatumPlaneInvalidCurve);
    return kInvalidInputResult;
  }
  const Point3d midpoint = SegmentMidpoint(*segment);
  const Vector3d chord_direction = UnitDirection(segment->start, segment->end);
  // Finite end points do not guarantee a usable result. Coincident points give zero times
  // infinity, which is not a number. Points 1e200 apart overflow the squared length to infinity,
  // whose power -1 is 0, so the direction becomes a zero vector that passes IsFinite; the
  // comparison with 0.0 catches that case.
  if (!IsFinite(midpoint) || !IsFinite(chord_direction) ||
      (chord_direction.X == 0.0 && chord_direction.Y == 0.0 && chord_direction.Z == 0.0)) {
    LogFeatureDiagnostic(custom_feature, kDatumPlaneInvalidCurve);
    return kInvalidInputResult;
  }

  BuilderGuard builder_guard;
  // The caller's pointer is read here as well as written later, so it must be initialised;
  // EnsureConstructionFeatures passes null. The call stands outside the try block, so a host
  // exception from it reaches the caller instead of becoming an error code.
  TovanOpen::Features::DatumPlaneBuilder* builder =
      work_part->Features()->CreateDatumPlaneBuilder(*datum_plane_feature);
  builder_guard.Hold(builder);

  std::vector<TovanOpen::TovanObject*> plane_geometry;
  try {
    TovanOpen::Direction* direction =
        work_part->Directions()->CreateDirection(midpoint, chord_direction, kUpdateOption);

    TovanOpen::Plane* plane = builder->GetPlane();
    plane->SetDefinitionKind(kPointAndDirectionDefinition);
    plane->SetSolutionVariant(kSolutionVariant);

    TovanOpen::Scalar* scalar =
        work_part->Scalars()->CreateScalar(kMidCurveFraction, kScalarDimensionality, kUpdateOption);
    // This point is made from the curve itself, whereas the direction starts at the chord's
    // midpoint. On a bent segment the two differ: a half circle from (0, 0, 0) to (2, 0, 0) has
    // its chord midpoint at (1, 0, 0), which is off the curve.
    TovanOpen::Point* mid_curve_point = work_part->Points()->CreatePoint(inputs.segment_curve, scalar, kUpdateOption);
    plane_geometry.push_back(mid_curve_point);
    plane_geometry.push_back(direction);
    plane->SetDefiningObjects(plane_geometry);
    plane->SetNormalSense(kKeepNormalSense);
    plane->Recompute();
    plane->ResetOffset();
    plane->Recompute();

    builder->SetResizeDuringUpdate(true);
    builder->SetParentFeatureInternal(false);
    auto* committed = dynamic_cast<TovanOpen::Features::DatumPlaneFeature*>(builder->CommitFeature());
    if (committed == nullptr) {
      builder_guard.Destroy();
      LogFeatureDiagnostic(custom_feature, kDatumPlaneUnexpectedCommit);
      return kInvalidInputResult;
    }
    *datum_plane_feature = committed;
    // FindConstructionFeatures recognises the feature by this name on later updates. The feature
    // is already stored, so an exception from here on returns the host's error code along with a
    // non-null feature.
    committed->AssignName(kDatumPlaneFeatureName);

    TovanOpen::DatumPlane* datum_plane = committed->DatumPlane();
    datum_plane->SetReverseSection(false);
    datum_plane->RedisplayObject();

    builder_guard.Destroy();
  } catch (const TovanOpen::TovanException& exception) {
    // Does nothing when the builder was already released. If the release inside the try block was
    // what threw, the guard still holds the builder and this is a second attempt; should that
    // throw too, the guard's destructor makes the last one.
    builder_guard.Destroy();
    return ReportHostException(session, exception);
  }
  return 0;
}

}  // namespace centerline
