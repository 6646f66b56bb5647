/*
 * Registers the group call controller with the session's providers, built without a conversation
 * or a parent.
 */
#include "features/calls/data/group_call_controller.h"

namespace zelvo {

const Provider<GroupCallController> groupCallControllerProvider{
    "groupCallControllerProvider", ProviderScope::Session,
    [](ProviderContainer&) { return std::make_shared<GroupCallController>(); }};

}  // namespace zelvo
