// How the update handlers and the operations they call report problems: diagnostics on the custom feature for
// problems with an instance's inputs, and one listing-window line for a caught host exception.
#pragma once

#include "host/tovan_open.h"

namespace centerline {

inline constexpr int kDiagnosticCode = 1;
inline constexpr TovanOpen::Features::Feature::DiagnosticType kDiagnosticType{2};

// Result of an operation refused after a diagnostic about its inputs.
inline constexpr int kInvalidInputResult = 1;

inline constexpr char kDatumPlaneCreationFailed[] = "Unable to create datum plane for the feature";
inline constexpr char kSectionCurveCreationFailed[] = "Unable to create section curve for the feature";
inline constexpr char kDatumPlaneInvalidInputs[] = "Unable to update datum plane feature. Invalid inputs";
inline constexpr char kDatumPlaneInvalidCurve[] = "Unable to update datum plane feature. Invalid curve";
inline constexpr char kSectionCurveInvalidInputs[] = "Unable to update section curve feature. Invalid inputs";
inline constexpr char kSectionCurveInvalidDatumPlane[] = "Unable to update section curve feature. Invalid datum plane";
inline constexpr char kSectionCurveInvalidBody[] = "Unable to update section curve feature. Invalid body input";
inline constexpr char kSketchInvalidInput[] = "Unable to create sketch feature. Invalid input";
inline constexpr char kSketchAnotherBeingEdited[] = "Unable to create a new sketch while another is being edited";
inline constexpr char kManualUpdateNeeded[] =
    "Centerline extraction could not be updated automatically, a manual update should be attempted to fix this "
    "issue";
inline constexpr char kUnexpectedConstructionFeature[] = "Unexpected construction feature found";
// A builder that committed an object of another type than the feature it builds: nothing is stored or named.
inline constexpr char kDatumPlaneUnexpectedCommit[] =
    "Unable to update datum plane feature. The committed object is not a datum plane feature";
inline constexpr char kSectionCurveUnexpectedCommit[] =
    "Unable to update section curve feature. The committed object is not a section curve feature";

// Logs `message` on the feature with the diagnostic code and type above; does nothing when there is no feature.
void LogFeatureDiagnostic(TovanOpen::Features::Feature* feature, const char* message);

// Opens the session's listing window, writes one line and closes it again.
void WriteListingWindowLine(TovanOpen::Session* session, const char* line);

// Writes the exception's message as one line in the session's listing window and returns its error code.
int ReportHostException(TovanOpen::Session* session, const TovanOpen::TovanException& exception);

}  // namespace centerline
