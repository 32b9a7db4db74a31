/*
 * Turns the host's call log into values that tests can compare, and brings instances to a chosen
 * point of their update. The log readers work on the log as it stands, so a caller that wants only
 * one step's calls clears it before that step. The probe fixture registers the real pre-update
 * handler beside a post-update handler that only records pointers. One update then runs both, and
 * the recorded objects come back through a variable shared by the whole file, which holds one
 * instance at a time.
 */
#include "sketch_test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "construction/pre_update.h"
#include "feature/construction_lookup.h"
#include "feature/kept_session.h"

namespace centerline_test {
namespace {

// The handler is registered as a plain function with no test object to write into, so its result
// passes through here.
CapturedInstance captured;

int CaptureInstance(TovanOpen::Features::CustomFeaturePostUpdateEvent* event) {
  captured = CapturedInstance{};
  captured.custom_feature = event->GetCustomFeature();
  TovanOpen::Features::Feature* datum_plane_feature = nullptr;
  centerline::FindConstructionFeatures(event, &datum_plane_feature, &captured.section_curve_feature);
  // The cast gives null for a missing feature or one of another type, which Capture reports as a
  // failed expectation.
  captured.datum_plane_feature = dynamic_cast<TovanOpen::Features::DatumPlaneFeature*>(datum_plane_feature);
  return 0;
}

}  // namespace

std::vector<standin::CallRecord> CallsOf(const std::vector<std::string>& operations) {
  std::vector<standin::CallRecord> result;
  for (const standin::CallRecord& record : standin::CallLog()) {
    if (std::find(operations.begin(), operations.end(), record.operation) != operations.end()) {
      result.push_back(record);
    }
  }
  return result;
}

std::size_t FindCall(const std::string& operation, std::size_t from) {
  const std::vector<standin::CallRecord>& log = standin::CallLog();
  // Passing an earlier hit plus one finds the next hit; a `from` past the end skips the loop and
  // still returns the log's size.
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].operation == operation) return i;
  }
  return log.size();
}

std::vector<double> NumbersIn(const std::string& arguments) {
  std::vector<double> numbers;
  const char* text = arguments.c_str();
  while (*text != '\0') {
    if (*text == '#') {
      // An object's tag, not a number: skip all of its digits.
      ++text;
      while (std::isdigit(static_cast<unsigned char>(*text))) ++text;
      continue;
    }
    // A sign or point counts only when a digit follows. Looking at text[1] stays inside the
    // string, since at worst it is the terminating zero.
    const bool starts_number = std::isdigit(static_cast<unsigned char>(*text)) ||
                               ((*text == '-' || *text == '.') && std::isdigit(static_cast<unsigned char>(text[1])));
    if (starts_number) {
      char* end = nullptr;
      numbers.push_back(std::strtod(text, &end));
      // strtod also consumes an exponent, so "1e-9" gives one number rather than 1 and -9.
      text = end;
    } else {
      ++text;
    }
  }
  return numbers;
}

std::string TagText(standin::Tag tag) { return "#" + std::to_string(tag); }

void PrepareWithoutSketch(standin::Tag instance) {
  const standin::Tag placeholder = standin::AddPlainFeature("SketchFeature");
  standin::SetOutputFeatures(instance, {placeholder});
  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance);
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_FALSE(outcome.handler_error) << *outcome.handler_error;
  ASSERT_EQ(standin::ConstructionFeatures(instance).size(), 2u);
  standin::SetOutputFeatures(instance, {});
  standin::ClearCallLog();
}

void SketchProbeTest::SetUp() {
  ResetWithoutPlugin();
  TovanOpen::Session* session = TovanOpen::Session::GetSession();
  centerline::KeepSession(session);
  TovanOpen::Features::CustomFeatureClass* generator_class =
      session->CustomFeatureClassManager()->GetClassFromName(kGeneratorClass);
  ASSERT_NE(generator_class, nullptr);
  generator_class->AddPreUpdateHandler(
      TovanOpen::Callback1Function<int, TovanOpen::Features::CustomFeaturePreUpdateEvent*>(&centerline::OnPreUpdate));
  generator_class->AddPostUpdateHandler(
      TovanOpen::Callback1Function<int, TovanOpen::Features::CustomFeaturePostUpdateEvent*>(&CaptureInstance));
}

CapturedInstance SketchProbeTest::Capture(standin::Tag instance) {
  // Emptied before the update too: if the handler never runs, the checks below see null instead of
  // the previous instance's pointers.
  captured = CapturedInstance{};
  const standin::UpdateOutcome outcome = standin::UpdateCustomFeature(instance);
  EXPECT_FALSE(outcome.handler_error) << *outcome.handler_error;
  EXPECT_NE(captured.datum_plane_feature, nullptr);
  EXPECT_NE(captured.section_curve_feature, nullptr);
  standin::ClearCallLog();
  return captured;
}

}  // namespace centerline_test
