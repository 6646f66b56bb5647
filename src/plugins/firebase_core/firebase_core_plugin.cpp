#include "firebase_core/firebase_core_plugin.h"

#include <memory>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/firebase_core.h"

namespace {

// The Firebase SDK is not linked into this build: the service is registered
// and says it is not configured; nothing in the application calls it.
class InertFirebaseCore final : public zelvo::platform::FirebaseCore {
 public:
  bool isConfigured() const override { return false; }
};

}  // namespace

void FirebaseCorePluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::FirebaseCore>(std::make_shared<InertFirebaseCore>());
}
