// Demo data for @mention suggestions: a member without a user name in two
// groups, next to members with one.

#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"

namespace local_service {

namespace {

DemoConversation* named(ConversationStore& store, const QString& name) {
  for (qint64 id : store.conversationIds()) {
    DemoConversation* c = store.conversation(id);
    if (c && c->name == name) return c;
  }
  return nullptr;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installComposerDemo) {
  State& state = service.state();
  DemoUser maria;
  maria.id = state.nextId();
  maria.name = QStringLiteral("Мария Белова");
  maria.email = QStringLiteral("maria@zelvo.local");
  maria.password = QString::fromLatin1(State::kDemoPassword);
  maria.lastActiveAt = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
  state.users.append(maria);
  ConversationStore& store = state.conversations;
  for (const QString& group : {QStringLiteral("Команда Zelvo"), QStringLiteral("Книжный клуб")})
    if (DemoConversation* c = named(store, group)) store.addMember(*c, maria.id);
}

}  // namespace local_service
