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

class ThemeModeNotifier : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString mode READ modeName NOTIFY changed)
 public:
  explicit ThemeModeNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);

  ThemeMode state() const { return _state; }
  // "system", "light" or "dark".
  QString modeName() const { return SettingsStorage::themeModeName(_state); }
  QCoro::Task<void> set(ThemeMode mode);

 signals:
  void changed();

 private:
  QCoro::Task<void> _restore();

  std::shared_ptr<SettingsStorage> _storage;
  ThemeMode _state = ThemeMode::System;
  quint64 _generation = 0;  // bumped by every user change
};

class NotificationsNotifier : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ state NOTIFY changed)
 public:
  explicit NotificationsNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);

  bool state() const { return _state; }
  QCoro::Task<void> set(bool enabled);

 signals:
  void changed();

 private:
  QCoro::Task<void> _restore();

  std::shared_ptr<SettingsStorage> _storage;
  bool _state = true;
  quint64 _generation = 0;
};

class NotificationSoundNotifier : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString soundId READ state NOTIFY changed)
 public:
  explicit NotificationSoundNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);

  QString state() const { return _state; }
  QCoro::Task<void> set(QString id);

 signals:
  void changed();

 private:
  QCoro::Task<void> _restore();

  std::shared_ptr<SettingsStorage> _storage;
  QString _state = QStringLiteral("glass");
  quint64 _generation = 0;
};

class NotificationVolumeNotifier : public QObject {
  Q_OBJECT
  Q_PROPERTY(double volume READ state NOTIFY changed)
 public:
  explicit NotificationVolumeNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);

  double state() const { return _state; }
  // While the slider is dragged: shown, not stored.
  void preview(double volume);
  QCoro::Task<void> commit(double volume);

 signals:
  void changed();

 private:
  QCoro::Task<void> _restore();
  void _apply(double volume);

  std::shared_ptr<SettingsStorage> _storage;
  double _state = SettingsStorage::kDefaultVolume;
  quint64 _generation = 0;
};

extern const Provider<ThemeModeNotifier> themeModeProvider;
extern const Provider<NotificationsNotifier> notificationsEnabledProvider;
extern const Provider<NotificationSoundNotifier> notificationSoundProvider;
extern const Provider<NotificationVolumeNotifier> notificationVolumeProvider;

}  // namespace zelvo
