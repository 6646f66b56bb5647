/*
 * Keeps the app's settings as short texts in secure storage, one key for each setting. A read
 * passes the stored text through a static parser that replaces missing or unusable text with a
 * default, or with none for the window bounds, so a damaged entry is not an error. A write formats
 * the value into the form its parser accepts. Without a store, both throw.
 */
#include "core/settings/app_settings.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/audio/sound_engine.h"
#include "core/providers/platform_providers.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/secure_storage.h"

namespace zelvo {

namespace {

std::optional<double> parseNumber(const QString& text) {
  bool ok = false;
  // C locale, blanks around the number allowed.
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || std::isnan(value)) return std::nullopt;
  return value;
}

}  // namespace

// A null store is accepted here and shows only at the first read or write, which then throws.
SettingsStorage::SettingsStorage(std::shared_ptr<platform::SecureStorage> store) : _store(std::move(store)) {}

QCoro::Task<std::optional<QString>> SettingsStorage::_read(const char* key) const {
  // Copied: the coroutine must not depend on this object after suspending.
  auto store = _store;
  if (!store) throw platform::PlatformError("secure storage is not available");
  co_return co_await store->read(QString::fromLatin1(key));
}

// The value is taken by copy, since a reference could dangle once the coroutine suspends.
QCoro::Task<void> SettingsStorage::_write(const char* key, QString value) const {
  auto store = _store;
  if (!store) throw platform::PlatformError("secure storage is not available");
  co_await store->write(QString::fromLatin1(key), value);
}

QCoro::Task<ThemeMode> SettingsStorage::readThemeMode() const {
  // After the wait only a static function runs, so the result does not depend on this object still
  // existing.
  co_return parseThemeMode(co_await _read(kThemeModeKey));
}
QCoro::Task<void> SettingsStorage::writeThemeMode(ThemeMode mode) const {
  co_await _write(kThemeModeKey, themeModeName(mode));
}

QCoro::Task<bool> SettingsStorage::readNotificationsEnabled() const {
  co_return parseNotificationsEnabled(co_await _read(kNotificationsEnabledKey));
}
QCoro::Task<void> SettingsStorage::writeNotificationsEnabled(bool enabled) const {
  co_await _write(kNotificationsEnabledKey, enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<QString> SettingsStorage::readSound() const { co_return parseSound(co_await _read(kNotificationSoundKey)); }
QCoro::Task<void> SettingsStorage::writeSound(QString id) const { co_await _write(kNotificationSoundKey, id); }

QCoro::Task<double> SettingsStorage::readVolume() const { co_return parseVolume(co_await _read(kNotificationVolumeKey)); }
QCoro::Task<void> SettingsStorage::writeVolume(double volume) const {
  co_await _write(kNotificationVolumeKey, formatNumber(volume));
}

QCoro::Task<std::optional<QRectF>> SettingsStorage::readWindowBounds() const {
  co_return parseWindowBounds(co_await _read(kWindowBoundsKey));
}
QCoro::Task<void> SettingsStorage::writeWindowBounds(QRectF bounds) const {
  co_await _write(kWindowBoundsKey, formatWindowBounds(bounds));
}

// System shares the return after the switch, which also catches a value outside the enumeration.
QString SettingsStorage::themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::Light:
      return QStringLiteral("light");
    case ThemeMode::Dark:
      return QStringLiteral("dark");
    case ThemeMode::System:
      break;
  }
  return QStringLiteral("system");
}

// An empty optional equals no text, so a missing entry gives System. The match is exact: "Dark"
// gives System too.
ThemeMode SettingsStorage::parseThemeMode(const std::optional<QString>& text) {
  if (text == QLatin1String("light")) return ThemeMode::Light;
  if (text == QLatin1String("dark")) return ThemeMode::Dark;
  return ThemeMode::System;
}

bool SettingsStorage::parseNotificationsEnabled(const std::optional<QString>& text) {
  // An empty optional differs from any text, so notifications are on by default and only the exact
  // text "false" turns them off.
  return text != QLatin1String("false");
}

QString SettingsStorage::parseSound(const std::optional<QString>& text) {
  // A stored id that the sound engine does not know falls back to the default instead of being
  // passed on.
  if (text && SoundEngine::isKnown(*text)) return *text;
  return QStringLiteral("glass");
}

double SettingsStorage::parseVolume(const std::optional<QString>& text) {
  if (!text) return kDefaultVolume;
  const std::optional<double> value = parseNumber(*text);
  // "1.7" becomes 1.0 and "-3" becomes 0.0, while text that is not a number gives the default.
  return value ? std::clamp(*value, 0.0, 1.0) : kDefaultVolume;
}

// All or nothing: exactly four numbers in the order left, top, width, height. "10,20,800,600"
// gives a rectangle at 10,20 sized 800 by 600; one bad part drops the whole entry.
std::optional<QRectF> SettingsStorage::parseWindowBounds(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QStringList parts = text->split(QLatin1Char(','));
  if (parts.size() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const std::optional<double> n = parseNumber(parts[i]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return QRectF(v[0], v[1], v[2], v[3]);
}

QString SettingsStorage::formatWindowBounds(const QRectF& bounds) {
  // Width and height are worked out from the edges, in the order parseWindowBounds() reads. The
  // numbers use a decimal point whatever the system's locale, so the comma is free to separate
  // them.
  return QStringList{formatNumber(bounds.left()), formatNumber(bounds.top()), formatNumber(bounds.right() - bounds.left()),
                     formatNumber(bounds.bottom() - bounds.top())}
      .join(QLatin1Char(','));
}

QString SettingsStorage::formatNumber(double value) {
  // Infinity and nan have no decimal form and must not get the ".0" added below.
  if (!std::isfinite(value)) return QString::number(value);
  const double magnitude = std::abs(value);
  // Plain decimals for everyday magnitudes, exponent form at the extremes.
  const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
  // Shortest precision writes the fewest digits that read back as the same double, so a round trip
  // loses nothing. 0.35 gives "0.35", 1 gives "1.0" through the next line, and 1e21 gives "1e+21".
  QString text = QString::number(value, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
  if (plain && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

const Provider<SettingsStorage> settingsStorageProvider{
    "settingsStorageProvider", ProviderScope::App, [](ProviderContainer& container) {
      return std::make_shared<SettingsStorage>(container.readShared(secureStorageProvider));
    }};

}  // namespace zelvo
