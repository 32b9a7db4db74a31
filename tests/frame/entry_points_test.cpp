// The loadable library and its two entry points: what it exports, that it runs nothing when loaded, the message
// boxes of a failed registration, and the handlers that the host receives, down to their virtual layout.

#include "plugin/entry_points.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "feature/kept_session.h"
#include "host/tovan_open.h"
#include "standin/driver.h"
#include "support/case_table.h"
#include "support/host_fixture.h"

namespace centerline_test {
namespace {

using standin::Fault;
using standin::FaultKind;

// Tests of the registration itself start from a session in which nothing is registered.
class EntryPointTest : public HostTest {
 protected:
  void SetUp() override { ResetWithoutPlugin(); }
};

// The standard output of a command, or a test failure.
std::string CommandOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, n);
  return output;
}

// The names of the symbols that `nm` lists, the last field of each line.
std::set<std::string> SymbolNames(const std::string& nm_output) {
  std::set<std::string> names;
  std::istringstream lines(nm_output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t last_field = line.find_last_of(' ');
    if (!line.empty()) names.insert(line.substr(last_field + 1));
  }
  return names;
}

TEST_F(EntryPointTest, LoadedLibraryExportsExactlyItsEntryPointsAndRegistersWithTheHost) {
  const std::string library = CENTERLINE_PLUGIN_LIBRARY;

  const std::set<std::string> exported =
      SymbolNames(CommandOutput(std::string(CENTERLINE_NM) + " -D --defined-only '" + library + "'"));
  EXPECT_EQ(exported, (std::set<std::string>{"zelusr", "zelusr_ask_unload"}));
  const std::string all_symbols = CommandOutput(std::string(CENTERLINE_NM) + " '" + library + "'");
  ASSERT_FALSE(all_symbols.empty());
  EXPECT_EQ(all_symbols.find("_GLOBAL__sub_I_"), std::string::npos) << "the library has a dynamic initialiser";

  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using Entry = void (*)(char*, int*, int);
  using AskUnload = int (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, "zelusr"));
  const auto ask_unload = reinterpret_cast<AskUnload>(dlsym(handle, "zelusr_ask_unload"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(ask_unload, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(entry), reinterpret_cast<void*>(&zelusr)) << "found the test's own copy";

  EXPECT_EQ(ask_unload(), 3);
  standin::ClearCallLog();
  entry(nullptr, nullptr, 0);
  EXPECT_EQ(ask_unload(), 3);
  EXPECT_TRUE(standin::MessageBoxes().empty());

  const std::vector<standin::HandlerRegistration> registrations = standin::HandlerRegistrations();
  ASSERT_EQ(registrations.size(), 2u);
  EXPECT_EQ(registrations[0].class_name, kGeneratorClass);
  EXPECT_TRUE(registrations[0].pre_update);
  EXPECT_FALSE(registrations[1].pre_update);

  // The loaded copy's pre-update handler does its work in the host's update.
  const TubeModel model = AddTubeModel(StraightCenterline());
  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(model.instances[0]);
  EXPECT_FALSE(outcome.handler_error.has_value());
  EXPECT_EQ(outcome.pre_update_results, std::vector<int>{0});
  EXPECT_EQ(standin::ConstructionFeatures(model.instances[0]).size(), 2u);

  // The host's copies of the handlers live in the library: let them go before it is unloaded.
  ResetWithoutPlugin();
  EXPECT_EQ(dlclose(handle), 0);
}

// The virtual slot that a pointer to a virtual member function names, or nothing for a non-virtual one. Such a
// pointer holds the function's offset in the virtual table, in the representation of the Itanium C++ ABI.
template <typename MemberFunction>
std::optional<std::size_t> VirtualSlot(MemberFunction member) {
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(MemberFunction) == sizeof(Representation));
  Representation bits;
  std::memcpy(&bits, &member, sizeof bits);
#if defined(__arm__) || defined(__aarch64__)
  // The ARM variant marks a virtual function in the adjustment and keeps the offset as it is.
  if ((bits.adjustment & 1) == 0) return std::nullopt;
  return bits.pointer / sizeof(void*);
#else
  if ((bits.pointer & 1) == 0) return std::nullopt;
  return (bits.pointer - 1) / sizeof(void*);
#endif
}

// The slots of the callback wrapper over handlers of `Event`, by operation.
template <typename Event>
std::map<std::string, std::optional<std::size_t>> CallbackSlots() {
  using Wrapper = TovanOpen::Callback1Function<int, Event*>;
  static_assert(std::is_final_v<Wrapper>);
  static_assert(!std::has_virtual_destructor_v<Wrapper>);
  return {{"Destroy", VirtualSlot(&Wrapper::Destroy)},
          {"Copy", VirtualSlot(&Wrapper::Copy)},
          {"Compare", VirtualSlot(&Wrapper::Compare)},
          {"Call", VirtualSlot(&Wrapper::Call)}};
}

TEST_F(EntryPointTest, HandlerWrappersHoldTheirFourOperationsInTheFirstSlotsInTheHostsOrder) {
  const std::map<std::string, std::optional<std::size_t>> expected = {
      {"Destroy", 0}, {"Copy", 1}, {"Compare", 2}, {"Call", 3}};
  EXPECT_EQ(CallbackSlots<TovanOpen::Features::CustomFeaturePreUpdateEvent>(), expected);
  EXPECT_EQ(CallbackSlots<TovanOpen::Features::CustomFeaturePostUpdateEvent>(), expected);
}

TEST_F(EntryPointTest, LoadedLibrarysHandlerWrappersHaveNoVirtualSlotBesidesTheFourOperations) {
  // A virtual table holds the offset to the top and the type information, then one entry per slot.
  constexpr std::size_t kTableSize = (2 + 4) * sizeof(void*);
  const std::string symbols =
      CommandOutput(std::string(CENTERLINE_NM) + " -S --defined-only '" + CENTERLINE_PLUGIN_LIBRARY + "'");
  std::size_t wrapper_tables = 0;
  std::istringstream lines(symbols);
  for (std::string line; std::getline(lines, line);) {
    // A sized symbol's line: address, size, type, name.
    std::istringstream fields(line);
    std::string address, size, type, name;
    if (!(fields >> address >> size >> type >> name)) continue;
    if (name.rfind("_ZTVN9TovanOpen17Callback1FunctionI", 0) != 0) continue;
    ++wrapper_tables;
    EXPECT_EQ(std::stoull(size, nullptr, 16), kTableSize) << name;
  }
  EXPECT_EQ(wrapper_tables, 2u) << "one wrapper type for each of the two handlers";
}

TEST_F(EntryPointTest, AsksForUnloadPolicyThreeBeforeAndAfterRegistration) {
  EXPECT_EQ(zelusr_ask_unload(), 3);
  zelusr(nullptr, nullptr, 0);
  EXPECT_EQ(zelusr_ask_unload(), 3);
}

struct RegistrationFailure {
  const char* name;
  const char* failing_operation;  // nullptr: the class is not defined in the host
  FaultKind kind;
  const char* title;
  const char* message;
  std::size_t handlers_left;
};

const RegistrationFailure kRegistrationFailures[] = {
    {"host exception in the class lookup", "CustomFeatureClassManager::GetClassFromName", FaultKind::kHostException,
     "TovanException", "lookup refused", 0},
    {"host exception in the pre-update registration", "CustomFeatureClass::AddPreUpdateHandler",
     FaultKind::kHostException, "TovanException", "pre refused", 0},
    {"host exception in the post-update registration", "CustomFeatureClass::AddPostUpdateHandler",
     FaultKind::kHostException, "TovanException", "post refused", 1},
    {"standard exception", "Session::CustomFeatureClassManager", FaultKind::kStandardError, "Exception",
     "manager unavailable", 0},
    {"failed allocation", "CustomFeatureClass::AddPreUpdateHandler", FaultKind::kBadAlloc, "Exception",
     "std::bad_alloc", 0},
    {"exception of no standard type", "CustomFeatureClassManager::GetClassFromName", FaultKind::kForeign, "Exception",
     "Unknown Exception.", 0},
    {"class unknown to the host", nullptr, FaultKind::kHostException, "Exception",
     "No custom feature class named TovanOpen::CustomFeature::CenterlineExtractionSketchGenerator", 0},
};

void PrintTo(const RegistrationFailure& failure, std::ostream* out) { *out << failure.name; }

class FailedRegistrationTest : public EntryPointTest, public ::testing::WithParamInterface<RegistrationFailure> {};

TEST_P(FailedRegistrationTest, ShowsOneMessageBoxAndKeepsTheSession) {
  const RegistrationFailure& failure = GetParam();
  standin::ResetSession();
  if (failure.failing_operation != nullptr) {
    standin::DefineCustomFeatureClass(kGeneratorClass);
    standin::FailAtCall(failure.failing_operation, 1, Fault{failure.kind, 77, failure.message});
  }
  centerline::KeepSession(nullptr);

  zelusr(nullptr, nullptr, 0);  // returns normally

  const std::vector<standin::MessageBoxRecord> boxes = standin::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, failure.title);
  EXPECT_EQ(boxes[0].dialog_type, 0);
  EXPECT_EQ(boxes[0].message, failure.message);
  EXPECT_EQ(standin::HandlerRegistrations().size(), failure.handlers_left);
  if (failure.handlers_left == 1) {
    EXPECT_TRUE(standin::HandlerRegistrations()[0].pre_update);
  }
  EXPECT_EQ(centerline::KeptSession(), TovanOpen::Session::GetSession());
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedRegistrationTest, ::testing::ValuesIn(kRegistrationFailures), NameOfCase());

TEST_F(EntryPointTest, EachRegistrationAddsBothHandlersAgainInTheSameOrder) {
  zelusr(nullptr, nullptr, 0);
  zelusr(nullptr, nullptr, 0);

  const std::vector<standin::HandlerRegistration> registrations = standin::HandlerRegistrations();
  ASSERT_EQ(registrations.size(), 4u);
  const bool expected_pre[] = {true, false, true, false};
  for (std::size_t i = 0; i < registrations.size(); ++i) {
    EXPECT_EQ(registrations[i].class_name, kGeneratorClass);
    EXPECT_EQ(registrations[i].pre_update, expected_pre[i]) << i;
  }
  EXPECT_TRUE(registrations[0].callback->Compare(registrations[2].callback));
  EXPECT_TRUE(registrations[1].callback->Compare(registrations[3].callback));
  EXPECT_FALSE(registrations[0].callback->Compare(registrations[1].callback));
  EXPECT_TRUE(standin::MessageBoxes().empty());
}

}  // namespace
}  // namespace centerline_test
