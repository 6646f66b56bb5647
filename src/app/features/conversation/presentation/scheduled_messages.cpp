/*
 * Holds the rules for scheduled messages' times and labels together with the list model that
 * applies them. A load edits _items in place, row by row, with the matching model signals, so a
 * view can keep its delegates for rows that stay. Scheduling is a chain of steps kept in _step,
 * and a call that doesn't fit the current step is dropped. Cancelling and scheduling go to the
 * repository and, on success, reload the list. _generation lets the latest load win over earlier
 * ones still waiting.
 */
#include "features/conversation/presentation/scheduled_messages.h"

#include <QLocale>
#include <QPointer>
#include <QVariantMap>

#include "app/app_context.h"
#include "core/network/api_exception.h"
#include "core/util/time_format.h"
#include "core/widgets/overlays/overlays.h"
#include "features/conversation/data/conversation_repository.h"

namespace zelvo {

namespace scheduled_rules {

Offer offerAt(const QDateTime& now) {
  const QDateTime local = now.toLocalTime();
  const QDateTime inAnHour = local.addSecs(3600);
  Offer o;
  o.firstDate = local.date();
  o.initialDate = inAnHour.date();
  o.lastDate = local.addSecs(31536000).date();
  o.hour = inAnHour.time().hour();
  o.minute = inAnHour.time().minute();
  return o;
}

QDateTime sendTime(const QDate& date, int hour, int minute) {
  return QDateTime(date, QTime(hour, minute, 0), Qt::LocalTime);
}

QString timeLabel(const QDateTime& time, const QDateTime& now) {
  const QString list = TimeFormat::forList(time, now);
  if (TimeFormat::sameDay(time, now)) return list;
  return list + QStringLiteral(" в ") + TimeFormat::forMessage(time);
}

QString subtitle(const QJsonObject& item, const QDateTime& now) {
  const QJsonValue at = item.value(QLatin1String("scheduled_at"));
  const QDateTime time = at.isString() ? QDateTime::fromString(at.toString(), Qt::ISODateWithMs) : QDateTime();
  if (!time.isValid()) return QStringLiteral("—");
  return QStringLiteral("Отправится ") + timeLabel(time, now);
}

QString dialogTitle(const QDateTime& sendTime, const QDateTime& now) {
  return QStringLiteral("Отправить ") + timeLabel(sendTime, now);
}

std::optional<qint64> itemId(const QJsonObject& item) {
  const QJsonValue id = item.value(QLatin1String("id"));
  if (!id.isDouble()) return std::nullopt;
  const double v = id.toDouble();
  // Rejects fractions: 7.5 becomes 7 as an integer, and 7.0 differs from 7.5.
  if (v != double(qint64(v))) return std::nullopt;
  return qint64(v);
}

}  // namespace scheduled_rules

namespace {

// An item without an id is keyed by its position, as "#2" for the third row, so it matches the row
// at the same place if that has no id either. The "#" keeps such keys apart from real ids.
QString keyOf(const QJsonObject& item, qsizetype index) {
  const auto id = scheduled_rules::itemId(item);
  return id ? QString::number(*id) : QStringLiteral("#") + QString::number(index);
}

QString cancelFailedText() { return QStringLiteral("Не удалось отменить"); }
QString scheduleFailedText() { return QStringLiteral("Не удалось запланировать"); }

}  // namespace

ScheduledMessagesModel::ScheduledMessagesModel(QObject* parent) : QAbstractListModel(parent) {}

int ScheduledMessagesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ScheduledMessagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _items.size()) return {};
  const QJsonObject& item = _items.at(index.row());
  switch (role) {
    case BodyRole: return item.value(QLatin1String("body")).toString();
    case SubtitleRole: return scheduled_rules::subtitle(item, TimeFormat::now());
    case CanCancelRole: return scheduled_rules::itemId(item).has_value();
    case ItemIdRole: {
      const auto id = scheduled_rules::itemId(item);
      return id ? QVariant(double(*id)) : QVariant();
    }
  }
  return {};
}

QHash<int, QByteArray> ScheduledMessagesModel::roleNames() const {
  return {{BodyRole, "body"}, {SubtitleRole, "subtitle"}, {CanCancelRole, "canCancel"}, {ItemIdRole, "itemId"}};
}

void ScheduledMessagesModel::attach(std::shared_ptr<ConversationRepository> repository) {
  _repository = std::move(repository);
}

bool ScheduledMessagesModel::ensureAttached() {
  if (_repository) return true;
  AppContext* app = AppContext::instance();
  if (!app) return false;
  _repository = app->container().readShared(conversationRepositoryProvider);
  return true;
}

void ScheduledMessagesModel::setConversationIdValue(double id) {
  // The >= test comes first, so NaN and negative values become 0 without being cast. 7 stays 7,
  // and 7.5 becomes 0.
  const qint64 value = id >= 1 && id == double(qint64(id)) ? qint64(id) : 0;
  if (value == _conversationId) return;
  _conversationId = value;
  emit conversationChanged();
}

QString ScheduledMessagesModel::step() const {
  switch (_step) {
    case Step::Date: return QStringLiteral("date");
    case Step::Time: return QStringLiteral("time");
    case Step::Text: return QStringLiteral("text");
    default: return QStringLiteral("idle");
  }
}

QString ScheduledMessagesModel::dialogTitle() const {
  if (!_sendTime.isValid()) return {};
  return scheduled_rules::dialogTitle(_sendTime, TimeFormat::now());
}

void ScheduledMessagesModel::setLoading(bool on) {
  if (on == _loading) return;
  _loading = on;
  emit loadingChanged();
}

// Turns _items into next one position at a time; after step i, rows 0 to i equal those of next.
// From ids 1, 2, 3 to 3, 1, 4: row 3 moves to the front, 1 already fits, 4 is inserted before 2,
// and the leftover 2 is removed at the end.
void ScheduledMessagesModel::setItems(const QList<QJsonObject>& next) {
  const int before = count();
  for (qsizetype i = 0; i < next.size(); ++i) {
    const QString key = keyOf(next.at(i), i);
    qsizetype found = -1;
    // Searches from i on, because earlier rows are settled. A repeated id therefore claims a
    // further row instead of the one already placed.
    for (qsizetype j = i; j < _items.size(); ++j)
      if (keyOf(_items.at(j), j) == key) {
        found = j;
        break;
      }
    if (found < 0) {
      // The begin and end calls must enclose the change to _items, with indexes that hold before
      // it, or attached views lose track of the rows.
      beginInsertRows({}, int(i), int(i));
      _items.insert(i, next.at(i));
      endInsertRows();
      continue;
    }
    if (found != i) {
      // found is greater than i here, so the row moves up and i is the right destination without
      // the offset that a downward move needs.
      beginMoveRows({}, int(found), int(found), {}, int(i));
      _items.move(found, i);
      endMoveRows();
    }
    if (_items.at(i) != next.at(i)) {
      _items[i] = next.at(i);
      emit dataChanged(index(int(i)), index(int(i)));
    }
  }
  if (_items.size() > next.size()) {
    beginRemoveRows({}, int(next.size()), int(_items.size() - 1));
    _items.resize(next.size());
    endRemoveRows();
  }
  if (count() != before) emit countChanged();
}

void ScheduledMessagesModel::setStep(Step step) {
  // No check for an unchanged step: a repeated begin() brings a new offer whose properties are
  // announced by this signal.
  _step = step;
  emit stepChanged();
}

void ScheduledMessagesModel::start() {
  if (_started) return;
  _started = true;
  load();
}

QCoro::Task<void> ScheduledMessagesModel::load() {
  // The model may be destroyed during the wait, so after it members may be touched only once self
  // has been checked.
  QPointer<ScheduledMessagesModel> self(this);
  if (!ensureAttached() || _conversationId == 0) co_return;
  const quint64 generation = ++_generation;
  setLoading(true);
  // A local share keeps the repository alive through the request even if the model goes away.
  auto repository = _repository;
  const qint64 conversationId = _conversationId;
  std::optional<QList<QJsonObject>> items;
  try {
    items = co_await repository->scheduledMessages(conversationId);
  } catch (...) {
  }
  // An outdated load also skips setLoading(false), since the flag then belongs to the newer one.
  if (!self || generation != _generation) co_return;
  setItems(items.value_or(QList<QJsonObject>()));
  setLoading(false);
}

void ScheduledMessagesModel::cancel(double itemId) {
  if (!(itemId >= 1) || itemId != double(qint64(itemId))) return;
  cancelAndReload(qint64(itemId));
}

QCoro::Task<void> ScheduledMessagesModel::cancelAndReload(qint64 itemId) {
  QPointer<ScheduledMessagesModel> self(this);
  if (!ensureAttached()) co_return;
  auto repository = _repository;
  bool ok = false;
  try {
    co_await repository->cancelScheduled(itemId);
    ok = true;
  } catch (...) {
  }
  if (!self) co_return;
  if (ok) co_await self->load();
  else emit self->cancelFailed(cancelFailedText());
  if (self) emit self->operationFinished();
}

void ScheduledMessagesModel::begin() {
  // Taken once per run, so the range that pickDate() checks stays what the picker was given, even
  // past midnight.
  _offer = scheduled_rules::offerAt(TimeFormat::now());
  _pickedDate = QDate();
  _sendTime = QDateTime();
  setStep(Step::Date);
}

void ScheduledMessagesModel::pickDate(const QDate& date) {
  if (_step != Step::Date) return;
  if (!date.isValid() || date < _offer.firstDate || date > _offer.lastDate) return;
  _pickedDate = date;
  setStep(Step::Time);
}

void ScheduledMessagesModel::pickTime(int hour, int minute) {
  if (_step != Step::Time || hour < 0 || hour > 23 || minute < 0 || minute > 59) return;
  _sendTime = scheduled_rules::sendTime(_pickedDate, hour, minute);
  setStep(Step::Text);
}

void ScheduledMessagesModel::submitText(const QString& text) {
  if (_step != Step::Text) return;
  const QString trimmed = text.trimmed();
  const QDateTime when = _sendTime;
  // Back to idle before anything is sent, so a second submit is dropped. Blank text ends the flow
  // too, without a request.
  setStep(Step::Idle);
  if (trimmed.isEmpty()) return;
  scheduleAndReload(trimmed, when);
}

void ScheduledMessagesModel::dismiss() {
  if (_step == Step::Idle) return;
  // Cleared before the signal so that dialogTitle() is already empty when QML reads it.
  _sendTime = QDateTime();
  setStep(Step::Idle);
}

QCoro::Task<void> ScheduledMessagesModel::scheduleAndReload(QString text, QDateTime sendTime) {
  QPointer<ScheduledMessagesModel> self(this);
  if (!ensureAttached() || _conversationId == 0) co_return;
  auto repository = _repository;
  const qint64 conversationId = _conversationId;
  QString error;
  bool ok = false;
  try {
    co_await repository->scheduleMessage(conversationId, text, sendTime);
    ok = true;
  } catch (const ApiException& e) {
    error = e.message();
  } catch (...) {
  }
  if (!self) co_return;
  if (ok) co_await self->load();
  else emit self->scheduleFailed(error.isEmpty() ? scheduleFailedText() : error);
  if (self) emit self->operationFinished();
}

void ScheduledMessages::open(double conversationId) {
  Overlays* overlays = Overlays::instance();
  if (!overlays || !(conversationId >= 1)) return;
  QVariantMap properties;
  properties.insert(QStringLiteral("conversationId"), conversationId);
  // The screen's own properties travel nested under "properties" inside the modal's options.
  QVariantMap options;
  options.insert(QStringLiteral("properties"), properties);
  overlays->showAppModal(QStringLiteral("ScheduledMessagesScreen"), options);
}

}  // namespace zelvo
