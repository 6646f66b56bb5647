/*
 * Keeps a conversation's scheduled messages as a keyed list and runs the steps for scheduling a
 * new one. start() triggers the first load, and a successful cancel or schedule loads the list
 * again, so rows come from the service rather than from local edits. begin(), pickDate(),
 * pickTime() and submitText() must follow in that order, since each later step checks _step and
 * ignores calls out of turn. The network methods are coroutines that check the model still exists
 * after waiting. ScheduledMessages::open() puts the screen in an app modal.
 */
#include "features/conversation/presentation/scheduled/scheduled_messages.h"

#include <QLocale>
#include <QPointer>
#include <QVariantMap>

#include "core/models/json_fields.h"
#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/time_format.h"
#include "core/widgets/overlays/overlays.h"
#include "features/conversation/data/conversation_repository.h"

namespace zelvo {

namespace {

// Rows follow the items by id; items without one in their order among those.
QString keyBase(const QJsonObject& item) {
  const auto id = scheduled_rules::itemId(item);
  return id ? QString::number(*id) : QStringLiteral("#");
}

QString cancelFailedText() { return QStringLiteral("Не удалось отменить"); }
QString scheduleFailedText() { return QStringLiteral("Не удалось запланировать"); }

}  // namespace

ScheduledMessagesModel::ScheduledMessagesModel(QObject* parent) : KeyedListModel<ScheduledRow>(parent) {}

QVariant ScheduledMessagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const QJsonObject& item = rows().at(index.row()).item;
  switch (role) {
    case BodyRole: return item.value(QLatin1String("body")).toString();
    // The subtitle is worked out against the clock at each read, so its wording can differ between
    // reads of an unchanged item.
    case SubtitleRole: return scheduled_rules::subtitle(item, TimeFormat::now());
    case CanCancelRole: return scheduled_rules::itemId(item).has_value();
    case ItemIdRole: {
      const auto id = scheduled_rules::itemId(item);
      // A double is QML's number type and holds whole ids exactly up to 2^53.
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
  // A repository given through attach() wins; otherwise it is taken from the container once and
  // kept. False means there is neither, and the caller must stop.
  if (_repository) return true;
  ProviderContainer* container = appContainer();
  if (!container) return false;
  _repository = container->readShared(conversationRepositoryProvider);
  return true;
}

void ScheduledMessagesModel::setConversationIdValue(double id) {
  // 0 stands for no conversation; load() and scheduleAndReload() stop on it.
  const qint64 value = json::asId(id).value_or(0);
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

void ScheduledMessagesModel::setItems(const QList<QJsonObject>& items) {
  const int before = count();
  // Lives for one pass and is shared by all items, so that uniqueKey can tell repeated bases
  // apart, such as several items under "#".
  QHash<QString, int> seen;
  QList<ScheduledRow> next;
  next.reserve(items.size());
  for (const QJsonObject& item : items) next.append(ScheduledRow{uniqueKey(seen, keyBase(item)), item});
  applyRows(next);
  if (count() != before) emit countChanged();
}

// Emits even when the step stays the same: begin() during the date step still has a new offer to
// announce, and the offer's properties notify through stepChanged.
void ScheduledMessagesModel::setStep(Step step) {
  _step = step;
  emit stepChanged();
}

void ScheduledMessagesModel::start() {
  if (_started) return;
  _started = true;
  load();
}

QCoro::Task<void> ScheduledMessagesModel::load() {
  QPointer<ScheduledMessagesModel> self(this);
  if (!ensureAttached() || _conversationId == 0) co_return;
  // Numbers the loads so that the latest wins. If load 2 starts while load 1 waits, the reply to 1
  // finds _generation at 2 and leaves the rows and the loading flag to load 2.
  const quint64 generation = ++_generation;
  setLoading(true);
  auto repository = _repository;
  const qint64 conversationId = _conversationId;
  std::optional<QList<QJsonObject>> items;
  try {
    items = co_await repository->scheduledMessages(conversationId);
  } catch (...) {
  }
  if (!self || generation != _generation) co_return;
  // A load that threw has no items and so empties the list.
  setItems(items.value_or(QList<QJsonObject>()));
  setLoading(false);
}

void ScheduledMessagesModel::cancel(double itemId) {
  if (const std::optional<qint64> id = json::asId(itemId)) cancelAndReload(*id);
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
  // Waits for the reload, so operationFinished comes after it has ended.
  if (ok) co_await self->load();
  else emit self->cancelFailed(cancelFailedText());
  if (self) emit self->operationFinished();
}

void ScheduledMessagesModel::begin() {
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
  // Copied before setStep(), whose signal may run a slot that calls begin() and so clears
  // _sendTime.
  const QDateTime when = _sendTime;
  setStep(Step::Idle);
  if (trimmed.isEmpty()) return;
  scheduleAndReload(trimmed, when);
}

void ScheduledMessagesModel::dismiss() {
  if (_step == Step::Idle) return;
  _sendTime = QDateTime();
  setStep(Step::Idle);
}

// Takes its arguments by value because the coroutine goes on after submitText() has returned and
// its locals are gone.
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
    // An ApiException's own message is passed on; other failures leave error empty and get the
    // general text.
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
  // Written as a negated >= so that NaN is turned away too.
  if (!overlays || !(conversationId >= 1)) return;
  QVariantMap properties;
  properties.insert(QStringLiteral("conversationId"), conversationId);
  QVariantMap options;
  options.insert(QStringLiteral("properties"), properties);
  overlays->showAppModal(QStringLiteral("ScheduledMessagesScreen"), options);
}

}  // namespace zelvo
