/*
 * Adds polls to conversations: one route creates a poll as a message, another votes on an option
 * by its id. A create request is checked in full by readPoll before a message is built, so a
 * refused request stores nothing. A vote starts from the option id alone: messageOfOption searches
 * the stored conversations for the message and index, and vote then edits the voter lists in
 * place. Both routes work on the ConversationStore in the service state, which the installer first
 * fills with demo polls.
 */
#include <QJsonArray>

#include "local_service/routes/extras_routes.h"

namespace local_service {

using namespace extras;

namespace {

// Both limits are inclusive and also fill the error text: 2 and 10 options pass, 1 and 11 are
// refused.
constexpr int kMinOptions = 2;
constexpr int kMaxOptions = 10;

// The poll of a create request, or the reason it is refused.
struct PollRequest {
  // Set only when every check passed; otherwise error holds the text that the create route returns
  // with status 422.
  std::optional<DemoPoll> poll;
  QString error;
};

// Checks run in order and the first failure ends them, so the caller gets one error even when
// several fields are wrong. Question and option texts are stored trimmed, and text of spaces alone
// counts as empty.
PollRequest readPoll(const QJsonObject& body) {
  const QJsonValue question = body.value(QLatin1String("question"));
  if (!question.isString() || question.toString().trimmed().isEmpty()) return {std::nullopt, "Введите вопрос."};
  const QJsonValue options = body.value(QLatin1String("options"));
  if (!options.isArray()) return {std::nullopt, "Добавьте варианты ответа."};
  const QJsonArray list = options.toArray();
  if (list.size() < kMinOptions || list.size() > kMaxOptions)
    return {std::nullopt, QStringLiteral("Нужно от %1 до %2 вариантов.").arg(kMinOptions).arg(kMaxOptions)};
  DemoPoll poll;
  poll.question = question.toString().trimmed();
  for (const QJsonValue& o : list) {
    if (!o.isString() || o.toString().trimmed().isEmpty()) return {std::nullopt, "Варианты не должны быть пустыми."};
    DemoPollOption option;
    option.text = o.toString().trimmed();
    poll.options.append(option);
  }
  // A missing or null flag means false, but any other non-boolean value, such as "true" or 1, is
  // refused rather than read as false.
  const QJsonValue multiple = body.value(QLatin1String("allows_multiple"));
  const QJsonValue quiz = body.value(QLatin1String("is_quiz"));
  if ((!multiple.isUndefined() && !multiple.isNull() && !multiple.isBool()) ||
      (!quiz.isUndefined() && !quiz.isNull() && !quiz.isBool()))
    return {std::nullopt, "Неверные настройки опроса."};
  poll.isQuiz = quiz.toBool(false);
  // A quiz has exactly one answer.
  poll.allowsMultiple = !poll.isQuiz && multiple.toBool(false);
  // The index counts from zero over the options just read: with 4 options, 0 to 3 pass and 4 is
  // refused. For a poll that is no quiz, correct_option is not read at all.
  if (poll.isQuiz) {
    const auto correct = jsonInt(body.value(QLatin1String("correct_option")));
    if (!correct || *correct < 0 || *correct >= poll.options.size())
      return {std::nullopt, "Отметьте правильный вариант."};
    poll.correctOption = int(*correct);
  }
  return {poll, {}};
}

// The message holding a poll option, and the option's index.
DemoMessage* messageOfOption(ConversationStore& store, qint64 optionId, int* index) {
  for (qint64 cid : store.conversationIds()) {
    DemoConversation* c = store.conversation(cid);
    if (!c) continue;
    for (auto& m : c->messages) {
      if (!m->poll) continue;
      for (int i = 0; i < m->poll->options.size(); ++i) {
        if (m->poll->options[i].id != optionId) continue;
        *index = i;
        return m.get();
      }
    }
  }
  return nullptr;
}

// Single choice: the vote moves to the tapped option; multiple choice: the
// tapped option toggles; a quiz keeps the first vote. True when it changed.
bool vote(DemoPoll& poll, int index, qint64 userId) {
  DemoPollOption& tapped = poll.options[index];
  if (poll.isQuiz) {
    if (poll.hasVoted(userId)) return false;
    tapped.voters.append(userId);
    return true;
  }
  if (poll.allowsMultiple) {
    // removeAll returns how many entries it took out, so 0 means the user had not chosen this
    // option. With voters {5, 7}, a tap by 5 leaves {7}, and a second tap gives {7, 5}.
    if (tapped.voters.removeAll(userId) == 0) tapped.voters.append(userId);
    return true;
  }
  if (tapped.voters.contains(userId)) return false;
  // Clearing the user from every option before adding keeps them in at most one voter list.
  // Tapping the option already chosen returned false above, so a single choice can be moved but
  // not withdrawn.
  for (auto& o : poll.options) o.voters.removeAll(userId);
  tapped.voters.append(userId);
  return true;
}

DemoConversation* conversationNamed(ConversationStore& store, const QString& name) {
  for (qint64 id : store.conversationIds()) {
    DemoConversation* c = store.conversation(id);
    if (c && c->name == name) return c;
  }
  return nullptr;
}

DemoPollOption option(const QString& text, QList<qint64> voters = {}) {
  DemoPollOption o;
  o.text = text;
  o.voters = std::move(voters);
  return o;
}

// Beside the plain poll of the demo data: a multiple-choice poll, an open
// quiz and a closed one.
void seedDemoPolls(ConversationStore& store) {
  auto add = [&](DemoConversation* c, qint64 author, DemoPoll poll) {
    // A demo poll is skipped when its conversation does not exist or the author is not a member,
    // so changed demo data drops the poll instead of dereferencing null.
    if (!c || !c->isMember(author)) return;
    DemoMessage m;
    m.conversationId = c->id;
    m.userId = author;
    m.poll = std::move(poll);
    store.addMessage(std::move(m));
  };
  DemoConversation* trip = conversationNamed(store, QStringLiteral("Выходные на Байкале"));
  DemoPoll packing;
  packing.question = QStringLiteral("Что берём с собой?");
  packing.allowsMultiple = true;
  packing.options = {option(QStringLiteral("Палатку"), {5, 7}), option(QStringLiteral("Удочки"), {7}),
                     option(QStringLiteral("Гитару"), {5, 9}), option(QStringLiteral("Настолки"))};
  add(trip, 7, packing);

  DemoConversation* books = conversationNamed(store, QStringLiteral("Книжный клуб"));
  DemoPoll quiz;
  quiz.question = QStringLiteral("Кто написал «Мастера и Маргариту»?");
  quiz.isQuiz = true;
  // Indexes count from zero: 1 is the second option, so voters 7 and 9 are right and voter 5 is
  // wrong.
  quiz.correctOption = 1;
  quiz.options = {option(QStringLiteral("Антон Чехов"), {5}), option(QStringLiteral("Михаил Булгаков"), {7, 9}),
                  option(QStringLiteral("Иван Бунин"))};
  add(books, 3, quiz);
  DemoPoll closed;
  closed.question = QStringLiteral("В каком году вышла «Война и мир» целиком?");
  closed.isQuiz = true;
  closed.closed = true;
  closed.correctOption = 2;
  closed.options = {option(QStringLiteral("1863"), {9}), option(QStringLiteral("1865"), {5}),
                    option(QStringLiteral("1869"), {3, 7})};
  add(books, 3, closed);
}

}  // namespace

ZELVO_LOCAL_ROUTES(installPollRoutes) {
  seedDemoPolls(service.state().conversations);

  // The handlers keep a reference to the service, so it must outlive its routes. A conversation
  // the user cannot read is answered as not found before the poll is parsed or the right to post
  // is checked.
  service.route("POST", "/api/v1/conversations/{id}/poll", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    DemoConversation* c = readableConversation(service, request, *userId);
    if (!c) return conversationNotFound();
    PollRequest parsed = readPoll(request.json());
    if (!parsed.poll) return HttpResponse::error(422, parsed.error);
    // Polls go without a topic: into a forum's general topic.
    if (!store.canPost(*c, *userId, c->isForum ? c->generalTopicId() : 0))
      return HttpResponse::error(403, "Недостаточно прав.");
    DemoMessage m;
    m.conversationId = c->id;
    m.userId = *userId;
    m.poll = std::move(parsed.poll);
    // The message is moved into the store, so the notification and the reply must use the returned
    // reference, not m.
    DemoMessage& saved = store.addMessage(std::move(m));
    messageCreated(service, saved);
    return HttpResponse::data(store.messageJson(saved, *userId), 201);
  });

  service.route("POST", "/api/v1/poll-options/{optionId}/vote", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    const auto optionId = pathId(request.params.value(0));
    int index = -1;
    DemoMessage* m = optionId ? messageOfOption(store, *optionId, &index) : nullptr;
    const DemoConversation* c = m ? store.conversation(m->conversationId) : nullptr;
    // An unknown option and one in a conversation the user cannot read get the same 404, so the
    // reply does not reveal that the option exists.
    if (!m || !c || !store.canRead(*c, *userId)) return HttpResponse::error(404, "Вариант не найден.");
    if (m->poll->closed) return HttpResponse::error(422, "Опрос закрыт.");
    // A vote that changes nothing, such as a second answer to a quiz, announces nothing but still
    // returns the message as it stands.
    if (vote(*m->poll, index, *userId)) messageChanged(service, *m);
    return HttpResponse::data(store.messageJson(*m, *userId));
  });
}

}  // namespace local_service
