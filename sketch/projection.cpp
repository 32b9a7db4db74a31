/*
 * Adds the curves of one feature to the active sketch through a projection builder. The feature is
 * wrapped in a selection rule, the rule goes into the builder's section, and the commit makes the
 * curves. No sketch is passed in, so the caller must have activated the target first, as
 * CreateSectionSketch does. A nonzero return does not stop that caller, which still finishes and
 * deactivates its sketch.
 */
#include "sketch/projection.h"

#include <memory>
#include <vector>

#include "feature/destroy_guard.h"
#include "feature/reporting.h"

namespace centerline {
namespace {

constexpr double kBuilderTolerance = 0.01;
constexpr double kDistanceTolerance = 0.01;
// Deliberately a little below the distance tolerance.
constexpr double kChainingTolerance = 0.0095;
constexpr TovanOpen::Section::AllowTypes kAllowedEntityTypes{3};
constexpr bool kSelectedFromInactive = false;
constexpr bool kAllowSelfIntersection = true;
constexpr bool kAllowDegenerateCurves = false;
constexpr TovanOpen::Section::Mode kSectionMode{0};
constexpr bool kChainWithinFeature = false;
constexpr TovanOpen::Point3d kHelpPoint{0.0, 0.0, 0.0};
// The projected curves stay tied to the section curve feature rather than becoming fixed copies.
constexpr bool kProjectAsDumbFixedCurves = false;

}  // namespace

int ProjectSectionCurves(TovanOpen::Features::Feature* section_curve_feature) {
  // These lookups stand before the try block, so a host exception from them reaches the caller
  // unreported.
  TovanOpen::Session* session = TovanOpen::Session::GetSession();
  TovanOpen::Part* work_part = session->Parts()->Work();

  const std::vector<TovanOpen::Features::Feature*> features{section_curve_feature};
  std::vector<TovanOpen::SelectionIntentRule*> rules;

  // Declared outside the try block so that the catch can still reach the builder.
  BuilderGuard builder_guard;
  try {
    TovanOpen::SketchProjectBuilder* builder = work_part->Sketches()->CreateProjectBuilder(nullptr);
    builder_guard.Hold(builder);

    builder->SetTolerance(kBuilderTolerance);
    // Mapping data is prepared before the section is configured and filled, and cleaned once the
    // rule has been added; keep the pair around those steps.
    builder->Section()->PrepareMappingData();
    builder->Section()->SetDistanceTolerance(kDistanceTolerance);
    builder->Section()->SetChainingTolerance(kChainingTolerance);
    builder->Section()->SetAllowedEntityTypes(kAllowedEntityTypes);

    // Owned here until the rule is made; deleted on the way out if making it fails.
    std::unique_ptr<TovanOpen::SelectionIntentRuleOptions> options(work_part->ScRuleFactory()->CreateRuleOptions());
    if (options != nullptr) options->SetSelectedFromInactive(kSelectedFromInactive);
    // The rule selects by feature, not by a list of curves, so the caller need not know how many
    // curves the feature holds.
    TovanOpen::CurveFeatureRule* rule =
        work_part->ScRuleFactory()->CreateRuleCurveFeature(features, nullptr, options.get());
    options.reset();

    builder->Section()->AllowSelfIntersection(kAllowSelfIntersection);
    builder->Section()->AllowDegenerateCurves(kAllowDegenerateCurves);

    rules.push_back(rule);
    builder->Section()->AddToSection(rules, nullptr, nullptr, nullptr, kHelpPoint, kSectionMode, kChainWithinFeature);
    builder->Section()->CleanMappingData();
    // Has to be set before the commit, which creates the curves with the builder's settings.
    builder->SetProjectAsDumbFixedCurves(kProjectAsDumbFixedCurves);
    // The returned object is ignored, so success means only that no host exception was thrown.
    builder->Commit();
    builder_guard.Destroy();
  } catch (const TovanOpen::TovanException& exception) {
    // The builder goes before the error is reported. If creating it was what failed, the guard was
    // never given one.
    builder_guard.Destroy();
    return ReportHostException(session, exception);
  }
  return 0;
}

}  // namespace centerline
