#pragma once

#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/theme/theme.h"

namespace zelvo::platform {
class SecureStorage;
}

namespace zelvo {

// The user's local preferences in the secure store, one text value per key.
// Reads are tolerant: a value that does not parse gives the default. A store
// that fails (or is missing) throws platform::PlatformError from reads and
// writes alike; callers decide what a failure means.
class SettingsStorage {
 public:
  static constexpr const char* kThemeModeKey = "theme_mode";
  static constexpr const char* kNotificationsEnabledKey = "notifications_enabled";
  static constexpr const char* kNotificationSoundKey = "notification_sound";
  static constexpr const char* kNotificationVolumeKey = "notification_volume";
  static constexpr const char* kWindowBoundsKey = "window_bounds";
  static constexpr double kDefaultVolume = 0.8;

  explicit SettingsStorage(std::shared_ptr<platform::SecureStorage> store);

  QCoro::Task<ThemeMode> readThemeMode() const;
  QCoro::Task<void> writeThemeMode(ThemeMode mode) const;
  QCoro::Task<bool> readNotificationsEnabled() const;
  QCoro::Task<void> writeNotificationsEnabled(bool enabled) const;
  QCoro::Task<QString> readSound() const;
  // Stored unchecked; reading accepts only the known sounds.
  QCoro::Task<void> writeSound(QString id) const;
  QCoro::Task<double> readVolume() const;
  // Stored unclamped; callers clamp.
  QCoro::Task<void> writeVolume(double volume) const;
  // The window's outer rectangle in physical pixels; none when absent or malformed.
  QCoro::Task<std::optional<QRectF>> readWindowBounds() const;
  QCoro::Task<void> writeWindowBounds(QRectF bounds) const;

  // The text forms.
  static QString themeModeName(ThemeMode mode);
  static ThemeMode parseThemeMode(const std::optional<QString>& text);
  static bool parseNotificationsEnabled(const std::optional<QString>& text);
  static QString parseSound(const std::optional<QString>& text);
  static double parseVolume(const std::optional<QString>& text);
  static std::optional<QRectF> parseWindowBounds(const std::optional<QString>& text);
  static QString formatWindowBounds(const QRectF& bounds);
  // Shortest text that reads back to the same number; whole numbers keep ".0".
  static QString formatNumber(double value);

 private:
  QCoro::Task<std::optional<QString>> _read(const char* key) const;
  QCoro::Task<void> _write(const char* key, QString value) const;

  std::shared_ptr<platform::SecureStorage> _store;
};

extern const Provider<SettingsStorage> settingsStorageProvider;

}  // namespace zelvo
