/*
 * Maps the operations on conversations, messages, topics and drafts to HTTP requests through one
 * shared ApiClient. An operation builds its path and body with the small helpers, awaits the reply
 * and hands it to a reader, which throws ReplyFormatError when the JSON lacks the expected shape;
 * errors of the request itself pass through to the caller. Operations that return nothing still
 * await the reply, so a failed request reaches their caller too. Draft saves are also counted per
 * conversation while they run, so that other code can wait until they have ended.
 */
#include "features/conversation/data/conversation_repository.h"

#include <QJsonArray>

#include "core/models/json_fields.h"
#include "core/network/reply_format_error.h"
#include "core/util/next_signal.h"
#include "core/widgets/kit/input_bound.h"
#include "core/widgets/kit/input_limits.h"

namespace zelvo {

const Provider<ConversationRepository> conversationRepositoryProvider{
    "conversationRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<ConversationRepository>(c.readShared(apiClientProvider)); }};

namespace {

// Paths are built here, outside the coroutines.
QString conversationPath(qint64 id, const char* tail = "") {
  // The tail is appended as it stands, so it has to bring its own leading slash: id 7 with "/pins"
  // gives "/conversations/7/pins".
  return QStringLiteral("/conversations/") + QString::number(id) + QLatin1String(tail);
}
QString messagePath(qint64 id, const char* tail = "") {
  return QStringLiteral("/messages/") + QString::number(id) + QLatin1String(tail);
}
QString topicPath(qint64 id) { return QStringLiteral("/topics/") + QString::number(id); }
QString scheduledPath(qint64 id) { return QStringLiteral("/scheduled/") + QString::number(id); }
QString votePath(qint64 optionId) { return QStringLiteral("/poll-options/") + QString::number(optionId) + QStringLiteral("/vote"); }
// The tail passed on ends in a slash because the message id follows it: (7, 42) gives
// "/conversations/7/messages/42/readers".
QString readersPath(qint64 cid, qint64 mid) {
  return conversationPath(cid, "/messages/") + QString::number(mid) + QStringLiteral("/readers");
}

QJsonObject one(const char* key, const QJsonValue& value) {
  QJsonObject o;
  o.insert(QLatin1String(key), value);
  return o;
}

// Unwraps the object under "data". A missing key reads as an undefined value, so absent, null and
// array data all fail the same check; an object that T::fromJson refuses throws the same error,
// and callers never get a half-read record.
template <class T>
T readRecord(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isObject()) throw ReplyFormatError();
  std::optional<T> record = T::fromJson(data.toObject());
  if (!record) throw ReplyFormatError();
  return std::move(*record);
}

// An empty array is a valid reply and gives an empty list; data that is missing or no array
// throws, so a malformed reply is not mistaken for "nothing there".
template <class T>
QList<T> readList(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) throw ReplyFormatError();
  return json::recordsFromJson<T>(data.toArray());
}

// Keeps the entries as raw JSON for replies that are not read into a model. Entries that are not
// objects are skipped, so the result can be shorter than the array: [{…}, null, 3] gives one map.
QList<QJsonObject> readMaps(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) throw ReplyFormatError();
  QList<QJsonObject> out;
  const QJsonArray array = data.toArray();
  out.reserve(array.size());
  for (const QJsonValue& item : array)
    if (item.isObject()) out.append(item.toObject());
  return out;
}

// The page is read from the whole reply, not from its "data" member alone as in readRecord().
MessagePage readPage(const QJsonObject& reply) {
  std::optional<MessagePage> page = MessagePage::fromJson(reply);
  if (!page) throw ReplyFormatError();
  return std::move(*page);
}

QJsonObject markReadBody(qint64 id) { return one("last_read_message_id", QJsonValue(id)); }
QJsonObject draftBody(const QString& text) { return one("text", text); }
QJsonObject editBody(const QString& text) { return one("body", text); }
QJsonObject emojiBody(const QString& emoji) { return one("emoji", emoji); }
QJsonObject contactBody(qint64 userId) { return one("contact_user_id", QJsonValue(userId)); }
QJsonObject forwardBody(qint64 target) { return one("conversation_id", QJsonValue(target)); }

QJsonObject scheduleBody(const QString& body, const QDateTime& at) {
  QJsonObject o;
  o.insert(QLatin1String("body"), body);
  o.insert(QLatin1String("scheduled_at"), ConversationRepository::utcIso(at));
  return o;
}

// Without an emoji the key is left out, not sent as null or as an empty string.
QJsonObject topicBody(const QString& name, int color, const std::optional<QString>& emoji) {
  QJsonObject o;
  o.insert(QLatin1String("name"), name);
  if (emoji) o.insert(QLatin1String("emoji"), *emoji);
  o.insert(QLatin1String("color"), color);
  return o;
}

}  // namespace

ConversationRepository::ConversationRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

// The limit goes into each request; the other keys appear only when given. Both cursors would be
// sent if both were set, so a caller picks one: before for an older page, around for the page
// about one message, neither for the newest page.
QueryParams ConversationRepository::messagesQuery(std::optional<qint64> topicId, std::optional<qint64> before,
                                                  std::optional<qint64> around) {
  QueryParams q;
  q.insert(QStringLiteral("limit"), kPageSize);
  if (before) q.insert(QStringLiteral("before"), *before);
  if (around) q.insert(QStringLiteral("around"), *around);
  if (topicId) q.insert(QStringLiteral("topic_id"), *topicId);
  return q;
}

// The optionals are tested for presence, not content: a quote that is set but empty is still sent.
// The body goes out untrimmed, unlike the caption in attachmentsForm().
QJsonObject ConversationRepository::sendBody(const QString& body, std::optional<qint64> parentId,
                                             const std::optional<QString>& quote, std::optional<qint64> topicId) {
  QJsonObject o;
  o.insert(QLatin1String("body"), body);
  if (parentId) o.insert(QLatin1String("parent_id"), *parentId);
  if (quote) o.insert(QLatin1String("quote"), *quote);
  if (topicId) o.insert(QLatin1String("topic_id"), *topicId);
  return o;
}

MultipartForm ConversationRepository::attachmentsForm(const std::optional<QString>& caption,
                                                      const QList<PickedAttachment>& files) {
  MultipartForm form;
  // A missing caption and one of blanks end the same way, with no body field; "  hi " is sent as
  // "hi".
  const QString text = caption.value_or(QString()).trimmed();
  if (!text.isEmpty()) form.addField(QStringLiteral("body"), text);
  // The parts share this one field name, one part per file, in the order of the list.
  const QString field = QStringLiteral("attachments[]");
  for (const PickedAttachment& file : files) {
    // The type comes from the file name alone; the content is not looked at.
    const QString type = MultipartForm::contentTypeFor(file.name);
    // A path wins over bytes when a record has both. The form gets the path and not the content,
    // so the file has to stay in place until the upload has read it.
    if (file.isOnDisk()) form.addFile(field, file.path, file.name, type);
    else form.addBytes(field, file.bytes, file.name, type);
  }
  return form;
}

QJsonObject ConversationRepository::pollBody(const QString& question, const QStringList& options, bool allowsMultiple,
                                             bool isQuiz, std::optional<int> correctOption) {
  QJsonObject o;
  o.insert(QLatin1String("question"), question);
  o.insert(QLatin1String("options"), QJsonArray::fromStringList(options));
  o.insert(QLatin1String("allows_multiple"), allowsMultiple);
  o.insert(QLatin1String("is_quiz"), isQuiz);
  // Tests whether an option was given, not its value, so option 0 is sent as well.
  if (correctOption) o.insert(QLatin1String("correct_option"), *correctOption);
  return o;
}

QueryParams ConversationRepository::searchQuery(const QString& query, const QString& type) {
  QueryParams q;
  // The field holds a query to this bound; a longer one from elsewhere is cut
  // too, so the request line stays small.
  if (!query.isEmpty()) q.insert(QStringLiteral("q"), InputBound::leftCharacters(query, input_limits::kSearchQuery));
  // "all" is expressed by leaving the filter out. The comparison is exact, so a type spelled "All"
  // would be sent as a filter.
  if (type != QLatin1String("all")) q.insert(QStringLiteral("type"), type);
  return q;
}

// The Z in the format is literal text, so the conversion has to come first; without it a local
// time would be labelled as UTC. 15:30:05.250 at UTC+3 ends in "T12:30:05.250Z". An invalid
// date-time gives an empty string.
QString ConversationRepository::utcIso(const QDateTime& local) {
  return local.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// Holds just the fields to change. A set value counts even when it is empty, 0 or false, so
// isClosed = false is sent while an absent isClosed leaves no key.
QJsonObject ConversationRepository::topicPatch(const std::optional<QString>& name, const std::optional<QString>& emoji,
                                               std::optional<int> color, std::optional<bool> isClosed) {
  QJsonObject o;
  if (name) o.insert(QLatin1String("name"), *name);
  if (emoji) o.insert(QLatin1String("emoji"), *emoji);
  if (color) o.insert(QLatin1String("color"), *color);
  if (isClosed) o.insert(QLatin1String("is_closed"), *isClosed);
  return o;
}

QCoro::Task<Conversation> ConversationRepository::show(qint64 conversationId) {
  const QJsonObject reply = co_await _api->get(conversationPath(conversationId));
  co_return readRecord<Conversation>(reply);
}

QCoro::Task<MessagePage> ConversationRepository::messages(qint64 conversationId, std::optional<qint64> topicId,
                                                          std::optional<qint64> before, std::optional<qint64> around) {
  const QJsonObject reply =
      co_await _api->get(conversationPath(conversationId, "/messages"), messagesQuery(topicId, before, around));
  co_return readPage(reply);
}

// The returned message is read from the reply, not put together from the arguments, so it carries
// the service's id.
QCoro::Task<Message> ConversationRepository::send(qint64 conversationId, QString body, std::optional<qint64> parentId,
                                                  std::optional<QString> quote, std::optional<qint64> topicId) {
  const QJsonObject reply =
      co_await _api->post(conversationPath(conversationId, "/messages"), sendBody(body, parentId, quote, topicId));
  co_return readRecord<Message>(reply);
}

// Posts to the same path as send() and sendContact(); the kind of body, here a multipart form,
// tells them apart.
QCoro::Task<Message> ConversationRepository::sendAttachments(qint64 conversationId, std::optional<QString> caption,
                                                             QList<PickedAttachment> attachments) {
  const QJsonObject reply =
      co_await _api->post(conversationPath(conversationId, "/messages"), attachmentsForm(caption, attachments));
  co_return readRecord<Message>(reply);
}

QCoro::Task<Message> ConversationRepository::sendContact(qint64 conversationId, qint64 userId) {
  const QJsonObject reply = co_await _api->post(conversationPath(conversationId, "/messages"), contactBody(userId));
  co_return readRecord<Message>(reply);
}

QCoro::Task<Message> ConversationRepository::createPoll(qint64 conversationId, QString question, QStringList options,
                                                        bool allowsMultiple, bool isQuiz,
                                                        std::optional<int> correctOption) {
  const QJsonObject reply = co_await _api->post(conversationPath(conversationId, "/poll"),
                                                pollBody(question, options, allowsMultiple, isQuiz, correctOption));
  co_return readRecord<Message>(reply);
}

QCoro::Task<Message> ConversationRepository::edit(qint64 messageId, QString body) {
  const QJsonObject reply = co_await _api->patch(messagePath(messageId), editBody(body));
  co_return readRecord<Message>(reply);
}

QCoro::Task<void> ConversationRepository::deleteMessage(qint64 messageId) { co_await _api->del(messagePath(messageId)); }

// The request names no wanted state and the reply is dropped, so the caller has to learn from
// elsewhere whether the message is pinned now. Sending it again after an unclear failure may undo
// the first call.
QCoro::Task<void> ConversationRepository::togglePinMessage(qint64 messageId) {
  co_await _api->post(messagePath(messageId, "/pin"));
}

QCoro::Task<QList<Message>> ConversationRepository::pins(qint64 conversationId) {
  const QJsonObject reply = co_await _api->get(conversationPath(conversationId, "/pins"));
  co_return readList<Message>(reply);
}

// Adding and removing use the same path and body and differ in the method alone. The DELETE needs
// its body too, as the emoji is named nowhere else. Either way the reply holds the whole message,
// ready to replace the caller's copy.
QCoro::Task<Message> ConversationRepository::react(qint64 messageId, QString emoji, bool add) {
  const QString path = messagePath(messageId, "/reactions");
  const QJsonObject body = emojiBody(emoji);
  QJsonObject reply;
  if (add) reply = co_await _api->post(path, body);
  else reply = co_await _api->del(path, body);
  co_return readRecord<Message>(reply);
}

// A thread comes back as a Conversation, so its id fits the methods here that take a conversation
// id.
QCoro::Task<Conversation> ConversationRepository::openThread(qint64 messageId) {
  const QJsonObject reply = co_await _api->post(messagePath(messageId, "/thread"));
  co_return readRecord<Conversation>(reply);
}

QCoro::Task<void> ConversationRepository::markRead(qint64 conversationId, qint64 lastReadMessageId) {
  co_await _api->post(conversationPath(conversationId, "/read"), markReadBody(lastReadMessageId));
}

QCoro::Task<void> ConversationRepository::typing(qint64 conversationId) {
  co_await _api->post(conversationPath(conversationId, "/typing"));
}

QCoro::Task<void> ConversationRepository::saveDraft(qint64 conversationId, QString text) {
  // The local copy keeps the counter alive until the save ends, even if the repository is gone by
  // then.
  std::shared_ptr<DraftSaves> saves = _drafts;
  // Counted before the first suspension, so a draftSavesSettled() called right after saveDraft()
  // already sees this save.
  saves->begin(conversationId);
  std::exception_ptr error;
  try {
    co_await _api->put(conversationPath(conversationId, "/draft"), draftBody(text));
  } catch (...) {
    // Held back so that a failed save is counted down as well. If the exception left here, the
    // count would stay above zero and draftSavesSettled() would wait for good.
    error = std::current_exception();
  }
  saves->end(conversationId);
  if (error) std::rethrow_exception(error);
}

// Completes at once when no save is running. The count is checked again after each signal, because
// the signal also comes for other conversations and for each single save: with two running, the
// first end leaves 1 and the wait goes on. A save begun meanwhile prolongs it. Failed saves count
// as ended, and their error goes to the caller of saveDraft() alone.
QCoro::Task<void> ConversationRepository::draftSavesSettled(qint64 conversationId) {
  std::shared_ptr<DraftSaves> saves = _drafts;
  while (saves->pending(conversationId) > 0) co_await nextSignal(saves.get(), &DraftSaves::ended);
}

void DraftSaves::begin(qint64 conversationId) { ++_pending[conversationId]; }

// The entry goes when its last save ends, so just conversations with running saves are held. The
// signal must follow the update, since a waiter reads the count again when it arrives; it is sent
// for each save, not only for the last.
void DraftSaves::end(qint64 conversationId) {
  if (--_pending[conversationId] <= 0) _pending.remove(conversationId);
  emit ended(conversationId);
}

QCoro::Task<QList<User>> ConversationRepository::readers(qint64 conversationId, qint64 messageId) {
  const QJsonObject reply = co_await _api->get(readersPath(conversationId, messageId));
  co_return readList<User>(reply);
}

QCoro::Task<QList<Message>> ConversationRepository::searchMessages(qint64 conversationId, QString query, QString type) {
  const QJsonObject reply =
      co_await _api->get(conversationPath(conversationId, "/messages/search"), searchQuery(query, type));
  co_return readList<Message>(reply);
}

QCoro::Task<QList<Topic>> ConversationRepository::topics(qint64 conversationId) {
  const QJsonObject reply = co_await _api->get(conversationPath(conversationId, "/topics"));
  co_return readList<Topic>(reply);
}

QCoro::Task<QList<QJsonObject>> ConversationRepository::scheduledMessages(qint64 conversationId) {
  const QJsonObject reply = co_await _api->get(conversationPath(conversationId, "/scheduled"));
  co_return readMaps(reply);
}

// sendAt may be in any time zone; scheduleBody() converts it to UTC.
QCoro::Task<void> ConversationRepository::scheduleMessage(qint64 conversationId, QString body, QDateTime sendAt) {
  co_await _api->post(conversationPath(conversationId, "/scheduled"), scheduleBody(body, sendAt));
}

// Takes the id of the scheduled entry, which has its own path, not the id of a message.
QCoro::Task<void> ConversationRepository::cancelScheduled(qint64 scheduledId) {
  co_await _api->del(scheduledPath(scheduledId));
}

// The path names the source message and the body the conversation that receives it. The reply is
// dropped, so the forwarded message is not returned.
QCoro::Task<void> ConversationRepository::forward(qint64 messageId, qint64 targetConversationId) {
  co_await _api->post(messagePath(messageId, "/forward"), forwardBody(targetConversationId));
}

// The option id alone addresses the vote, with no poll or message id. The reply is the whole
// message, so the caller can replace its copy.
QCoro::Task<Message> ConversationRepository::votePoll(qint64 optionId) {
  const QJsonObject reply = co_await _api->post(votePath(optionId));
  co_return readRecord<Message>(reply);
}

QCoro::Task<QList<QJsonObject>> ConversationRepository::adminLog(qint64 conversationId) {
  const QJsonObject reply = co_await _api->get(conversationPath(conversationId, "/admin-log"));
  co_return readMaps(reply);
}

// The reply is dropped; the new topic and its id are to be had from topics().
QCoro::Task<void> ConversationRepository::createTopic(qint64 conversationId, QString name, int color,
                                                      std::optional<QString> emoji) {
  co_await _api->post(conversationPath(conversationId, "/topics"), topicBody(name, color, emoji));
}

// A topic is addressed by its own id, without its conversation. With no field given, the request
// still goes out with an empty object.
QCoro::Task<void> ConversationRepository::updateTopic(qint64 topicId, std::optional<QString> name,
                                                      std::optional<QString> emoji, std::optional<int> color,
                                                      std::optional<bool> isClosed) {
  co_await _api->patch(topicPath(topicId), topicPatch(name, emoji, color, isClosed));
}

QCoro::Task<void> ConversationRepository::deleteTopic(qint64 topicId) { co_await _api->del(topicPath(topicId)); }

}  // namespace zelvo
