/*
 * Keeps the session's list of chats, reloads it when it may have changed and carries out actions
 * on single chats. Realtime events, a regained connection and completed actions lead to refresh,
 * which lets one load run at a time and folds further requests into one queued load. runLoad
 * passes its outcome to applyLoaded or applyFailure, which swap in a new state; a new list may
 * also close a vanished chat or sound a notification. Coroutines check after a wait that the
 * controller still lives before they touch it.
 */
#include "features/chats/application/chats_controller.h"

#include <QTimer>

#include "core/audio/sound_service.h"
#include "core/models/json_fields.h"
#include "core/network/api_exception.h"
#include "core/providers/conversation_feeds.h"
#include "core/realtime/realtime_service.h"
#include "core/settings/settings_notifiers.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/chats/data/chats_repository.h"

namespace zelvo {

const Provider<ChatsController> chatsControllerProvider{
    "chatsControllerProvider", ProviderScope::Session, [](ProviderContainer& c) {
      auto controller = std::make_shared<ChatsController>(c);
      // Subscribing and the first load are started before the controller is handed out, so no
      // reader has to do it.
      controller->build();
      return controller;
    }};

namespace {

enum class ChatAction { None, Pin, Mute, Archive, Clear, Delete };

ChatAction actionOf(const QString& name) {
  if (name == QLatin1String("pin")) return ChatAction::Pin;
  if (name == QLatin1String("mute")) return ChatAction::Mute;
  if (name == QLatin1String("archive")) return ChatAction::Archive;
  if (name == QLatin1String("clear")) return ChatAction::Clear;
  if (name == QLatin1String("delete")) return ChatAction::Delete;
  return ChatAction::None;
}

QString actionFailedText() { return QStringLiteral("Не удалось выполнить действие"); }

bool contains(const QList<Conversation>& list, qint64 id) {
  for (const Conversation& c : list)
    if (c.id == id) return true;
  return false;
}

// The arguments are taken by value because the caller does not wait: the coroutine itself has to
// keep the service and the text until playback ends. Exceptions stop here, as nobody awaits the
// task.
QCoro::Task<void> playDetached(std::shared_ptr<SoundService> sound, QString soundId, double volume) {
  try {
    co_await sound->playNotification(soundId, volume);
  } catch (...) {
    // The sound service reports its own failures.
  }
}

}  // namespace

ChatsController::ChatsController(ProviderContainer& container, QObject* parent)
    : QObject(parent), _container(container), _repository(container.readShared(chatsRepositoryProvider)) {}

ChatsController::~ChatsController() {
  // Whoever still waits for a load ends now, touching nothing of this.
  _disposed = true;
  // The flag has to be up before this call: a coroutine resumed by it still finds its QPointer
  // set, since ~QObject has not run yet.
  _loadWaits.end();
}

// Replaces the whole state before the signal, so handlers read the new one. References into the
// old _state must not be used after this call.
void ChatsController::setState(ChatsState next) {
  _state = std::move(next);
  emit stateChanged();
}

bool ChatsController::reloadsOn(const PusherEvent& event) {
  if (!event.channel.startsWith(QLatin1String("private-user."))) return false;
  return event.event == QLatin1String("MessageSent") || event.event == QLatin1String("MessageUpdated") ||
         event.event == QLatin1String("MessageDeleted");
}

// Can run again on a living controller: listen replaces its connections, and an error status gives
// way to loading while the last list stays.
void ChatsController::build() {
  listen();
  if (_state.status == ChatsStatus::Error) {
    ChatsState next = _state;
    next.status = ChatsStatus::Loading;
    next.apiError.reset();
    next.errorText.clear();
    setState(std::move(next));
  }
  // The load under way may have been sent before this call, so another follows it rather than
  // running beside it.
  if (_loadRunning) _loadQueued = true;
  else startLoad();
}

void ChatsController::listen() {
  // Without this a repeated build would handle every event twice.
  for (const auto& c : _listening) disconnect(c);
  _listening.clear();
  RealtimeEventStream& events = _container.read(realtimeEventsProvider);
  RealtimeStatusStream& status = _container.read(realtimeStatusProvider);
  // Until a connection has been seen, the stream's latest value is the starting point. After that
  // the tracked values stay, so a drop noticed before a rebuild still counts.
  if (!_wasConnected) {
    _connected = status.latest().value_or(false);
    _wasConnected = _connected;
  }
  _listening << connect(&events, &RealtimeEventStream::received, this, &ChatsController::onEvent);
  _listening << connect(&status, &RealtimeStatusStream::changed, this, &ChatsController::onConnection);
}

void ChatsController::onEvent(const PusherEvent& event) {
  if (reloadsOn(event)) startRefresh();
}

// The first connection is no return, because _wasConnected is still false then. The order down,
// up, down, up gives one refresh, at the second up.
void ChatsController::onConnection(bool connected) {
  // Events sent while the connection was down are not replayed: reload once.
  const bool cameBack = connected && !_connected && _wasConnected;
  _connected = connected;
  if (connected) _wasConnected = true;
  if (cameBack) startRefresh();
}

// Ends once a load that began no earlier than this call has been dealt with, successful or not.
// While load 4 runs, the caller waits for 5, and so does anyone else who asks before 4 is done.
QCoro::Task<void> ChatsController::refresh() {
  quint64 wanted = 0;
  if (_loadRunning) {
    // The load in flight may have been sent before whatever the caller wants
    // to see: the queued one covers it, and every other caller meanwhile.
    _loadQueued = true;
    wanted = _loadSeq + 1;
  } else {
    startLoad();
    wanted = _loadSeq;
  }
  co_await _loadWaits.until(wanted);
}

// For signal handlers, which cannot await. The pointer is a parameter and not a capture, because
// the lambda object dies at the end of the statement while the coroutine goes on.
void ChatsController::startRefresh() {
  [](QPointer<ChatsController> self) -> QCoro::Task<void> {
    try {
      if (self) co_await self->refresh();
    } catch (...) {
    }
  }(this);
}

void ChatsController::startLoad() {
  // Raised before runLoad, which runs on this stack up to its first real wait and clears the flag
  // itself when done.
  _loadRunning = true;
  runLoad(++_loadSeq);
}

QCoro::Task<void> ChatsController::runLoad(quint64 seq) {
  QPointer<ChatsController> self(this);
  // Keeps the repository alive through the wait even if the controller goes.
  auto repository = _repository;
  std::optional<QList<Conversation>> list;
  std::optional<ApiException> apiError;
  try {
    list = co_await repository->list(false);
  } catch (const ApiException& e) {
    apiError = e;
  } catch (...) {
    // A malformed reply: shown with the generic text.
  }
  if (!self || self->_disposed) co_return;
  if (list) applyLoaded(std::move(*list));
  else applyFailure(apiError);
  _appliedSeq = seq;
  _loadRunning = false;
  // However many requests came in during this load, they lead to one more, started only after this
  // result is in place.
  if (_loadQueued) {
    _loadQueued = false;
    startLoad();
  }
  // Waiters resume on the next turn of the loop, on a stack of their own.
  QMetaObject::invokeMethod(this, [this, seq] { _loadWaits.reach(seq); }, Qt::QueuedConnection);
  // Listeners hear of the load before the waiters resume, as the waiters' wake-up is only queued.
  emit loadApplied();
}

void ChatsController::applyLoaded(QList<Conversation> list) {
  // Copied before setState replaces it, since the selection check below compares the old list with
  // the new. The first load has no earlier list to compare.
  const QList<Conversation> before = _state.conversations;
  const bool hadList = _state.hasLoaded;
  ChatsState next;
  next.status = ChatsStatus::Data;
  next.conversations = std::move(list);
  next.hasLoaded = true;
  setState(std::move(next));
  if (hadList) dropVanishedSelection(before, _state.conversations);
  notifyOnNewMessage(_state.conversations);
}

void ChatsController::applyFailure(const std::optional<ApiException>& error) {
  ChatsState next = _state;  // the last list stays
  next.status = ChatsStatus::Error;
  next.apiError = error;
  next.errorText = error ? error->message() : ApiException::genericText();
  setState(std::move(next));
  if (_state.hasLoaded) notifyOnNewMessage(_state.conversations);
}

void ChatsController::dropVanishedSelection(const QList<Conversation>& before, const QList<Conversation>& after) {
  if (!_container.exists(selectedConversationProvider)) return;
  SelectedConversation& selection = _container.read(selectedConversationProvider);
  const std::optional<qint64> id = selection.value();
  if (!id) return;
  // Only a conversation that was listed and is gone now: one opened from
  // search results was never in the list and stays open.
  if (contains(before, *id) && !contains(after, *id)) selection.set(std::nullopt);
}

// Judges each chat by its last message, skipping events and the user's own. With a mark of 100, a
// muted chat at 105 and an unmuted one at 103, the new mark is 105 and the sound plays if
// notifications are on, because 103 is newer and unmuted.
ChatsController::SoundDecision ChatsController::decideSound(const QList<Conversation>& conversations,
                                                            const SoundInput& input) {
  const Conversation* candidate = nullptr;
  bool unmutedNewer = false;
  for (const Conversation& c : conversations) {
    if (!c.lastMessage) continue;
    const Message& m = *c.lastMessage;
    if (m.event) continue;
    // A message without a user has no author, so it passes as someone else's once input.me holds
    // an id.
    const std::optional<qint64> author = m.user ? std::optional<qint64>(m.user->id) : std::nullopt;
    if (author == input.me) continue;
    if (!candidate || m.id > candidate->lastMessage->id) candidate = &c;
    if (m.id > input.highestSeen && !c.isMuted) unmutedNewer = true;
  }
  const qint64 newest = candidate ? candidate->lastMessage->id : 0;
  // The first load only sets the mark: messages that were waiting at the start make no sound.
  if (!input.firstLoadDone) return {newest, false};
  // The mark never moves back. If message 105 is deleted and 103 is the newest again, 105 stays,
  // so 103 does not sound a second time.
  if (newest <= input.highestSeen) return {input.highestSeen, false};
  // Any newer qualifying chat that is not muted sounds, even when a muted
  // one holds the very newest message.
  return {newest, unmutedNewer && input.notificationsEnabled};
}

void ChatsController::notifyOnNewMessage(const QList<Conversation>& list) {
  SoundInput input;
  const AuthState& auth = _container.read(authControllerProvider).state();
  if (auth.user) input.me = auth.user->id;
  input.firstLoadDone = _firstLoadDone;
  input.highestSeen = _highestSeen;
  input.notificationsEnabled = _container.read(notificationsEnabledProvider).state();
  const SoundDecision decision = decideSound(list, input);
  // Both values are updated even when nothing plays, so a message that came while notifications
  // were off does not sound later.
  _firstLoadDone = true;
  _highestSeen = std::max(_highestSeen, decision.highestSeen);
  if (!decision.play) return;
  playDetached(_container.readShared(soundServiceProvider), _container.read(notificationSoundProvider).state(),
               _container.read(notificationVolumeProvider).state());
}

void ChatsController::markReadLocally(qint64 conversationId) {
  // An archived chat opened from the archive: its badge there goes too.
  if (_container.exists(archivedChatsProvider)) _container.read(archivedChatsProvider).markReadLocally(conversationId);
  if (!_state.hasLoaded) return;
  // Read already: the list stays the same object, so no row is looked at again.
  const QList<Conversation>& list = _state.conversations;
  QList<qsizetype> unread;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].id == conversationId && list[i].unreadCount != 0) unread.append(i);
  // In any status but Data the state is rebuilt even with nothing unread, which turns loading or
  // error back into Data with the kept list.
  if (unread.isEmpty() && _state.status == ChatsStatus::Data) return;
  ChatsState next;
  next.status = ChatsStatus::Data;
  next.hasLoaded = true;
  // The copy shares its storage with _state until the first write below detaches it, so the
  // current state stays unchanged until setState.
  next.conversations = list;
  for (qsizetype i : unread) next.conversations[i].unreadCount = 0;
  setState(std::move(next));
}

void ChatsController::clearDraftLocally(qint64 conversationId) {
  if (!_state.hasLoaded) return;
  const QList<Conversation>& list = _state.conversations;
  QList<qsizetype> drafted;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].id == conversationId && list[i].draft) drafted.append(i);
  // Unlike markReadLocally, this leaves the status alone when no row matches, even after an error.
  if (drafted.isEmpty()) return;
  QList<Conversation> conversations = list;
  for (qsizetype i : drafted) conversations[i].draft.reset();
  ChatsState next;
  next.status = ChatsStatus::Data;
  next.hasLoaded = true;
  next.conversations = std::move(conversations);
  setState(std::move(next));
}

void ChatsController::markRead(const QVariant& conversationId) {
  if (const auto id = json::asId(conversationId)) markReadLocally(*id);
}

// Waits for the main list first and then invalidates the archived one. Only toggleArchive passes
// true, as it moves a chat between the two.
QCoro::Task<void> ChatsController::afterAction(bool archive) {
  QPointer<ChatsController> self(this);
  co_await refresh();
  if (!self || self->_disposed || !archive) co_return;
  if (_container.exists(archivedChatsProvider)) _container.read(archivedChatsProvider).invalidate();
}

// A failed request leaves by exception, so the reload runs only after success; the other actions
// follow the same pattern, and startAction turns the exception into text.
QCoro::Task<void> ChatsController::togglePin(qint64 conversationId) {
  QPointer<ChatsController> self(this);
  auto repository = _repository;
  co_await repository->togglePin(conversationId);
  if (self && !self->_disposed) co_await afterAction(false);
}

QCoro::Task<void> ChatsController::toggleMute(qint64 conversationId) {
  QPointer<ChatsController> self(this);
  auto repository = _repository;
  co_await repository->toggleMute(conversationId);
  if (self && !self->_disposed) co_await afterAction(false);
}

QCoro::Task<void> ChatsController::toggleArchive(qint64 conversationId) {
  QPointer<ChatsController> self(this);
  auto repository = _repository;
  co_await repository->toggleArchive(conversationId);
  if (self && !self->_disposed) co_await afterAction(true);
}

QCoro::Task<void> ChatsController::clearHistory(qint64 conversationId) {
  QPointer<ChatsController> self(this);
  auto repository = _repository;
  co_await repository->clearHistory(conversationId);
  if (!self || self->_disposed) co_return;
  // The open screen and a reopened one show what the service now holds.
  _container.read(conversationFeedsProvider).forget(conversationId);
  // Comes last, so the feed is already forgotten while the list is still on its way.
  co_await afterAction(false);
}

// The row itself disappears when the reload brings a list without it, which is also when
// dropVanishedSelection closes the chat if it was open.
QCoro::Task<void> ChatsController::removeChat(qint64 conversationId) {
  QPointer<ChatsController> self(this);
  auto repository = _repository;
  co_await repository->removeChat(conversationId);
  if (!self || self->_disposed) co_return;
  // The open screen and a reopened one show what the service now holds.
  _container.read(conversationFeedsProvider).forget(conversationId);
  co_await afterAction(false);
}

// Returns a ticket that the caller matches against actionFinished. An unknown action name or an id
// that does not convert returns 0, and no signal follows.
int ChatsController::startAction(const QString& action, const QVariant& conversationId) {
  const ChatAction kind = actionOf(action);
  const std::optional<qint64> id = json::asId(conversationId);
  if (kind == ChatAction::None || !id) return 0;
  const int ticket = _nextTicket++;
  [](QPointer<ChatsController> self, int ticket, ChatAction kind, qint64 id) -> QCoro::Task<void> {
    bool ok = false;
    QString errorText;
    try {
      if (!self) co_return;
      switch (kind) {
        case ChatAction::Pin: co_await self->togglePin(id); break;
        case ChatAction::Mute: co_await self->toggleMute(id); break;
        case ChatAction::Archive: co_await self->toggleArchive(id); break;
        case ChatAction::Clear: co_await self->clearHistory(id); break;
        case ChatAction::Delete: co_await self->removeChat(id); break;
        case ChatAction::None: break;
      }
      // A failed list reload does not count against the action: runLoad catches that error and
      // shows it in the state, so ok is still true.
      ok = true;
    } catch (const ApiException& e) {
      errorText = e.message();
    } catch (...) {
      errorText = actionFailedText();
    }
    if (!self || self->_disposed) co_return;
    // Queued, so the caller has its ticket before the answer arrives.
    QMetaObject::invokeMethod(
        self.data(), [self, ticket, ok, errorText] { if (self) emit self->actionFinished(ticket, ok, errorText); },
        Qt::QueuedConnection);
  }(this, ticket, kind, *id);
  return ticket;
}

}  // namespace zelvo
