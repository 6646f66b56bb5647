#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/profile/data/profile_repository.h"

namespace zelvo {

// The settings block in which the user links a phone number. It loads the
// state once when shown and again on "Я подтвердил"; while a reload runs it
// keeps what the last load gave. Verification sends the number, opens the
// service's link and waits for the user to come back.
class PhoneSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // "hidden", "form" or "verified".
  Q_PROPERTY(QString mode READ mode NOTIFY stateChanged)
  Q_PROPERTY(QString verifiedNumber READ verifiedNumber NOTIFY stateChanged)
  // The field's text, grouped as the formatter groups it, without "+7 ".
  Q_PROPERTY(QString number READ number NOTIFY numberChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  // A link was opened: the bot instruction and "Я подтвердил" show.
  Q_PROPERTY(bool linkOpened READ linkOpened NOTIFY linkChanged)
 public:
  struct Deps {
    std::shared_ptr<ProfileRepository> repository;
    // Hands the link to the system; false when nothing opened it.
    std::function<bool(const QUrl&)> openUrl;
  };

  explicit PhoneSectionModel(QObject* parent = nullptr);
  PhoneSectionModel(Deps deps, QObject* parent = nullptr);

  static QString modeFor(const std::optional<PhoneState>& state);
  static QString verifyFailedText() { return QStringLiteral("Не удалось начать подтверждение."); }

  QString mode() const { return modeFor(_state); }
  QString verifiedNumber() const;
  QString number() const { return _number; }
  bool busy() const { return _busy; }
  QString error() const { return _error; }
  bool linkOpened() const { return _link.has_value(); }
  const std::optional<PhoneState>& state() const { return _state; }

  // Starts the first load (the block is drawn).
  Q_INVOKABLE void start();
  // What the user typed, through the formatter; the field shows number().
  Q_INVOKABLE void edit(const QString& text);
  Q_INVOKABLE void verify();
  // "Я подтвердил".
  Q_INVOKABLE void reload();
  // After the user said yes to unlinking.
  Q_INVOKABLE void unlink();

  QCoro::Task<void> load();
  QCoro::Task<void> runVerify();
  QCoro::Task<void> runUnlink();

 signals:
  void stateChanged();
  void numberChanged();
  void busyChanged();
  void errorChanged();
  void linkChanged();
  // A load finished (whatever it gave).
  void loaded();

 private:
  void setNumber(const QString& text);
  void setBusy(bool on);
  void setError(const QString& text);

  Deps _deps;
  std::optional<PhoneState> _state;
  bool _started = false;
  quint64 _generation = 0;
  QString _number;
  bool _busy = false;
  QString _error;
  std::optional<QString> _link;
};

}  // namespace zelvo
