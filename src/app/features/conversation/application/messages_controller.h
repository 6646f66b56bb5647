#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/message.h"
#include "core/providers/provider_container.h"
#include "core/realtime/pusher_event.h"
#include "core/realtime/realtime_timers.h"
#include "core/util/sequence_waits.h"
#include "features/conversation/application/feed_merge.h"
#include "features/conversation/application/messages_state.h"
#include "features/conversation/data/attachment_picker.h"
#include "features/conversation/data/message_page.h"

namespace zelvo {

class ConversationHeader;
class ConversationRepository;
class RealtimeService;
class StickersRepository;
class TopicSelection;

// The live, paged feed of one conversation.
//
// How a screen reads it: `status` is "loading", "error" (then `errorText`)
// or "data"; in "data" `state()` (QML: `feed`) is the MessagesState, newest
// message first. Every change replaces the state whole and emits
// stateChanged(); a list model diffs `state().messages` by id (no id occurs
// twice). `missingNewest` true: show the scroll-to-latest button and call
// reloadLatest() from it. Call loadMore() freely when near the oldest
// message; jumpTo() for the pinned banner and search hits (fails when the
// message is unavailable). Sends put the service's message into the list
// when the POST returns; nothing is inserted before. The feed changes its
// list in place when nobody else holds it: a copy of `state().messages`
// kept between changes stays as it was, but makes each change copy the list.
//
// C++ operations throw the request's ApiException (or another error) unless
// noted; the Q_INVOKABLE "start…" forms never throw and report a failure
// with failed(operation, message).
class MessagesController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ statusName NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(zelvo::MessagesState feed READ state NOTIFY stateChanged)
  Q_PROPERTY(double conversationId READ conversationIdValue CONSTANT)
 public:
  enum class Status { Loading, Error, Data };

  // What the controller reaches; the provider fills it from the container.
  struct Deps {
    std::shared_ptr<ConversationRepository> repository;
    std::shared_ptr<StickersRepository> stickers;
    std::shared_ptr<ConversationHeader> header;
    std::shared_ptr<TopicSelection> topic;
    std::shared_ptr<RealtimeService> realtime;  // may be null (no realtime)
    std::shared_ptr<TimerFactory> timers;
    std::function<std::optional<qint64>()> myUserId;
    std::function<void()> refreshChats;  // reloads the chat list, not waited for
    std::function<void()> pinsChanged;   // the pinned query goes stale
    // The chat list's copy of this conversation is read (its badge goes).
    std::function<void()> markedRead;
  };

  static constexpr std::chrono::milliseconds kTypingTimeout{4000};
  static constexpr std::chrono::milliseconds kHighlightTime{2000};
  static constexpr std::chrono::milliseconds kOlderRetryWait{3000};

  MessagesController(qint64 conversationId, Deps deps, QObject* parent = nullptr);
  ~MessagesController() override;

  qint64 conversationId() const { return _id; }
  Status status() const { return _status; }
  bool hasData() const { return _status == Status::Data; }
  // The held feed; the empty state while there is none.
  const MessagesState& state() const { return _state; }
  QString errorText() const { return _error; }
  QString statusName() const;
  double conversationIdValue() const { return double(_id); }

  // Screens' operations.
  QCoro::Task<void> send(QString text, std::optional<qint64> parentId = std::nullopt,
                         std::optional<QString> quote = std::nullopt);
  QCoro::Task<void> sendAttachments(QList<PickedAttachment> attachments, std::optional<QString> caption = std::nullopt);
  QCoro::Task<void> sendContact(qint64 userId);
  QCoro::Task<void> createPoll(QString question, QStringList options, bool allowsMultiple, bool isQuiz,
                               std::optional<int> correctOption = std::nullopt);
  QCoro::Task<void> sendSticker(qint64 stickerId);
  QCoro::Task<void> editMessage(qint64 messageId, QString text);
  QCoro::Task<void> deleteMessage(qint64 messageId);
  // Succeeds when the toggle does; the re-sync after it never fails it.
  QCoro::Task<void> togglePinMessage(qint64 messageId);
  // Never fails.
  QCoro::Task<void> toggleReaction(Message message, QString emoji);
  QCoro::Task<void> votePoll(qint64 optionId);
  QCoro::Task<void> jumpTo(qint64 messageId);
  // Never fails; no request while one runs, without more, or within 3 s of a
  // failed one (the call then runs when the wait ends).
  QCoro::Task<void> loadMore();
  // The newest page as a fresh first page (the scroll-to-latest button of a
  // feed that misses its newest end). Never fails; a failure keeps the feed.
  QCoro::Task<void> reloadLatest();
  void removeById(qint64 messageId);

  // Read marks go out only while some screen shows this feed in the active,
  // unminimised window; what arrives meanwhile stays unread until then.
  void setShownBy(const QObject* viewer, bool shown);
  bool isShown() const { return !_shownBy.isEmpty(); }

  // The pinned list was just reloaded for that message's pin change: the
  // next sync showing the change reloads nothing.
  void pinsReloadedFor(qint64 messageId);

  // Realtime dispatch (events of this conversation's channel).
  void onRealtime(const QString& event, const QJsonObject& data);
  // Completes once a sync that started after the call has ended (merged or
  // failed), or when the controller goes (the caller then touches nothing of
  // it); syncs coalesce: one in flight, one queued. Never fails.
  QCoro::Task<void> syncLatest();
  // Builds the feed again (first page); the screen's retry after an error.
  Q_INVOKABLE void rebuild();

  // QML forms: never throw; failures are reported by failed().
  Q_INVOKABLE void startSend(const QString& text, const QVariant& parentId = {}, const QVariant& quote = {});
  Q_INVOKABLE void startEdit(double messageId, const QString& text);
  Q_INVOKABLE void startDelete(double messageId);
  Q_INVOKABLE void startTogglePin(double messageId);
  Q_INVOKABLE void startToggleReaction(double messageId, const QString& emoji);
  Q_INVOKABLE void startVotePoll(double optionId);
  Q_INVOKABLE void startSendSticker(double stickerId);
  Q_INVOKABLE void startSendContact(double userId);
  Q_INVOKABLE void startJumpTo(double messageId);
  Q_INVOKABLE void startLoadMore();
  Q_INVOKABLE void startReloadLatest();
  // The Message with the id, or null.
  Q_INVOKABLE QVariant messageById(double messageId) const;

  // Pure merges (benchmarks, fuzzing and tests reach them).
  using SyncResult = feed::SyncResult;
  // See feed_merge.h.
  static SyncResult mergeLatest(const QList<Message>& current, const MessagePage& page, const QSet<qint64>& removed,
                                const QSet<qint64>& keep = {});
  static QList<Message> appendOlder(const QList<Message>& current, const QList<Message>& older,
                                    const QSet<qint64>& removed);
  static QList<Message> replaceCopies(const QList<Message>& current, const QList<Message>& fresh);
  static QList<Message> placeMessage(const QList<Message>& current, const Message& message);

 signals:
  void stateChanged();
  // A QML-started operation failed: "send", "edit", "delete", "pin",
  // "sticker", "contact", "jump"; message: the ApiException's text or empty.
  void failed(const QString& operation, const QString& message);
  // Newer messages came to the front of the list (by a send or a sync).
  void newerArrived(int count);
  // A sync round ended (internal: what syncLatest() waits for).
  void syncRoundDone();

 private:
  QCoro::Task<void> _build();
  void _setData(MessagesState state);
  void _update(const std::function<void(MessagesState&)>& change);
  bool _feedInactive() const;
  std::optional<qint64> _topicId() const;
  void _prepend(const Message& message);
  void _replace(const Message& message);
  void _markReadFromPage(const QList<Message>& messages);
  void _sendReadMark();
  QHash<qint64, bool> _pinnedAmong(const QList<Message>& fresh) const;
  QSet<qint64> _pinChangesSince(const QHash<qint64, bool>& before) const;
  void _pinsStale(const QSet<qint64>& messageIds);
  void _afterSend(const std::optional<Message>& message);
  void _onConnection(bool connected);
  void _requestSync();
  QCoro::Task<void> _runSyncs();
  QCoro::Task<void> _syncOnce();
  QCoro::Task<void> _refreshAround(qint64 messageId);
  void _subscribe();
  void _unsubscribe();
  void _report(const QString& operation, std::exception_ptr error);
  void _start(const QString& operation, std::function<QCoro::Task<void>()> make);
  static QCoro::Task<void> _runReported(QPointer<MessagesController> self, QString operation,
                                        std::function<QCoro::Task<void>()> make);
  MessagesState _pageState(const MessagePage& page) const;
  static QCoro::Task<MessagePage> _fetch(std::shared_ptr<ConversationRepository> repository, qint64 id,
                                         std::optional<qint64> topic, std::optional<qint64> before = std::nullopt,
                                         std::optional<qint64> around = std::nullopt);
  QSet<qint64> _placedSince(quint64 mark) const;
  int _indexOf(qint64 messageId) const;

  qint64 _id;
  Deps _deps;
  Status _status = Status::Loading;
  MessagesState _state;
  QString _error;
  // Bumped by every build, jump and fresh reload: replies for a replaced
  // feed are dropped.
  quint64 _epoch = 0;
  bool _subscribed = false;
  bool _eventWhileLoading = false;
  QSet<qint64> _removed;  // deleted here or by an event: never put back
  // The latest messages this client put in (sends), with their order: a page
  // asked for before one came keeps it.
  static constexpr qsizetype kPlacedKept = 64;
  QList<std::pair<quint64, qint64>> _placed;
  quint64 _placeSeq = 0;
  std::unique_ptr<OneShotTimer> _typingTimer;
  std::unique_ptr<OneShotTimer> _highlightTimer;
  std::unique_ptr<OneShotTimer> _retryTimer;
  quint64 _jumpGeneration = 0;
  bool _olderRetryPending = false;
  // Sync rounds: wanted, started and finished.
  quint64 _syncWanted = 0;
  quint64 _syncStarted = 0;
  quint64 _syncDone = 0;
  bool _syncRunning = false;
  // Callers of syncLatest() waiting for their round; all end with the controller.
  SequenceWaits _syncWaits;
  std::optional<bool> _connected;
  QList<QMetaObject::Connection> _connections;
  QSet<const QObject*> _shownBy;
  qint64 _readWanted = 0;  // the newest id seen in a page
  qint64 _readSent = 0;    // the newest id marked read
  QSet<qint64> _pinsKnown;     // pin changes whose reload was done already
  quint64 _pinsKnownFrom = 0;  // the first sync round they apply to
};

// Per conversation, in the session scope: once created for an id it lives,
// with its channel, until the session ends.
extern const ProviderFamily<MessagesController, qint64> messagesControllerProvider;
// The typing, highlight and retry timers of every feed (tests: a manual clock).
extern const Provider<TimerFactory> feedTimersProvider;

}  // namespace zelvo
