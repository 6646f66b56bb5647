#include "features/calls/application/call_controller.h"

namespace zelvo {

const Provider<CallController> callControllerProvider{
    "callControllerProvider", ProviderScope::App, [](ProviderContainer&) { return std::make_shared<CallController>(); }};

}  // namespace zelvo
