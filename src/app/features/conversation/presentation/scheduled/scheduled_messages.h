#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/util/keyed_rows.h"
#include "features/conversation/presentation/scheduled/scheduled_rules.h"

class QJSEngine;
class QQmlEngine;

namespace zelvo {

class ConversationRepository;
class ProviderContainer;

// One row of the list: the service's item as it came.
struct ScheduledRow {
  QString key;
  QJsonObject item;
};

// ScheduledMessagesScreen's list and its schedule flow. Rows follow the
// service's items by "id". The flow is a small state machine the screen
// drives: begin() -> step "date" (show the date picker) -> pickDate() ->
// "time" -> pickTime() -> "text" (the dialog) -> submitText(); dismiss() at
// any step ends it and sends nothing.
class ScheduledMessagesModel : public KeyedListModel<ScheduledRow> {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY conversationChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // "idle", "date", "time" or "text".
  Q_PROPERTY(QString step READ step NOTIFY stepChanged)
  // The date picker's range and start, as "yyyy-MM-dd".
  Q_PROPERTY(QString firstDate READ firstDateText NOTIFY stepChanged)
  Q_PROPERTY(QString initialDate READ initialDateText NOTIFY stepChanged)
  Q_PROPERTY(QString lastDate READ lastDateText NOTIFY stepChanged)
  Q_PROPERTY(int initialHour READ initialHour NOTIFY stepChanged)
  Q_PROPERTY(int initialMinute READ initialMinute NOTIFY stepChanged)
  Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY stepChanged)
 public:
  enum Role { BodyRole = Qt::UserRole + 1, SubtitleRole, CanCancelRole, ItemIdRole };
  enum class Step { Idle, Date, Time, Text };

  explicit ScheduledMessagesModel(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void attach(std::shared_ptr<ConversationRepository> repository);
  double conversationIdValue() const { return double(_conversationId); }
  void setConversationIdValue(double id);
  bool loading() const { return _loading; }
  int count() const { return int(rows().size()); }
  QString step() const;
  Step stepValue() const { return _step; }
  QDate firstDate() const { return _offer.firstDate; }
  QDate initialDate() const { return _offer.initialDate; }
  QDate lastDate() const { return _offer.lastDate; }
  QString firstDateText() const { return _offer.firstDate.toString(Qt::ISODate); }
  QString initialDateText() const { return _offer.initialDate.toString(Qt::ISODate); }
  QString lastDateText() const { return _offer.lastDate.toString(Qt::ISODate); }
  int initialHour() const { return _offer.hour; }
  int initialMinute() const { return _offer.minute; }
  QString dialogTitle() const;
  QDateTime pendingTime() const { return _sendTime; }

  Q_INVOKABLE void start();
  Q_INVOKABLE void cancel(double itemId);
  Q_INVOKABLE void begin();
  void pickDate(const QDate& date);
  // QML: the picked date as "yyyy-MM-dd".
  Q_INVOKABLE void pickDateText(const QString& isoDate) { pickDate(QDate::fromString(isoDate, Qt::ISODate)); }
  Q_INVOKABLE void pickTime(int hour, int minute);
  Q_INVOKABLE void submitText(const QString& text);
  Q_INVOKABLE void dismiss();

  QCoro::Task<void> load();
  QCoro::Task<void> cancelAndReload(qint64 itemId);
  QCoro::Task<void> scheduleAndReload(QString text, QDateTime sendTime);

 signals:
  void conversationChanged();
  void loadingChanged();
  void countChanged();
  void stepChanged();
  void cancelFailed(const QString& message);
  void scheduleFailed(const QString& message);
  // A schedule or cancel has ended, failed or not.
  void operationFinished();

 private:
  void setLoading(bool on);
  void setItems(const QList<QJsonObject>& items);
  bool same(const ScheduledRow& a, const ScheduledRow& b) const override { return a.item == b.item; }
  void setStep(Step step);
  bool ensureAttached();

  std::shared_ptr<ConversationRepository> _repository;
  qint64 _conversationId = 0;
  bool _loading = true;
  bool _started = false;
  quint64 _generation = 0;
  Step _step = Step::Idle;
  scheduled_rules::Offer _offer;
  QDate _pickedDate;
  QDateTime _sendTime;
};

// Opens ScheduledMessagesScreen, as the QML singleton "ScheduledMessages":
// ScheduledMessages.open(conversationId) shows it in an app modal.
class ScheduledMessages : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ScheduledMessages)
  QML_SINGLETON
 public:
  using QObject::QObject;
  static ScheduledMessages* create(QQmlEngine*, QJSEngine*) { return new ScheduledMessages; }
  Q_INVOKABLE void open(double conversationId);
};

}  // namespace zelvo
