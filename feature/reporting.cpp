#include "feature/reporting.h"

namespace centerline {

void LogFeatureDiagnostic(TovanOpen::Features::Feature* feature, const char* message) {
  if (feature == nullptr) return;
  feature->LogDiagnostic(kDiagnosticCode, message, kDiagnosticType);
}

int ReportHostException(TovanOpen::Session* session, const TovanOpen::TovanException& exception) {
  TovanOpen::ListingWindow* listing_window = session->ListingWindow();
  listing_window->Open();
  listing_window->WriteLine(exception.Message());
  listing_window->Close();
  return exception.ErrorCode();
}

}  // namespace centerline
