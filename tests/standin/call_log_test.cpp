// The call log's record format, and the choke point: every logged operation can be made to fail, and a fault fires
// before the operation takes effect.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "standin_fixture.h"

namespace standin_test {
namespace {

using standin::CallRecord;
using standin::Tag;
using TovanOpen::SmartObject;

// The log writes this option as its bare number, which is why the expected CreateDirection record
// ends in ", 1".
constexpr SmartObject::UpdateOption kUpdate{1};

// One expected line of the call log. The object is 0 for calls that are made on no host object,
// such as Session::GetSession and the ZEL_VEC3 functions. The strings are owned because some
// argument texts are put together at run time from tags.
struct ExpectedRecord {
  std::string operation;
  Tag object;
  std::string arguments;
};

// Compares the whole log in call order, so an extra or a missing record fails as well as a wrong
// one. The size is asserted before the loop because both lists are read with the same index. A
// failed assertion returns from this helper only, and the calling test goes on.
void ExpectLog(const std::vector<ExpectedRecord>& expected) {
  const std::vector<CallRecord>& log = standin::CallLog();
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i) + ": " + expected[i].operation);
    EXPECT_EQ(log[i].operation, expected[i].operation);
    EXPECT_EQ(log[i].object, expected[i].object);
    EXPECT_EQ(log[i].arguments, expected[i].arguments);
  }
}

using CallLogTest = StandinTest;

TEST_F(CallLogTest, RecordsOperationObjectAndArgumentsInReadableForm) {
  TovanOpen::Part* part = WorkPart();
  TovanOpen::DirectionCollection* directions = part->Directions();
  TovanOpen::PointCollection* points = part->Points();
  TovanOpen::Features::FeatureCollection* features = part->Features();
  // The collections are fetched before the log is emptied, so that the expected list can start at
  // CreateDirection.
  standin::ClearCallLog();

  TovanOpen::Direction* direction = directions->CreateDirection({5, 0, -0.5}, {0.6, 0.8, 0}, kUpdate);
  // These numbers pin the number format: 1e21 is written "1e+21", 0.1 without rounding digits, and
  // the whole number 3 without a decimal point.
  TovanOpen::Point* point = points->CreatePoint({1e21, 0.1, 3});
  TovanOpen::Features::DatumPlaneBuilder* builder = features->CreateDatumPlaneBuilder(nullptr);
  TovanOpen::Plane* plane = builder->GetPlane();
  plane->SetSolutionVariant(22);
  plane->SetDefiningObjects({point, direction});
  builder->SetResizeDuringUpdate(true);
  direction->AssignName("say \"hi\"");
  builder->Destroy();
  const double a[3] = {1, 0, 0};
  const double b[3] = {0, 0, 1};
  int parallel = 0;
  // The result goes out through the last pointer, and the expected record lists the three inputs
  // only.
  ZEL_VEC3_is_parallel(a, b, 0.0095, &parallel);
  TovanOpen::Session::GetSession();

  // Tags are given out at run time, so the expected text of the object list is built from the
  // objects themselves, in the order in which SetDefiningObjects received them.
  const std::string point_tag = "#" + std::to_string(TagOf(point));
  const std::string direction_tag = "#" + std::to_string(TagOf(direction));
  ExpectLog({
      {"DirectionCollection::CreateDirection", TagOf(directions), "(5, 0, -0.5), (0.6, 0.8, 0), 1"},
      {"PointCollection::CreatePoint", TagOf(points), "(1e+21, 0.1, 3)"},
      {"FeatureCollection::CreateDatumPlaneBuilder", TagOf(features), "null"},
      {"DatumPlaneBuilder::GetPlane", TagOf(builder), ""},
      {"Plane::SetSolutionVariant", TagOf(plane), "22"},
      {"Plane::SetDefiningObjects", TagOf(plane), "[" + point_tag + ", " + direction_tag + "]"},
      {"DatumPlaneBuilder::SetResizeDuringUpdate", TagOf(builder), "true"},
      {"NamedObject::AssignName", TagOf(direction), "\"say \\\"hi\\\"\""},
      {"Builder::Destroy", TagOf(builder), ""},
      {"ZEL_VEC3_is_parallel", 0, "(1, 0, 0), (0, 0, 1), 0.0095"},
      {"Session::GetSession", 0, ""},
  });
  EXPECT_EQ(standin::CountCalls("Builder::Destroy"), 1u);
  standin::ClearCallLog();
  EXPECT_TRUE(standin::CallLog().empty());
}

// A run through most host operations, in the order a plug-in update would make them. A fault that stops it half-way
// leaves builders behind, which the next reset clears.
void Workout(Tag curve_tag) {
  using namespace TovanOpen;
  Session* session = Session::GetSession();
  Part* part = session->Parts()->Work();
  auto* curve = Host<Curve>(curve_tag);
  // The location list is read with at(0) below, so an empty list throws instead of being read past
  // its end.
  const std::vector<CurveLocation> locations = curve->ListLocations();
  Direction* chord = part->Directions()->CreateDirection(locations.at(0).Location, {1, 0, 0}, kUpdate);
  Scalar* half = part->Scalars()->CreateScalar(0.5, Scalar::DimensionalityType{0}, kUpdate);
  Point* mid = part->Points()->CreatePoint(curve, half, kUpdate);

  Features::DatumPlaneBuilder* datum_builder = part->Features()->CreateDatumPlaneBuilder(nullptr);
  Plane* plane = datum_builder->GetPlane();
  plane->SetDefinitionKind(1);
  plane->SetSolutionVariant(22);
  plane->SetDefiningObjects({mid, chord});
  plane->SetNormalSense(0);
  plane->Recompute();
  plane->ResetOffset();
  datum_builder->SetResizeDuringUpdate(true);
  datum_builder->SetParentFeatureInternal(false);
  // The commit returns a more general type. If it made another kind of feature, the cast would
  // give null, and the next line needs a real object.
  auto* feature = dynamic_cast<Features::DatumPlaneFeature*>(datum_builder->CommitFeature());
  feature->AssignName("DatumPlaneFeature");
  DatumPlane* datum_plane = feature->DatumPlane();
  datum_plane->SetReverseSection(false);
  datum_plane->RedisplayObject();
  datum_plane->Normal();
  // Only the builder ends here. The feature and its datum plane are used further down, by the
  // transform and by the curve rule.
  datum_builder->Destroy();

  Plane* temporary = part->Planes()->CreatePlane({0, 0, 0}, {0, 0, 1}, kUpdate);
  temporary->DestroyPlane();

  Point* origin = part->Points()->CreatePoint({5, 0, 0});
  Direction* x_direction = part->Directions()->CreateDirection({5, 0, 0}, {0, 1, 0}, kUpdate);
  Xform* xform =
      part->Xforms()->CreateXformByPlaneXDirPoint(datum_plane, x_direction, origin, kUpdate, 0.625, false, false);
  CartesianCoordinateSystem* system = part->CoordinateSystems()->CreateCoordinateSystem(xform, kUpdate);
  SimpleSketchInPlaceBuilder* sketch_builder = part->Sketches()->CreateSimpleSketchInPlaceBuilder();
  sketch_builder->SetUseWorkPartOrigin(false);
  sketch_builder->SetCoordinateSystem(system);
  // Sets the origin that the builder has just returned, which puts both the read and the write
  // into the log.
  sketch_builder->SetSketchOrigin(sketch_builder->SketchOrigin());
  session->Preferences()->Sketch()->SetFixedTextSize(3.0);
  auto* sketch = dynamic_cast<Sketch*>(sketch_builder->Commit());
  sketch->AssignName(TovanString(std::string("SECTION_SKETCH_1"), TovanStringMode{2}));
  sketch->Feature()->AssignName("SketchFeature");
  session->UpdateManager()->DoUpdate(session->SetUndoMark(Session::MarkVisibility{1}, "update"));
  sketch->Activate(Sketch::ViewReorient{0});

  SketchProjectBuilder* project = part->Sketches()->CreateProjectBuilder(nullptr);
  project->SetTolerance(0.01);
  project->Section()->PrepareMappingData();
  project->Section()->SetDistanceTolerance(0.01);
  project->Section()->SetChainingTolerance(0.0095);
  project->Section()->SetAllowedEntityTypes(Section::AllowTypes{3});
  // The unique_ptr owns the options, so they are deleted even when a planned fault throws between
  // here and the reset below. That is how a deletion record can come after the failed call.
  std::unique_ptr<SelectionIntentRuleOptions> options(part->ScRuleFactory()->CreateRuleOptions());
  options->SetSelectedFromInactive(false);
  CurveFeatureRule* rule = part->ScRuleFactory()->CreateRuleCurveFeature({feature}, nullptr, options.get());
  options.reset();
  project->Section()->AllowSelfIntersection(true);
  project->Section()->AllowDegenerateCurves(false);
  project->Section()->AddToSection({rule}, nullptr, nullptr, nullptr, Point3d{0, 0, 0}, Section::Mode{0}, false);
  project->Section()->CleanMappingData();
  project->SetProjectAsDumbFixedCurves(false);
  project->Commit();
  project->Destroy();

  SketchFindMovableObjectsBuilder* movable = part->Sketches()->CreateFindMovableObjectsBuilder();
  movable->Commit();
  movable->Destroy();
  // The sketch builder is kept until here, through the sketch's activation and the projection into
  // it, so a fault at a call in between leaves it undestroyed.
  sketch_builder->Destroy();
  session->CleanUpFacetedFacesAndEdges();
  session->ActiveSketch()->CalculateStatus();
  for (Sketch* each : *part->Sketches()) each->ReadName();
  sketch->Deactivate(Sketch::ViewReorient{0}, Sketch::UpdateLevel{1});
  session->UpdateManager()->LogForUpdate(sketch->Feature());

  ListingWindow* listing = session->ListingWindow();
  listing->Open();
  listing->WriteLine("line");
  listing->Close();
  UI::GetUI()->TovanMessageBox()->Show("title", TovanMessageBox::DialogType{0}, "message");
  const double a[3] = {0, 0, 1};
  const double b[3] = {1, 0, 0};
  double c[3];
  double dot = 0;
  int parallel = 0;
  ZEL_VEC3_cross(a, b, c);
  ZEL_VEC3_dot(a, b, &dot);
  ZEL_VEC3_is_parallel(a, b, 0.001, &parallel);
}

// Names are held inline up to a length and on the heap past it, both by the object and by the host string that a
// read returns; a name of any length, assigned either way, reads back whole, and so does a copy of the string read.
TEST_F(CallLogTest, NamesOfEveryLengthReadBackAsAssigned) {
  // Neighbouring lengths (15 and 16, 31 to 33, 39 to 41) would show a storage limit that is off by
  // one at those places. 0 is the empty name, and 300 lies far beyond the rest.
  const std::size_t lengths[] = {0, 1, 15, 16, 31, 32, 33, 39, 40, 41, 300};
  for (const std::size_t length : lengths) {
    std::string name;
    // The letters run from a to z and start again, so text that is cut short or shifted differs
    // from the original. There is no zero byte among them, so c_str() passes the name whole.
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    SCOPED_TRACE("a name of " + std::to_string(length) + " bytes");
    standin::AddSketch("before");
    // Each round ends with a session reset, so the first sketch of the collection is the one just
    // added.
    TovanOpen::Sketch* sketch = *WorkPart()->Sketches()->begin();

    sketch->AssignName(name.c_str());
    const TovanOpen::TovanString read = sketch->ReadName();
    EXPECT_EQ(read.GetUTF8Text(), name);
    EXPECT_EQ(read.Mode(), TovanOpen::TovanStringMode{2});

    // A short name goes in between, so that the second check cannot pass on what the first
    // assignment left behind.
    sketch->AssignName("x");
    sketch->AssignName(TovanOpen::TovanString(name, TovanOpen::TovanStringMode{2}));
    TovanOpen::TovanString copy = read;
    // Assigns over a string that already holds a value. The move below then takes that value on,
    // so the final check covers assignment, move and the second way of naming together.
    copy = sketch->ReadName();
    const TovanOpen::TovanString moved = std::move(copy);
    EXPECT_EQ(moved.GetUTF8Text(), name);
    standin::ResetSession();
  }
}

// Gives each run the same start: an empty session, one half circle of radius 5 about (5, 0, 0),
// and an empty log. The log is cleared last, so record 0 is the workout's own first call and an
// index means the same call in each run.
Tag StartWorkout() {
  standin::ResetSession();
  const Tag curve = standin::AddArc({0, 0, 0}, {5, 5, 0}, {10, 0, 0});
  standin::ClearCallLog();
  return curve;
}

using ChokePointTest = StandinTest;

// One clean run supplies the list of calls. The workout is then repeated once for each of them
// with a fault planned at that call, and the log must end there.
TEST_F(ChokePointTest, EveryLoggedOperationFailsAtItsOwnCallWhenPlanned) {
  Workout(StartWorkout());
  ASSERT_TRUE(standin::Misuse().empty());
  // This has to be a copy, because the log is cleared and refilled by each later run.
  const std::vector<CallRecord> clean = standin::CallLog();
  // Guards the loop below, which would pass without testing much if the workout logged few calls
  // or none.
  ASSERT_GT(clean.size(), 80u);

  for (std::size_t k = 0; k < clean.size(); ++k) {
    const std::string operation(clean[k].operation);
    SCOPED_TRACE("call " + std::to_string(k + 1) + ": " + operation);
    int nth = 0;
    // A fault is planned by operation name and occurrence, so the position in the log is turned
    // into a count of equal names up to and including k. The workout calls CreateDirection for
    // chord and again for x_direction, so the second of these gets nth = 2.
    for (std::size_t i = 0; i <= k; ++i) nth += clean[i].operation == clean[k].operation ? 1 : 0;
    const Tag curve = StartWorkout();
    // The code differs for each position, 5000 for the first call and 5012 for the thirteenth, so
    // the exception caught below is known to be the one planned in this round.
    const int code = 5000 + static_cast<int>(k);
    standin::FailAtCall(operation, nth, {standin::FaultKind::kHostException, code, "planned"});
    try {
      Workout(curve);
      ADD_FAILURE() << "no fault fired";
    } catch (const TovanOpen::TovanException& error) {
      EXPECT_EQ(error.ErrorCode(), code);
    }
    // The failed call is the last one logged, with the same arguments as in the clean run; only the deletion of the
    // rule options may follow, as the exception unwinds. That deletion runs in a destructor and cannot fail: a fault
    // planned at it fires at the next call.
    const std::size_t failed = clean[k].operation == "SelectionIntentRuleOptions::Delete" ? k + 1 : k;
    std::vector<CallRecord> log = standin::CallLog();
    while (log.size() > failed + 1 && log.back().operation == "SelectionIntentRuleOptions::Delete") log.pop_back();
    // With the fault at index 5 the log holds records 0 to 5, six in all. When the call at k is
    // the deletion of the rule options, one more record is expected, since the next call is the
    // one that fails.
    ASSERT_EQ(log.size(), failed + 1);
    EXPECT_EQ(log[k].operation, clean[k].operation);
    EXPECT_EQ(log.back().operation, clean[failed].operation);
    // Argument texts can contain tags, so this comparison relies on the objects getting the same
    // tags again after each reset.
    EXPECT_EQ(log.back().arguments, clean[failed].arguments);
  }
  standin::ResetSession();
}

// One operation with an action that reaches it and a check of the state afterwards. The functions
// capture nothing and look up their objects when called, because the session is reset before each
// case.
struct BeforeEffectCase {
  const char* operation;
  std::function<void()> act;
  std::function<void()> expect_no_effect;
};

TEST_F(ChokePointTest, AFaultFiresBeforeTheOperationTakesEffect) {
  using namespace TovanOpen;
  const BeforeEffectCase cases[] = {
      {"DirectionCollection::CreateDirection",
       [] {
         WorkPart()->Directions()->CreateDirection({0, 0, 0}, {1, 0, 0}, kUpdate);
       },
       [] { EXPECT_TRUE(standin::ObjectsOfKind("Direction").empty()); }},
      {"NamedObject::AssignName",
       [] {
         Host<NamedObject>(standin::AddPoint({0, 0, 0}))->AssignName("renamed");
       },
       [] { EXPECT_EQ(standin::ObjectName(standin::ObjectsOfKind("Point").at(0)), ""); }},
      {"ListingWindow::WriteLine",
       [] {
         // The window is opened first so that the action gets as far as WriteLine, where the fault
         // is planned.
         HostSession()->ListingWindow()->Open();
         HostSession()->ListingWindow()->WriteLine("text");
       },
       [] { EXPECT_TRUE(standin::ListingWindowLines().empty()); }},
      {"Sketch::Activate", [] { Host<Sketch>(standin::AddSketch("S"))->Activate(Sketch::ViewReorient{0}); },
       [] { EXPECT_FALSE(standin::DescribeSketch(standin::Sketches().at(0)).active); }},
      {"SessionSketch::SetFixedTextSize", [] { HostSession()->Preferences()->Sketch()->SetFixedTextSize(3.0); },
       [] { EXPECT_FALSE(standin::SketchPreferences().fixed_text_size.has_value()); }},
      {"Session::SetUndoMark", [] { HostSession()->SetUndoMark(Session::MarkVisibility{1}, "update"); },
       [] { EXPECT_TRUE(standin::UndoMarks().empty()); }},
      {"Update::LogForUpdate",
       [] { HostSession()->UpdateManager()->LogForUpdate(Host<TaggedObject>(standin::AddPlainFeature("F"))); },
       [] { EXPECT_TRUE(standin::UpdateMarks().empty()); }},
      {"Builder::Destroy", [] { WorkPart()->Features()->CreateDatumPlaneBuilder(nullptr)->Destroy(); },
       [] {
         // Still alive: a retry destroys it.
         ASSERT_EQ(standin::Misuse().size(), 1u);
         // The failed Destroy is the last call logged, so its record gives the tag of the builder
         // that is still alive.
         Tag builder = standin::CallLog().back().object;
         // The fault was planned for the first Destroy only, so this second one goes through.
         Host<Builder>(builder)->Destroy();
       }},
  };
  for (const BeforeEffectCase& c : cases) {
    SCOPED_TRACE(c.operation);
    // The reset comes before the fault is planned, and it also removes the objects of the previous
    // case, which the checks for empty lists and for the first object of a kind depend on.
    standin::ResetSession();
    standin::FailAtCall(c.operation, 1);
    EXPECT_THROW(c.act(), TovanException);
    c.expect_no_effect();
  }
}

}  // namespace
}  // namespace standin_test
