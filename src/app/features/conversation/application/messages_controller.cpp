/*
 * Keeps one conversation's message feed in step with the server and turns user actions into
 * repository calls. A build loads the record and then the newest page; after that, realtime
 * events, sends and a regained connection change the held list in place or ask for a sync. A sync
 * fetches the newest page again and merges it by the rules of feed_merge.h. Each change replaces
 * `_state` and emits stateChanged. Coroutines hold a QPointer to the controller and a copy of
 * `_epoch`, so a reply for a replaced list is dropped. The providers at the top wire the
 * dependencies, one controller per conversation id.
 */
#include "features/conversation/application/messages_controller.h"

#include <QHash>

#include <qcoro/qcorosignal.h>

#include "core/models/json_fields.h"
#include "core/network/api_exception.h"
#include "core/providers/conversation_feeds.h"
#include "core/realtime/realtime_service.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/feed_merge.h"
#include "features/conversation/data/conversation_repository.h"
#include "features/stickers/data/stickers_repository.h"

namespace zelvo {

// App scope, while the feeds themselves live in the session, so the timer factory outlives them. A
// controller given none falls back to the same event loop timers.
const Provider<TimerFactory> feedTimersProvider{"feedTimersProvider", ProviderScope::App,
                                                [](ProviderContainer&) { return eventLoopTimers(); }};

namespace {

// The feeds as the chat list reaches them: one feed per conversation, made
// when it is asked for.
class MessagesFeeds : public ConversationFeeds {
 public:
  explicit MessagesFeeds(ProviderContainer& container) : _container(container) {}
  void made(qint64 id) { _made.insert(id); }
  // Reads by id go through provider families, so reading one here could create it; the set of
  // opened ids is checked first. The small per-conversation objects are cleared or reloaded before
  // the feed, whose rebuild goes back to the refreshed header for its record.
  void forget(qint64 id) override {
    // A conversation never opened holds nothing; its objects are made only
    // with its feed.
    if (!_made.contains(id)) return;
    _container.read(replyToMessageProvider, id).clear();
    _container.read(editingMessageProvider, id).clear();
    _container.read(pinnedMessagesProvider, id).reload();
    _container.read(conversationHeaderProvider, id).refresh();
    // Empty at once, then what the service still holds: a screen reopened
    // meanwhile draws none of the old messages.
    _container.read(messagesControllerProvider, id).rebuild();
  }

 private:
  // A plain reference: this object is made by the container's own provider and must not be used
  // after the container is gone.
  ProviderContainer& _container;
  QSet<qint64> _made;
};

}  // namespace

const Provider<ConversationFeeds> conversationFeedsProvider{
    "conversationFeedsProvider", ProviderScope::Session,
    [](ProviderContainer& c) { return std::make_shared<MessagesFeeds>(c); }};

const ProviderFamily<MessagesController, qint64> messagesControllerProvider{
    "messagesControllerProvider", ProviderScope::Session, [](ProviderContainer& c, const qint64& id) {
      MessagesController::Deps deps;
      deps.repository = c.readShared(conversationRepositoryProvider);
      deps.stickers = c.readShared(stickersRepositoryProvider);
      deps.header = c.readShared(conversationHeaderProvider, id);
      deps.topic = c.readShared(selectedTopicProvider, id);
      deps.realtime = c.readShared(realtimeServiceProvider);
      deps.timers = c.readShared(feedTimersProvider);
      // Held weakly, so a feed does not keep the auth controller alive. Once it is gone, or nobody
      // is signed in, the user id is empty.
      std::weak_ptr<AuthController> auth = c.readShared(authControllerProvider);
      deps.myUserId = [auth]() -> std::optional<qint64> {
        auto a = auth.lock();
        if (!a || !a->state().user) return std::nullopt;
        return a->state().user->id;
      };
      // The callbacks can run long after this function, for instance when a read mark's reply
      // arrives. They go through the Ref and do nothing once it yields no container, instead of
      // capturing `c`.
      const ProviderContainer::Ref ref = c.ref();
      deps.refreshChats = [ref] {
        if (ProviderContainer* live = ref.get()) live->read(chatsControllerProvider).startRefresh();
      };
      deps.pinsChanged = [ref, id] {
        if (ProviderContainer* live = ref.get()) live->read(pinnedMessagesProvider, id).reload();
      };
      // Only a list that exists: a read mark must not start one.
      deps.markedRead = [ref, id] {
        ProviderContainer* live = ref.get();
        if (live && live->exists(chatsControllerProvider)) live->read(chatsControllerProvider).markReadLocally(id);
      };
      // Noted before the controller exists, so that forget() will rebuild this id from now on.
      // When the provider holds some other ConversationFeeds, the cast gives null and nothing is
      // noted.
      if (auto* feeds = dynamic_cast<MessagesFeeds*>(&c.read(conversationFeedsProvider))) feeds->made(id);
      return std::make_shared<MessagesController>(id, std::move(deps));
    }};

namespace {

// QML passes undefined as an invalid QVariant and null as a null one; both become "no text" here
// rather than an empty string.
std::optional<QString> textArg(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

}  // namespace

// ---- pure merges

MessagesController::SyncResult MessagesController::mergeLatest(const QList<Message>& current, const MessagePage& page,
                                                               const QSet<qint64>& removed, const QSet<qint64>& keep) {
  return feed::mergeLatest(current, page, removed, keep);
}

QList<Message> MessagesController::appendOlder(const QList<Message>& current, const QList<Message>& older,
                                               const QSet<qint64>& removed) {
  return feed::appendOlder(current, older, removed);
}

QList<Message> MessagesController::replaceCopies(const QList<Message>& current, const QList<Message>& fresh) {
  return feed::replaceCopies(current, fresh);
}

QList<Message> MessagesController::placeMessage(const QList<Message>& current, const Message& message) {
  return feed::placeMessage(current, message);
}

// ---- lifecycle

MessagesController::MessagesController(qint64 conversationId, Deps deps, QObject* parent)
    : QObject(parent), _id(conversationId), _deps(std::move(deps)) {
  // The timers must exist before anything else here: _build() at the end cancels all three at
  // once.
  if (!_deps.timers) _deps.timers = eventLoopTimers();
  _typingTimer = _deps.timers->createTimer();
  _highlightTimer = _deps.timers->createTimer();
  _retryTimer = _deps.timers->createTimer();

  if (_deps.topic) connect(_deps.topic.get(), &TopicSelection::changed, this, &MessagesController::rebuild);
  if (_deps.header) {
    // A fresh record rebuilds only when the forum flag changed or the feed
    // failed, so one failed load is not final.
    connect(_deps.header.get(), &ConversationHeader::fetched, this, [this](bool forumChanged) {
      if (forumChanged || _status == Status::Error) rebuild();
    });
  }
  if (RealtimeService* realtime = _deps.realtime.get()) {
    const QString channel = RealtimeService::conversationChannel(_id);
    _connections << connect(&realtime->events(), &RealtimeEventStream::received, this,
                            [this, channel](const PusherEvent& e) {
                              if (e.channel == channel) onRealtime(e.event, e.data);
                            });
    _connections << connect(&realtime->status(), &RealtimeStatusStream::changed, this,
                            &MessagesController::_onConnection);
    // Taken before the first change arrives, so _onConnection() can tell a regained connection
    // from a repeated report. With no status known yet it stays empty and counts as not connected.
    _connected = realtime->status().latest();
  }
  _build();
}

MessagesController::~MessagesController() {
  // Callers of syncLatest() still waiting end now, touching nothing of this.
  _syncWaits.end();
  // A QPointer to this turns null only in ~QObject, after this body. Until then the raised epoch
  // is what stops a load that resumes.
  ++_epoch;
  _typingTimer->cancel();
  _highlightTimer->cancel();
  _retryTimer->cancel();
  for (const auto& c : std::as_const(_connections)) disconnect(c);
  _unsubscribe();
}

QString MessagesController::statusName() const {
  switch (_status) {
    case Status::Loading: return QStringLiteral("loading");
    case Status::Error: return QStringLiteral("error");
    case Status::Data: return QStringLiteral("data");
  }
  return {};
}

// `_subscribed` keeps calls in pairs: a second _subscribe() asks for nothing, and _unsubscribe()
// gives back only what was taken. Without a realtime service both do nothing.
void MessagesController::_subscribe() {
  if (_subscribed || !_deps.realtime) return;
  _subscribed = true;
  _deps.realtime->subscribeConversation(_id);  // not waited for
}

void MessagesController::_unsubscribe() {
  if (!_subscribed || !_deps.realtime) return;
  _subscribed = false;
  _deps.realtime->unsubscribeConversation(_id);
}

void MessagesController::rebuild() { _build(); }

QCoro::Task<MessagePage> MessagesController::_fetch(std::shared_ptr<ConversationRepository> repository, qint64 id,
                                                    std::optional<qint64> topic, std::optional<qint64> before,
                                                    std::optional<qint64> around) {
  // Whatever a reply mixes in (another conversation's messages, repeats,
  // a shuffled order) stays out of the feed.
  co_return feed::pageOf(co_await repository->messages(id, topic, before, around), id,
                         ConversationRepository::kPageSize);
}

// Ids placed after `mark` was taken. With mark 7 at the start of a fetch, a message sent meanwhile
// gets number 8 and is returned, while one numbered 7 is not: the page was asked for after it was
// placed, so the page decides about it.
QSet<qint64> MessagesController::_placedSince(quint64 mark) const {
  QSet<qint64> ids;
  for (const auto& [seq, id] : _placed)
    if (seq > mark) ids.insert(id);
  return ids;
}

MessagesState MessagesController::_pageState(const MessagePage& page) const {
  MessagesState s;
  // Built from its oldest end by prepending, which leaves room at the front:
  // new messages then go in front without moving the whole feed.
  QList<Message> kept = feed::withoutRemoved(page.messages, _removed);
  for (qsizetype i = kept.size() - 1; i >= 0; --i) s.messages.prepend(std::move(kept[i]));
  // Without a cursor an older page cannot be asked for.
  s.hasMore = page.hasMore && page.nextBefore.has_value();
  s.nextBefore = page.nextBefore;
  return s;
}

// Starts over from an empty Loading state, then fills it in two awaited steps, record and page.
// After each step it goes on only if the controller lives and no later build, jump or reload
// raised the epoch, so of several quick rebuilds only the last one shows its result. Errors pass
// the same check before they become Status::Error. `_removed` is not cleared, so deleted messages
// stay out of the new list too.
QCoro::Task<void> MessagesController::_build() {
  QPointer<MessagesController> self(this);
  const quint64 epoch = ++_epoch;
  // The previous build's clean-up, then this build's subscription.
  _typingTimer->cancel();
  _highlightTimer->cancel();
  _retryTimer->cancel();
  _olderRetryPending = false;
  _unsubscribe();
  _subscribe();
  _status = Status::Loading;
  _state = MessagesState{};
  _error.clear();
  _eventWhileLoading = false;
  emit stateChanged();

  std::shared_ptr<ConversationHeader> header = _deps.header;
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  try {
    const Conversation conversation = co_await header->get();
    if (!self || epoch != _epoch) co_return;
    // Read only after the record has arrived. A topic chosen in between has already started
    // another build through TopicSelection::changed, and this one ended at the check above.
    const std::optional<qint64> topic = _topicId();
    // A forum shows messages per topic. Without one the feed is empty data, not an error, and no
    // page is fetched; _feedInactive() later keeps syncs and older pages away for the same case.
    if (conversation.isForum && !topic) {
      _setData(MessagesState{});
      co_return;
    }
    const MessagePage page = co_await _fetch(repository, _id, topic);
    if (!self || epoch != _epoch) co_return;
    MessagesState first = _pageState(page);
    _markReadFromPage(first.messages);
    _setData(std::move(first));
    // What happened while the page was on its way.
    if (_eventWhileLoading) {
      _eventWhileLoading = false;
      _requestSync();
    }
  } catch (...) {
    if (!self || epoch != _epoch) co_return;
    _status = Status::Error;
    _error = ApiException::messageOf(std::current_exception());
    emit stateChanged();
  }
}

void MessagesController::_setData(MessagesState state) {
  _status = Status::Data;
  _state = std::move(state);
  _error.clear();
  emit stateChanged();
}

// Runs `change` on the state and publishes it with one stateChanged. While `change` runs `_state`
// is empty, so it must read and write only its argument; a helper such as _indexOf() would find
// nothing there. Outside Status::Data `change` is not called at all, so results it would fill in
// keep their initial values.
void MessagesController::_update(const std::function<void(MessagesState&)>& change) {
  if (_status != Status::Data) return;
  // Taken out rather than copied: a list nobody else holds changes in place.
  MessagesState next = std::move(_state);
  _state = MessagesState{};
  change(next);
  _setData(std::move(next));
}

// True for a forum with no topic chosen. While the record is not known the answer is false, and
// callers fall back on their own status checks.
bool MessagesController::_feedInactive() const {
  if (!_deps.header || !_deps.header->value()) return false;
  return _deps.header->value()->isForum && !_topicId();
}

std::optional<qint64> MessagesController::_topicId() const {
  return _deps.topic ? _deps.topic->value() : std::nullopt;
}

// A linear search from the newest message; -1 when the id is not held. The index is also the
// distance from the newest held message, which onRealtime() uses to tell whether a sync can reach
// it.
int MessagesController::_indexOf(qint64 messageId) const {
  for (int i = 0; i < _state.messages.size(); ++i)
    if (_state.messages[i].id == messageId) return i;
  return -1;
}

// Ids come from QML as doubles, which hold whole numbers exactly up to 2^53. An unknown id gives
// an invalid QVariant, undefined in QML.
QVariant MessagesController::messageById(double messageId) const {
  const int i = _indexOf(qint64(messageId));
  return i < 0 ? QVariant() : QVariant::fromValue(_state.messages[i]);
}

// ---- list changes

void MessagesController::_prepend(const Message& message) {
  // The id may already be held when a sync brought the sent message before its own reply came.
  // Then its copy is replaced and newerArrived stays silent; the signal is only for a new id that
  // ends up first. A removed id is refused, so a late reply does not bring a deleted message back.
  if (_status != Status::Data || _removed.contains(message.id)) return;
  const bool isNew = _indexOf(message.id) < 0;
  // A page already on its way may not list it yet: it stays through that.
  _placed.append({++_placeSeq, message.id});
  if (_placed.size() > kPlacedKept) _placed.removeFirst();
  _update([&](MessagesState& s) { feed::placeInto(s.messages, message); });
  if (isNew && !_state.messages.isEmpty() && _state.messages.first().id == message.id) emit newerArrived(1);
}

void MessagesController::_replace(const Message& message) {
  if (_status != Status::Data || message.conversationId != _id || _indexOf(message.id) < 0) return;
  _update([&](MessagesState& s) {
    QList<Message> one;
    one.append(message);
    feed::replaceCopiesInto(s.messages, one);
  });
}

// The id is remembered even when it is not held or the feed is still loading: a page already on
// its way may list it, and the merges then leave it out.
void MessagesController::removeById(qint64 messageId) {
  _removed.insert(messageId);
  if (_status != Status::Data || _indexOf(messageId) < 0) return;
  _update([&](MessagesState& s) { feed::removeInto(s.messages, messageId); });
}

void MessagesController::_markReadFromPage(const QList<Message>& messages) {
  if (messages.isEmpty()) return;
  // The mark only moves forward: with 120 wanted, a page whose newest message is 110 leaves it at
  // 120. The list must be newest first, as pageOf() makes it.
  _readWanted = std::max(_readWanted, messages.first().id);
  _sendReadMark();
}

// Sends nothing while the feed is not shown; `_readWanted` keeps the mark until setShownBy() calls
// here again. `_readSent` is raised before the request goes out, so further calls for the same
// mark send no second one.
void MessagesController::_sendReadMark() {
  if (!isShown() || _readWanted <= _readSent || !_deps.repository) return;
  _readSent = _readWanted;
  if (_deps.markedRead) _deps.markedRead();
  // Everything the coroutine needs is a parameter, which its frame keeps. The closure is a
  // temporary that is gone once the first suspension returns, so captures would dangle.
  [](QPointer<MessagesController> self, std::shared_ptr<ConversationRepository> repository, qint64 id,
     qint64 last) -> QCoro::Task<void> {
    try {
      co_await repository->markRead(id, last);
      // A list reload that raced the mark brought the old count back. Only
      // while the session that asked still lives.
      if (self && self->_deps.markedRead) self->_deps.markedRead();
    } catch (...) {
      // A read mark is fire-and-forget.
    }
  }(QPointer<MessagesController>(this), _deps.repository, _id, _readSent);
}

// Viewers are kept as a set, so showing the same one twice counts once, and one viewer leaving
// does not hide the feed from another. The pointers serve as keys here and are not followed.
void MessagesController::setShownBy(const QObject* viewer, bool shown) {
  if (!viewer) return;
  if (shown) {
    _shownBy.insert(viewer);
    _sendReadMark();
  } else {
    _shownBy.remove(viewer);
  }
}

// Shared end of the sending operations. The chat list is refreshed even when nothing is placed
// here, since the send itself succeeded.
void MessagesController::_afterSend(const std::optional<Message>& message) {
  // A reply that names another conversation puts nothing into this feed.
  if (message && message->conversationId == _id) _prepend(*message);
  if (_deps.refreshChats) _deps.refreshChats();
}

// ---- operations

QCoro::Task<void> MessagesController::send(QString text, std::optional<qint64> parentId,
                                           std::optional<QString> quote) {
  // Text of nothing but spaces ends here without a request. Errors of the repository call are not
  // caught, so they reach whoever awaits the task; startSend() turns them into `failed`.
  const QString body = text.trimmed();
  if (body.isEmpty()) co_return;
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const Message message = co_await repository->send(_id, body, parentId, quote, _topicId());
  if (self) self->_afterSend(message);
}

QCoro::Task<void> MessagesController::sendAttachments(QList<PickedAttachment> attachments,
                                                      std::optional<QString> caption) {
  if (attachments.isEmpty()) co_return;
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const Message message = co_await repository->sendAttachments(_id, caption, attachments);
  if (self) self->_afterSend(message);
}

QCoro::Task<void> MessagesController::sendContact(qint64 userId) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const Message message = co_await repository->sendContact(_id, userId);
  if (self) self->_afterSend(message);
}

QCoro::Task<void> MessagesController::createPoll(QString question, QStringList options, bool allowsMultiple,
                                                 bool isQuiz, std::optional<int> correctOption) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const Message message = co_await repository->createPoll(_id, question, options, allowsMultiple, isQuiz, correctOption);
  if (self) self->_afterSend(message);
}

QCoro::Task<void> MessagesController::sendSticker(qint64 stickerId) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<StickersRepository> stickers = _deps.stickers;
  const Message message = co_await stickers->send(_id, stickerId);
  if (self) self->_afterSend(message);
}

QCoro::Task<void> MessagesController::editMessage(qint64 messageId, QString text) {
  const QString body = text.trimmed();
  if (body.isEmpty()) co_return;
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const Message message = co_await repository->edit(messageId, body);
  if (self) self->_replace(message);
}

QCoro::Task<void> MessagesController::deleteMessage(qint64 messageId) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  co_await repository->deleteMessage(messageId);
  // Removed only after the server has accepted: a failed delete throws above and leaves the
  // message in the list.
  if (self) self->removeById(messageId);
}

QCoro::Task<void> MessagesController::togglePinMessage(qint64 messageId) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  co_await repository->togglePinMessage(messageId);
  if (!self) co_return;
  if (_deps.pinsChanged) _deps.pinsChanged();
  // Must come before syncLatest(): it notes the number the next sync request will get, and
  // syncLatest() takes exactly that number.
  pinsReloadedFor(messageId);
  // The toggle has happened: a failing re-sync must not report it failed.
  co_await syncLatest();
}

QCoro::Task<void> MessagesController::toggleReaction(Message message, QString emoji) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  // The wanted state comes from the copy the user saw: with the emoji already marked as theirs the
  // call asks for false, taking it off, otherwise for true.
  bool reacted = false;
  for (const ReactionSummary& r : message.reactions)
    if (r.emoji == emoji && r.reacted) reacted = true;
  try {
    const Message fresh = co_await repository->react(message.id, emoji, !reacted);
    if (self) self->_replace(fresh);
  } catch (...) {
    // Reactions fail silently; the list stays as it was.
  }
}

QCoro::Task<void> MessagesController::votePoll(qint64 optionId) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  try {
    const Message fresh = co_await repository->votePoll(optionId);
    if (self) self->_replace(fresh);
  } catch (...) {
    // Votes fail silently.
  }
}

// Replaces the whole list with the page around a message. The generation lets the last of several
// jumps or reloads win, and the epoch stops a jump begun before a rebuild. A failed fetch throws
// before anything has changed, so the old list stays.
QCoro::Task<void> MessagesController::jumpTo(qint64 messageId) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const quint64 generation = ++_jumpGeneration;
  const quint64 epoch = _epoch;
  const MessagePage page = co_await _fetch(repository, _id, _topicId(), std::nullopt, messageId);
  // A newer jump, or a rebuild, replaced this feed meanwhile.
  if (!self || generation != _jumpGeneration || epoch != _epoch) co_return;
  // Raised only now that the list is really replaced: older pages, syncs and span refreshes still
  // on their way belong to the old list and must not merge into this one.
  ++_epoch;
  MessagesState next = _pageState(page);
  next.peerLastReadId = _status == Status::Data ? _state.peerLastReadId : std::nullopt;
  next.highlightId = messageId;
  // The page may end below the newest message. The flag stays set until a sync finds that the
  // newest page reaches this list; meanwhile onRealtime() refreshes held messages by a page around
  // them.
  next.missingNewest = true;
  _retryTimer->cancel();
  _olderRetryPending = false;
  _setData(std::move(next));
  // The id is compared again when the time is up, so a timer for message 10 does not clear a
  // highlight that has since moved to 20.
  _highlightTimer->start(kHighlightTime, [this, messageId] {
    if (_status == Status::Data && _state.highlightId == messageId)
      _update([](MessagesState& s) { s = s.copyWith({.clearHighlight = true}); });
  });
}

// Fetches the page behind the oldest cursor. `isLoadingMore` lets one request run at a time. After
// a failure the retry timer holds further requests back: one made during the wait is remembered
// and runs once when it ends, and with none made nothing is retried.
QCoro::Task<void> MessagesController::loadMore() {
  if (_feedInactive()) co_return;
  if (_status != Status::Data || !_state.hasMore || _state.isLoadingMore) co_return;
  if (_retryTimer->isActive()) {
    // Within the wait after a failure: asked again once the wait ends.
    _olderRetryPending = true;
    co_return;
  }
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const quint64 epoch = _epoch;
  const std::optional<qint64> before = _state.nextBefore;
  _update([](MessagesState& s) { s.isLoadingMore = true; });
  try {
    const MessagePage page = co_await _fetch(repository, _id, _topicId(), before);
    if (!self || epoch != _epoch) co_return;
    // Onto the list as it is now: sends, syncs and removals meanwhile stay.
    const QList<Message> older = page.messages;
    const bool more = page.hasMore && page.nextBefore.has_value();
    const std::optional<qint64> next = page.nextBefore;
    _update([&](MessagesState& s) {
      feed::appendOlderInto(s.messages, older, _removed);
      s.hasMore = more;
      // Without a new cursor the old one is kept; `hasMore` is false in that case, so it is not
      // used to ask again.
      if (next) s.nextBefore = next;
      s.isLoadingMore = false;
    });
  } catch (...) {
    if (!self || epoch != _epoch) co_return;
    _retryTimer->start(kOlderRetryWait, [this] {
      if (!_olderRetryPending) return;
      _olderRetryPending = false;
      loadMore();
    });
  }
  // Reached after a failure too, so the next request is not blocked by a flag left set. After
  // success the flag is already off, and a replaced list is left alone.
  if (self && epoch == _epoch && _state.isLoadingMore) _update([](MessagesState& s) { s.isLoadingMore = false; });
}

// Swaps the list for the newest page, for example after a jump into old history. It shares the
// generation with jumpTo(), so whichever was asked for last wins. The other side's read mark and
// typing state are carried over, since a page does not bring them.
QCoro::Task<void> MessagesController::reloadLatest() {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  if (_feedInactive()) co_return;
  const quint64 generation = ++_jumpGeneration;
  const quint64 epoch = _epoch;
  try {
    const MessagePage page = co_await _fetch(repository, _id, _topicId());
    if (!self || generation != _jumpGeneration || epoch != _epoch) co_return;
    ++_epoch;
    MessagesState next = _pageState(page);
    if (_status == Status::Data) {
      next.peerLastReadId = _state.peerLastReadId;
      next.someoneTyping = _state.someoneTyping;
    }
    _retryTimer->cancel();
    _olderRetryPending = false;
    _highlightTimer->cancel();
    _markReadFromPage(next.messages);
    _setData(std::move(next));
  } catch (...) {
    // The feed stays as it was; the button stays.
  }
}

// ---- realtime

void MessagesController::onRealtime(const QString& event, const QJsonObject& data) {
  using Kind = feed::EventAction::Kind;
  // Without a signed-in user classify() gets no id for "me".
  const feed::EventAction action = feed::classify(event, data, _deps.myUserId ? _deps.myUserId() : std::nullopt);
  // A changed message we do not hold may be an unpin no sync will show.
  if (event == QLatin1String("MessageUpdated") && _status == Status::Data && action.id && _indexOf(*action.id) < 0)
    _pinsStale({*action.id});
  switch (action.kind) {
    case Kind::None:
      return;
    case Kind::Sync:
    case Kind::Updated: {
      if (_status == Status::Loading) {
        _eventWhileLoading = true;
        return;
      }
      // -1 stands for everything a plain sync should handle: a Sync event, an update without a
      // usable id, or a message not held.
      const int index = action.kind == Kind::Updated && action.id ? _indexOf(*action.id) : -1;
      // Beyond the newest page a sync would never reach it.
      if (_status == Status::Data && index >= 0 &&
          (index >= ConversationRepository::kPageSize || _state.missingNewest)) {
        _refreshAround(*action.id);
      } else {
        _requestSync();
      }
      return;
    }
    case Kind::Remove:
      // The id is taken without a check here and under Kind::Read: classify() has to set it for
      // both kinds.
      removeById(*action.id);
      return;
    case Kind::Typing:
      if (_status != Status::Data) return;
      if (!_state.someoneTyping) _update([](MessagesState& s) { s.someoneTyping = true; });
      // Started again by each typing event, while the state changes only with the first, so a run
      // of events does not redraw the feed each time.
      _typingTimer->start(kTypingTimeout, [this] {
        if (_status == Status::Data && _state.someoneTyping) _update([](MessagesState& s) { s.someoneTyping = false; });
      });
      return;
    case Kind::Read:
      // Read marks may arrive out of order: with 50 known, an event for 45 is ignored. An empty
      // mark counts as 0.
      if (_status != Status::Data || _state.peerLastReadId.value_or(0) >= *action.id) return;
      _update([&](MessagesState& s) { s.peerLastReadId = *action.id; });
      return;
  }
}

void MessagesController::_onConnection(bool connected) {
  // Only a change from not connected to connected gets past the check below. A second "connected"
  // report asks for nothing, while a first one with no earlier status does.
  const bool was = _connected.value_or(false);
  _connected = connected;
  if (!connected || was) return;
  // Events of the time without a connection are lost: catch up once.
  if (_status == Status::Data) _requestSync();
  else if (_status == Status::Loading) _eventWhileLoading = true;
}

void MessagesController::_requestSync() {
  ++_syncWanted;
  if (!_syncRunning) _runSyncs();
}

// Ends once a round that started after this call is through, even if its fetch failed, as
// _syncOnce() swallows errors. A round already running does not count, because its page may be
// older than the change the caller waits for.
QCoro::Task<void> MessagesController::syncLatest() {
  const quint64 wanted = ++_syncWanted;
  if (!_syncRunning) _runSyncs();
  co_await _syncWaits.until(wanted);
}

// Runs one round at a time and folds requests together. Say round 3 is fetching and two more
// requests raise `_syncWanted` to 5: the loop then starts a single round 5, which serves both.
// `_syncRunning` is set before the first suspension, so requests made meanwhile only raise the
// counter.
QCoro::Task<void> MessagesController::_runSyncs() {
  QPointer<MessagesController> self(this);
  _syncRunning = true;
  while (_syncStarted < _syncWanted) {
    // Every request made up to here is served by this one round.
    const quint64 round = _syncWanted;
    _syncStarted = round;
    co_await _syncOnce();
    if (!self) co_return;
    _syncDone = round;
    // Waiters resume on the next turn of the loop, on a stack of their own.
    QMetaObject::invokeMethod(this, [this, round] { _syncWaits.reach(round); }, Qt::QueuedConnection);
    emit syncRoundDone();
  }
  _syncRunning = false;
}

QCoro::Task<void> MessagesController::_syncOnce() {
  if (_feedInactive() || _status != Status::Data) co_return;
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const quint64 epoch = _epoch;
  // Taken before the fetch. Messages placed after this point may be absent from the page, and
  // _placedSince(mark) protects them in the merge.
  const quint64 mark = _placeSeq;
  try {
    const MessagePage page = co_await _fetch(repository, _id, _topicId());
    if (!self || epoch != _epoch || _status != Status::Data) co_return;
    const QSet<qint64> keep = _placedSince(mark);
    // Must be read before the merge, which overwrites the held copies with the page's and so loses
    // the old pin state.
    const QHash<qint64, bool> pinsBefore = _pinnedAmong(page.messages);
    SyncResult merged;
    _update([&](MessagesState& s) {
      merged = feed::mergeLatestInto(s.messages, page, _removed, keep);
      s.missingNewest = !merged.reached;
      // Otherwise the list reaches further back than the page. With 100 down to 10 held and a page
      // of 102 down to 80, taking the page's cursor would ask again for messages already held.
      if (merged.whole) {
        // The page is the whole list now: its cursor is the list's.
        s.hasMore = page.hasMore && page.nextBefore.has_value();
        if (page.nextBefore) s.nextBefore = page.nextBefore;
      }
    });
    QSet<qint64> pinChanges = _pinChangesSince(pinsBefore);
    if (merged.hadNewer) {
      // A "pinned" chip among the new ones: its target's pin is news too.
      const int newer = std::min<int>(merged.newer, int(_state.messages.size()));
      for (int i = 0; i < newer; ++i)
        if (const std::optional<qint64> target = _state.messages[i].pinnedTargetId()) pinChanges.insert(*target);
    }
    // Changes already reported by togglePinMessage() are left out once, in the first round that
    // started after them. An earlier round still running leaves the set for that one.
    if (_syncStarted >= _pinsKnownFrom) {
      pinChanges.subtract(_pinsKnown);
      _pinsKnown.clear();
    }
    _pinsStale(pinChanges);
    if (merged.hadNewer) {
      _markReadFromPage(_state.messages);
      emit newerArrived(merged.newer);
    }
  } catch (...) {
    // A failed sync leaves the feed as it was.
  }
}

// The held pin state of messages that are both in the page and in the list. With 5 (pinned) and 6
// held and a page of 5, 6 and 7, the result is 5: true, 6: false. 7 is left out, as it has no
// earlier state to compare.
QHash<qint64, bool> MessagesController::_pinnedAmong(const QList<Message>& fresh) const {
  QHash<qint64, bool> out;
  for (const Message& m : fresh) out.insert(m.id, false);
  QHash<qint64, bool> held;
  for (const Message& m : _state.messages)
    if (out.contains(m.id)) held.insert(m.id, m.pinnedAt.has_value());
  return held;
}

// Second half of the comparison, run after the merge. If 5 was pinned before and its new copy is
// not, 5 is returned; messages the merge dropped are not.
QSet<qint64> MessagesController::_pinChangesSince(const QHash<qint64, bool>& before) const {
  QSet<qint64> changed;
  if (before.isEmpty()) return changed;
  for (const Message& m : _state.messages) {
    const auto it = before.constFind(m.id);
    if (it != before.constEnd() && *it != m.pinnedAt.has_value()) changed.insert(m.id);
  }
  return changed;
}

// The ids only decide whether to reload: the pinned list is reloaded as a whole, once for the set.
void MessagesController::_pinsStale(const QSet<qint64>& messageIds) {
  if (!messageIds.isEmpty() && _deps.pinsChanged) _deps.pinsChanged();
}

void MessagesController::pinsReloadedFor(qint64 messageId) {
  // The sync that follows sees this change again: it must not reload twice.
  _pinsKnown.insert(messageId);
  // With 4 requests made so far this is 5, the number the following syncLatest() gets. Round 4, if
  // still running, has a lower number and leaves the noted id alone.
  _pinsKnownFrom = _syncWanted + 1;
}

// Fetches the page around one held message and replaces just the span it covers. The cursor and
// `missingNewest` stay, since neither end of the list is loaded anew. It follows the same order as
// a sync: mark, fetch, old pins, merge, compare.
QCoro::Task<void> MessagesController::_refreshAround(qint64 messageId) {
  QPointer<MessagesController> self(this);
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const quint64 epoch = _epoch;
  const quint64 mark = _placeSeq;
  try {
    const MessagePage page = co_await _fetch(repository, _id, _topicId(), std::nullopt, messageId);
    if (!self || epoch != _epoch) co_return;
    const QSet<qint64> keep = _placedSince(mark);
    const QHash<qint64, bool> pinsBefore = _pinnedAmong(page.messages);
    _update([&](MessagesState& s) { feed::replaceSpanInto(s.messages, page.messages, _removed, keep); });
    _pinsStale(_pinChangesSince(pinsBefore));
  } catch (...) {
    // Like a failed sync: nothing changes.
  }
}

// ---- QML forms

QCoro::Task<void> MessagesController::_runReported(QPointer<MessagesController> self, QString operation,
                                                   std::function<QCoro::Task<void>()> make) {
  try {
    // `make` is a parameter by value, so the closure and the arguments captured in it live in this
    // frame until the operation ends. The lambdas also capture the controller itself, but they are
    // called at once, when _start() runs on it.
    co_await make();
  } catch (...) {
    if (self) emit self->failed(operation, ApiException::messageOf(std::current_exception(), QString()));
  }
}

// The task is not awaited: the call returns to QML at the first suspension, and an error arrives
// later through the `failed` signal under the operation's name.
void MessagesController::_start(const QString& operation, std::function<QCoro::Task<void>()> make) {
  _runReported(QPointer<MessagesController>(this), operation, std::move(make));
}

void MessagesController::_report(const QString& operation, std::exception_ptr error) {
  emit failed(operation, ApiException::messageOf(error, QString()));
}

void MessagesController::startSend(const QString& text, const QVariant& parentId, const QVariant& quote) {
  const std::optional<qint64> parent = json::asWholeNumber(parentId);
  const std::optional<QString> quoted = textArg(quote);
  _start(QStringLiteral("send"), [this, text, parent, quoted] { return send(text, parent, quoted); });
}

void MessagesController::startEdit(double messageId, const QString& text) {
  _start(QStringLiteral("edit"), [this, messageId, text] { return editMessage(qint64(messageId), text); });
}

void MessagesController::startDelete(double messageId) {
  _start(QStringLiteral("delete"), [this, messageId] { return deleteMessage(qint64(messageId)); });
}

void MessagesController::startTogglePin(double messageId) {
  _start(QStringLiteral("pin"), [this, messageId] { return togglePinMessage(qint64(messageId)); });
}

void MessagesController::startToggleReaction(double messageId, const QString& emoji) {
  const int i = _indexOf(qint64(messageId));
  if (i < 0) return;
  // A copy, because the list can change while the request is on its way. An id no longer held ends
  // above without a request or a signal.
  const Message message = _state.messages[i];
  _start(QStringLiteral("reaction"), [this, message, emoji] { return toggleReaction(message, emoji); });
}

void MessagesController::startVotePoll(double optionId) {
  _start(QStringLiteral("vote"), [this, optionId] { return votePoll(qint64(optionId)); });
}

void MessagesController::startSendSticker(double stickerId) {
  _start(QStringLiteral("sticker"), [this, stickerId] { return sendSticker(qint64(stickerId)); });
}

void MessagesController::startSendContact(double userId) {
  _start(QStringLiteral("contact"), [this, userId] { return sendContact(qint64(userId)); });
}

void MessagesController::startJumpTo(double messageId) {
  _start(QStringLiteral("jump"), [this, messageId] { return jumpTo(qint64(messageId)); });
}

// Needs no _start(): loadMore() and reloadLatest() catch their own fetch errors, so there is
// nothing to report through `failed`.
void MessagesController::startLoadMore() { loadMore(); }

void MessagesController::startReloadLatest() { reloadLatest(); }

}  // namespace zelvo
