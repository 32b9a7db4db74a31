// Datum plane and section curve features, their builders and the feature collection.
#include "feature_builders.h"

#include <chrono>
#include <memory>
#include <string>

#include "session.h"

namespace standin::internal {

// Builders collect settings and turn them into datum plane and section curve features on commit.
// The collection puts a builder and its helper objects into the session's object table, callers
// fill them in, and both commit methods of a builder lead to its DoCommit. That checks the input,
// then writes to the edited feature or to a new one, which the builder remembers, so that a later
// commit updates the same feature. A section feature keeps bodies and planes as tags and looks
// them up at each evaluation, where TimedSection makes the cuts and adds their time to the
// session's total.
TovanOpen::DatumPlane* DatumPlaneFeatureImpl::DatumPlane() {
  Call("DatumPlaneFeature::DatumPlane");
  return plane;
}

std::vector<kernel::Wire> TimedSection(const kernel::SolidShape& solid, const kernel::PlaneGeometry& plane) {
  const auto start = std::chrono::steady_clock::now();
  SessionState& state = State();
  // Adds the elapsed time in its destructor, which runs after the cut has returned or thrown, so
  // failed cuts count towards section_seconds too.
  struct AddTime {
    SessionState& state;
    std::chrono::steady_clock::time_point start;
    ~AddTime() {
      state.section_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  } add_time{state, start};
  return kernel::SectionByPlane(
      solid, plane, state.section_cull ? kernel::SectionMethod::kCulled : kernel::SectionMethod::kWholeBody);
}

// Cuts body by body and, within a body, plane by plane: 2 bodies and 3 planes make 6 cuts, the
// first 3 of them on the first body. The loops keep that order.
void SectionCurveImpl::Evaluate() {
  std::vector<SectionLoop> result;
  for (TovanOpen::Tag body_tag : bodies) {
    const auto* body = dynamic_cast<const BodyImpl*>(State().objects.Find(body_tag));
    // The cast gives null for a null object as well as for one of another kind, so both are
    // rejected here.
    if (body == nullptr)
      Reject(kErrorMissingInput, Describe() + ": object #" + std::to_string(body_tag) + " is no body");
    for (TovanOpen::Tag plane_tag : planes) {
      // The geometry is read from the plane object at this moment. A plane that moves later
      // changes the loops only when Evaluate runs again.
      const kernel::PlaneGeometry plane = PlaneGeometryOf(State().objects.Find(plane_tag), "section");
      std::vector<kernel::Wire> wires = KernelCall("section of " + body->Describe() + " for " + Describe(),
                                                   [&] { return TimedSection(body->solid, plane); });
      // A plane that yields no wires adds no loops and is no error. The normal is stored with each
      // wire because the flat list no longer tells which plane made it.
      for (kernel::Wire& wire : wires) result.push_back(SectionLoop{std::move(wire), plane.normal});
    }
  }
  // Replaced only after every cut has succeeded; an exception on the way leaves the former loops
  // in place.
  loops = std::move(result);
}

void CurveFitDataImpl::SetTolerance(double value) {
  Call("CurveFitData::SetTolerance", value);
  // NaN fails the comparison and is rejected with zero and negative values; infinity passes it and
  // needs the second test. A rejected value leaves the old tolerance unchanged.
  if (!(value > 0) || !std::isfinite(value)) {
    Reject(kErrorInvalidArgument, "CurveFitData::SetTolerance on " + Describe() + ": not a positive tolerance");
  }
  tolerance = value;
}

void CurveFitDataImpl::SetAngleTolerance(double value) {
  Call("CurveFitData::SetAngleTolerance", value);
  if (!(value > 0) || !std::isfinite(value)) {
    Reject(kErrorInvalidArgument, "CurveFitData::SetAngleTolerance on " + Describe() + ": not a positive tolerance");
  }
  angle_tolerance = value;
}

// ---------------------------------------------------------------------------------------------------------------
// Datum plane builder

DatumPlaneBuilderImpl::DatumPlaneBuilderImpl(DatumPlaneFeatureImpl* edited)
    : BuilderImpl("DatumPlaneBuilder", false), feature(edited) {}

// Hands out the builder's own plane, not the feature's: changes made through it reach the datum
// plane at the next commit.
TovanOpen::Plane* DatumPlaneBuilderImpl::GetPlane() {
  Call("DatumPlaneBuilder::GetPlane");
  return plane;
}

void DatumPlaneBuilderImpl::SetResizeDuringUpdate(bool resize) {
  Call("DatumPlaneBuilder::SetResizeDuringUpdate", resize);
  resize_during_update = resize;
}

void DatumPlaneBuilderImpl::SetParentFeatureInternal(bool internal) {
  Call("FeatureBuilder::SetParentFeatureInternal", internal);
  parent_feature_internal = internal;
}

DatumPlaneFeatureImpl* DatumPlaneBuilderImpl::DoCommit() {
  // Evaluate also refreshes the origin and normal copied below. It runs before anything is added
  // to the table, so a rejected commit creates no feature.
  if (!plane->Evaluate()) {
    Reject(kErrorMissingInput, "commit of " + Describe() +
                                   ": its plane has no point-and-direction definition (kind 1 with a point and a "
                                   "direction as defining objects)");
  }
  if (feature == nullptr) {
    feature = State().objects.Add(std::make_unique<DatumPlaneFeatureImpl>());
    feature->plane = State().objects.Add(std::make_unique<DatumPlaneImpl>());
    // The feature points to its plane, and the plane refers back by tag.
    feature->plane->feature = feature->tag();
  }
  // Only the values are copied. An edited feature keeps its DatumPlane object, so references to
  // that object stay valid and see the new position.
  feature->plane->origin = plane->origin;
  feature->plane->normal = plane->normal;
  return feature;
}

TovanOpen::TovanObject* DatumPlaneBuilderImpl::Commit() {
  Call("Builder::Commit");
  return static_cast<TovanOpen::Features::Feature*>(DoCommit());
}

TovanOpen::Features::Feature* DatumPlaneBuilderImpl::CommitFeature() {
  Call("FeatureBuilder::CommitFeature");
  return DoCommit();
}

// ---------------------------------------------------------------------------------------------------------------
// Section curve builder

SectionCurveBuilderImpl::SectionCurveBuilderImpl(SectionCurveImpl* edited)
    : BuilderImpl("SectionCurveBuilder", false), feature(edited) {}

void SectionCurveBuilderImpl::SetParentFeatureInternal(bool internal) {
  Call("FeatureBuilder::SetParentFeatureInternal", internal);
  parent_feature_internal = internal;
}

// Null resets the base plane to tag 0, its initial value. Otherwise the surface must be a live
// object of this host; a rejected one leaves the former tag in place.
void SectionCurveBuilderImpl::SetBasePlane(TovanOpen::ISurface* surface) {
  Call("SectionCurveBuilder::SetBasePlane", surface);
  if (surface == nullptr) {
    base_plane = 0;
    return;
  }
  const auto* plane = As<const HostObject>(surface);
  if (plane == nullptr) Reject(kErrorInvalidArgument, "SectionCurveBuilder::SetBasePlane: a foreign surface");
  if (!plane->alive()) Reject(kErrorDeadObject, "SectionCurveBuilder::SetBasePlane: " + plane->Describe() + " is gone");
  base_plane = plane->tag();
}

TovanOpen::GeometricUtilities::CurveFitData* SectionCurveBuilderImpl::CurveFitData() {
  Call("SectionCurveBuilder::CurveFitData");
  return curve_fit;
}

void SectionCurveBuilderImpl::SetChordalTolerance(double tolerance) {
  Call("SectionCurveBuilder::SetChordalTolerance", tolerance);
  if (!(tolerance > 0) || !std::isfinite(tolerance)) {
    Reject(kErrorInvalidArgument, "SectionCurveBuilder::SetChordalTolerance on " + Describe() + ": not positive");
  }
  chordal_tolerance = tolerance;
}

TovanOpen::SelectObjectList* SectionCurveBuilderImpl::ObjectsToSection() {
  Call("SectionCurveBuilder::ObjectsToSection");
  return objects_to_section;
}

TovanOpen::SelectObjectList* SectionCurveBuilderImpl::SectionPlanes() {
  Call("SectionCurveBuilder::SectionPlanes");
  return section_planes;
}

// Checks both lists in full before changing the feature, since the target may be an existing one
// whose lists would otherwise be overwritten by unusable input.
SectionCurveImpl* SectionCurveBuilderImpl::DoCommit() {
  if (objects_to_section->items.empty()) {
    Reject(kErrorMissingInput, "commit of " + Describe() + ": no object to section");
  }
  if (section_planes->items.empty()) {
    Reject(kErrorMissingInput, "commit of " + Describe() + ": no section plane");
  }
  for (TovanOpen::Tag tag : objects_to_section->items) {
    if (dynamic_cast<const BodyImpl*>(State().objects.Find(tag)) == nullptr) {
      Reject(kErrorMissingInput, "commit of " + Describe() + ": object #" + std::to_string(tag) + " is no body");
    }
  }
  for (TovanOpen::Tag tag : section_planes->items) {
    // Called only for its rejection of anything that is no usable plane; the geometry is read
    // again during the cut.
    PlaneGeometryOf(State().objects.Find(tag), "commit of a section curve builder");
  }
  SectionCurveImpl* target = feature;
  // Owns a new feature until its cut succeeds, so an exception destroys it. It stays null when an
  // existing feature is edited, and target then points to that one.
  std::unique_ptr<SectionCurveImpl> fresh;
  if (target == nullptr) {
    fresh = std::make_unique<SectionCurveImpl>();
    target = fresh.get();
  }
  // The tags are copied, so later additions to the builder's lists reach the feature only with
  // another commit.
  target->bodies = objects_to_section->items;
  target->planes = section_planes->items;
  // The cut comes first, so that a failed cut leaves no half-made feature in the part.
  target->Evaluate();
  if (fresh) feature = State().objects.Add(std::move(fresh));
  return feature;
}

TovanOpen::TovanObject* SectionCurveBuilderImpl::Commit() {
  Call("Builder::Commit");
  return static_cast<TovanOpen::Features::Feature*>(DoCommit());
}

TovanOpen::Features::Feature* SectionCurveBuilderImpl::CommitFeature() {
  Call("FeatureBuilder::CommitFeature");
  return DoCommit();
}

// ---------------------------------------------------------------------------------------------------------------
// Feature collection

TovanOpen::Features::DatumPlaneBuilder* FeatureCollectionImpl::CreateDatumPlaneBuilder(
    TovanOpen::Features::Feature* feature) {
  Call("FeatureCollection::CreateDatumPlaneBuilder", feature);
  auto* edited = As<DatumPlaneFeatureImpl>(feature);
  // The cast result is null both for no feature and for one of the wrong type. Only the second is
  // an error; the first asks for a new feature.
  if (feature != nullptr && edited == nullptr) {
    Reject(kErrorInvalidArgument, "FeatureCollection::CreateDatumPlaneBuilder: the feature to edit is no datum plane");
  }
  SessionState& state = State();
  auto* builder = state.objects.Add(std::make_unique<DatumPlaneBuilderImpl>(edited));
  // The plane starts undefined even when a feature is edited: its definition must be given again
  // before the commit, or DoCommit rejects it.
  builder->plane = state.objects.Add(std::make_unique<PlaneImpl>());
  builder->plane->set_owner(builder);
  // Registered last, when the builder already has its plane and can be used.
  RegisterLiveBuilder(*builder);
  return builder;
}

TovanOpen::Features::SectionCurveBuilder* FeatureCollectionImpl::CreateSectionCurveBuilder(
    TovanOpen::Features::Feature* feature) {
  Call("FeatureCollection::CreateSectionCurveBuilder", feature);
  auto* edited = As<SectionCurveImpl>(feature);
  if (feature != nullptr && edited == nullptr) {
    Reject(kErrorInvalidArgument,
           "FeatureCollection::CreateSectionCurveBuilder: the feature to edit is no section curve");
  }
  SessionState& state = State();
  auto* builder = state.objects.Add(std::make_unique<SectionCurveBuilderImpl>(edited));
  builder->curve_fit = state.objects.Add(std::make_unique<CurveFitDataImpl>());
  builder->curve_fit->set_owner(builder);
  // Both lists start empty, also for an edited feature, whose bodies and planes are not carried
  // over. The caller must fill them again before committing.
  builder->objects_to_section = state.objects.Add(std::make_unique<SelectObjectListImpl>());
  builder->objects_to_section->set_owner(builder);
  builder->section_planes = state.objects.Add(std::make_unique<SelectObjectListImpl>());
  builder->section_planes->set_owner(builder);
  RegisterLiveBuilder(*builder);
  return builder;
}

}  // namespace standin::internal
