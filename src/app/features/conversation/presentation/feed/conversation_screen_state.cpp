/*
 * Ties one conversation's feed, header and topics to the list model and to the signals the view
 * listens to. attach() looks up the shared objects for the current id and connects them, and
 * detach() undoes that. Their changes arrive in onFeedChanged() and onHeaderChanged(), which both
 * refresh the model's context before they notify the view. In the other direction the view reports
 * its scroll positions, which decide about loading more and about the scroll-down button. Jumps to
 * a message run as coroutines and suspend the following of new messages until they end.
 */
#include "features/conversation/presentation/feed/conversation_screen_state.h"

#include <QCoreApplication>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/display_text.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/messages_controller.h"

namespace zelvo {

namespace {

const char* const kUnavailable = "Сообщение недоступно";

// The newest message alone (the list is newest first).
QList<Message> newestOf(const QList<Message>& messages) {
  return messages.isEmpty() ? QList<Message>{} : QList<Message>{messages.first()};
}

}  // namespace

// Attaches to nothing yet; that waits for setConversationIdValue().
ConversationScreenState::ConversationScreenState(QObject* parent)
    : QObject(parent), _container(appContainer()) {}

ConversationScreenState::ConversationScreenState(ProviderContainer& container, qint64 conversationId, QObject* parent)
    : QObject(parent), _container(&container), _id(conversationId) {
  attach();
}

// Also withdraws the shown mark that was given to the controller under this pointer, before the
// pointer goes stale.
ConversationScreenState::~ConversationScreenState() { detach(); }

void ConversationScreenState::setConversationIdValue(double id) {
  const qint64 value = qint64(id);
  // The same id without a controller goes on, so setting it again retries an attach() that had
  // found no signed-in user.
  if (value == _id && _controller) return;
  detach();
  _id = value;
  // Cleared before attach(), which may fill _seen from messages already loaded; the signals come
  // after it, so their handlers read the new conversation.
  _seen.reset();
  _visible.reset();
  _showScrollDown = false;
  _newBelow = 0;
  attach();
  emit conversationChanged();
  emit feedChanged();
  emit headerChanged();
  emit scrollDownChanged();
}

// Leaves all four pointers null when there is no container, id or user, which is why the other
// methods check them before use.
void ConversationScreenState::attach() {
  if (!_container || _id <= 0) return;
  // Per-user objects exist only in a session.
  if (!_container->read(authControllerProvider).state().user) return;
  _controller = &_container->read(messagesControllerProvider, _id);
  _header = &_container->read(conversationHeaderProvider, _id);
  _topic = &_container->read(selectedTopicProvider, _id);
  _topics = &_container->read(topicsProvider, _id);
  _connections << connect(_controller, &MessagesController::stateChanged, this,
                          &ConversationScreenState::onFeedChanged);
  _connections << connect(_header, &ConversationHeader::changed, this, &ConversationScreenState::onHeaderChanged);
  _connections << connect(_topic, &TopicSelection::changed, this, &ConversationScreenState::onHeaderChanged);
  _connections << connect(_topics, &TopicsQuery::changed, this, &ConversationScreenState::onHeaderChanged);
  _header->refresh();
  // setShown() may have been called before there was a controller, so the remembered value is
  // passed on here.
  _controller->setShownBy(this, _shown);
  // Messages already loaded count as seen, so the next change is compared with them and not with
  // nothing.
  if (_controller->hasData()) _seen = newestOf(_controller->state().messages);
  // The context goes in before the messages, as in onFeedChanged(), so the model knows the own id
  // and read marks when the rows arrive.
  applyContext();
  _model.setMessages(_controller->hasData() ? _controller->state().messages : QList<Message>{},
                     _controller->hasData() && _controller->state().isLoadingMore);
  onHeaderChanged();
}

void ConversationScreenState::detach() {
  // Disconnecting comes first, so nothing emitted while the shown mark is withdrawn reaches the
  // handlers.
  for (const auto& c : _connections) disconnect(c);
  _connections.clear();
  if (_controller) _controller->setShownBy(this, false);
  _controller = nullptr;
  _header = nullptr;
  _topic = nullptr;
  _topics = nullptr;
}

void ConversationScreenState::setShown(bool shown) {
  if (shown == _shown) return;
  _shown = shown;
  if (_controller) _controller->setShownBy(this, shown);
  emit shownChanged();
}

std::optional<qint64> ConversationScreenState::myId() const {
  if (!_container) return std::nullopt;
  const auto& user = _container->read(authControllerProvider).state().user;
  return user ? std::optional<qint64>(user->id) : std::nullopt;
}

void ConversationScreenState::applyContext() {
  FeedContext ctx;
  ctx.myId = myId();
  const std::optional<Conversation> conv = _header ? _header->value() : std::nullopt;
  // Until the header is known the conversation is treated as private.
  ctx.isPrivate = !conv || conv->isPrivate();
  // Read marks are off only for a private conversation known to have no other member.
  ctx.readMarks = !(conv && conv->isPrivate() && !conv->otherMember);
  qint64 peer = conv ? conv->peerLastReadMessageId.value_or(0) : 0;
  if (_controller && _controller->hasData()) {
    // Header and feed each carry a last read id and either may be behind, so the larger wins: 40
    // and 55 give 55, and a missing one counts as 0.
    peer = std::max(peer, _controller->state().peerLastReadId.value_or(0));
    ctx.highlightId = _controller->state().highlightId;
  }
  ctx.peerLastReadId = peer;
  _model.setContext(ctx);
}

void ConversationScreenState::onFeedChanged() {
  if (!_controller) return;
  const bool hasData = _controller->hasData();
  const MessagesState& state = _controller->state();
  // Stays empty without data, which keeps "not loaded" apart from a loaded feed with no messages.
  std::optional<QList<Message>> next;
  if (hasData) next = state.messages;
  const bool wasShowing = showScrollDown();
  applyContext();
  _model.setMessages(hasData ? state.messages : QList<Message>{}, hasData && state.isLoadingMore);
  // A jump places its target itself; following would scroll it away.
  if (_jumping == 0) {
    const feed_rules::FollowStep step = feed_rules::follow(_seen, next, isNearBottom(), myId());
    if (step.scrollToLatest) emit scrollToLatestRequested();
    if (step.countNew > 0) {
      // Adds up over several changes until setScrollDown() or scrollDownTapped() resets it.
      _newBelow += step.countNew;
      emit scrollDownChanged();
    }
  }
  // Updated during a jump too, so messages that came in meanwhile are not counted as new by the
  // first change after it.
  _seen = next ? std::optional(newestOf(*next)) : std::nullopt;
  emit feedChanged();
  if (wasShowing != showScrollDown()) emit scrollDownChanged();
}

void ConversationScreenState::onHeaderChanged() {
  applyContext();
  // The topic list is fetched here only once a forum has a chosen topic, because
  // topicClosedForMe() then needs it; the isLoaded() test keeps later header changes from fetching
  // it again.
  if (_topics && _header && _header->value() && _header->value()->isForum && !_topics->isLoaded() &&
      _topic && _topic->value())
    _topics->reload();
  emit headerChanged();
}

QString ConversationScreenState::feedStatus() const {
  if (!_controller) return QStringLiteral("loading");
  switch (_controller->status()) {
    case MessagesController::Status::Loading:
      return QStringLiteral("loading");
    case MessagesController::Status::Error:
      return QStringLiteral("error");
    case MessagesController::Status::Data:
      return QStringLiteral("data");
  }
  return QStringLiteral("loading");
}

QString ConversationScreenState::feedErrorText() const {
  if (!_controller) return {};
  const QString text = _controller->errorText();
  return text.isEmpty() ? ApiException::genericText() : ServiceText::forDisplay(text);
}

bool ConversationScreenState::feedEmpty() const {
  // Requires data, so a feed that is still loading or has failed does not pass for an empty one.
  return _controller && _controller->hasData() && _controller->state().messages.isEmpty();
}

bool ConversationScreenState::someoneTyping() const {
  return _controller && _controller->hasData() && _controller->state().someoneTyping;
}

QString ConversationScreenState::headerStatus() const {
  // Tested before the error, so a loaded header reads as "data" even if an error stands beside it.
  if (_header && _header->isLoaded()) return QStringLiteral("data");
  if (_header && _header->hasError()) return QStringLiteral("error");
  return QStringLiteral("loading");
}

QString ConversationScreenState::title() const {
  if (_header && _header->value()) return ServiceText::forDisplay(_header->value()->name);
  if (_header && _header->hasError()) return QStringLiteral("Беседа");
  return QStringLiteral("…");
}

QString ConversationScreenState::titleInitials() const {
  return _header && _header->value() ? _header->value()->initials() : QString();
}

QString ConversationScreenState::titleAvatarUrl() const {
  return _header && _header->value() ? _header->value()->avatarUrl.value_or(QString()) : QString();
}

bool ConversationScreenState::showsTopicList() const {
  return _header && _header->value() && _header->value()->isForum && !(_topic && _topic->value());
}

// Answers false while the header, the topic or the list is unknown, for owners and admins, and for
// a topic that is not in the list.
bool ConversationScreenState::topicClosedForMe() const {
  if (!_header || !_header->value() || !_header->value()->isForum || !_topic || !_topic->value() || !_topics ||
      !_topics->items())
    return false;
  const QString role = _header->value()->myRole.value_or(QString());
  if (role == QLatin1String("owner") || role == QLatin1String("admin")) return false;
  for (const Topic& t : *_topics->items())
    if (t.id == *_topic->value()) return t.isClosed;
  return false;
}

// Two independent reasons: the view is scrolled away from the newest message, or the feed itself
// lacks the newest page.
bool ConversationScreenState::showScrollDown() const {
  return _showScrollDown || (_controller && _controller->hasData() && _controller->state().missingNewest);
}

void ConversationScreenState::setScrollDown(bool show, bool resetCount) {
  // Compares the combined result, not the flag: while the newest page is missing the button stays
  // visible whatever the flag says. A changed count alone also notifies.
  const bool before = showScrollDown();
  const int count = _newBelow;
  _showScrollDown = show;
  if (resetCount) _newBelow = 0;
  if (before != showScrollDown() || count != _newBelow) emit scrollDownChanged();
}

void ConversationScreenState::positionsChanged(int lowest, int highest) {
  // The two ends may come in either order: 12 and 3 are stored as 3 to 12.
  _visible = feed_rules::VisibleRange{std::min(lowest, highest), std::max(lowest, highest)};
  const int count = _controller && _controller->hasData() ? int(_controller->state().messages.size()) : 0;
  const feed_rules::PositionsStep step = feed_rules::onPositions(_visible, count, _showScrollDown);
  if (step.loadMore && _controller) _controller->startLoadMore();
  // Hiding the button also clears the count of new messages; showing it keeps the count.
  if (step.changed) setScrollDown(step.showScrollDown, !step.showScrollDown);
}

void ConversationScreenState::positionsCleared() { _visible.reset(); }

void ConversationScreenState::scrollDownTapped() {
  if (_newBelow != 0) {
    _newBelow = 0;
    emit scrollDownChanged();
  }
  if (_controller && _controller->hasData() && _controller->state().missingNewest) {
    // The newest page replaces the feed; following then brings it into view.
    _visible.reset();
    _controller->startReloadLatest();
  }
  emit scrollToLatestRequested();
}

void ConversationScreenState::startJumpTo(double messageId) {
  // The lambda captures nothing because captures would die with the temporary lambda at the first
  // suspension, while parameters are copied into the coroutine. The exceptions end here since
  // nobody awaits the task.
  [](QPointer<ConversationScreenState> self, qint64 id) -> QCoro::Task<void> {
    try {
      if (self) co_await self->jumpTo(id);
    } catch (...) {
    }
  }(this, qint64(messageId));
}

QCoro::Task<void> ConversationScreenState::jumpTo(qint64 messageId) {
  QPointer<ConversationScreenState> self(this);
  QPointer<MessagesController> controller = _controller;
  bool ok = false;
  // Numbers the jumps. If a second starts while the first waits, they hold 1 and 2; the first then
  // finds 2 in the member and leaves the list alone.
  const quint64 generation = ++_jumpGeneration;
  // A counter and not a flag, because jumps can overlap: following resumes when the last one has
  // ended.
  ++_jumping;
  try {
    if (controller) {
      co_await controller->jumpTo(messageId);
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  // The screen may have been destroyed during the wait, so this comes before any member is
  // touched.
  if (!self) co_return;
  // Done ahead of the early returns below, since a failed or overtaken jump that skipped it would
  // switch following off for good.
  --_jumping;
  // Having no controller ends here as well, and an overtaken jump still reports its failure.
  if (!ok) {
    Overlays::instance()->showSnackBar(QString::fromUtf8(kUnavailable));
    co_return;
  }
  // Only the newest jump places the list.
  if (generation != _jumpGeneration) co_return;
  // Looked up after the wait, because the jump may have changed the list; a message that is not in
  // it causes no scrolling.
  const int index = _model.indexOfId(double(messageId));
  if (index >= 0) emit jumpToIndexRequested(index, kJumpAlignment);
}

void ConversationScreenState::toggleReaction(double messageId, const QString& emoji) {
  if (_controller) _controller->startToggleReaction(messageId, emoji);
}

void ConversationScreenState::openMessageMenu(double messageId, bool isMine, const QVariant& globalPosition) {
  emit messageMenuRequested(messageId, isMine, globalPosition);
}

void ConversationScreenState::openThread(double messageId) { emit threadRequested(messageId); }

void ConversationScreenState::retry() {
  // A header that is already loaded is kept, while the feed is rebuilt in either case.
  if (_header && !_header->isLoaded()) _header->refresh();
  if (_controller) _controller->rebuild();
}

}  // namespace zelvo
