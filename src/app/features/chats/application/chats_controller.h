#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/util/sequence_waits.h"
#include "features/chats/application/chats_state.h"

namespace zelvo {

class ChatsRepository;
class RealtimeEventStream;
class RealtimeStatusStream;
struct PusherEvent;

// The signed-in user's conversation list: loads it, reloads it on message
// activity of the user's realtime channel and after a reconnection, plays
// the new-message sound, clears an unread count locally, and runs the chat
// actions. One per session (a new user starts from nothing).
//
// Reloads never overlap: one request is in flight and at most one more is
// queued, however many callers or events ask meanwhile; replies therefore
// apply in the order they were asked for.
//
// For list models: `state` is replaced whole and `stateChanged` follows every
// replacement; diff the new list by conversation id (rows keep their order
// of the service's reply).
class ChatsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the provider container")
  Q_PROPERTY(zelvo::ChatsState state READ state NOTIFY stateChanged)
 public:
  explicit ChatsController(ProviderContainer& container, QObject* parent = nullptr);
  ~ChatsController() override;

  const ChatsState& state() const { return _state; }

  // Starts listening and loads the list; run once on creation and again for a
  // retry. The sound's seen id and first-load flag keep their values.
  void build();
  // Reloads the whole list, then checks for the new-message sound. Ends once
  // a load asked for after this call has been applied, or when the controller
  // goes (the caller then touches nothing of it); never throws.
  QCoro::Task<void> refresh();
  // Sets that conversation's unread count to 0 in the held list; no request.
  void markReadLocally(qint64 conversationId);
  // The conversation's draft is gone (a message was sent): no request.
  void clearDraftLocally(qint64 conversationId);

  // Request, then a full reload (archive also reloads the archive). A failed
  // request throws its error (ApiException or another) and reloads nothing.
  QCoro::Task<void> togglePin(qint64 conversationId);
  QCoro::Task<void> toggleMute(qint64 conversationId);
  QCoro::Task<void> toggleArchive(qint64 conversationId);
  QCoro::Task<void> clearHistory(qint64 conversationId);
  QCoro::Task<void> removeChat(qint64 conversationId);

  // QML: starts refresh without waiting.
  Q_INVOKABLE void startRefresh();
  Q_INVOKABLE void retry() { build(); }
  Q_INVOKABLE void markRead(const QVariant& conversationId);
  // action: "pin", "mute", "archive", "clear" or "delete". Returns a ticket
  // (> 0) that actionFinished carries, or 0 for an unknown action or id
  // (nothing runs). errorText: the ApiException's message, else
  // "Не удалось выполнить действие".
  Q_INVOKABLE int startAction(const QString& action, const QVariant& conversationId);

  // Whether a realtime event reloads the list.
  static bool reloadsOn(const PusherEvent& event);

  // The new-message check on a loaded list: which id it records and whether
  // the sound plays. Pure, for tests.
  struct SoundInput {
    std::optional<qint64> me;
    bool notificationsEnabled = true;
    bool firstLoadDone = false;
    qint64 highestSeen = 0;
  };
  struct SoundDecision {
    qint64 highestSeen = 0;
    bool play = false;
  };
  static SoundDecision decideSound(const QList<Conversation>& conversations, const SoundInput& input);

  qint64 highestSeenId() const { return _highestSeen; }
  bool firstLoadDone() const { return _firstLoadDone; }
  // Loads sent so far (for tests of the coalescing).
  quint64 loadsStarted() const { return _loadSeq; }
  bool loadInFlight() const { return _loadRunning; }

 signals:
  void stateChanged();
  void actionFinished(int ticket, bool ok, const QString& errorText);
  // After each applied load, successful or not.
  void loadApplied();

 private:
  void setState(ChatsState next);
  void listen();
  void onEvent(const PusherEvent& event);
  void onConnection(bool connected);
  void startLoad();
  QCoro::Task<void> runLoad(quint64 seq);
  void applyLoaded(QList<Conversation> list);
  void applyFailure(const std::optional<ApiException>& error);
  void notifyOnNewMessage(const QList<Conversation>& list);
  void dropVanishedSelection(const QList<Conversation>& before, const QList<Conversation>& after);
  QCoro::Task<void> afterAction(bool archive);

  ProviderContainer& _container;
  std::shared_ptr<ChatsRepository> _repository;
  ChatsState _state;
  qint64 _highestSeen = 0;
  bool _firstLoadDone = false;
  // Loads: numbered as sent; one in flight, at most one queued.
  quint64 _loadSeq = 0;
  quint64 _appliedSeq = 0;
  bool _loadRunning = false;
  bool _loadQueued = false;
  bool _disposed = false;
  // Callers of refresh() waiting for their load; all end with the controller.
  SequenceWaits _loadWaits;
  int _nextTicket = 1;
  // Realtime listening; replaced by every build.
  QList<QMetaObject::Connection> _listening;
  bool _connected = false;
  bool _wasConnected = false;
};

// Session scope: dropped with the session, so the next user starts empty.
extern const Provider<ChatsController> chatsControllerProvider;

}  // namespace zelvo
