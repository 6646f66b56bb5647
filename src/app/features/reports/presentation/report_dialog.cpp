/*
 * Drives the report dialog from both sides: the model behind its fields, and the coroutine that
 * opens it and waits for its outcome. In the model, start() loads the reasons, choose() accepts
 * one of them, and submit() posts the report, ending in sent() or in an error text with sending
 * possible again. Replies can arrive after the dialog is gone, so each coroutine checks a QPointer
 * after its await before touching the object.
 */
#include "features/reports/presentation/report_dialog.h"

#include <QQuickItem>
#include <QVariantMap>


#include "core/models/json_fields.h"
#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/display_text.h"
#include "core/widgets/kit/input_bound.h"
#include "core/widgets/overlays/overlays.h"
#include "core/util/next_signal.h"

namespace zelvo {

ReportDialogModel::ReportDialogModel(QObject* parent) : QObject(parent) {
  // Without an app container the repository stays null: loading then ends as "failed" and
  // runSubmit() returns at once.
  if (ProviderContainer* container = appContainer()) _repository = container->readShared(reportRepositoryProvider);
}

ReportDialogModel::ReportDialogModel(std::shared_ptr<ReportRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {}

QString ReportDialogModel::headlineFor(const QString& name, bool withMessage) {
  return QString::fromUtf8("Жалоба на ") + name + (withMessage ? QString::fromUtf8(" и его сообщение.") : QString::fromUtf8("."));
}

void ReportDialogModel::setUserId(double id) {
  // Compared after truncation to whole numbers, so 5.7 following 5 changes nothing and emits
  // nothing.
  if (qint64(id) == _userId) return;
  _userId = qint64(id);
  emit argumentsChanged();
}

void ReportDialogModel::setUserName(const QString& name) {
  if (name == _userName) return;
  _userName = name;
  emit argumentsChanged();
}

void ReportDialogModel::setMessageIdValue(const QVariant& value) {
  const std::optional<qint64> id = json::asWholeNumber(value, 1);
  if (id == _messageId) return;
  _messageId = id;
  emit argumentsChanged();
}

QString ReportDialogModel::reasonsStatus() const {
  if (_reasons) return QString::fromUtf8("loaded");
  // Before start() this also says "loading", so start() can set its flags without emitting
  // reasonsChanged.
  return _started && !_loading ? QString::fromUtf8("failed") : QString::fromUtf8("loading");
}

QVariantList ReportDialogModel::reasonsList() const {
  QVariantList out;
  if (!_reasons) return out;
  for (const ReportReason& r : *_reasons) out.append(QVariantMap{{"value", r.value}, {"label", r.label}});
  return out;
}

void ReportDialogModel::start() {
  if (_started) return;
  // Both flags are set before the call because loadReasons() runs at once up to its first
  // suspension. Without a repository it finishes inside the call, and setting _loading afterwards
  // would leave the status at "loading" for good.
  _started = true;
  _loading = true;
  loadReasons();
}

QCoro::Task<void> ReportDialogModel::loadReasons() {
  QPointer<ReportDialogModel> self(this);
  auto repository = _repository;
  std::optional<QList<ReportReason>> reasons;
  if (repository) {
    try {
      reasons = co_await repository->reasons();
    } catch (...) {
      // Only "Отмена" is left; the list is not asked for again.
    }
  }
  if (!self) co_return;
  self->_loading = false;
  // A failed load leaves this without a value, which reads as "failed"; an empty list from the
  // service still counts as "loaded".
  self->_reasons = std::move(reasons);
  emit self->reasonsChanged();
}

void ReportDialogModel::choose(const QString& value) {
  // The choice is locked while a report is on its way, and a value outside the loaded list is
  // ignored below.
  if (_sending || !_reasons || value == _chosen) return;
  bool known = false;
  for (const ReportReason& r : *_reasons) known = known || r.value == value;
  if (!known) return;
  _chosen = value;
  emit chosenChanged();
}

void ReportDialogModel::submit(const QString& comment) {
  if (_chosen.isEmpty() || _sending) return;
  runSubmit(comment);
}

QCoro::Task<void> ReportDialogModel::runSubmit(QString comment) {
  QPointer<ReportDialogModel> self(this);
  auto repository = _repository;
  // Repeats the checks of submit() because this coroutine is public too. _sending is set before
  // the first await, so a second call during the request stops here.
  if (!repository || _chosen.isEmpty() || _sending) co_return;
  _sending = true;
  emit sendingChanged();
  // canSend depends on _sending but is notified through chosenChanged, so both signals are needed
  // whenever sending starts or stops.
  emit chosenChanged();
  if (!_error.isEmpty()) {
    _error.clear();
    emit errorChanged();
  }
  // Trimming comes before the cut, so surrounding spaces don't use up the limit. A comment of
  // spaces alone becomes empty and is left out of the request.
  const QString trimmed = InputBound::leftCharacters(comment.trimmed(), kCommentLimit);
  std::optional<QString> sentComment;
  if (!trimmed.isEmpty()) sentComment = trimmed;
  QString failure;
  bool ok = false;
  try {
    co_await repository->submit(_userId, _chosen, _messageId, sentComment);
    ok = true;
  } catch (const ApiException& e) {
    failure = ServiceText::forDisplay(e.message());
  } catch (...) {
    failure = QString::fromUtf8("Нет связи с сервером. Попробуйте позже.");
  }
  if (!self) co_return;
  // _sending stays true after success, so canSend remains false and the same dialog can't send the
  // report twice.
  if (ok) {
    emit self->sent();
    co_return;
  }
  // The chosen reason is kept, so the user can send again. The state is updated before the
  // signals, so bindings read the final values.
  self->_sending = false;
  self->_error = failure;
  emit self->sendingChanged();
  emit self->chosenChanged();
  emit self->errorChanged();
}

namespace {

QVariantMap reportOptions(qint64 userId, const QString& name, std::optional<qint64> messageId) {
  QVariantMap props{{"userId", double(userId)}, {"userName", name}};
  if (messageId) props.insert("messageId", double(*messageId));
  return QVariantMap{{"properties", props}, {"maxWidth", 460}};
}

void showSentSnack() {
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(QStringLiteral("Жалоба отправлена. Мы её рассмотрим."));
}

}  // namespace

QCoro::Task<void> showReportDialog(QPointer<QQuickItem> context, qint64 userId, QString name,
                                   std::optional<qint64> messageId) {
  Overlays* overlays = Overlays::instance();
  if (!overlays) co_return;
  const QVariantMap options = reportOptions(userId, name, messageId);
  QPointer<OverlayEntry> entry = overlays->showDialog(QString::fromUtf8("ReportDialog"), options);
  // Checked before the wait, since a signal emitted earlier would not be seen by it.
  if (!entry || entry->done()) co_return;
  // Nothing when the dialog went without an answer (the window closing).
  const auto result = co_await nextSignal(entry.data(), &OverlayEntry::finished);
  if (!result) co_return;
  const auto& [value, chosen] = *result;
  // Only a boolean true given as the dialog's answer leads to the snack bar; other values and a
  // plain dismissal end quietly.
  if (!chosen || value.typeId() != QMetaType::Bool || !value.toBool()) co_return;
  // The opener may have gone while the dialog was up.
  if (!context || !context->window()) co_return;
  showSentSnack();
}

void ReportsFeature::showReportDialog(QQuickItem* context, double userId, const QString& name,
                                      const QVariant& messageId) {
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle. The QPointer is needed because the item may be destroyed during the wait.
  zelvo::showReportDialog(QPointer<QQuickItem>(context), qint64(userId), name, json::asWholeNumber(messageId, 1));
}

}  // namespace zelvo
