#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/message.h"
#include "features/conversation/presentation/feed/feed_rules.h"
#include "features/conversation/presentation/feed/message_list_model.h"

namespace zelvo {

class ConversationHeader;
class MessagesController;
class ProviderContainer;
class TopicSelection;
class TopicsQuery;

// The state of one open conversation screen: what its title, feed and
// bottom show, the following of new messages, the scroll-to-latest button
// and the jump to a message. A screen is bound to one id for its whole life.
// The view reports the feed's visible rows (positionsChanged) and performs
// the scrolls it is asked for (scrollToLatestRequested, jumpToIndexRequested).
class ConversationScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY conversationChanged)
  Q_PROPERTY(zelvo::MessageListModel* model READ model CONSTANT)
  // "loading", "error" or "data".
  Q_PROPERTY(QString feedStatus READ feedStatus NOTIFY feedChanged)
  Q_PROPERTY(QString feedErrorText READ feedErrorText NOTIFY feedChanged)
  Q_PROPERTY(bool feedEmpty READ feedEmpty NOTIFY feedChanged)
  Q_PROPERTY(bool someoneTyping READ someoneTyping NOTIFY feedChanged)
  // "loading", "error" or "data".
  Q_PROPERTY(QString headerStatus READ headerStatus NOTIFY headerChanged)
  Q_PROPERTY(QString title READ title NOTIFY headerChanged)
  Q_PROPERTY(QString titleInitials READ titleInitials NOTIFY headerChanged)
  Q_PROPERTY(QString titleAvatarUrl READ titleAvatarUrl NOTIFY headerChanged)
  Q_PROPERTY(bool showsTopicList READ showsTopicList NOTIFY headerChanged)
  Q_PROPERTY(bool topicClosedForMe READ topicClosedForMe NOTIFY headerChanged)
  Q_PROPERTY(bool showScrollDown READ showScrollDown NOTIFY scrollDownChanged)
  Q_PROPERTY(int newBelow READ newBelow NOTIFY scrollDownChanged)
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY scrollDownChanged)
  Q_PROPERTY(bool searching READ searching CONSTANT)
  // The view is on screen in the active, unminimised window: only then is
  // what it shows marked read.
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
 public:
  static constexpr double kJumpAlignment = 0.4;
  static constexpr int kScrollToLatestMs = 220;

  explicit ConversationScreenState(QObject* parent = nullptr);
  // C++ callers (tests): the container to read; QML uses the application's.
  ConversationScreenState(ProviderContainer& container, qint64 conversationId, QObject* parent = nullptr);
  ~ConversationScreenState() override;

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  qint64 conversationId() const { return _id; }

  MessageListModel* model() { return &_model; }
  QString feedStatus() const;
  QString feedErrorText() const;
  bool feedEmpty() const;
  bool someoneTyping() const;
  QString headerStatus() const;
  QString title() const;
  QString titleInitials() const;
  QString titleAvatarUrl() const;
  bool showsTopicList() const;
  bool topicClosedForMe() const;
  bool showScrollDown() const;
  int newBelow() const { return _newBelow; }
  QString badgeText() const { return feed_rules::badgeText(_newBelow); }
  bool searching() const { return false; }
  bool shown() const { return _shown; }
  void setShown(bool shown);

  // The view's report of the feed's visible rows.
  Q_INVOKABLE void positionsChanged(int lowest, int highest);
  Q_INVOKABLE void positionsCleared();
  Q_INVOKABLE bool isNearBottom() const { return feed_rules::isNearBottom(_visible); }
  // The scroll-to-latest button was tapped.
  Q_INVOKABLE void scrollDownTapped();
  // Loads the page around the message and asks the view to show it; a
  // failure shows "Сообщение недоступно". Never throws.
  Q_INVOKABLE void startJumpTo(double messageId);
  QCoro::Task<void> jumpTo(qint64 messageId);
  Q_INVOKABLE void toggleReaction(double messageId, const QString& emoji);
  // Hooks of the message actions: nothing yet.
  Q_INVOKABLE void openMessageMenu(double messageId, bool isMine, const QVariant& globalPosition = {});
  Q_INVOKABLE void openThread(double messageId);
  Q_INVOKABLE void retry();

  MessagesController* controller() const { return _controller; }
  const FeedContext& context() const { return _model.context(); }

 signals:
  void conversationChanged();
  void shownChanged();
  void feedChanged();
  void headerChanged();
  void scrollDownChanged();
  void scrollToLatestRequested();
  void jumpToIndexRequested(int index, double alignment);
  void messageMenuRequested(double messageId, bool isMine, const QVariant& globalPosition);
  void threadRequested(double messageId);

 private:
  void attach();
  void detach();
  void onFeedChanged();
  void onHeaderChanged();
  void applyContext();
  void setScrollDown(bool show, bool resetCount);
  std::optional<qint64> myId() const;
  QCoro::Task<void> runJump(qint64 messageId);

  ProviderContainer* _container = nullptr;
  qint64 _id = 0;
  QPointer<MessagesController> _controller;
  QPointer<ConversationHeader> _header;
  QPointer<TopicSelection> _topic;
  QPointer<TopicsQuery> _topics;
  QList<QMetaObject::Connection> _connections;
  MessageListModel _model;
  // The newest message of the last state seen (an empty list for an empty
  // feed), none while it had no data: all that following the feed reads.
  // Holding the whole list would make the controller copy every message
  // the next time it changes it, on every page of a long history.
  std::optional<QList<Message>> _seen;
  std::optional<feed_rules::VisibleRange> _visible;
  bool _showScrollDown = false;
  bool _shown = false;
  int _newBelow = 0;
  int _jumping = 0;
  quint64 _jumpGeneration = 0;
};

}  // namespace zelvo
