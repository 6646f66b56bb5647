#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include <qcoro/qcorotask.h>

namespace zelvo {

class NotificationsNotifier;
class NotificationSoundNotifier;
class NotificationVolumeNotifier;
class ProviderContainer;
class SoundService;

// The six sound chips in the synthesiser's order. Rows never change; only
// "selected" does, row by row, so the chips (and their fill animation) stay.
class SoundChoiceModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, LabelRole, SelectedRole };

  explicit SoundChoiceModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setCurrent(const QString& id);

 private:
  QString _current;
};

// What the notification settings panel shows and does: volume, the six
// sounds, the test button. It follows the notifications switch: while that is
// off the panel is dimmed and every action is ignored.
class NotificationSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
  Q_PROPERTY(double opacity READ opacity NOTIFY enabledChanged)
  Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
  Q_PROPERTY(QString volumeText READ volumeText NOTIFY volumeChanged)
  Q_PROPERTY(QString soundId READ soundId NOTIFY soundChanged)
  // Roles soundId, label, selected.
  Q_PROPERTY(QAbstractListModel* sounds READ sounds CONSTANT)

 public:
  // Takes the application's container (appContainer()) unless given one.
  explicit NotificationSettingsModel(QObject* parent = nullptr);
  NotificationSettingsModel(ProviderContainer* container, QObject* parent);

  bool enabled() const;
  double opacity() const { return enabled() ? 1.0 : 0.5; }
  double volume() const;
  QString volumeText() const { return percentText(volume()); }
  QString soundId() const;
  QAbstractListModel* sounds() { return &_choices; }

  // Whole percent, halves away from zero: 0.125 → "13%".
  static QString percentText(double volume);

  // The slider while dragged: shown, not stored, not played.
  Q_INVOKABLE void previewVolume(double volume);
  // The slider released: stored, then played at that volume.
  Q_INVOKABLE void commitVolume(double volume);
  // A chip: stored (even when already chosen), then played.
  Q_INVOKABLE void selectSound(const QString& id);
  Q_INVOKABLE void testSound();

 signals:
  void enabledChanged();
  void volumeChanged();
  void soundChanged();

 private:
  QCoro::Task<void> _commitVolume(double volume, QString soundId);
  QCoro::Task<void> _selectSound(QString id, double volume);

  std::shared_ptr<NotificationsNotifier> _enabled;
  std::shared_ptr<NotificationSoundNotifier> _sound;
  std::shared_ptr<NotificationVolumeNotifier> _volume;
  std::shared_ptr<SoundService> _player;
  SoundChoiceModel _choices;
};

}  // namespace zelvo
