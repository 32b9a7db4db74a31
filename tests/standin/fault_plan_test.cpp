// The fault plan: the nth call of an operation, the kth host call of an update, each kind of fault, and the report
// of planned faults that did not fire.
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "handlers.h"
#include "standin_fixture.h"

namespace standin_test {
namespace {

using standin::Fault;
using standin::FaultKind;

// Plans faults, makes host calls that should or should not set them off, and compares the exact
// text of the report on those left over. A fault planned by operation counts calls from the moment
// of planning, one planned by update position counts from the start of the next update. The update
// tests place handlers in shared slots and let UpdateCustomFeature run them, the pre-update
// handler first. Planned faults stay in shared state until they fire or are cleared, so tests that
// leave one over on purpose end with ClearFaults.
constexpr char kClass[] = "Test::Class";

using FaultPlanTest = StandinTest;

TEST_F(FaultPlanTest, NthCallIsCountedFromPlanningAndFiresOnce) {
  TovanOpen::Session* session = HostSession();
  session->Parts();  // before the plan: not counted
  standin::FailAtCall("Session::Parts", 2, {FaultKind::kHostException, 77, "second"});
  EXPECT_NO_THROW(session->Parts());
  EXPECT_NO_THROW(session->ListingWindow());  // another operation does not count
  try {
    session->Parts();
    ADD_FAILURE() << "no fault at the second call";
  } catch (const TovanOpen::TovanException& error) {
    EXPECT_EQ(error.ErrorCode(), 77);
    EXPECT_STREQ(error.Message(), "second");
  }
  // Two more calls, because a plan that started its count of 2 again would fire at the second of
  // them.
  EXPECT_NO_THROW(session->Parts());
  EXPECT_NO_THROW(session->Parts());
}

TEST_F(FaultPlanTest, ClearFaultsAndResetDropThePlan) {
  standin::FailAtCall("Session::Parts", 1);
  // One fault of each sort, so that ClearFaults is shown to drop both; the report lists them in
  // the order planned.
  standin::FailAtUpdateCall(3);
  EXPECT_EQ(standin::UnfiredFaults(),
            (std::vector<std::string>{
                "a fault at call 1 of Session::Parts has not fired: the operation was called 0 times since it was "
                "planned",
                "a fault at host call 3 of an update has not fired: no update has run since it was planned"}));
  standin::ClearFaults();
  EXPECT_TRUE(standin::UnfiredFaults().empty());
  EXPECT_NO_THROW(HostSession()->Parts());
  standin::FailAtCall("Session::Parts", 1);
  standin::ResetSession();
  EXPECT_TRUE(standin::UnfiredFaults().empty());
  EXPECT_NO_THROW(HostSession()->Parts());
}

TEST_F(FaultPlanTest, AFaultIsReportedAsUnfiredUntilItFires) {
  TovanOpen::Session* session = HostSession();
  standin::FailAtCall("Session::Parts", 2);
  session->Parts();
  // Reading the report does not use up the fault, which still fires at the next call.
  EXPECT_EQ(standin::UnfiredFaults(),
            std::vector<std::string>{"a fault at call 2 of Session::Parts has not fired: the operation was called 1 "
                                     "time since it was planned"});
  EXPECT_THROW(session->Parts(), TovanOpen::TovanException);
  EXPECT_TRUE(standin::UnfiredFaults().empty());

  // Due at a call that cannot fail, it waits for the next call.
  standin::FailAtCall("SelectionIntentRuleOptions::Delete", 1);
  delete WorkPart()->ScRuleFactory()->CreateRuleOptions();
  EXPECT_EQ(standin::UnfiredFaults(),
            std::vector<std::string>{"a fault at call 1 of SelectionIntentRuleOptions::Delete has not fired: it fell "
                                     "due at a call that cannot fail and waits for one that can"});
  // The waiting fault is no longer tied to its operation: Session::Parts takes it, although the
  // plan named the deletion.
  EXPECT_THROW(session->Parts(), TovanOpen::TovanException);
  EXPECT_TRUE(standin::UnfiredFaults().empty());

  // Of two faults due at one call, one fires.
  standin::FailAtCall("UI::GetUI", 1, {FaultKind::kHostException, 1, "first"});
  standin::FailAtCall("UI::GetUI", 1, {FaultKind::kHostException, 2, "second"});
  EXPECT_THROW(TovanOpen::UI::GetUI(), TovanOpen::TovanException);
  // The wording matters: "did not fire" is for a fault that has lost its chance, "has not fired"
  // for one still pending.
  EXPECT_EQ(
      standin::UnfiredFaults(),
      std::vector<std::string>{"a fault at call 1 of UI::GetUI did not fire: another fault fired at the same call"});
  standin::ClearFaults();
}

TEST_F(FaultPlanTest, EachKindRaisesItsOwnType) {
  struct Case {
    FaultKind kind;
    const char* expected;
  };
  const Case cases[] = {
      {FaultKind::kHostException, "host"},
      {FaultKind::kStandardError, "standard"},
      {FaultKind::kBadAlloc, "bad_alloc"},
      {FaultKind::kForeign, "foreign"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Code and text are given for all kinds, but the code is checked only for the host exception
    // and the text only for the standard error.
    standin::FailAtCall("UI::GetUI", 1, {c.kind, 9, "planned"});
    std::string caught;
    try {
      TovanOpen::UI::GetUI();
    } catch (const TovanOpen::TovanException& error) {
      // A right type with a wrong code gets its own label, so a failure shows which of the two was
      // off.
      caught = error.ErrorCode() == 9 ? "host" : "host with another code";
    } catch (const std::bad_alloc&) {
      caught = "bad_alloc";
    } catch (const std::runtime_error& error) {
      caught = std::string(error.what()) == "planned" ? "standard" : "standard with another text";
    } catch (const std::exception&) {
      caught = "some other standard exception";
    } catch (...) {
      caught = "foreign";
    }
    EXPECT_EQ(caught, c.expected);
  }
}

// A pre-update handler that makes three host calls and a post-update handler that makes one.
void StageCountingHandlers() {
  standin::DefineCustomFeatureClass(kClass);
  RegisterPre(kClass, FirstPre);
  RegisterPost(kClass, FirstPost);
  // The three calls are GetCustomFeature, FeatureData and HasCustomAttribute. The handlers return
  // different values, 1 here and 2 after the update, so that their results can be told apart in
  // the outcome.
  Slots().first_pre = [](PreEvent* event) {
    event->GetCustomFeature()->FeatureData()->HasCustomAttribute("A", TovanOpen::Features::CustomAttribute::Type{7});
    return 1;
  };
  Slots().first_post = [](PostEvent* event) {
    event->GetOutputFeatures();
    return 2;
  };
}

TEST_F(FaultPlanTest, KthUpdateCallIsCountedFromTheStartOfTheNextUpdate) {
  StageCountingHandlers();
  const standin::Tag instance = standin::AddCustomFeature(kClass);
  HostSession()->Parts();  // calls before the update do not count
  const standin::UpdateOutcome clean = standin::UpdateCustomFeature(instance);
  // Three calls from the pre-update handler and one from the post-update handler; the loop below
  // takes its range from this number.
  ASSERT_EQ(clean.host_calls, 4u);
  EXPECT_EQ(clean.pre_update_results, std::vector<int>{1});
  EXPECT_EQ(clean.post_update_results, std::vector<int>{2});

  for (std::size_t k = 1; k <= clean.host_calls; ++k) {
    SCOPED_TRACE("fault at update call " + std::to_string(k));
    standin::FailAtUpdateCall(k, {FaultKind::kHostException, 31, "at call " + std::to_string(k)});
    HostSession()->Parts();  // still before the update
    const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance);
    ASSERT_TRUE(outcome.handler_error.has_value());
    EXPECT_EQ(*outcome.handler_error, "at call " + std::to_string(k));
    // The failing call is counted too, so a fault at call 2 leaves host_calls at 2.
    EXPECT_EQ(outcome.host_calls, k);
    // Calls 1 to 3 fail inside the pre-update handler, which then yields no result. Call 4 fails
    // in the post-update handler, after the pre-update result was recorded.
    EXPECT_EQ(outcome.pre_update_results.empty(), k <= 3);
    EXPECT_TRUE(outcome.post_update_results.empty());
    // The plan was for that update only.
    EXPECT_FALSE(standin::UpdateCustomFeature(instance).handler_error.has_value());
  }
  // One past the four calls an update makes, so it cannot fire. The second update shows that it is
  // not carried over, and the report still names 4 calls, not the 8 of both updates.
  standin::FailAtUpdateCall(5);
  EXPECT_FALSE(standin::UpdateCustomFeature(instance).handler_error.has_value());
  EXPECT_FALSE(standin::UpdateCustomFeature(instance).handler_error.has_value());
  EXPECT_EQ(standin::UnfiredFaults(), std::vector<std::string>{"a fault at host call 5 of an update did not fire: "
                                                               "the update made 4 host calls"});
  standin::ClearFaults();
}

TEST_F(FaultPlanTest, AnUpdateFaultDueAtTheLastCallThatCannotFailDiesWithItsUpdate) {
  // The handler's last host call is the deletion of its rule options, which cannot fail: a fault due there waits
  // for the next call, but that call belongs to no update of the plan.
  standin::DefineCustomFeatureClass(kClass);
  RegisterPre(kClass, FirstPre);
  Slots().first_pre = [](PreEvent*) {
    // Looking up the work part and its rule factory may count as host calls too, so the test takes
    // the position of the deletion from a clean run.
    delete WorkPart()->ScRuleFactory()->CreateRuleOptions();
    return 0;
  };
  const standin::Tag instance = standin::AddCustomFeature(kClass);
  const standin::UpdateOutcome clean = standin::UpdateCustomFeature(instance);
  // The rest depends on this: only if the deletion is the last call does host_calls give its
  // position.
  ASSERT_EQ(standin::CallLog().back().operation, "SelectionIntentRuleOptions::Delete");

  standin::FailAtUpdateCall(clean.host_calls);
  EXPECT_FALSE(standin::UpdateCustomFeature(instance).handler_error.has_value());
  // A fault that was still waiting would fire here, at the first host call after the update.
  EXPECT_NO_THROW(HostSession()->Parts());
  EXPECT_FALSE(standin::UpdateCustomFeature(instance).handler_error.has_value());
  EXPECT_EQ(standin::UnfiredFaults(),
            std::vector<std::string>{"a fault at host call " + std::to_string(clean.host_calls) +
                                     " of an update did not fire: it fell due at a call that cannot fail, the last "
                                     "of its update"});
  standin::ClearFaults();
}

}  // namespace
}  // namespace standin_test
