#pragma once

// What the message routes and the testing controls share: posting, editing,
// deleting, typing and read marks, each with its broadcasts, so that a test
// (in-process or over the testing routes) acts exactly as a user would.

#include <QJsonValue>
#include <functional>
#include <optional>

#include "local_service/state/conversation_store.h"
#include "local_service/http.h"

namespace local_service {

class LocalService;

namespace messaging {

// A decimal id of a path segment or query value; none for anything else (also 0 and below).
std::optional<qint64> decimalId(const QString& text);
// A JSON integer (no fraction); none for anything else.
std::optional<qint64> jsonInt(const QJsonValue& value);

HttpResponse unauthenticated();
HttpResponse notFound(const QString& message = QStringLiteral("Не найдено."));
HttpResponse forbidden(const QString& message = QStringLiteral("Недостаточно прав."));
HttpResponse invalid(const QString& field, const QString& message);

// The conversation a path segment names when userId may read it; else null,
// with the reply to give (404 when there is none, 403 when it is not theirs).
DemoConversation* readableConversation(LocalService& service, const QString& segment, qint64 userId,
                                       HttpResponse* error);

// A route on the conversation of the path's first segment: the handler runs
// only for a signed-in caller who may read it.
using ConversationHandler = std::function<HttpResponse(HttpRequest& request, qint64 userId, DemoConversation& c)>;
void conversationRoute(LocalService& service, const QByteArray& method, const QString& pattern,
                       ConversationHandler handler);

// Posts m (its conversation and author set) as a new message and broadcasts it.
DemoMessage& post(LocalService& service, DemoMessage m);
// Replaces the body; marks it edited; broadcasts.
void edit(LocalService& service, DemoMessage& m, const QString& body);
// Removes it and broadcasts; false when there is no such message.
bool remove(LocalService& service, qint64 messageId);
// "UserTyping" on the conversation's channel.
void typing(LocalService& service, qint64 conversationId, qint64 userId);
// Raises the read mark and broadcasts "read"; returns the mark held.
qint64 read(LocalService& service, DemoConversation& c, qint64 userId, qint64 messageId);
// The user joins c (no-op for a member): "member_join" and its broadcast,
// which also reaches the joiner's own user channel.
void join(LocalService& service, DemoConversation& c, qint64 userId);

}  // namespace messaging

// In-process controls for tests: act as any demo user.
namespace testing {

// A text message by userId; none when the conversation does not exist.
const DemoMessage* postAs(LocalService& service, qint64 userId, qint64 conversationId, const QString& body,
                          qint64 topicId = 0);
bool editMessage(LocalService& service, qint64 messageId, const QString& body);
bool deleteMessage(LocalService& service, qint64 messageId);
bool typeAs(LocalService& service, qint64 userId, qint64 conversationId);
// Up to messageId, or the newest message when 0; returns the mark (0: no such conversation).
qint64 readAs(LocalService& service, qint64 userId, qint64 conversationId, qint64 messageId = 0);

}  // namespace testing

}  // namespace local_service
