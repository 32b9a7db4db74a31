/*
 * Runs the handler registration when the host calls in, and reports its failure in a message box.
 * Exceptions from registration are caught here because they must not unwind through the C
 * interface into the host. The host's return code is left unwritten.
 */
#include "plugin/entry_points.h"

#include <exception>

#include "host/tovan_open.h"
#include "plugin/registration.h"

namespace {

constexpr int kUnloadPolicy = 3;
constexpr TovanOpen::TovanMessageBox::DialogType kMessageBoxType{0};

constexpr char kHostExceptionTitle[] = "TovanException";
constexpr char kExceptionTitle[] = "Exception";
constexpr char kUnknownExceptionMessage[] = "Unknown Exception.";

// The one place where the plug-in shows a message box: a failed registration.
void ShowRegistrationFailure(const char* title, const char* message) {
  TovanOpen::UI::GetUI()->TovanMessageBox()->Show(title, kMessageBoxType, message);
}

}  // namespace

extern "C" {

void zelusr(char* /*parameter*/, int* /*return_code*/, int /*parameter_length*/) {
  try {
    centerline::RegisterGeneratorHandlers();
  } catch (const TovanOpen::TovanException& exception) {
    // Caught ahead of the more general handlers, so a host exception keeps its own title.
    ShowRegistrationFailure(kHostExceptionTitle, exception.Message());
  } catch (const std::exception& exception) {
    // An unknown generator class arrives here, as the std::runtime_error thrown by the
    // registration.
    ShowRegistrationFailure(kExceptionTitle, exception.what());
  } catch (...) {
    ShowRegistrationFailure(kExceptionTitle, kUnknownExceptionMessage);
  }
}

int zelusr_ask_unload() { return kUnloadPolicy; }
}
