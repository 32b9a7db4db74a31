// Strictness: misuse is rejected with a host exception and recorded, and what a careful caller must release is
// listed by Misuse() until it is released.
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "handlers.h"
#include "standin_fixture.h"

namespace standin_test {
namespace {

using namespace TovanOpen;
// Stages wrong uses of the host one by one and checks that each raises a host exception and leaves
// an entry in Misuse(). The table in the first test holds the cases, and one loop runs them, each
// on a reset session. The other tests cover objects that must be released: they are listed while
// alive, and a builder that an update leaves behind gets a lasting entry. Since the fixture fails
// a test that ends with misuse on record, tests that leave entries call ForgetMisuse last.
constexpr SmartObject::UpdateOption kUpdate{1};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The act runs on a freshly reset session and has to raise; the text must occur both in the
// exception's message and in a recorded entry.
struct MisuseCase {
  const char* name;
  std::function<void()> act;
  const char* mentioned;  // text that the recorded misuse contains
};

Features::DatumPlaneBuilder* NewDatumPlaneBuilder() { return WorkPart()->Features()->CreateDatumPlaneBuilder(nullptr); }

using StrictnessTest = StandinTest;

TEST_F(StrictnessTest, MisuseRaisesAHostExceptionAndIsRecorded) {
  const MisuseCase cases[] = {
      {"builder used after Destroy",
       [] {
         Features::DatumPlaneBuilder* builder = NewDatumPlaneBuilder();
         builder->Destroy();
         builder->SetResizeDuringUpdate(true);
       },
       "DatumPlaneBuilder::SetResizeDuringUpdate on DatumPlaneBuilder #"},
      {"builder destroyed twice",
       [] {
         Features::DatumPlaneBuilder* builder = NewDatumPlaneBuilder();
         builder->Destroy();
         builder->Destroy();
       },
       "Builder::Destroy on DatumPlaneBuilder #"},
      {"a builder's plane used after the builder was destroyed",
       [] {
         Features::DatumPlaneBuilder* builder = NewDatumPlaneBuilder();
         Plane* plane = builder->GetPlane();
         builder->Destroy();
         plane->Recompute();
       },
       "Plane::Recompute on Plane #"},
      {"datum plane commit without a point-and-direction definition",
       [] {
         Features::DatumPlaneBuilder* builder = NewDatumPlaneBuilder();
         // CommitFeature raises, so only the guard's deleter can destroy the builder, as the
         // exception passes through. Without it the builder would stay alive and be listed too.
         std::unique_ptr<Builder, void (*)(Builder*)> guard(builder, [](Builder* b) { b->Destroy(); });
         // The kind is set but no defining objects are, so the definition is incomplete at the
         // commit.
         builder->GetPlane()->SetDefinitionKind(1);
         builder->CommitFeature();
       },
       "no point-and-direction definition"},
      {"section curve commit without an object to section",
       [] {
         Features::SectionCurveBuilder* builder = WorkPart()->Features()->CreateSectionCurveBuilder(nullptr);
         std::unique_ptr<Builder, void (*)(Builder*)> guard(builder, [](Builder* b) { b->Destroy(); });
         builder->Commit();
       },
       "no object to section"},
      {"section curve commit without a section plane",
       [] {
         Features::SectionCurveBuilder* builder = WorkPart()->Features()->CreateSectionCurveBuilder(nullptr);
         std::unique_ptr<Builder, void (*)(Builder*)> guard(builder, [](Builder* b) { b->Destroy(); });
         // With an object in place, the commit gets past the check of the case above and stops at
         // the missing plane.
         builder->ObjectsToSection()->Add(Host<TaggedObject>(standin::AddBox({0, 0, 0}, {1, 1, 1})));
         builder->Commit();
       },
       "no section plane"},
      {"in-place sketch commit without a coordinate system",
       [] {
         SimpleSketchInPlaceBuilder* builder = WorkPart()->Sketches()->CreateSimpleSketchInPlaceBuilder();
         std::unique_ptr<Builder, void (*)(Builder*)> guard(builder, [](Builder* b) { b->Destroy(); });
         builder->Commit();
       },
       "no coordinate system"},
      {"zero direction",
       [] {
         WorkPart()->Directions()->CreateDirection({0, 0, 0}, {0, 0, 0}, kUpdate);
       },
       "zero or non-finite direction"},
      {"non-finite direction",
       [] {
         WorkPart()->Directions()->CreateDirection({0, 0, 0}, {kNaN, 1, 0}, kUpdate);
       },
       "zero or non-finite direction"},
      {"zero plane normal",
       [] {
         WorkPart()->Planes()->CreatePlane({0, 0, 0}, {0, 0, 0}, kUpdate);
       },
       "zero or non-finite plane normal"},
      {"projection builder while no sketch is active", [] { WorkPart()->Sketches()->CreateProjectBuilder(nullptr); },
       "while no sketch is active"},
      {"activating a sketch while another is active",
       [] {
         Host<Sketch>(standin::AddSketch("A"))->Activate(Sketch::ViewReorient{0});
         // The first activation succeeds; this one raises because sketch A is still active.
         Host<Sketch>(standin::AddSketch("B"))->Activate(Sketch::ViewReorient{0});
       },
       "while Sketch #"},
      {"deactivating a sketch that is not active",
       [] { Host<Sketch>(standin::AddSketch("A"))->Deactivate(Sketch::ViewReorient{0}, Sketch::UpdateLevel{1}); },
       "which is not active"},
      {"writing to a listing window that is not open", [] { HostSession()->ListingWindow()->WriteLine("lost"); },
       "not open"},
      {"temporary plane destroyed twice",
       [] {
         Plane* plane = WorkPart()->Planes()->CreatePlane({0, 0, 0}, {0, 0, 1}, kUpdate);
         plane->DestroyPlane();
         plane->DestroyPlane();
       },
       "Plane::DestroyPlane on Plane #"},
      {"update event used after its update",
       [] {
         standin::DefineCustomFeatureClass("Test::Class");
         // The class has to be defined first, because looking up an unknown name returns null.
         RegisterPre("Test::Class", FirstPre);
         PreEvent* kept = nullptr;
         Slots().first_pre = [&kept](PreEvent* event) {
           // Lets the event pointer outlive the update, after which a call through it is refused.
           kept = event;
           return 0;
         };
         standin::UpdateCustomFeature(standin::AddCustomFeature("Test::Class"));
         // The lambda refers to the local variable kept, while the slots outlive this act, so it
         // is removed before that variable goes.
         Slots().first_pre = nullptr;
         kept->GetCustomFeature();
       },
       "CustomFeatureEvent::GetCustomFeature on CustomFeaturePreUpdateEvent #"},
      {"destroying a builder's plane as if it were temporary",
       [] {
         Features::DatumPlaneBuilder* builder = NewDatumPlaneBuilder();
         std::unique_ptr<Builder, void (*)(Builder*)> guard(builder, [](Builder* b) { b->Destroy(); });
         // This plane belongs to its builder; DestroyPlane is meant for planes made by
         // CreatePlane.
         builder->GetPlane()->DestroyPlane();
       },
       "not a temporary one"},
  };
  for (const MisuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the entries of the case before. Several cases look for the same text, such as the
    // zero and the non-finite direction, and an old entry could otherwise satisfy the check for a
    // new one.
    standin::ResetSession();
    try {
      c.act();
      // Reached when the act returns without raising.
      ADD_FAILURE() << "no host exception";
    } catch (const TovanException& error) {
      EXPECT_NE(error.ErrorCode(), 0);
      EXPECT_NE(std::string(error.Message()).find(c.mentioned), std::string::npos) << error.Message();
    }
    EXPECT_TRUE(MisuseMentions(c.mentioned));
  }
  ForgetMisuse();
}

TEST_F(StrictnessTest, WhatMustBeReleasedIsListedUntilReleased) {
  Features::DatumPlaneBuilder* builder = NewDatumPlaneBuilder();
  Plane* plane = WorkPart()->Planes()->CreatePlane({0, 0, 0}, {0, 0, 2}, kUpdate);
  SelectionIntentRuleOptions* options = WorkPart()->ScRuleFactory()->CreateRuleOptions();
  // One entry each for the builder, the temporary plane and the rule options.
  ASSERT_EQ(standin::Misuse().size(), 3u);
  EXPECT_TRUE(MisuseMentions("DatumPlaneBuilder #" + std::to_string(TagOf(builder))));
  EXPECT_TRUE(MisuseMentions("Plane #" + std::to_string(TagOf(plane))));
  EXPECT_TRUE(MisuseMentions("SelectionIntentRuleOptions #"));

  // Each kind has its own way out: Destroy for the builder, DestroyPlane for the plane and a plain
  // delete for the options.
  builder->Destroy();
  plane->DestroyPlane();
  delete options;
  EXPECT_TRUE(standin::Misuse().empty());
}

TEST_F(StrictnessTest, ABuilderLeftAliveByAnUpdateIsRecordedOnce) {
  standin::DefineCustomFeatureClass("Test::Class");
  RegisterPre("Test::Class", FirstPre);
  Features::DatumPlaneBuilder* leaked = nullptr;
  Slots().first_pre = [&leaked](PreEvent*) {
    // Made in the first update only, so the second one also ends with this builder alive and must
    // not add another entry for it.
    if (leaked == nullptr) leaked = NewDatumPlaneBuilder();
    return 0;
  };
  const standin::Tag instance = standin::AddCustomFeature("Test::Class");
  standin::UpdateCustomFeature(instance);
  standin::UpdateCustomFeature(instance);
  ASSERT_NE(leaked, nullptr);
  // Ends the listing of the builder as a live object, so the single entry that remains is the one
  // recorded at the end of the update.
  leaked->Destroy();
  const std::vector<std::string> misuse = standin::Misuse();
  ASSERT_EQ(misuse.size(), 1u);
  EXPECT_NE(misuse[0].find("still alive at the end of the update of CustomFeature #" + std::to_string(instance)),
            std::string::npos)
      << misuse[0];
  ForgetMisuse();
}

}  // namespace
}  // namespace standin_test
