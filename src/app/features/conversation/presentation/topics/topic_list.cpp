/*
 * Turns a conversation's topics into list rows, menu entries and a strip for the selected topic,
 * for use from QML. A change of the header or the topics query runs applyList, which merges the
 * query's items into the row model; a MessageSent event on the conversation's channel goes through
 * newPost to a fresh load of that same query. Edits and deletions are coroutines that work on
 * their own copies of the shared dependencies, reload the query on success and show a snack bar on
 * failure, so they can finish after the list object is gone. The strip listens to the query and to
 * the selection. When the conversation changes, old connections are cut before the dependencies
 * are replaced and new ones are made afterwards.
 */
#include "features/conversation/presentation/topics/topic_list.h"
#include "core/util/blank_text.h"
#include "core/util/russian_plural.h"

#include <algorithm>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/realtime/realtime_service.h"
#include "core/util/time_format.h"
#include "core/widgets/kit/app_avatar.h"
#include "core/widgets/kit/input_bound.h"
#include "features/auth/application/auth_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/data/conversation_repository.h"

namespace zelvo {

namespace {

// Rethrows to learn the error's type, so the pointer must not be null; the callers run inside a
// catch block, where current_exception is set. An ApiException with an empty message and any other
// exception type both end in the fallback text.
QString messageOf(std::exception_ptr error, const QString& fallback) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    if (!e.message().isEmpty()) return e.message();
  } catch (...) {
  }
  return fallback;
}

PopoverItem item(const char* value, const QString& label, const char* icon, bool destructive = false) {
  return PopoverItem{QString::fromLatin1(value), label, QString::fromLatin1(icon), destructive};
}

}  // namespace

// ---- rules

namespace topic_rules {

// Picks the Russian form by the last digit, except that 11 to 14 take the third form. So 21 gives
// "тема" and 22 gives "темы", while 11 and 112 give "тем", because the last two digits are tested
// as well.
QString plural(qint64 n) {
  const qint64 m10 = n % 10, m100 = n % 100;
  if (m10 == 1 && m100 != 11) return QStringLiteral("тема");
  if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return QStringLiteral("темы");
  return QStringLiteral("тем");
}

QString subtitle(int count) {
  if (count <= 0) return QStringLiteral("режим тем");
  return QStringLiteral("%1 %2 · режим тем").arg(count).arg(plural(count));
}

// Goes through a throwaway Topic so that bare colour numbers, such as the dialog's palette, map to
// a pair by the same rule as real topics.
int palettePair(qint64 color) {
  Topic t;
  t.color = color;
  return t.paletteIndex();
}

QColor gradientTop(qint64 color) { return AppAvatar::gradientTop(palettePair(color)); }
QColor gradientBottom(qint64 color) { return AppAvatar::gradientBottom(palettePair(color)); }

QString badgeText(const Topic& topic) {
  return topic.emoji && !topic.emoji->isEmpty() ? *topic.emoji : QStringLiteral("#");
}

// The author prefix needs both texts: an author without a preview still gives "Нет сообщений", and
// a preview without an author stands alone.
QString previewText(const Topic& topic) {
  const bool hasPreview = topic.lastPreview && !topic.lastPreview->isEmpty();
  if (!hasPreview) return QStringLiteral("Нет сообщений");
  if (topic.lastAuthor && !topic.lastAuthor->isEmpty()) return *topic.lastAuthor + QStringLiteral(": ") + *topic.lastPreview;
  return *topic.lastPreview;
}

bool isTopicAdmin(const std::optional<Conversation>& conversation) {
  if (!conversation || !conversation->myRole) return false;
  return *conversation->myRole == QLatin1String("owner") || *conversation->myRole == QLatin1String("admin");
}

// The general topic has no menu even for admins. Both the row's hasMenu role and
// TopicListState::menuItems ask here, so the button and its content agree.
bool offersMenu(const Topic& topic, bool admin) { return admin && !topic.isGeneral; }

// The second entry keeps the value "close" in both states and changes just its label and icon;
// choose works out the direction from the topic's isClosed.
QList<PopoverItem> menuItems(const Topic& topic) {
  return {item("edit", QStringLiteral("Изменить"), "edit"),
          topic.isClosed ? item("close", QStringLiteral("Открыть тему"), "unlock")
                         : item("close", QStringLiteral("Закрыть тему"), "lock"),
          item("delete", QStringLiteral("Удалить тему"), "trash", true)};
}

// A negative n is raised to 0 before it reaches the cut.
QString clampGraphemes(const QString& text, int n) { return InputBound::leftCharacters(text, std::max(0, n)); }

}  // namespace topic_rules

// ---- model

int TopicListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QHash<int, QByteArray> TopicListModel::roleNames() const {
  return {{TopicIdRole, "topicId"},         {NameRole, "name"},         {BadgeRole, "badge"},
          {TopColorRole, "topColor"},       {BottomColorRole, "bottomColor"}, {ClosedRole, "closed"},
          {TimeTextRole, "timeText"},       {TimePrimaryRole, "timePrimary"}, {PreviewRole, "preview"},
          {UnreadTextRole, "unreadText"},   {HasMenuRole, "hasMenu"}};
}

QVariant TopicListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size()) return {};
  const Topic& t = _rows.at(index.row());
  switch (role) {
    // Ids cross into QML as double, its number type, and the invokable methods cast them back to
    // qint64. This is exact for ids up to 2^53.
    case TopicIdRole: return double(t.id);
    case NameRole: return t.name;
    case BadgeRole: return topic_rules::badgeText(t);
    case TopColorRole: return topic_rules::gradientTop(t.color);
    case BottomColorRole: return topic_rules::gradientBottom(t.color);
    case ClosedRole: return t.isClosed;
    case TimeTextRole: return t.lastPostedAt ? TimeFormat::forList(*t.lastPostedAt) : QString();
    case TimePrimaryRole: return t.unreadCount > 0;
    case PreviewRole: return topic_rules::previewText(t);
    case UnreadTextRole: return t.unreadCount > 0 ? countText(t.unreadCount) : QString();
    case HasMenuRole: return topic_rules::offersMenu(t, _admin);
    default: return {};
  }
}

// Covers every topic field that data reads, directly or through topic_rules. A new role that shows
// another field needs that field here too, or its rows will not refresh when it alone changes.
bool TopicListModel::sameRow(const Topic& a, const Topic& b) const {
  return a.id == b.id && a.name == b.name && a.emoji == b.emoji && a.color == b.color && a.isGeneral == b.isGeneral &&
         a.isClosed == b.isClosed && a.unreadCount == b.unreadCount && a.lastPostedAt == b.lastPostedAt &&
         a.lastAuthor == b.lastAuthor && a.lastPreview == b.lastPreview;
}

// The pointer goes into _rows, so it holds until the next sync; copy the topic if it must outlast
// that. An unknown id gives null.
const Topic* TopicListModel::find(qint64 id) const {
  for (const Topic& t : _rows)
    if (t.id == id) return &t;
  return nullptr;
}

void TopicListModel::sync(const QList<Topic>& topics, bool admin) {
  // The admin flag is no part of a Topic, yet it decides hasMenu. When it flips, every kept row
  // has to count as changed, though sameRow would call them equal. _admin is set before the merge
  // so that a view re-reading a row during it gets the new value.
  const bool adminChanged = admin != _admin;
  _admin = admin;
  syncRows(_rows, topics, [](const Topic& t) { return t.id; },
           [this, adminChanged](const Topic& old, const Topic& next) { return adminChanged || !sameRow(old, next); });
}

// ---- list state

TopicListState::TopicListState(QObject* parent) : QObject(parent), _container(appContainer()) {}

// _container stays null here, so the dependencies handed in are the ones used and none are looked
// up by id.
TopicListState::TopicListState(qint64 conversationId, Deps deps, QObject* parent)
    : QObject(parent), _id(conversationId), _deps(std::move(deps)) {
  attach();
}

// The cut comes first because QObject's own destructor would disconnect only after _model and
// _deps had been destroyed.
TopicListState::~TopicListState() { detach(); }

void TopicListState::setConversationIdValue(double id) {
  const qint64 value = qint64(id);
  if (value == _id) return;
  detach();
  _id = value;
  // The providers are read only for a positive id and a signed-in user.
  if (_container && _id > 0 && _container->read(authControllerProvider).state().user) {
    _deps.repository = _container->readShared(conversationRepositoryProvider);
    _deps.header = _container->readShared(conversationHeaderProvider, _id);
    _deps.topics = _container->readShared(topicsProvider, _id);
    _deps.selection = _container->readShared(selectedTopicProvider, _id);
    _deps.realtime = _container->readShared(realtimeServiceProvider);
  }
  attach();
  emit conversationChanged();
}

void TopicListState::attach() {
  if (_deps.header)
    _connections << connect(_deps.header.get(), &ConversationHeader::changed, this, [this] {
      applyList();
      emit headerChanged();
    });
  if (_deps.topics) {
    _connections << connect(_deps.topics.get(), &TopicsQuery::changed, this, &TopicListState::applyList);
    // A query that is already loaded is shown as it stands; applyList below fills the rows from it
    // without a request.
    if (!_deps.topics->isLoaded()) _deps.topics->reload();
  }
  if (_deps.realtime) {
    // The channel name is built once and captured by value, so the handler compares each event
    // with the conversation it was connected for, not with a later _id.
    const QString channel = RealtimeService::conversationChannel(_id);
    _connections << connect(&_deps.realtime->events(), &RealtimeEventStream::received, this,
                            [this, channel](const PusherEvent& e) {
                              if (e.channel == channel && e.event == QLatin1String("MessageSent")) newPost();
                            });
  }
  applyList();
  emit headerChanged();
}

void TopicListState::detach() {
  for (const auto& c : std::as_const(_connections)) disconnect(c);
  _connections.clear();
}

// Without a query or without items the model is synced to an empty list, which clears the rows.
// listChanged goes out even when no row differs, because the spinner depends on the query's state
// and not on the rows.
void TopicListState::applyList() {
  const QList<Topic> empty;
  const QList<Topic>& topics = _deps.topics && _deps.topics->items() ? *_deps.topics->items() : empty;
  _model.sync(topics, isAdmin());
  emit listChanged();
}

bool TopicListState::hasConversation() const { return _deps.header && _deps.header->value().has_value(); }
QString TopicListState::name() const { return hasConversation() ? _deps.header->value()->name : QStringLiteral("…"); }
QString TopicListState::initials() const { return hasConversation() ? _deps.header->value()->initials() : QString(); }
QString TopicListState::avatarUrl() const {
  return hasConversation() ? _deps.header->value()->avatarUrl.value_or(QString()) : QString();
}
bool TopicListState::isAdmin() const {
  return _deps.header && topic_rules::isTopicAdmin(_deps.header->value());
}
// A failed first load ends the spinner too, since the error state counts as an answer.
bool TopicListState::showSpinner() const {
  return _deps.topics && !_deps.topics->isLoaded() && !_deps.topics->hasError();
}

void TopicListState::showError(const QString& text) {
  if (_deps.snack) {
    _deps.snack(text);
    return;
  }
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
}

// Merges bursts of posts. If three posts arrive in a row, the first starts a load, the second and
// third both set _queued, and a single further load follows: two requests for three posts.
void TopicListState::newPost() {
  if (!_deps.topics) return;
  if (_inFlight) {
    _queued = true;  // the one queued covers every later post too
    return;
  }
  _refetchLoop();
}

// The task starts running at the call, so _inFlight is set before newPost returns and a second
// post cannot start a parallel loop.
QCoro::Task<void> TopicListState::_refetchLoop() {
  QPointer<TopicListState> self(this);
  std::shared_ptr<TopicsQuery> topics = _deps.topics;
  _inFlight = true;
  try {
    do {
      // Cleared before the load, not after it: a post that arrives during the wait sets it again
      // and so gets another round.
      _queued = false;
      co_await topics->load();
      // The object may have been destroyed during the wait, and the loop condition reads a member,
      // so this test must come first.
      if (!self) co_return;
    } while (_queued);
  } catch (...) {
  }
  if (self) _inFlight = false;
}

void TopicListState::refresh() { _pull(); }

// Runs beside the refetch loop and does not touch _inFlight or _queued. _pulling is dropped after
// a failed load as well, so the indicator cannot hang; the error itself is not shown from here.
QCoro::Task<void> TopicListState::_pull() {
  QPointer<TopicListState> self(this);
  std::shared_ptr<TopicsQuery> topics = _deps.topics;
  if (!topics) co_return;
  _pulling = true;
  emit listChanged();
  try {
    co_await topics->load();
  } catch (...) {
  }
  if (!self) co_return;
  _pulling = false;
  emit listChanged();
}

void TopicListState::select(double topicId) {
  if (_deps.selection) _deps.selection->set(qint64(topicId));
}

QVariantList TopicListState::menuItems(double topicId) const {
  QVariantList out;
  const Topic* t = _model.find(qint64(topicId));
  // The right to the menu is checked again at opening time, as the role or the list may have
  // changed since the row was drawn. The result is then an empty list.
  if (!t || !topic_rules::offersMenu(*t, isAdmin())) return out;
  for (const PopoverItem& i : topic_rules::menuItems(*t))
    out << QVariantMap{{"value", i.value}, {"label", i.label}, {"icon", i.iconName}, {"destructive", i.destructive}};
  return out;
}

// Only "close" sends a request here. "edit" and "confirm" tell the caller which dialog to open,
// and the work follows through saveDialog or deleteTopic. A topic that has left the list meanwhile
// gives "none".
QString TopicListState::choose(double topicId, const QVariant& value) {
  const Topic* t = _model.find(qint64(topicId));
  const QString action = value.toString();
  if (!t || action.isEmpty()) return QStringLiteral("none");
  if (action == QLatin1String("edit")) return action;
  if (action == QLatin1String("delete")) return QStringLiteral("confirm");
  if (action == QLatin1String("close")) {
    // Passes the opposite of the present state: for a closed topic closed is false, which reopens
    // it.
    _menuRequest(t->id, true, !t->isClosed);
    return QStringLiteral("run");
  }
  return QStringLiteral("none");
}

QString TopicListState::deleteTitle(double topicId) const {
  const Topic* t = _model.find(qint64(topicId));
  return QStringLiteral("Удалить тему «") + (t ? t->name : QString()) + QStringLiteral("»?");
}

void TopicListState::deleteTopic(double topicId) { _menuRequest(qint64(topicId), false, false); }

// When close is false the topic is deleted and closed is ignored. Without a repository it returns
// early and requestDone is not emitted.
QCoro::Task<void> TopicListState::_menuRequest(qint64 topicId, bool close, bool closed) {
  QPointer<TopicListState> self(this);
  // Copied into the coroutine's frame before the first wait, because after it the object and its
  // _deps may be gone or belong to another conversation.
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  std::shared_ptr<TopicsQuery> topics = _deps.topics;
  std::function<void(QString)> snack = _deps.snack;
  if (!repository) co_return;
  try {
    if (close)
      co_await repository->updateTopic(topicId, std::nullopt, std::nullopt, std::nullopt, closed);
    else
      co_await repository->deleteTopic(topicId);
    // Needs no living list object, so the shared query is refreshed for its other users too.
    if (topics) topics->reload();
    if (self) emit self->requestDone(true);
  } catch (...) {
    const QString text = messageOf(std::current_exception(), QStringLiteral("Не удалось выполнить"));
    // The message shows even when the list has gone meanwhile.
    if (snack)
      snack(text);
    else if (Overlays* overlays = Overlays::instance())
      overlays->showSnackBar(text);
    if (self) emit self->requestDone(false);
  }
}

// A negative id and an id that is not in the list both give the blank fields of a new topic.
QVariantMap TopicListState::dialogFields(double topicId) const {
  const Topic* t = topicId >= 0 ? _model.find(qint64(topicId)) : nullptr;
  if (!t) return {{"name", QString()}, {"emoji", QString()}, {"color", 0}, {"isNew", true}};
  return {{"name", t->name}, {"emoji", t->emoji.value_or(QString())}, {"color", int(t->color)}, {"isNew", false}};
}

void TopicListState::saveDialog(double topicId, const QString& name, const QString& emoji, int color) {
  const QString trimmed = name.trimmed();
  if (isBlankText(trimmed)) return;
  std::optional<Topic> topic;
  if (topicId >= 0) {
    const Topic* t = _model.find(qint64(topicId));
    if (!t) return;
    // Copied because the pointer from find lasts only until the next sync, while the save waits on
    // the network.
    topic = *t;
  }
  _save(std::move(topic), trimmed, emoji.trimmed(), color);
}

// With a topic it edits, without one it creates in conversationId, which is copied along with the
// dependencies before any wait.
QCoro::Task<void> TopicListState::_save(std::optional<Topic> topic, QString name, QString emoji, int color) {
  QPointer<TopicListState> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  std::shared_ptr<TopicsQuery> topics = _deps.topics;
  std::function<void(QString)> snack = _deps.snack;
  const qint64 conversationId = _id;
  if (!repository) co_return;
  try {
    if (topic) {
      // The emoji goes even when empty: that removes it.
      co_await repository->updateTopic(topic->id, name, emoji, color, std::nullopt);
    } else {
      // Creating differs from editing: there is no emoji to remove yet, so an empty one is passed
      // as absent.
      std::optional<QString> maybeEmoji;
      if (!emoji.isEmpty()) maybeEmoji = emoji;
      co_await repository->createTopic(conversationId, name, color, maybeEmoji);
    }
    if (topics) topics->reload();
    if (self) emit self->requestDone(true);
  } catch (...) {
    const QString text = messageOf(std::current_exception(), QStringLiteral("Не удалось сохранить тему"));
    if (snack)
      snack(text);
    else if (Overlays* overlays = Overlays::instance())
      overlays->showSnackBar(text);
    if (self) emit self->requestDone(false);
  }
}

// ---- bar

TopicBarState::TopicBarState(QObject* parent) : QObject(parent) {}

TopicBarState::TopicBarState(std::shared_ptr<TopicSelection> selection, std::shared_ptr<TopicsQuery> topics,
                             QObject* parent)
    : QObject(parent), _selection(std::move(selection)), _topics(std::move(topics)) {
  bind();
}

void TopicBarState::setConversationIdValue(double id) {
  const qint64 value = qint64(id);
  if (value == _id) return;
  _id = value;
  ProviderContainer* container = appContainer();
  if (container && _id > 0 && container->read(authControllerProvider).state().user) {
    _selection = container->readShared(selectedTopicProvider, _id);
    _topics = container->readShared(topicsProvider, _id);
  }
  bind();
}

// Can be called again after the sources change: the old connections go first, so a replaced
// selection or query no longer drives the strip. The closing update shows the present state
// without waiting for a signal.
void TopicBarState::bind() {
  for (const auto& c : std::as_const(_connections)) disconnect(c);
  _connections.clear();
  if (_selection) _connections << connect(_selection.get(), &TopicSelection::changed, this, &TopicBarState::update);
  if (_topics) _connections << connect(_topics.get(), &TopicsQuery::changed, this, &TopicBarState::update);
  update();
}

void TopicBarState::update() {
  std::optional<Topic> found;
  if (_selection && _selection->value() && _topics && _topics->items())
    for (const Topic& t : *_topics->items())
      if (t.id == *_selection->value()) found = t;
  // Keeps the last known topic while the list refetches.
  if (found || !_selection || !_selection->value()) _topic = found;
  emit changed();
}

QString TopicBarState::subtitle() const {
  return _topic && _topic->isClosed ? QStringLiteral("Тема · закрыта") : QStringLiteral("Тема");
}

void TopicBarState::back() {
  if (_selection) _selection->set(std::nullopt);
  if (_topics) _topics->reload();
}

}  // namespace zelvo
