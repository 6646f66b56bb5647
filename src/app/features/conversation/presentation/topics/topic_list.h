#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/util/keyed_rows.h"
#include "core/models/conversation.h"
#include "core/models/topic.h"
#include "core/widgets/overlays/overlays.h"

namespace zelvo {

class ConversationHeader;
class ConversationRepository;
class ProviderContainer;
class RealtimeService;
class TopicSelection;
class TopicsQuery;

// How a topic is drawn and who may change it.
namespace topic_rules {
// "тема", "темы" or "тем" for a count.
QString plural(qint64 n);
// "режим тем", or "5 тем · режим тем".
QString subtitle(int count);
// The avatar gradient pair: colour modulo 8, a negative index counting from the end.
int palettePair(qint64 color);
QColor gradientTop(qint64 color);
QColor gradientBottom(qint64 color);
// The emoji when present and not empty, else "#".
QString badgeText(const Topic& topic);
QString previewText(const Topic& topic);
// Owners and admins; nobody while the conversation is unknown.
bool isTopicAdmin(const std::optional<Conversation>& conversation);
bool offersMenu(const Topic& topic, bool admin);
QList<PopoverItem> menuItems(const Topic& topic);
// The first n user-perceived characters.
QString clampGraphemes(const QString& text, int n);
}  // namespace topic_rules

// The topic list's rows, updated row by row by id.
class TopicListModel : public KeyedRowsModel {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  enum Role {
    TopicIdRole = Qt::UserRole + 1,
    NameRole,
    BadgeRole,
    TopColorRole,
    BottomColorRole,
    ClosedRole,
    TimeTextRole,
    TimePrimaryRole,
    PreviewRole,
    UnreadTextRole,
    HasMenuRole,
  };

  using KeyedRowsModel::KeyedRowsModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void sync(const QList<Topic>& topics, bool admin);
  const Topic* find(qint64 id) const;
  const QList<Topic>& topics() const { return _rows; }

 private:
  bool sameRow(const Topic& a, const Topic& b) const;
  QList<Topic> _rows;
  bool _admin = false;
};

// The topic list screen of a forum: its title, rows, refetches on new posts
// (one in flight, at most one queued), the menu and the create/edit dialog's
// requests. Failures show a snack bar.
class TopicListState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY conversationChanged)
  Q_PROPERTY(zelvo::TopicListModel* model READ model CONSTANT)
  Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY headerChanged)
  Q_PROPERTY(QString name READ name NOTIFY headerChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY headerChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY headerChanged)
  Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY headerChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY listChanged)
  Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY listChanged)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY listChanged)
 public:
  struct Deps {
    std::shared_ptr<ConversationRepository> repository;
    std::shared_ptr<ConversationHeader> header;
    std::shared_ptr<TopicsQuery> topics;
    std::shared_ptr<TopicSelection> selection;
    std::shared_ptr<RealtimeService> realtime;
    std::function<void(QString)> snack;  // default: the overlay's snack bar
  };

  explicit TopicListState(QObject* parent = nullptr);
  TopicListState(qint64 conversationId, Deps deps, QObject* parent = nullptr);
  ~TopicListState() override;

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  TopicListModel* model() { return &_model; }
  bool hasConversation() const;
  QString name() const;
  QString initials() const;
  QString avatarUrl() const;
  bool isAdmin() const;
  QString subtitle() const { return topic_rules::subtitle(_model.rowCount()); }
  bool showSpinner() const;
  bool refreshing() const { return _pulling; }

  // Pull to refresh: the indicator stays until the list has arrived.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void select(double topicId);
  Q_INVOKABLE QVariantList menuItems(double topicId) const;
  // "none", "edit", "confirm" (ask with deleteTitle) or "run".
  Q_INVOKABLE QString choose(double topicId, const QVariant& value);
  Q_INVOKABLE QString deleteTitle(double topicId) const;
  Q_INVOKABLE void deleteTopic(double topicId);
  // The dialog's fields for a topic (-1: a new one): name, emoji, color, isNew.
  Q_INVOKABLE QVariantMap dialogFields(double topicId) const;
  // The dialog closed with yes: creates or edits; a blank name does nothing.
  Q_INVOKABLE void saveDialog(double topicId, const QString& name, const QString& emoji, int color);
  Q_INVOKABLE QColor paletteTop(int index) const { return topic_rules::gradientTop(index); }
  Q_INVOKABLE QColor paletteBottom(int index) const { return topic_rules::gradientBottom(index); }

  // A MessageSent of the conversation (also tests).
  void newPost();
  // Test hook: requests in flight or queued.
  bool refetchQueued() const { return _queued; }

 signals:
  void conversationChanged();
  void headerChanged();
  void listChanged();
  // Each request's end (tests).
  void requestDone(bool ok);

 private:
  void attach();
  void detach();
  void applyList();
  void showError(const QString& text);
  QCoro::Task<void> _refetchLoop();
  QCoro::Task<void> _pull();
  QCoro::Task<void> _menuRequest(qint64 topicId, bool close, bool closed);
  QCoro::Task<void> _save(std::optional<Topic> topic, QString name, QString emoji, int color);

  ProviderContainer* _container = nullptr;
  qint64 _id = 0;
  Deps _deps;
  TopicListModel _model;
  QList<QMetaObject::Connection> _connections;
  bool _inFlight = false;
  bool _queued = false;
  bool _pulling = false;
};

// The strip under the title bar while a topic is selected.
class TopicBarState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString badge READ badge NOTIFY changed)
  Q_PROPERTY(QColor topColor READ topColor NOTIFY changed)
  Q_PROPERTY(QColor bottomColor READ bottomColor NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
 public:
  explicit TopicBarState(QObject* parent = nullptr);
  TopicBarState(std::shared_ptr<TopicSelection> selection, std::shared_ptr<TopicsQuery> topics,
                QObject* parent = nullptr);

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  bool shown() const { return _topic.has_value(); }
  QString name() const { return _topic ? _topic->name : QString(); }
  QString badge() const { return _topic ? topic_rules::badgeText(*_topic) : QString(); }
  QColor topColor() const { return topic_rules::gradientTop(_topic ? _topic->color : 0); }
  QColor bottomColor() const { return topic_rules::gradientBottom(_topic ? _topic->color : 0); }
  QString subtitle() const;
  // Clears the selection; the list loads afresh.
  Q_INVOKABLE void back();

 signals:
  void changed();

 private:
  void bind();
  void update();

  qint64 _id = 0;
  std::shared_ptr<TopicSelection> _selection;
  std::shared_ptr<TopicsQuery> _topics;
  std::optional<Topic> _topic;
  QList<QMetaObject::Connection> _connections;
};

}  // namespace zelvo
