#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "features/profile/data/profile_repository.h"

namespace zelvo {

// The account deletion dialog: the password goes as typed; success ends the
// session on the client and tells the dialog to close with true; a failure
// keeps the dialog, and the typed password, with the reason under the field.
class DeleteAccountModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
 public:
  struct Deps {
    std::shared_ptr<ProfileRepository> repository;
    // Clears the stored token and signs out.
    std::function<void()> signOut;
  };

  explicit DeleteAccountModel(QObject* parent = nullptr);
  DeleteAccountModel(Deps deps, QObject* parent = nullptr);

  // The text under the field for a failed deletion.
  static QString errorText(std::exception_ptr failure);

  bool busy() const { return _busy; }
  QString error() const { return _error; }

  Q_INVOKABLE void submit(const QString& password);
  QCoro::Task<void> runSubmit(QString password);

 signals:
  void busyChanged();
  void errorChanged();
  void deleted();

 private:
  Deps _deps;
  bool _busy = false;
  QString _error;
};

}  // namespace zelvo
