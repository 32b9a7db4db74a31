// The stand-in test fixture and the test update handlers.
#include "standin_fixture.h"

#include "handlers.h"

namespace standin_test {

// The slots are static and outlive a test, so they are emptied here along with the trace; a
// function left from an earlier test could still refer to that test's locals.
void StandinTest::SetUp() {
  standin::ResetSession();
  Slots() = HandlerSlots{};
}

// Non-fatal failures, so one run lists every entry and both loops complete.
void StandinTest::TearDown() {
  for (const std::string& misuse : standin::Misuse()) ADD_FAILURE() << "host misuse: " << misuse;
  for (const std::string& fault : standin::UnfiredFaults()) ADD_FAILURE() << "planned fault never fired: " << fault;
}

// Resets the whole session, so call it after the last use of host objects.
void StandinTest::ForgetMisuse() { standin::ResetSession(); }

TovanOpen::Session* HostSession() { return TovanOpen::Session::GetSession(); }

TovanOpen::Part* WorkPart() { return HostSession()->Parts()->Work(); }

bool MisuseMentions(const std::string& text) {
  for (const std::string& misuse : standin::Misuse()) {
    if (misuse.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace standin_test

namespace standin_test {

// Built on first use and shared by the handlers and the tests, which set and read the same object.
HandlerSlots& Slots() {
  static HandlerSlots slots;
  return slots;
}

namespace {
// The name is recorded before the body runs, so the trace shows a handler even when its body
// throws. An empty slot returns 0.
template <typename Event>
int Run(const char* name, const std::function<int(Event*)>& body, Event* event) {
  Slots().trace.emplace_back(name);
  return body ? body(event) : 0;
}
}  // namespace

int FirstPre(PreEvent* event) { return Run("first pre", Slots().first_pre, event); }
int SecondPre(PreEvent* event) { return Run("second pre", Slots().second_pre, event); }
int FirstPost(PostEvent* event) { return Run("first post", Slots().first_post, event); }
int SecondPost(PostEvent* event) { return Run("second post", Slots().second_post, event); }

// The class must already be defined, since the lookup result is used at once.
void RegisterPre(const char* class_name, int (*handler)(PreEvent*)) {
  HostSession()
      ->CustomFeatureClassManager()
      ->GetClassFromName(class_name)
      ->AddPreUpdateHandler(TovanOpen::Callback1Function<int, PreEvent*>(handler));
}

void RegisterPost(const char* class_name, int (*handler)(PostEvent*)) {
  HostSession()
      ->CustomFeatureClassManager()
      ->GetClassFromName(class_name)
      ->AddPostUpdateHandler(TovanOpen::Callback1Function<int, PostEvent*>(handler));
}

}  // namespace standin_test
