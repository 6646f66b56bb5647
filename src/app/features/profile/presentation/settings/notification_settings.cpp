/*
 * Feeds the notification panel with the on/off state, the volume and the list of sounds. The
 * settings live in shared notifiers: the model reads them on demand, relays their signals and
 * passes changes back to them instead of keeping copies. A notifier's change signal also moves the
 * mark in the sound list. While notifications are off, the volume, selection and test calls do
 * nothing.
 */
#include "features/profile/presentation/settings/notification_settings.h"

#include <cmath>
#include <utility>

#include "core/audio/sound_engine.h"
#include "core/audio/sound_service.h"
#include "core/providers/app_container.h"
#include "core/settings/settings_notifiers.h"

namespace zelvo {

SoundChoiceModel::SoundChoiceModel(QObject* parent) : QAbstractListModel(parent) {}

int SoundChoiceModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent, meaning one of the rows, has no children.
  return parent.isValid() ? 0 : static_cast<int>(SoundEngine::sounds().size());
}

QVariant SoundChoiceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const NotificationSound& sound = SoundEngine::sounds()[static_cast<size_t>(index.row())];
  switch (role) {
    case IdRole:
      return sound.id;
    case LabelRole:
    case Qt::DisplayRole:
      return sound.name;
    case SelectedRole:
      return sound.id == _current;
    default:
      return {};
  }
}

QHash<int, QByteArray> SoundChoiceModel::roleNames() const {
  return {{IdRole, "soundId"}, {LabelRole, "label"}, {SelectedRole, "selected"}};
}

void SoundChoiceModel::setCurrent(const QString& id) {
  if (id == _current) return;
  // _current must hold the new id before dataChanged goes out, because views read SelectedRole
  // again in response. Only the rows losing and gaining the mark are announced; an id that is not
  // in the list just clears the old mark.
  const QString previous = std::exchange(_current, id);
  for (int row = 0; row < rowCount(); ++row) {
    const QString& rowId = SoundEngine::sounds()[static_cast<size_t>(row)].id;
    if (rowId == previous || rowId == id) emit dataChanged(index(row), index(row), {SelectedRole});
  }
}

NotificationSettingsModel::NotificationSettingsModel(QObject* parent)
    : NotificationSettingsModel(appContainer(), parent) {}

NotificationSettingsModel::NotificationSettingsModel(ProviderContainer* container, QObject* parent) : QObject(parent) {
  // Runs before the container check so that an inert panel still marks the fallback "glass". The
  // second call below replaces it with the stored sound.
  _choices.setCurrent(soundId());
  if (!container) return;  // no application around it: an inert panel
  _enabled = container->readShared(notificationsEnabledProvider);
  _sound = container->readShared(notificationSoundProvider);
  _volume = container->readShared(notificationVolumeProvider);
  _player = container->readShared(soundServiceProvider);
  _choices.setCurrent(soundId());
  connect(_enabled.get(), &NotificationsNotifier::changed, this, &NotificationSettingsModel::enabledChanged);
  connect(_volume.get(), &NotificationVolumeNotifier::changed, this, &NotificationSettingsModel::volumeChanged);
  // The list's mark moves before soundChanged is emitted, so a handler sees both in agreement.
  // Passing this as the context ends the connection with the model, which the shared notifier may
  // outlive.
  connect(_sound.get(), &NotificationSoundNotifier::changed, this, [this] {
    _choices.setCurrent(soundId());
    emit soundChanged();
  });
}

// False for an inert panel too. The notifiers are all read together in the constructor, so the
// methods that pass this check can use _volume and _sound without testing them.
bool NotificationSettingsModel::enabled() const { return _enabled && _enabled->state(); }

double NotificationSettingsModel::volume() const {
  return _volume ? _volume->state() : SettingsStorage::kDefaultVolume;
}

QString NotificationSettingsModel::soundId() const { return _sound ? _sound->state() : QStringLiteral("glass"); }

QString NotificationSettingsModel::percentText(double volume) {
  // Rounds because a product can fall just below the whole number: 0.29 * 100 gives 28.999...,
  // which truncation would show as 28%.
  return QString::number(std::llround(volume * 100)) + QLatin1Char('%');
}

void NotificationSettingsModel::previewVolume(double volume) {
  if (!enabled()) return;
  _volume->preview(volume);
}

void NotificationSettingsModel::commitVolume(double volume) {
  if (!enabled()) return;
  // The sound is read now and passed by value, so the sample after storing uses the sound held at
  // the time of the call.
  _commitVolume(volume, soundId());
}

void NotificationSettingsModel::selectSound(const QString& id) {
  if (!enabled()) return;
  _selectSound(id, volume());
}

void NotificationSettingsModel::testSound() {
  if (!enabled() || !_player) return;
  _player->playNotification(soundId(), volume());
}

QCoro::Task<void> NotificationSettingsModel::_commitVolume(double volume, QString soundId) {
  QPointer<NotificationSettingsModel> self(this);
  try {
    // The local copies keep the notifier and the player alive across the waits, even if the model
    // goes. In that case the volume is still stored, but no sample plays; a failed commit skips
    // the sample as well.
    auto notifier = _volume;
    auto player = _player;
    co_await notifier->commit(volume);
    if (!self || !player) co_return;
    co_await player->playNotification(soundId, volume);
  } catch (...) {
    // Neither storing nor playing reports to the panel.
  }
}

QCoro::Task<void> NotificationSettingsModel::_selectSound(QString id, double volume) {
  QPointer<NotificationSettingsModel> self(this);
  try {
    auto notifier = _sound;
    auto player = _player;
    // Stores first and plays after, with the id that was passed in, so the sample matches this
    // choice even if another one follows during the wait.
    co_await notifier->set(id);
    if (!self || !player) co_return;
    co_await player->playNotification(id, volume);
  } catch (...) {
    // Neither storing nor playing reports to the panel.
  }
}

}  // namespace zelvo
