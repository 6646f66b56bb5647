#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/widgets/kit/input_limits.h"
#include "features/reports/data/report_repository.h"

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace zelvo {

// The report dialog's state: the reasons (loaded once), the chosen one, and
// sending. The comment goes trimmed, and only when something is left.
class ReportDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double userId READ userId WRITE setUserId NOTIFY argumentsChanged)
  Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY argumentsChanged)
  // 0 or undefined: a report on the user alone.
  Q_PROPERTY(QVariant messageId READ messageIdValue WRITE setMessageIdValue NOTIFY argumentsChanged)
  Q_PROPERTY(QString headline READ headline NOTIFY argumentsChanged)
  // "loading", "failed" or "loaded".
  Q_PROPERTY(QString reasonsStatus READ reasonsStatus NOTIFY reasonsChanged)
  // {value, label} per reason, in the service's order.
  Q_PROPERTY(QVariantList reasons READ reasonsList NOTIFY reasonsChanged)
  Q_PROPERTY(QString chosen READ chosen NOTIFY chosenChanged)
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY chosenChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(int commentLimit READ commentLimit CONSTANT)
 public:
  static constexpr int kCommentLimit = input_limits::kReportComment;

  explicit ReportDialogModel(QObject* parent = nullptr);
  ReportDialogModel(std::shared_ptr<ReportRepository> repository, QObject* parent = nullptr);

  static QString headlineFor(const QString& name, bool withMessage);

  double userId() const { return double(_userId); }
  void setUserId(double id);
  QString userName() const { return _userName; }
  void setUserName(const QString& name);
  QVariant messageIdValue() const { return _messageId ? QVariant(double(*_messageId)) : QVariant(); }
  void setMessageIdValue(const QVariant& value);
  std::optional<qint64> messageId() const { return _messageId; }
  QString headline() const { return headlineFor(_userName, _messageId.has_value()); }
  QString reasonsStatus() const;
  QVariantList reasonsList() const;
  QString chosen() const { return _chosen; }
  bool sending() const { return _sending; }
  bool canSend() const { return !_chosen.isEmpty() && !_sending; }
  QString error() const { return _error; }
  int commentLimit() const { return kCommentLimit; }

  // Loads the reasons the first time only.
  Q_INVOKABLE void start();
  Q_INVOKABLE void choose(const QString& value);
  Q_INVOKABLE void submit(const QString& comment);
  QCoro::Task<void> loadReasons();
  QCoro::Task<void> runSubmit(QString comment);

 signals:
  void argumentsChanged();
  void reasonsChanged();
  void chosenChanged();
  void sendingChanged();
  void errorChanged();
  void sent();

 private:
  std::shared_ptr<ReportRepository> _repository;
  qint64 _userId = 0;
  QString _userName;
  std::optional<qint64> _messageId;
  bool _started = false;
  bool _loading = false;
  std::optional<QList<ReportReason>> _reasons;
  QString _chosen;
  bool _sending = false;
  QString _error;
};

// Opens the report dialog for a user (and one of their messages) and, when a
// report went and the opener is still shown, says so in a snack bar.
QCoro::Task<void> showReportDialog(QPointer<QQuickItem> context, qint64 userId, QString name,
                                   std::optional<qint64> messageId = std::nullopt);

// QML's way in: Reports.showReportDialog(item, userId, name[, messageId]).
class ReportsFeature : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Reports)
  QML_SINGLETON
 public:
  using QObject::QObject;
  static ReportsFeature* create(QQmlEngine*, QJSEngine*) { return new ReportsFeature; }
  Q_INVOKABLE void showReportDialog(QQuickItem* context, double userId, const QString& name,
                                    const QVariant& messageId = {});
};

}  // namespace zelvo
