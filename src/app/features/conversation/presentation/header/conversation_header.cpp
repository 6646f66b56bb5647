/*
 * Derives what a conversation's title bar shows and offers from an optional Conversation and a
 * typing flag. The free functions hold the rules and answer with string codes;
 * ConversationHeaderView applies them to the current record and adds the labels and icons for QML.
 * Its getters cache nothing: they read the held header each time, and the single changed signal
 * tells QML to read them again. Replacing the header goes through follow(), which moves the
 * subscription along with it.
 */
#include "features/conversation/presentation/header/conversation_header.h"

#include "core/models/json_fields.h"
#include "core/providers/app_container.h"
#include "core/util/display_text.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/group/group_call_controller.h"
#include "features/conversation/application/conversation_queries.h"

namespace zelvo {

namespace conversation_header {

// The order matters: typing wins over everything, even before the record has loaded. A type that
// is neither private nor channel counts as a group.
QString statusKind(const std::optional<Conversation>& c, bool typing) {
  if (typing) return QStringLiteral("typing");
  if (!c) return QStringLiteral("none");
  if (c->type == QLatin1String("private"))
    return c->otherMember && c->otherMember->isOnline ? QStringLiteral("online") : QStringLiteral("none");
  if (c->type == QLatin1String("channel")) return QStringLiteral("channel");
  return QStringLiteral("group");
}

QString statusText(const QString& kind) {
  if (kind == QLatin1String("typing")) return QStringLiteral("печатает");
  if (kind == QLatin1String("online")) return QStringLiteral("в сети");
  if (kind == QLatin1String("channel")) return QStringLiteral("канал");
  if (kind == QLatin1String("group")) return QStringLiteral("группа");
  return {};
}

// Matches "group" exactly, unlike statusKind, so an unknown type gets a group status but no call
// button.
QStringList callButtons(const std::optional<Conversation>& c) {
  if (!c) return {};
  if (c->type == QLatin1String("private"))
    return c->otherMember ? QStringList{QStringLiteral("audio"), QStringLiteral("video")} : QStringList{};
  if (c->type == QLatin1String("group")) return {QStringLiteral("group")};
  return {};
}

QStringList overflowEntries(const std::optional<Conversation>& c) {
  if (!c) return {};
  QStringList out{QStringLiteral("scheduled")};
  // An absent role becomes an empty string, which matches neither name, so the menu then holds
  // just "scheduled".
  const QString role = c->myRole.value_or(QString());
  if (role == QLatin1String("owner") || role == QLatin1String("admin")) out.append(QStringLiteral("admin-log"));
  return out;
}

QString overflowLabel(const QString& value) {
  if (value == QLatin1String("scheduled")) return QStringLiteral("Отложенные сообщения");
  if (value == QLatin1String("admin-log")) return QStringLiteral("Журнал действий");
  return {};
}

}  // namespace conversation_header

ConversationHeaderView::ConversationHeaderView(QObject* parent) : QObject(parent) {}

ConversationHeaderView::ConversationHeaderView(std::shared_ptr<ConversationHeader> header,
                                               std::shared_ptr<CallController> calls,
                                               std::shared_ptr<GroupCallController> groupCalls, QObject* parent)
    : QObject(parent), _calls(std::move(calls)), _groupCalls(std::move(groupCalls)) {
  // The id has to be read before the pointer is moved into follow(), and set before follow() emits
  // changed.
  if (header) _id = header->conversationId();
  follow(std::move(header));
}

// The old connection is dropped first, so a header that lives on elsewhere can no longer signal
// this view. changed is emitted for a null header too, since the getters then fall back to empty
// values.
void ConversationHeaderView::follow(std::shared_ptr<ConversationHeader> header) {
  QObject::disconnect(_connection);
  _header = std::move(header);
  if (_header) _connection = connect(_header.get(), &ConversationHeader::changed, this, &ConversationHeaderView::changed);
  emit changed();
}

void ConversationHeaderView::setConversationIdValue(double value) {
  const std::optional<qint64> id = json::asId(value);
  // An unusable id is ignored and the current conversation stays; a repeated id does not subscribe
  // again.
  if (!id || *id == _id) return;
  _id = *id;
  ProviderContainer* container = appContainer();
  if (!container) return;
  ProviderContainer& c = *container;
  _calls = c.readShared(callControllerProvider);
  _groupCalls = c.readShared(groupCallControllerProvider);
  // Comes after both controllers are set, because follow() emits changed and a listener may act on
  // it at once.
  follow(c.readShared(conversationHeaderProvider, *id));
}

void ConversationHeaderView::setTyping(bool typing) {
  if (_typing == typing) return;
  _typing = typing;
  emit changed();
}

// Returns a reference, so the case without a header needs an object that outlives the call, hence
// the static empty value. Do not keep the reference past a change of header.
const std::optional<Conversation>& ConversationHeaderView::conversation() const {
  static const std::optional<Conversation> none;
  return _header ? _header->value() : none;
}

QString ConversationHeaderView::name() const {
  return conversation() ? ServiceText::forDisplay(conversation()->name) : QString();
}
QString ConversationHeaderView::initials() const { return conversation() ? conversation()->initials() : QString(); }
QString ConversationHeaderView::avatarUrl() const {
  return conversation() ? conversation()->avatarUrl.value_or(QString()) : QString();
}
QString ConversationHeaderView::type() const { return conversation() ? conversation()->type : QString(); }

QVariantList ConversationHeaderView::callButtons() const {
  QVariantList out;
  for (const QString& action : conversation_header::callButtons(conversation())) {
    QVariantMap m;
    m.insert(QStringLiteral("action"), action);
    // Only "audio" gets the phone icon; "video" and "group" share the other one and differ by
    // tooltip.
    m.insert(QStringLiteral("icon"), action == QLatin1String("audio") ? QStringLiteral("phone") : QStringLiteral("video"));
    m.insert(QStringLiteral("tooltip"), action == QLatin1String("audio")   ? QStringLiteral("Аудиозвонок")
                                        : action == QLatin1String("video") ? QStringLiteral("Видеозвонок")
                                                                           : QStringLiteral("Групповой звонок"));
    out.append(m);
  }
  return out;
}

QVariantList ConversationHeaderView::overflowEntries() const {
  QVariantList out;
  for (const QString& value : conversation_header::overflowEntries(conversation())) {
    QVariantMap m;
    m.insert(QStringLiteral("value"), value);
    m.insert(QStringLiteral("label"), conversation_header::overflowLabel(value));
    out.append(m);
  }
  return out;
}

bool ConversationHeaderView::runCall(const QString& action) {
  const std::optional<Conversation>& c = conversation();
  // Checks the action against the buttons of the current record, so a tap that arrives after the
  // record changed, or an unknown action, starts nothing.
  if (!c || !conversation_header::callButtons(c).contains(action)) return false;
  if (action == QLatin1String("group")) {
    if (_groupCalls) _groupCalls->join(c->id, c->name);
    return true;
  }
  // For a private conversation "audio" passes false and "video" true as the video flag. The result
  // is false even when the call starts, because no group screen is to be pushed.
  if (_calls && c->otherMember) _calls->startCall(*c->otherMember, action == QLatin1String("video"));
  return false;
}

}  // namespace zelvo
