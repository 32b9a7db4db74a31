// Sketches, their builders, the projection into the active sketch, sections and selection rules.
#include "sketches.h"

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <string>

#include "custom_features.h"
#include "parts_and_collections.h"
#include "session.h"

namespace standin::internal {
namespace {

// Carries curves from features into a sketch. Committing an in-place builder adds a sketch to the
// work part, and activating that sketch puts it in the session state, where CreateProjectBuilder
// picks it up. Rules carry feature tags, AddToSection resolves them to wires, and the projection
// commit maps those wires into the sketch's frame and appends them as loops. Builders, sections
// and rules live in the object table and refer to features by tag. The host operations go through
// Call first, which logs them and rejects a dead object.
void RequirePositive(double value, const HostObject& object, const char* operation) {
  // NaN makes every comparison false, so the negated test rejects it together with zero and
  // negative values; isfinite then stops positive infinity.
  if (!(value > 0) || !std::isfinite(value)) {
    Reject(kErrorInvalidArgument, std::string(operation) + " on " + object.Describe() + ": not a positive tolerance");
  }
}

std::string ActiveSketchText() {
  const SketchImpl* active = State().active_sketch;
  return active == nullptr ? std::string("no sketch is active") : active->Describe() + " is active";
}

}  // namespace

// Adds the sketch and its feature as two separate table objects, the sketch first and so with the
// lower tag. A work part must be set, since its sketch list receives the new sketch.
SketchImpl* AddSketchToPart(const kernel::Frame& frame) {
  SessionState& state = State();
  SketchImpl* sketch = state.objects.Add(std::make_unique<SketchImpl>(frame));
  sketch->feature = state.objects.Add(std::make_unique<SketchFeatureImpl>());
  sketch->feature->sketch = sketch;
  state.work_part->sketches.push_back(sketch);
  return sketch;
}

// ---------------------------------------------------------------------------------------------------------------
// Sketch

void SketchImpl::Activate(ViewReorient reorient) {
  Call("Sketch::Activate", reorient);
  SessionState& state = State();
  // Activating the sketch that is already active does nothing. Another active sketch is not
  // switched off implicitly: it has to be deactivated first, or the call is rejected.
  if (state.active_sketch == this) return;
  if (state.active_sketch != nullptr) {
    Reject(kErrorWrongState, "Sketch::Activate on " + Describe() + " while " + ActiveSketchText());
  }
  state.active_sketch = this;
}

void SketchImpl::Deactivate(ViewReorient reorient, UpdateLevel level) {
  Call("Sketch::Deactivate", reorient, level);
  SessionState& state = State();
  // Only the active sketch can be deactivated, so a second Deactivate in a row is rejected.
  // Neither reorient nor level affects the state; they are only logged.
  if (state.active_sketch != this) {
    Reject(kErrorWrongState,
           "Sketch::Deactivate on " + Describe() + ", which is not active (" + ActiveSketchText() + ")");
  }
  state.active_sketch = nullptr;
}

int SketchImpl::CalculateStatus() {
  Call("Sketch::CalculateStatus");
  ++status_calculations;
  // Projected curves stay tied to their source and leave no degree of freedom.
  return 0;
}

TovanOpen::Features::Feature* SketchImpl::Feature() {
  Call("Sketch::Feature");
  return feature;
}

namespace {

// The sketches' own pool, never destroyed, so that a sketch may outlive any other static object.
std::pmr::unsynchronized_pool_resource& SketchPool() {
  // A heap object behind a static pointer has no destructor run at exit, so a sketch deleted late
  // can still return its memory. The pool does no locking, so sketches must not be created or
  // deleted on several threads at once.
  static auto* pool = new std::pmr::unsynchronized_pool_resource();
  return *pool;
}

}  // namespace

void* SketchImpl::operator new(std::size_t size) { return SketchPool().allocate(size, alignof(SketchImpl)); }

// The pool needs the same size and alignment as at allocation. The compiler supplies the size
// here, and the alignment is the constant used in operator new.
void SketchImpl::operator delete(void* object, std::size_t size) {
  SketchPool().deallocate(object, size, alignof(SketchImpl));
}

// ---------------------------------------------------------------------------------------------------------------
// Sketch collection

TovanOpen::SketchCollection::iterator SketchCollectionImpl::begin() {
  Call("SketchCollection::begin");
  return iterator(this, 0);
}

TovanOpen::SketchCollection::iterator SketchCollectionImpl::end() {
  Call("SketchCollection::end");
  // The end position is the number of sketches at the moment of this call.
  return iterator(this, part_->sketches.size());
}

// A position past the end gives null instead of a rejection. This look-up does not go through
// Call, so it is neither logged nor checked for a live collection.
TovanOpen::Sketch* SketchCollectionImpl::SketchAt(std::size_t position) {
  return position < part_->sketches.size() ? part_->sketches[position] : nullptr;
}

TovanOpen::SimpleSketchInPlaceBuilder* SketchCollectionImpl::CreateSimpleSketchInPlaceBuilder() {
  Call("SketchCollection::CreateSimpleSketchInPlaceBuilder");
  SessionState& state = State();
  auto* builder = state.objects.Add(std::make_unique<SimpleSketchInPlaceBuilderImpl>());
  builder->own_origin = state.objects.Add(std::make_unique<PointImpl>(Point3d{0, 0, 0}, false));
  // With the builder as owner, the point counts as dead once the builder is destroyed, though its
  // memory stays in the table.
  builder->own_origin->set_owner(builder);
  RegisterLiveBuilder(*builder);
  return builder;
}

TovanOpen::SketchFindMovableObjectsBuilder* SketchCollectionImpl::CreateFindMovableObjectsBuilder() {
  Call("SketchCollection::CreateFindMovableObjectsBuilder");
  auto* builder = State().objects.Add(std::make_unique<FindMovableObjectsBuilderImpl>());
  RegisterLiveBuilder(*builder);
  return builder;
}

TovanOpen::SketchProjectBuilder* SketchCollectionImpl::CreateProjectBuilder(TovanOpen::Features::Feature* feature) {
  Call("SketchCollection::CreateProjectBuilder", feature);
  SessionState& state = State();
  // Only null, meaning a new projection, is accepted; any feature passed for editing is rejected,
  // with its tag in the message.
  if (feature != nullptr) {
    Reject(kErrorInvalidArgument, "SketchCollection::CreateProjectBuilder: #" +
                                      std::to_string(FeatureTag(feature, "SketchCollection::CreateProjectBuilder")) +
                                      " is no projection to edit");
  }
  if (state.active_sketch == nullptr) {
    Reject(kErrorWrongState, "SketchCollection::CreateProjectBuilder while no sketch is active");
  }
  // The builder is bound to the sketch active now, and its commit checks that this same sketch is
  // still active.
  auto* builder = state.objects.Add(std::make_unique<SketchProjectBuilderImpl>(state.active_sketch));
  builder->section = state.objects.Add(std::make_unique<SectionImpl>());
  builder->section->set_owner(builder);
  RegisterLiveBuilder(*builder);
  return builder;
}

// ---------------------------------------------------------------------------------------------------------------
// In-place builder

void SimpleSketchInPlaceBuilderImpl::SetUseWorkPartOrigin(bool use) {
  Call("SimpleSketchInPlaceBuilder::SetUseWorkPartOrigin", use);
  use_work_part_origin = use;
}

void SimpleSketchInPlaceBuilderImpl::SetCoordinateSystem(TovanOpen::CoordinateSystem* system) {
  Call("SimpleSketchInPlaceBuilder::SetCoordinateSystem", system);
  if (system == nullptr) {
    // Tag 0 finds nothing in the table, so a commit after this is rejected for lack of a
    // coordinate system. The builder's own origin point keeps its last coordinates.
    coordinate_system = 0;
    return;
  }
  auto* impl = As<CoordinateSystemImpl>(system);
  if (impl == nullptr)
    Reject(kErrorInvalidArgument, "SimpleSketchInPlaceBuilder::SetCoordinateSystem: a foreign object");
  // The system is kept as a tag and its frame is read again at commit, while the builder's own
  // origin point gets a copy of the frame's origin now.
  coordinate_system = impl->tag();
  own_origin->coordinates = impl->frame.origin;
}

TovanOpen::Point* SimpleSketchInPlaceBuilderImpl::SketchOrigin() {
  Call("SimpleSketchInPlaceBuilder::SketchOrigin");
  return own_origin;
}

void SimpleSketchInPlaceBuilderImpl::SetSketchOrigin(TovanOpen::Point* point) {
  Call("SimpleSketchInPlaceBuilder::SetSketchOrigin", point);
  if (point == nullptr) {
    origin = 0;
    return;
  }
  auto* impl = As<PointImpl>(point);
  if (impl == nullptr) Reject(kErrorInvalidArgument, "SimpleSketchInPlaceBuilder::SetSketchOrigin: a foreign object");
  if (!impl->alive())
    Reject(kErrorDeadObject, "SimpleSketchInPlaceBuilder::SetSketchOrigin: " + impl->Describe() + " is gone");
  // Tag 0 means no separate origin: passing the builder's own point back has the same effect as
  // passing null, and the commit then uses the origin of the coordinate system.
  origin = impl == own_origin ? 0 : impl->tag();
}

TovanOpen::TovanObject* SimpleSketchInPlaceBuilderImpl::Commit() {
  Call("Builder::Commit");
  // A repeated commit returns the sketch made the first time, so one builder adds at most one
  // sketch to the part.
  if (sketch != nullptr) return static_cast<TovanOpen::Sketch*>(sketch);
  const auto* system = dynamic_cast<const CoordinateSystemImpl*>(State().objects.Find(coordinate_system));
  if (system == nullptr) Reject(kErrorMissingInput, "commit of " + Describe() + ": no coordinate system");
  kernel::Frame frame = system->frame;
  // Removes the point's offset along the z axis, which must have unit length for this to land on
  // the plane. With frame origin (0, 0, 2), z axis (0, 0, 1) and point (3, 4, 5), the offset is 3
  // and the sketch origin becomes (3, 4, 2). Without a point the frame keeps the system's origin.
  if (const auto* point = dynamic_cast<const PointImpl*>(State().objects.Find(origin))) {
    // The origin point is taken onto the sketch plane.
    frame.origin =
        Add(point->coordinates, Scale(frame.z_axis, -Dot(Sub(point->coordinates, frame.origin), frame.z_axis)));
  }
  sketch = AddSketchToPart(frame);
  return static_cast<TovanOpen::Sketch*>(sketch);
}

// Creates no object: the commit is only counted and the result is null, so callers must not
// dereference it.
TovanOpen::TovanObject* FindMovableObjectsBuilderImpl::Commit() {
  Call("Builder::Commit");
  ++commits;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Section

void SectionImpl::PrepareMappingData() {
  Call("Section::PrepareMappingData");
  mapping_prepared = true;
}

void SectionImpl::SetDistanceTolerance(double tolerance) {
  Call("Section::SetDistanceTolerance", tolerance);
  // Checked before the assignment, so a rejected value leaves the earlier tolerance in place.
  RequirePositive(tolerance, *this, "Section::SetDistanceTolerance");
  distance_tolerance = tolerance;
}

void SectionImpl::SetChainingTolerance(double tolerance) {
  Call("Section::SetChainingTolerance", tolerance);
  RequirePositive(tolerance, *this, "Section::SetChainingTolerance");
  chaining_tolerance = tolerance;
}

void SectionImpl::SetAllowedEntityTypes(AllowTypes types) {
  Call("Section::SetAllowedEntityTypes", types);
  allowed_entity_types = static_cast<int>(types);
}

void SectionImpl::AllowSelfIntersection(bool allow) {
  Call("Section::AllowSelfIntersection", allow);
  self_intersection_allowed = allow;
}

void SectionImpl::AllowDegenerateCurves(bool allow) {
  Call("Section::AllowDegenerateCurves", allow);
  degenerate_curves_allowed = allow;
}

void SectionImpl::AddToSection(const std::vector<TovanOpen::SelectionIntentRule*>& rules, TovanOpen::TovanObject* seed,
                               TovanOpen::TovanObject* start_connector, TovanOpen::TovanObject* end_connector,
                               const TovanOpen::Point3d& help_point, Mode mode, bool chain_within_feature) {
  Call("Section::AddToSection", rules, seed, start_connector, end_connector, help_point, mode, chain_within_feature);
  SessionState& state = State();
  // Everything is gathered into locals first, so a bad rule later in the list rejects the call
  // without leaving half of the rules in the section.
  std::vector<GatheredCurve> gathered;
  std::vector<TovanOpen::Tag> sources;
  for (TovanOpen::SelectionIntentRule* rule : rules) {
    const auto* curve_rule = As<const CurveFeatureRuleImpl>(rule);
    if (curve_rule == nullptr) Reject(kErrorInvalidArgument, "Section::AddToSection on " + Describe() + ": no rule");
    // Tags are resolved here and not when the rule was made, so the section copies the loops the
    // feature has at this moment. A feature that is not a section curve adds no wire but is still
    // listed as a source.
    for (TovanOpen::Tag tag : curve_rule->features) {
      if (const auto* section_curve = dynamic_cast<const SectionCurveImpl*>(state.objects.Find(tag))) {
        for (const SectionLoop& loop : section_curve->loops) gathered.push_back(GatheredCurve{loop.wire, tag});
      }
      sources.push_back(tag);
    }
  }
  // Curves are appended without a duplicate check, while features are kept unique in order of
  // first use. If the section lists feature 7 and a rule brings 7 and 9, features becomes 7, 9,
  // but the loops of 7 are added a second time.
  curves.insert(curves.end(), gathered.begin(), gathered.end());
  for (TovanOpen::Tag tag : sources) {
    if (std::find(features.begin(), features.end(), tag) == features.end()) features.push_back(tag);
  }
}

void SectionImpl::CleanMappingData() {
  Call("Section::CleanMappingData");
  // Resets only the flag; the gathered curves and features stay for the projection commit to read.
  mapping_prepared = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Projection builder

void SketchProjectBuilderImpl::SetTolerance(double value) {
  Call("SketchProjectBuilder::SetTolerance", value);
  RequirePositive(value, *this, "SketchProjectBuilder::SetTolerance");
  tolerance = value;
}

TovanOpen::Section* SketchProjectBuilderImpl::Section() {
  Call("SketchProjectBuilder::Section");
  return section;
}

void SketchProjectBuilderImpl::SetProjectAsDumbFixedCurves(bool dumb) {
  Call("SketchProjectBuilder::SetProjectAsDumbFixedCurves", dumb);
  dumb_fixed_curves = dumb;
}

TovanOpen::TovanObject* SketchProjectBuilderImpl::Commit() {
  Call("Builder::Commit");
  // Fails if the sketch was deactivated, or another one activated, since the builder was created.
  if (State().active_sketch != sketch) {
    Reject(kErrorWrongState, "commit of " + Describe() + ": its sketch " + sketch->Describe() + " is no longer active");
  }
  // All wires are converted into this local list before the sketch is touched, so an exception
  // during the conversion leaves both the sketch and the section as they were.
  std::vector<kernel::Wire> projected;
  projected.reserve(section->curves.size());
  KernelCall("projection into " + sketch->Describe(), [&] {
    for (const GatheredCurve& gathered : section->curves) {
      kernel::Wire local;
      local.closed = gathered.wire.closed;
      local.solid = gathered.wire.solid;
      // Each curve is expressed in the sketch's own frame, so the stored loops are relative to the
      // sketch and not to the part.
      for (const kernel::CurveShape& curve : gathered.wire.curves) local.curves.push_back(curve.ToLocal(sketch->frame));
      projected.push_back(std::move(local));
    }
  });
  // Loops are added to those already there, so several projections accumulate in one sketch.
  sketch->loops.insert(sketch->loops.end(), projected.begin(), projected.end());
  // Dumb, fixed copies keep no tie to the features they came from.
  if (!dumb_fixed_curves) {
    for (TovanOpen::Tag tag : section->features) {
      std::vector<TovanOpen::Tag>& tied = sketch->projected_from;
      // A source feature is listed once, however many commits or projections bring it in.
      if (std::find(tied.begin(), tied.end(), tag) == tied.end()) tied.push_back(tag);
    }
  }
  // The curves are used up, so committing again without a new AddToSection adds no second copy.
  // The feature list is kept.
  section->curves.clear();
  return static_cast<TovanOpen::Sketch*>(sketch);
}

// ---------------------------------------------------------------------------------------------------------------
// Rules

RuleOptionsImpl::RuleOptionsImpl() : HostObject("SelectionIntentRuleOptions", false), generation_(Generation()) {
  // The table stores only a pointer, since the caller deletes the options. This call also assigns
  // the tag, so it must come before the tag is recorded as live.
  State().objects.AddUnowned(this);
  State().live_rule_options.insert(tag());
}

RuleOptionsImpl::~RuleOptionsImpl() {
  // After a session reset the table is a different one, and this tag may belong to another object
  // there, so nothing may be erased or forgotten under it.
  if (generation_ != Generation()) return;
  try {
    EnterHostCall("SelectionIntentRuleOptions::Delete", tag(), std::string(), false);
  } catch (...) {
    // A destructor must not throw; the deletion takes effect even when it cannot be logged.
  }
  State().live_rule_options.erase(tag());
  State().objects.Forget(tag());
}

void RuleOptionsImpl::SetSelectedFromInactive(bool selected) {
  Call("SelectionIntentRuleOptions::SetSelectedFromInactive", selected);
  selected_from_inactive = selected;
}

// The returned object belongs to the caller, who must delete it; until then it stays listed among
// the live rule options.
TovanOpen::SelectionIntentRuleOptions* ScRuleFactoryImpl::CreateRuleOptions() {
  Call("ScRuleFactory::CreateRuleOptions");
  return new RuleOptionsImpl();
}

TovanOpen::CurveFeatureRule* ScRuleFactoryImpl::CreateRuleCurveFeature(
    const std::vector<TovanOpen::Features::Feature*>& features, TovanOpen::DisplayableObject* seed,
    TovanOpen::SelectionIntentRuleOptions* options) {
  Call("ScRuleFactory::CreateRuleCurveFeature", features, seed, options);
  // The rule keeps only the feature tags. The seed and options are logged and not stored, so the
  // caller may delete the options once the rule exists.
  std::vector<TovanOpen::Tag> tags;
  tags.reserve(features.size());
  for (TovanOpen::Features::Feature* feature : features) {
    tags.push_back(FeatureTag(feature, "ScRuleFactory::CreateRuleCurveFeature"));
  }
  // Unlike the options, the rule is owned by the object table, so the caller must not delete it.
  return State().objects.Add(std::make_unique<CurveFeatureRuleImpl>(std::move(tags)));
}

}  // namespace standin::internal
