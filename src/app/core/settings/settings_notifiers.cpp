/*
 * Restores, changes and saves four local settings along one shared path. Constructing a holder
 * starts a background read through restoreInto(), which passes the stored value to assign() unless
 * a change came first. Setters bump _generation, assign, then save through writeQuietly(), so a
 * restore still waiting gives way. Only the volume can also change without a write, for use during
 * a drag.
 */
#include "core/settings/settings_notifiers.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// NaN is caught first because std::clamp would pass it through, and as NaN never equals itself,
// assign() would then signal a change on each call. 1.3 gives 1.0, -0.2 gives 0.0.
double clampVolume(double volume) { return std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0); }

// Reads one stored value and hands it to apply() unless the holder is gone or
// the user changed the value meanwhile. A failed read keeps the default.
template <class Holder, class Read, class Apply>
QCoro::Task<void> restoreInto(Holder* holder, const quint64& generation, std::shared_ptr<SettingsStorage> storage,
                              Read read, Apply apply) {
  // The holder can be destroyed while the read waits. generation refers to a member of that
  // holder, so self must be tested before generation is read again or apply() runs.
  QPointer<Holder> self(holder);
  // If this is 0 and the user sets a value during the read, generation is 1 afterwards and the
  // stored value is dropped.
  const quint64 started = generation;
  try {
    auto value = co_await read(*storage);
    if (!self || generation != started) co_return;
    apply(value);
  } catch (...) {
    // Unreadable store: the default stays.
  }
}

// Taking storage by value keeps the store alive until the write ends, even if the holder goes away
// first.
template <class Write>
QCoro::Task<void> writeQuietly(std::shared_ptr<SettingsStorage> storage, Write write) {
  try {
    co_await write(*storage);
  } catch (...) {
    // Kept in memory for this run only.
  }
}

template <class T>
Provider<T> holderProvider(const char* name) {
  return Provider<T>{name, ProviderScope::App, [](ProviderContainer& container) {
                       return std::make_shared<T>(container.readShared(settingsStorageProvider));
                     }};
}

}  // namespace

// Theme mode

ThemeModeNotifier::ThemeModeNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent)
    : SettingNotifier(std::move(storage), parent) {
  _restore();
}

QCoro::Task<void> ThemeModeNotifier::_restore() {
  return restoreInto(
      this, _generation, _storage, [](SettingsStorage& s) { return s.readThemeMode(); },
      [this](ThemeMode mode) { assign(_state, mode); });
}

QCoro::Task<void> ThemeModeNotifier::set(ThemeMode mode) {
  // Counted even when the mode stays the same: choosing the default while the restore is pending
  // emits nothing, yet must still beat the stored value.
  ++_generation;
  assign(_state, mode);
  return writeQuietly(_storage, [mode](SettingsStorage& s) { return s.writeThemeMode(mode); });
}

// Notifications switch

NotificationsNotifier::NotificationsNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent)
    : SettingNotifier(std::move(storage), parent) {
  _restore();
}

QCoro::Task<void> NotificationsNotifier::_restore() {
  return restoreInto(
      this, _generation, _storage, [](SettingsStorage& s) { return s.readNotificationsEnabled(); },
      [this](bool enabled) { assign(_state, enabled); });
}

QCoro::Task<void> NotificationsNotifier::set(bool enabled) {
  ++_generation;
  assign(_state, enabled);
  return writeQuietly(_storage, [enabled](SettingsStorage& s) { return s.writeNotificationsEnabled(enabled); });
}

// Notification sound

NotificationSoundNotifier::NotificationSoundNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent)
    : SettingNotifier(std::move(storage), parent) {
  _restore();
}

QCoro::Task<void> NotificationSoundNotifier::_restore() {
  return restoreInto(
      this, _generation, _storage, [](SettingsStorage& s) { return s.readSound(); },
      [this](const QString& id) { assign(_state, id); });
}

QCoro::Task<void> NotificationSoundNotifier::set(QString id) {
  ++_generation;
  assign(_state, id);
  return writeQuietly(_storage, [id](SettingsStorage& s) { return s.writeSound(id); });
}

// Notification volume

NotificationVolumeNotifier::NotificationVolumeNotifier(std::shared_ptr<SettingsStorage> storage, QObject* parent)
    : SettingNotifier(std::move(storage), parent) {
  _restore();
}

QCoro::Task<void> NotificationVolumeNotifier::_restore() {
  return restoreInto(
      this, _generation, _storage, [](SettingsStorage& s) { return s.readVolume(); },
      [this](double volume) { assign(_state, volume); });
}

// A preview counts as a user change too, so a late restore cannot move the slider back mid-drag.
void NotificationVolumeNotifier::_apply(double volume) {
  ++_generation;
  assign(_state, clampVolume(volume));
}

void NotificationVolumeNotifier::preview(double volume) { _apply(volume); }

QCoro::Task<void> NotificationVolumeNotifier::commit(double volume) {
  _apply(volume);
  // Saves the clamped value, since writeVolume() does not clamp: commit(1.3) stores 1.0. The write
  // happens even when preview() already set the same value and assign() has nothing to signal.
  const double stored = _state;
  return writeQuietly(_storage, [stored](SettingsStorage& s) { return s.writeVolume(stored); });
}

const Provider<ThemeModeNotifier> themeModeProvider = holderProvider<ThemeModeNotifier>("themeModeProvider");
const Provider<NotificationsNotifier> notificationsEnabledProvider =
    holderProvider<NotificationsNotifier>("notificationsEnabledProvider");
const Provider<NotificationSoundNotifier> notificationSoundProvider =
    holderProvider<NotificationSoundNotifier>("notificationSoundProvider");
const Provider<NotificationVolumeNotifier> notificationVolumeProvider =
    holderProvider<NotificationVolumeNotifier>("notificationVolumeProvider");

}  // namespace zelvo
