#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_exception.h"
#include "features/groups/presentation/creation_support.h"

namespace zelvo {

// "Новый канал": the open switch and the creation request. A refusal of the
// service is shown on the page: its errors for the name and the address
// under those fields, else its message in a snack bar. As with groups, the
// page is touched only while shown.
class CreateChannelState : public PageBoundState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool isPublic READ isPublic WRITE setPublic NOTIFY isPublicChanged)
  Q_PROPERTY(QString nameError READ nameError NOTIFY errorChanged)
  Q_PROPERTY(QString slugError READ slugError NOTIFY errorChanged)
 public:
  explicit CreateChannelState(QObject* parent = nullptr);
  explicit CreateChannelState(GroupPageDeps deps, QObject* parent = nullptr);

  bool busy() const { return _busy; }
  bool isPublic() const { return _isPublic; }
  void setPublic(bool on);
  QString nameError() const { return fieldError(QStringLiteral("name")); }
  QString slugError() const { return fieldError(QStringLiteral("slug")); }

  // "Создать": nothing for a blank name or while a request runs. The address
  // is sent as typed, trimmed (a typed "@" stays); left out when empty.
  Q_INVOKABLE void submit(const QString& name, const QString& slug);

  static QString failedText();

 signals:
  void busyChanged();
  void isPublicChanged();
  void errorChanged();
  void created(const QVariant& conversation);
  void submitDone(bool ok);

 private:
  QCoro::Task<void> _submit(QString name, bool isPublic, std::optional<QString> slug);
  QString fieldError(const QString& field) const;
  void setBusy(bool busy);

  GroupPageDeps _deps;
  bool _busy = false;
  bool _isPublic = false;
  std::optional<ApiException> _failure;
};

}  // namespace zelvo
