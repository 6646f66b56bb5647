#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"

namespace zelvo {

class ProviderContainer;

// What opening a handle needs of the screen that asked.
class HandleUi {
 public:
  virtual ~HandleUi() = default;
  // The tapped text is still on screen.
  virtual bool mounted() const = 0;
  // The snack bar taken before the first request; works after unmounting too.
  virtual void showSnack(const QString& text) = 0;
  // Shows the user's profile and completes when it is closed.
  virtual QCoro::Task<void> openProfile(User user) = 0;
  // true "Вступить", false "Отмена", none when dismissed.
  virtual QCoro::Task<std::optional<bool>> confirmJoin(QString title, QString text) = 0;
  virtual void go(const QString& path) = 0;
};

namespace handle_texts {
QString notFound(const QString& handle);
QString joinTitle(const std::optional<QString>& name);
QString joinText();
QString chatPath(qint64 conversationId);
}  // namespace handle_texts

// Resolves a tapped @handle (without its "@") and opens what it names: a
// user's profile, a conversation of the user, or, after a confirmation, a
// public conversation the user joins. Never throws.
QCoro::Task<void> openHandle(ProviderContainer& container, QString handle, std::shared_ptr<HandleUi> ui);

// openHandle for a body text in QML: `item` is the tapped text (mounted
// while it is in a window); profiles and the join dialog open through
// Overlays, navigation through the router.
class HandleOpener : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
 public:
  using QObject::QObject;
  QQuickItem* item() const { return _item; }
  void setItem(QQuickItem* item);
  Q_INVOKABLE void open(const QString& handle);

 signals:
  void itemChanged();

 private:
  QPointer<QQuickItem> _item;
};

}  // namespace zelvo
