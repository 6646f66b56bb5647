/*
 * Turns one conversation's header into the strings and flags an info screen binds to. Setting an
 * id fetches the shared header for a signed-in user, starts a refresh if it has no value yet, and
 * bind() then forwards the header's changes as this object's single changed signal. The getters
 * store nothing: each reads the header's current value again, so until it loads they return
 * placeholders or empty values.
 */
#include "features/conversation/presentation/conversation_info.h"

#include "app/app_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/conversation/application/conversation_queries.h"

namespace zelvo {

ConversationInfoState::ConversationInfoState(QObject* parent) : QObject(parent) {}

ConversationInfoState::ConversationInfoState(std::shared_ptr<ConversationHeader> header, QObject* parent)
    : QObject(parent), _header(std::move(header)) {
  // The id comes from the header, so setting the same id later returns early and keeps this
  // header.
  if (_header) _id = _header->conversationId();
  bind();
}

QString ConversationInfoState::titleFor(const Conversation& c) {
  if (c.isPrivate()) return QStringLiteral("Профиль");
  if (c.isChannel()) return QStringLiteral("О канале");
  return QStringLiteral("О группе");
}

// A private conversation without another member is the saved one; name() and showsSettings()
// compare against these same strings.
QString ConversationInfoState::bodyFor(const Conversation& c) {
  if (c.isPrivate()) return c.otherMember ? QStringLiteral("private") : QStringLiteral("saved");
  return QStringLiteral("group");
}

// Picks the Russian plural by the last digit, with 11 to 14 as exceptions: 21 gives "участник", 22
// "участника", but 11, 12 and 0 "участников".
QString ConversationInfoState::memberPlural(qint64 n) {
  const qint64 m10 = n % 10, m100 = n % 100;
  if (m10 == 1 && m100 != 11) return QStringLiteral("участник");
  if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return QStringLiteral("участника");
  return QStringLiteral("участников");
}

void ConversationInfoState::setConversationIdValue(double id) {
  const qint64 value = qint64(id);
  if (value == _id) return;
  _id = value;
  AppContext* app = AppContext::instance();
  if (app && _id > 0 && app->container().read(authControllerProvider).state().user) {
    _header = app->container().readShared(conversationHeaderProvider, _id);
    if (!_header->isLoaded()) _header->refresh();
  }
  bind();
}

// Drops the previous header's connection first, so a header that was replaced no longer triggers
// updates here.
void ConversationInfoState::bind() {
  disconnect(_connection);
  if (_header) _connection = connect(_header.get(), &ConversationHeader::changed, this, &ConversationInfoState::changed);
  emit changed();
}

// The pointer refers into the header's own value, so use it at once and don't keep it across a
// change.
const Conversation* ConversationInfoState::conversation() const {
  return _header && _header->value() ? &*_header->value() : nullptr;
}

bool ConversationInfoState::isLoaded() const { return conversation() != nullptr; }
QString ConversationInfoState::title() const { return conversation() ? titleFor(*conversation()) : QStringLiteral("…"); }
QString ConversationInfoState::body() const { return conversation() ? bodyFor(*conversation()) : QString(); }
QString ConversationInfoState::name() const {
  if (!conversation()) return {};
  if (body() == QLatin1String("saved")) return QStringLiteral("Избранное");
  return conversation()->name;
}
QString ConversationInfoState::initials() const { return conversation() ? conversation()->initials() : QString(); }
QString ConversationInfoState::avatarUrl() const {
  return conversation() ? conversation()->avatarUrl.value_or(QString()) : QString();
}
QString ConversationInfoState::description() const {
  return conversation() ? conversation()->description.value_or(QString()) : QString();
}
QString ConversationInfoState::secondLine() const {
  const Conversation* c = conversation();
  if (!c) return {};
  if (c->isChannel()) return QStringLiteral("канал");
  if (c->isPrivate()) return {};
  // The member list is not loaded here yet.
  return QStringLiteral("0 ") + memberPlural(0);
}
bool ConversationInfoState::showsSettings() const {
  const Conversation* c = conversation();
  if (!c || body() == QLatin1String("private") || !c->myRole) return false;
  return *c->myRole == QLatin1String("owner") || *c->myRole == QLatin1String("admin");
}

}  // namespace zelvo
