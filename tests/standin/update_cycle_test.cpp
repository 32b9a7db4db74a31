// The update cycle: handlers called through the host's own copies in registration order, the events' feature lists,
// declarations that replace the instance's lists, diagnostics cleared per update, and exceptions that leave a
// handler recorded without escaping.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "handlers.h"
#include "standin_fixture.h"

namespace standin_test {
namespace {

using namespace TovanOpen;
using standin::Tag;

// Runs custom feature updates through the driver and checks what the handlers see, what they leave
// behind and what the outcome reports. A class is defined, handlers are registered with it, an
// instance is added and then updated; the slots give the handlers their behaviour and the trace
// records their order. Lists set by handlers stay with the instance for its next update, while
// diagnostics last for one. The last test fills the session with all sorts of state and checks
// that a reset clears it while the session pointer stays usable.
constexpr char kClass[] = "Test::Class";
constexpr char kOtherClass[] = "Test::OtherClass";

// Keeps the order of the list, which the tests on declared features compare.
std::vector<std::string> NamesOf(const std::vector<Features::ConstructionFeatureData*>& list) {
  std::vector<std::string> names;
  for (auto* data : list) names.emplace_back(data->GetFeature()->ReadName().GetUTF8Text());
  return names;
}

std::vector<std::string> NamesOf(const std::vector<Features::OutputFeatureData*>& list) {
  std::vector<std::string> names;
  for (auto* data : list) names.emplace_back(data->GetFeature()->ReadName().GetUTF8Text());
  return names;
}

class UpdateCycleTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    // Follows the base SetUp, whose session reset would otherwise drop the classes again.
    standin::DefineCustomFeatureClass(kClass);
    standin::DefineCustomFeatureClass(kOtherClass);
  }
};

TEST_F(UpdateCycleTest, OnlyDefinedClassesAreKnown) {
  Features::CustomFeatureClassManager* manager = HostSession()->CustomFeatureClassManager();
  EXPECT_NE(manager->GetClassFromName(kClass), nullptr);
  // An unknown name gives null rather than an exception, so classes must be defined before
  // handlers are registered with them.
  EXPECT_EQ(manager->GetClassFromName("Test::Undefined"), nullptr);
  EXPECT_THROW(standin::AddCustomFeature("Test::Undefined"), std::invalid_argument);
}

TEST_F(UpdateCycleTest, HandlersRunThroughTheHostsCopiesInRegistrationOrderPreBeforePost) {
  // A post handler is registered first on purpose: the trace must still show both pre handlers
  // ahead of it.
  RegisterPost(kClass, FirstPost);
  RegisterPre(kClass, FirstPre);
  RegisterPre(kOtherClass, SecondPre);  // another class: never called for this instance
  RegisterPre(kClass, SecondPre);
  RegisterPost(kClass, SecondPost);
  // The four return values differ, so the outcome shows which handler gave each result and in what
  // order.
  Slots().first_pre = [](PreEvent*) { return 11; };
  Slots().second_pre = [](PreEvent*) { return 12; };
  Slots().first_post = [](PostEvent*) { return 21; };
  Slots().second_post = [](PostEvent*) { return 22; };

  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(standin::AddCustomFeature(kClass));
  EXPECT_EQ(Slots().trace, (std::vector<std::string>{"first pre", "second pre", "first post", "second post"}));
  EXPECT_EQ(outcome.pre_update_results, (std::vector<int>{11, 12}));
  EXPECT_EQ(outcome.post_update_results, (std::vector<int>{21, 22}));
  EXPECT_FALSE(outcome.handler_error.has_value());

  // The host holds copies of the temporary wrappers, equal to a fresh wrapper over the same function.
  const std::vector<standin::HandlerRegistration> registrations = standin::HandlerRegistrations();
  // The list spans both classes in order of registration: 0 is FirstPost, 1 FirstPre, 2 SecondPre
  // on the other class, 3 SecondPre and 4 SecondPost.
  ASSERT_EQ(registrations.size(), 5u);
  const Callback1Function<int, PreEvent*> first_pre(FirstPre);
  EXPECT_TRUE(registrations[1].pre_update);
  EXPECT_EQ(registrations[1].class_name, kClass);
  EXPECT_TRUE(registrations[1].callback->Compare(&first_pre));
  // The same callback type over another function, so equality has to come from the function and
  // not from the type.
  EXPECT_FALSE(registrations[3].callback->Compare(&first_pre));
}

// A callback that counts what the host does with it and with its copies.
struct CallbackUse {
  int copies = 0;
  int calls = 0;
  int destroyed = 0;
};

// Holds the counters by reference, so they must outlive each copy the host keeps.
class CountingCallback final : public Callback1<int, PreEvent*> {
 public:
  explicit CountingCallback(CallbackUse& use) : use_(use) {}
  // Deletes the object itself, so it may be called only on copies made with new, never on one that
  // lives on the stack.
  void Destroy() override {
    ++use_.destroyed;
    delete this;
  }
  CountingCallback* Copy() const override {
    ++use_.copies;
    return new CountingCallback(use_);
  }
  // Compares by type alone, so any two of these count as equal; adding one twice must still yield
  // two registrations.
  bool Compare(const BaseCallback* other) const override {
    return dynamic_cast<const CountingCallback*>(other) != nullptr;
  }
  int Call(PreEvent*) const override {
    ++use_.calls;
    return 0;
  }

 private:
  CallbackUse& use_;
};

TEST_F(UpdateCycleTest, HostCallsItsOwnCopiesAndReleasesEachOnceThroughDestroyAtTheReset) {
  CallbackUse use;
  {
    // Its life ends with this block, before the update, so the calls counted below can only come
    // from the host's copies.
    const CountingCallback temporary(use);
    Features::CustomFeatureClass* generator = HostSession()->CustomFeatureClassManager()->GetClassFromName(kClass);
    generator->AddPreUpdateHandler(temporary);
    generator->AddPreUpdateHandler(temporary);
  }
  standin::UpdateCustomFeature(standin::AddCustomFeature(kClass));
  EXPECT_EQ(use.copies, 2);
  EXPECT_EQ(use.calls, 2);
  // The temporary is gone by now but is not counted, because its end does not go through Destroy.
  EXPECT_EQ(use.destroyed, 0);

  // Has to run while use is in scope, since the copies write to it when they are destroyed.
  standin::ResetSession();
  EXPECT_EQ(use.destroyed, 2);
  EXPECT_EQ(use.copies, 2);
}

TEST_F(UpdateCycleTest, DeclarationsReplaceTheListsAndThePostEventSeesThem) {
  const Tag first = standin::AddPlainFeature("First");
  const Tag second = standin::AddPlainFeature("Second");
  const Tag output = standin::AddPlainFeature("Output");
  const Tag instance = standin::AddCustomFeature(kClass);
  // Gives the pre handler a list to find, so the trace can tell the old declaration from the new
  // one.
  standin::SetConstructionFeatures(instance, {first});
  RegisterPre(kClass, FirstPre);
  RegisterPost(kClass, FirstPost);
  Slots().first_pre = [&](PreEvent* event) {
    Slots().trace.push_back("pre sees " + NamesOf(event->GetConstructionFeatures()).at(0));
    Features::ConstructionFeatureData* a = event->CreateConstructionFeatureData(Host<Features::Feature>(second));
    Features::ConstructionFeatureData* b = event->CreateConstructionFeatureData(Host<Features::Feature>(first));
    // Hiding the feature does not take it off the list: the post event still names Second.
    a->SetShowInGraphicView(false);
    // Replaces {First} by {Second, First}; the order given here is the order the post event and
    // the driver report.
    event->SetConstructionFeatures({a, b});
    // The event keeps the list it was built with.
    Slots().trace.push_back("pre still sees " + std::to_string(event->GetConstructionFeatures().size()));
    return 0;
  };
  Slots().first_post = [&](PostEvent* event) {
    for (const std::string& name : NamesOf(event->GetConstructionFeatures()))
      Slots().trace.push_back("post sees " + name);
    Slots().trace.push_back("outputs " + std::to_string(event->GetOutputFeatures().size()));
    // Outputs are declared only now, after the trace noted that there were none, so it is the next
    // update that first sees one.
    event->SetOutputFeatures({event->CreateOutputFeatureData(Host<Features::Feature>(output))});
    return 0;
  };

  standin::UpdateCustomFeature(instance);
  EXPECT_EQ(Slots().trace, (std::vector<std::string>{"first pre", "pre sees First", "pre still sees 1", "first post",
                                                     "post sees Second", "post sees First", "outputs 0"}));
  EXPECT_EQ(standin::ConstructionFeatures(instance), (std::vector<Tag>{second, first}));
  EXPECT_EQ(standin::OutputFeatures(instance), std::vector<Tag>{output});

  // The next update starts from the declared lists.
  Slots().trace.clear();
  // The new handler declares nothing, so the output it finds must have been kept from the update
  // before.
  Slots().first_post = [](PostEvent* event) {
    Slots().trace.push_back(NamesOf(event->GetOutputFeatures()).at(0));
    return 0;
  };
  standin::UpdateCustomFeature(instance);
  EXPECT_EQ(Slots().trace.back(), "Output");
}

TEST_F(UpdateCycleTest, DiagnosticsTellOfTheLatestUpdateOnly) {
  RegisterPre(kClass, FirstPre);
  int update = 0;
  Slots().first_pre = [&update](PreEvent* event) {
    // Only the first update logs. The second logs nothing, so an empty list after it shows that
    // the earlier entry was cleared.
    if (++update == 1) event->GetCustomFeature()->LogDiagnostic(1, "first", Features::Feature::DiagnosticType{2});
    return 0;
  };
  const Tag instance = standin::AddCustomFeature(kClass);
  standin::UpdateCustomFeature(instance);
  ASSERT_EQ(standin::Diagnostics(instance).size(), 1u);
  EXPECT_EQ(standin::Diagnostics(instance)[0].message, "first");
  EXPECT_EQ(standin::Diagnostics(instance)[0].type, 2);
  standin::UpdateCustomFeature(instance);
  EXPECT_TRUE(standin::Diagnostics(instance).empty());
}

// Has no base class, so a catch clause for std::exception or for the host's exception type does
// not match it.
struct Foreign {};

TEST_F(UpdateCycleTest, AnExceptionLeavingAHandlerIsRecordedAndEndsTheUpdate) {
  struct Case {
    const char* name;
    std::function<int(PreEvent*)> handler;
    const char* recorded;
  };
  // The lambdas name their return type because a body that only throws would deduce void, which
  // does not fit a std::function returning int.
  const Case cases[] = {
      {"standard exception",
       [](PreEvent*) -> int { throw std::runtime_error("Unexpected construction feature found"); },
       "Unexpected construction feature found"},
      {"host exception", [](PreEvent*) -> int { throw TovanException(5, "host failure"); }, "host failure"},
      {"exception of no standard type", [](PreEvent*) -> int { throw Foreign{}; }, "unknown exception"},
  };
  RegisterPre(kClass, FirstPre);
  RegisterPre(kClass, SecondPre);
  RegisterPost(kClass, FirstPost);
  const Tag instance = standin::AddCustomFeature(kClass);
  // The same instance serves each case, so an update that ended in an exception must not spoil the
  // next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slots().trace.clear();
    Slots().first_pre = c.handler;
    standin::UpdateOutcome outcome;
    EXPECT_NO_THROW(outcome = standin::UpdateCustomFeature(instance));
    ASSERT_TRUE(outcome.handler_error.has_value());
    EXPECT_EQ(*outcome.handler_error, c.recorded);
    // The first handler threw before returning, and neither the second pre handler nor the post
    // handler ran, so both lists are empty.
    EXPECT_TRUE(outcome.pre_update_results.empty());
    EXPECT_TRUE(outcome.post_update_results.empty());
    EXPECT_EQ(Slots().trace, std::vector<std::string>{"first pre"});
  }
}

}  // namespace
}  // namespace standin_test

namespace standin_test {
namespace {

using SessionResetTest = StandinTest;

TEST_F(SessionResetTest, ResetEmptiesTheModelAndTheRecordsAndKeepsTheSession) {
  using namespace TovanOpen;
  Session* kept = Session::GetSession();
  standin::DefineCustomFeatureClass(kClass);
  RegisterPre(kClass, FirstPre);
  standin::UpdateCustomFeature(standin::AddCustomFeature(kClass));
  standin::AddBox({0, 0, 0}, {1, 1, 1});
  Sketch* sketch = Host<Sketch>(standin::AddSketch("S"));
  sketch->Activate(Sketch::ViewReorient{0});
  ListingWindow* listing = kept->ListingWindow();
  listing->Open();
  listing->WriteLine("line");
  UI::GetUI()->TovanMessageBox()->Show("title", TovanMessageBox::DialogType{0}, "message");
  kept->SetUndoMark(Session::MarkVisibility{1}, "update");
  kept->UpdateManager()->LogForUpdate(sketch->Feature());
  kept->Preferences()->Sketch()->SetFixedTextSize(3.0);
  WorkPart()->Features()->CreateDatumPlaneBuilder(nullptr)->Destroy();
  // Left undestroyed so that there is misuse on record for the reset to clear.
  WorkPart()->Planes()->CreatePlane({0, 0, 0}, {0, 0, 1}, SmartObject::UpdateOption{1});
  std::unique_ptr<SelectionIntentRuleOptions> options(WorkPart()->ScRuleFactory()->CreateRuleOptions());
  // Neither planned fault fires before the reset. Were one to survive, the calls after the reset
  // could run into it, and TearDown would report it as never fired.
  standin::FailAtCall("Session::Parts", 1);
  standin::FailAtUpdateCall(1);
  // Makes sure that the empty list after the reset means something.
  ASSERT_FALSE(standin::Misuse().empty());

  standin::ResetSession();
  options.reset();  // made before the reset: its deletion no longer concerns the session

  EXPECT_TRUE(standin::CallLog().empty());
  EXPECT_TRUE(standin::ListingWindowLines().empty());
  EXPECT_TRUE(standin::MessageBoxes().empty());
  EXPECT_TRUE(standin::HandlerRegistrations().empty());
  EXPECT_TRUE(standin::Misuse().empty());
  EXPECT_TRUE(standin::UndoMarks().empty());
  EXPECT_TRUE(standin::UpdateMarks().empty());
  EXPECT_FALSE(standin::SketchPreferences().fixed_text_size.has_value());
  EXPECT_TRUE(standin::Sketches().empty());
  EXPECT_TRUE(standin::ObjectsOfKind("Body").empty());
  EXPECT_TRUE(standin::ObjectsOfKind("CustomFeature").empty());
  EXPECT_EQ(standin::SectionSeconds(), 0);

  // The kept session still works, on a fresh work part, with no fault planned and no class known.
  EXPECT_EQ(Session::GetSession(), kept);
  EXPECT_NO_THROW(kept->Parts()->Work());
  EXPECT_EQ(kept->ActiveSketch(), nullptr);
  EXPECT_EQ(kept->CustomFeatureClassManager()->GetClassFromName(kClass), nullptr);
  EXPECT_THROW(kept->ListingWindow()->WriteLine("closed"), TovanException);  // the window starts closed
  standin::DefineCustomFeatureClass(kClass);
  RegisterPre(kClass, FirstPre);
  Slots().first_pre = [](PreEvent* event) {
    // A host call inside an update, which the fault planned with FailAtUpdateCall would hit if the
    // reset had kept it.
    event->GetCustomFeature();
    return 0;
  };
  EXPECT_FALSE(standin::UpdateCustomFeature(standin::AddCustomFeature(kClass)).handler_error.has_value());
  // Writing to the closed listing window above was recorded as misuse and would fail the test at
  // its end.
  ForgetMisuse();
}

}  // namespace
}  // namespace standin_test
