#include "sketch/section_sketch.h"

#include <optional>
#include <vector>

#include "feature/destroy_guard.h"
#include "feature/feature_inputs.h"
#include "feature/generated_names.h"
#include "feature/reporting.h"
#include "feature/segment_points.h"
#include "sketch/placement_frame.h"
#include "sketch/projection.h"
#include "sketch/unique_sketch_name.h"

namespace centerline {
namespace {

using TovanOpen::Point3d;
using TovanOpen::Preferences::SessionSketch;
using TovanOpen::Preferences::SketchPreferences;

constexpr TovanOpen::Session::MarkVisibility kUndoMarkVisibility{1};
constexpr char kUndoMarkName[] = "update";
constexpr TovanOpen::Sketch::ViewReorient kViewReorient{0};
constexpr TovanOpen::Sketch::UpdateLevel kDeactivateUpdateLevel{1};

// The sketch preferences that every new section sketch sets, for the rest of the host's run.
constexpr bool kCreateInferredConstraints = false;
constexpr bool kContinuousAutoDimensioning = false;
constexpr SketchPreferences::DimensionLabelType kDimensionLabel{0};
constexpr bool kTextSizeFixed = false;
constexpr double kFixedTextSize = 3.0;
constexpr bool kDisplayParenthesesOnReferenceDimensions = true;
constexpr bool kDisplayReferenceGeometry = false;
constexpr bool kDisplayShadedRegions = true;
constexpr bool kFindMovableObjects = true;
constexpr double kConstraintSymbolSize = 3.0;
constexpr bool kDisplayObjectColor = false;
constexpr bool kDisplayObjectName = true;
constexpr bool kEditDimensionOnCreation = true;
constexpr bool kCreateDimensionForTypedValues = true;
constexpr bool kSectionView = false;

// Listing-window lines for a commit that did not give what the in-place builder promises; the result is then 1.
constexpr char kCommittedObjectNotSketch[] = "Unable to create sketch feature. The committed object is not a sketch";
constexpr char kSketchFeatureNotSketchFeature[] =
    "Unable to create sketch feature. The feature of the committed sketch is not a sketch feature";
constexpr int kUnexpectedCommitResult = 1;

// The session's sketch preferences, reached afresh for each setter.
SessionSketch* SketchPreferencesOf(TovanOpen::Session* session) { return session->Preferences()->Sketch(); }

void SetPreferencesBeforeCommit(TovanOpen::Session* session) {
  SketchPreferencesOf(session)->SetCreateInferredConstraints(kCreateInferredConstraints);
  SketchPreferencesOf(session)->SetContinuousAutoDimensioning(kContinuousAutoDimensioning);
  SketchPreferencesOf(session)->SetDimensionLabel(kDimensionLabel);
  SketchPreferencesOf(session)->SetTextSizeFixed(kTextSizeFixed);
  SketchPreferencesOf(session)->SetFixedTextSize(kFixedTextSize);
  SketchPreferencesOf(session)->SetDisplayParenthesesOnReferenceDimensions(kDisplayParenthesesOnReferenceDimensions);
  SketchPreferencesOf(session)->SetDisplayReferenceGeometry(kDisplayReferenceGeometry);
  SketchPreferencesOf(session)->SetDisplayShadedRegions(kDisplayShadedRegions);
  SketchPreferencesOf(session)->SetFindMovableObjects(kFindMovableObjects);
  SketchPreferencesOf(session)->SetConstraintSymbolSize(kConstraintSymbolSize);
  SketchPreferencesOf(session)->SetDisplayObjectColor(kDisplayObjectColor);
  SketchPreferencesOf(session)->SetDisplayObjectName(kDisplayObjectName);
  SketchPreferencesOf(session)->SetEditDimensionOnCreation(kEditDimensionOnCreation);
  SketchPreferencesOf(session)->SetCreateDimensionForTypedValues(kCreateDimensionForTypedValues);
}

// Deactivates the sketch when the session still has it active; used on the way out of a caught host exception.
// Whatever this throws is dropped, so that the operation reports the exception that it caught and no other.
void DeactivateIfStillActive(TovanOpen::Session* session, TovanOpen::Sketch* sketch) noexcept {
  try {
    if (session->ActiveSketch() == sketch) sketch->Deactivate(kViewReorient, kDeactivateUpdateLevel);
  } catch (...) {
    // Dropped: the caught host exception is the one to report.
  }
}

// Holds the activated sketch while an exception other than a host exception may leave the operation, and
// deactivates it then, dropping whatever the deactivation throws. The caught host exception's path lets go of it
// first and deactivates it itself.
class ActivatedSketchGuard {
 public:
  ActivatedSketchGuard() = default;
  ActivatedSketchGuard(const ActivatedSketchGuard&) = delete;
  ActivatedSketchGuard& operator=(const ActivatedSketchGuard&) = delete;

  ~ActivatedSketchGuard() {
    if (sketch_ == nullptr) return;
    try {
      sketch_->Deactivate(kViewReorient, kDeactivateUpdateLevel);
    } catch (...) {
      // Dropped: a destructor must not throw while another exception unwinds.
    }
  }

  void Hold(TovanOpen::Sketch* sketch) noexcept { sketch_ = sketch; }
  void LetGo() noexcept { sketch_ = nullptr; }

 private:
  TovanOpen::Sketch* sketch_ = nullptr;
};

}  // namespace

int CreateSectionSketch(TovanOpen::Features::CustomFeature* custom_feature,
                        TovanOpen::Features::DatumPlaneFeature* datum_plane_feature,
                        TovanOpen::Features::Feature* section_curve_feature,
                        TovanOpen::Features::Feature** sketch_feature) {
  // No feature to take a diagnostic: nothing to do and nothing to say.
  if (custom_feature == nullptr) return 0;

  TovanOpen::Session* session = TovanOpen::Session::GetSession();
  TovanOpen::Part* work_part = session->Parts()->Work();

  if (datum_plane_feature == nullptr || section_curve_feature == nullptr || sketch_feature == nullptr) {
    LogFeatureDiagnostic(custom_feature, kSketchInvalidInput);
    return 0;
  }
  if (session->ActiveSketch() != nullptr) {
    LogFeatureDiagnostic(custom_feature, kSketchAnotherBeingEdited);
    return 0;
  }
  FeatureInputs inputs;
  ReadFeatureInputs(custom_feature, &inputs.selected_body, &inputs.segment_curve, &inputs.segment_index);
  if (inputs.segment_curve == nullptr) {
    LogFeatureDiagnostic(custom_feature, kSketchInvalidInput);
    return 0;
  }

  const TovanOpen::TovanString sketch_name = MakeUniqueSketchName();
  TovanOpen::DatumPlane* datum_plane = datum_plane_feature->DatumPlane();

  // Declared outside the guarded region so that a caught host exception finds them, and in this order so that an
  // exception passing through destroys the builders before the sketch is deactivated, as the normal path does.
  ActivatedSketchGuard activated_sketch;
  BuilderGuard in_place_builder_guard;
  BuilderGuard find_movable_builder_guard;
  // The sketch from the moment its activation is asked for: a host exception from then on deactivates it if it is
  // active, since no sketch was active when the operation began.
  TovanOpen::Sketch* sketch_to_deactivate = nullptr;
  int result = 0;
  try {
    if (*sketch_feature != nullptr) return 0;

    TovanOpen::SimpleSketchInPlaceBuilder* in_place_builder = work_part->Sketches()->CreateSimpleSketchInPlaceBuilder();
    in_place_builder_guard.Hold(in_place_builder);
    in_place_builder->SetUseWorkPartOrigin(false);

    // A curve whose location list cannot say where the segment starts and ends is refused like a missing one.
    const std::optional<SegmentPoints> segment = ReadSegmentPoints(inputs.segment_curve);
    if (!segment) {
      in_place_builder_guard.Destroy();
      LogFeatureDiagnostic(custom_feature, kSketchInvalidInput);
      return 0;
    }
    const Point3d midpoint = SegmentMidpoint(*segment);
    TovanOpen::Point* midpoint_point = work_part->Points()->CreatePoint(midpoint);

    in_place_builder->SetCoordinateSystem(CreateSketchCoordinateSystem(midpoint_point, segment->end, datum_plane));
    in_place_builder->SetSketchOrigin(in_place_builder->SketchOrigin());

    SetPreferencesBeforeCommit(session);

    auto* sketch = dynamic_cast<TovanOpen::Sketch*>(in_place_builder->Commit());
    if (sketch == nullptr) {
      in_place_builder_guard.Destroy();
      WriteListingWindowLine(session, kCommittedObjectNotSketch);
      return kUnexpectedCommitResult;
    }
    sketch->AssignName(sketch_name);

    auto* new_sketch_feature = dynamic_cast<TovanOpen::Features::SketchFeature*>(sketch->Feature());
    if (new_sketch_feature == nullptr) {
      in_place_builder_guard.Destroy();
      WriteListingWindowLine(session, kSketchFeatureNotSketchFeature);
      return kUnexpectedCommitResult;
    }
    // Named before it is handed out, so that a failed naming never leaves the caller a feature that later updates
    // could not recognise.
    new_sketch_feature->AssignName(kSketchFeatureName);
    *sketch_feature = new_sketch_feature;

    const TovanOpen::Session::UndoMarkId mark = session->SetUndoMark(kUndoMarkVisibility, kUndoMarkName);
    session->UpdateManager()->DoUpdate(mark);

    sketch_to_deactivate = sketch;
    sketch->Activate(kViewReorient);
    activated_sketch.Hold(sketch);
    SketchPreferencesOf(session)->SetFindMovableObjects(kFindMovableObjects);

    // A failed projection has reported itself; the sketch is still finished and deactivated.
    result = ProjectSectionCurves(section_curve_feature);

    TovanOpen::SketchFindMovableObjectsBuilder* find_movable_builder =
        work_part->Sketches()->CreateFindMovableObjectsBuilder();
    find_movable_builder_guard.Hold(find_movable_builder);
    find_movable_builder->Commit();
    find_movable_builder_guard.Destroy();

    in_place_builder_guard.Destroy();

    session->CleanUpFacetedFacesAndEdges();
    TovanOpen::Sketch* active_sketch = session->ActiveSketch();
    if (active_sketch != nullptr) active_sketch->CalculateStatus();
    SketchPreferencesOf(session)->SetSectionView(kSectionView);

    sketch->Deactivate(kViewReorient, kDeactivateUpdateLevel);
    activated_sketch.LetGo();
  } catch (const TovanOpen::TovanException& exception) {
    // Builders first and the sketch after them, as on the normal path; a sketch left active would refuse every later
    // instance's sketch.
    activated_sketch.LetGo();
    find_movable_builder_guard.Destroy();
    in_place_builder_guard.Destroy();
    if (sketch_to_deactivate != nullptr) DeactivateIfStillActive(session, sketch_to_deactivate);
    return ReportHostException(session, exception);
  }
  return result;
}

}  // namespace centerline
