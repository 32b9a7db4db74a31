/*
 * Sends problems to two places: diagnostics to the feature concerned, host exceptions to the
 * session's listing window.
 */
#include "feature/reporting.h"

namespace centerline {

void LogFeatureDiagnostic(TovanOpen::Features::Feature* feature, const char* message) {
  if (feature == nullptr) return;
  feature->LogDiagnostic(kDiagnosticCode, message, kDiagnosticType);
}

// The session must not be null; for OnPreUpdate this means that KeepSession has run before.
void WriteListingWindowLine(TovanOpen::Session* session, const char* line) {
  TovanOpen::ListingWindow* listing_window = session->ListingWindow();
  listing_window->Open();
  listing_window->WriteLine(line);
  listing_window->Close();
}

// An exception thrown by the listing window leaves here in place of the error code.
int ReportHostException(TovanOpen::Session* session, const TovanOpen::TovanException& exception) {
  WriteListingWindowLine(session, exception.Message());
  return exception.ErrorCode();
}

}  // namespace centerline
