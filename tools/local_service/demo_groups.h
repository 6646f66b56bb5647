#pragma once

namespace local_service {

class ConversationStore;

// Groups and channels to edit in the settings page: one the demo user owns
// (description, address, a slow mode outside the page's choices), an owned
// channel with an address, and a group where the user is an admin.
void seedGroupSettingsDemo(ConversationStore& store);

}  // namespace local_service
