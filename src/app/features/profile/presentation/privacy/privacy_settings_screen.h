#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "features/profile/data/profile_repository.h"

namespace zelvo {

// The six privacy settings of the signed-in user. The values are copied
// once, when the screen opens ("everyone" where the user has none or one
// that is not a level); a pick
// lives here until "Сохранить". A held value that a row does not offer
// ("nobody" on "Писать мне") keeps its own label and goes back unchanged.
class PrivacySettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // {key, label, value, options: [{value, label}]} per row, in screen order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
 public:
  struct Deps {
    std::shared_ptr<ProfileRepository> repository;
    std::function<std::optional<User>()> me;
    // Hands the returned user to the session (and what follows it).
    std::function<void(const User&)> apply;
    std::function<void(const QString&)> snack;
  };

  explicit PrivacySettingsModel(QObject* parent = nullptr);
  PrivacySettingsModel(Deps deps, QObject* parent = nullptr);

  // "Все", "Контакты", "Никто"; an unknown value reads as itself.
  static QString labelFor(const QString& value);
  // The values a row offers: all three, or the first two.
  static QStringList choicesFor(const QString& key);
  // The drop-down's entries for a held value: the row's choices, and the
  // held value itself when it is not one of them.
  static QVariantList optionsFor(const QString& key, const QString& held);

  QVariantList rows() const;
  bool saving() const { return _saving; }
  QString value(const QString& key) const { return _values.value(key); }
  ProfileRepository::Privacy privacy() const;

  Q_INVOKABLE void pick(const QString& key, const QString& value);
  Q_INVOKABLE void save();
  QCoro::Task<void> runSave();

 signals:
  void rowsChanged();
  void savingChanged();

 private:
  void copyFrom(const std::optional<User>& user);

  Deps _deps;
  QHash<QString, QString> _values;
  bool _saving = false;
};

}  // namespace zelvo
