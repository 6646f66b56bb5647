#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/settings/app_settings.h"

namespace zelvo {

// The holders of the local settings. Each starts from its default at once and
// restores the stored value in the background. A change the user makes in
// this run always wins over that restore, however late the store answers.
// Setters apply at once (change signal), then write; a failed write keeps the
// new value for this run and is not reported.

// What every holder shares: the store, the change signal, and the count of
// user changes that tells a late restore to stand aside.
class SettingNotifier : public QObject {
  Q_OBJECT
 public:
  explicit SettingNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr)
      : QObject(parent), _storage(std::move(storage)) {}

 signals:
  void changed();

 protected:
  // Takes the value and tells the watchers, only when it differs.
  template <class T>
  void assign(T& state, const T& value) {
    if (state == value) return;
    state = value;
    emit changed();
  }

  std::shared_ptr<SettingsStorage> _storage;
  quint64 _generation = 0;  // bumped by every user change
};

class ThemeModeNotifier : public SettingNotifier {
  Q_OBJECT
  Q_PROPERTY(QString mode READ modeName NOTIFY changed)
 public:
  explicit ThemeModeNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);

  ThemeMode state() const { return _state; }
  // "system", "light" or "dark".
  QString modeName() const { return SettingsStorage::themeModeName(_state); }
  QCoro::Task<void> set(ThemeMode mode);

 private:
  QCoro::Task<void> _restore();

  ThemeMode _state = ThemeMode::System;
};

class NotificationsNotifier : public SettingNotifier {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ state NOTIFY changed)
 public:
  explicit NotificationsNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);

  bool state() const { return _state; }
  QCoro::Task<void> set(bool enabled);

 private:
  QCoro::Task<void> _restore();

  bool _state = true;
};

class NotificationSoundNotifier : public SettingNotifier {
  Q_OBJECT
  Q_PROPERTY(QString soundId READ state NOTIFY changed)
 public:
  explicit NotificationSoundNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);

  QString state() const { return _state; }
  QCoro::Task<void> set(QString id);

 private:
  QCoro::Task<void> _restore();

  QString _state = QStringLiteral("glass");
};

class NotificationVolumeNotifier : public SettingNotifier {
  Q_OBJECT
  Q_PROPERTY(double volume READ state NOTIFY changed)
 public:
  explicit NotificationVolumeNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);

  double state() const { return _state; }
  // While the slider is dragged: shown, not stored.
  void preview(double volume);
  QCoro::Task<void> commit(double volume);

 private:
  QCoro::Task<void> _restore();
  void _apply(double volume);

  double _state = SettingsStorage::kDefaultVolume;
};

extern const Provider<ThemeModeNotifier> themeModeProvider;
extern const Provider<NotificationsNotifier> notificationsEnabledProvider;
extern const Provider<NotificationSoundNotifier> notificationSoundProvider;
extern const Provider<NotificationVolumeNotifier> notificationVolumeProvider;

}  // namespace zelvo
