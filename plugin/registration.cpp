/*
 * Stores the host session, looks up the generator's feature class by name and attaches the two
 * update callbacks to it. The session has to be stored first, because the lookup already goes
 * through KeptSession().
 */
#include "plugin/registration.h"

#include <stdexcept>
#include <string>

#include "construction/pre_update.h"
#include "feature/generated_names.h"
#include "feature/kept_session.h"
#include "host/tovan_open.h"
#include "sketch/post_update.h"

namespace centerline {

void RegisterGeneratorHandlers() {
  KeepSession(TovanOpen::Session::GetSession());

  TovanOpen::Features::CustomFeatureClass* generator_class =
      KeptSession()->CustomFeatureClassManager()->GetClassFromName(kGeneratorClassName);
  if (generator_class == nullptr) {
    throw std::runtime_error(std::string("No custom feature class named ") + kGeneratorClassName);
  }

  // The host keeps its own copies: each wrapper ends with its registration call.
  generator_class->AddPreUpdateHandler(
      TovanOpen::Callback1Function<int, TovanOpen::Features::CustomFeaturePreUpdateEvent*>(&OnPreUpdate));
  // Should this call throw, the pre-update handler stays registered, since nothing here takes it
  // back.
  generator_class->AddPostUpdateHandler(
      TovanOpen::Callback1Function<int, TovanOpen::Features::CustomFeaturePostUpdateEvent*>(&OnPostUpdate));
}

}  // namespace centerline
