/*
 * Keeps one level for each privacy setting and turns them into rows for QML. The levels are copied
 * from the user into a hash at construction, pick() changes the hash, and saving sends all six
 * values and hands the returned user to the session. The keys in kRows, copyFrom() and privacy()
 * must stay the same: rows() goes through the table, while the other two spell the keys out, and a
 * key missing from the hash reads as an empty string.
 */
#include "features/profile/presentation/privacy/privacy_settings_screen.h"

#include <QPointer>
#include <QVariantMap>

#include "core/providers/app_container.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/profile/presentation/own/profile_screen.h"

namespace zelvo {

namespace {

// The key indexes the value hash and goes to QML as the row's identity. full decides whether the
// row offers "nobody" besides the other two levels.
struct Row {
  const char* key;
  const char* label;
  bool full;
};
// In screen order; "sent as" is the key.
const Row kRows[] = {{"privacy_last_seen", "Время захода", true}, {"privacy_photo", "Фото профиля", true},
                     {"privacy_bio", "«О себе»", true},          {"privacy_messages", "Писать мне", false},
                     {"privacy_groups", "Добавлять меня в группы", false},
                     {"privacy_discovery", "Найти меня по номеру", true}};

QString everyone() { return QString::fromUtf8("everyone"); }

std::function<void(const QString&)> currentMessenger() {
  QPointer<Overlays> overlays(Overlays::instance());
  return [overlays](const QString& text) {
    if (overlays) overlays->showSnackBar(text);
  };
}

}  // namespace

// Without a container _deps stays empty: the rows then all show "everyone", and runSave() returns
// before sending anything.
PrivacySettingsModel::PrivacySettingsModel(QObject* parent) : QObject(parent) {
  if (ProviderContainer* container = appContainer()) {
    ProviderContainer& c = *container;
    QPointer<AuthController> auth(&c.read(authControllerProvider));
    _deps.repository = c.readShared(profileRepositoryProvider);
    _deps.me = [auth]() -> std::optional<User> { return auth ? auth->state().user : std::nullopt; };
    _deps.apply = &ProfileScreenModel::applyToApp;
  }
  copyFrom(_deps.me ? _deps.me() : std::nullopt);
}

PrivacySettingsModel::PrivacySettingsModel(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {
  copyFrom(_deps.me ? _deps.me() : std::nullopt);
}

void PrivacySettingsModel::copyFrom(const std::optional<User>& user) {
  // Only a level the service knows is held; anything else reads, shows and
  // goes back as the default.
  static const QStringList levels{"everyone", "contacts", "nobody"};
  // The member pointer lets one lambda serve all six fields. The order of the tests matters: the
  // user and then the field are checked for a value before either is dereferenced. A held
  // "contacts" stays, while an empty field or an unlisted word becomes "everyone".
  auto held = [&](const std::optional<QString> User::*field) {
    return user && (*user.*field) && levels.contains(*(*user.*field)) ? *(*user.*field) : everyone();
  };
  _values.insert(QString::fromUtf8("privacy_last_seen"), held(&User::privacyLastSeen));
  _values.insert(QString::fromUtf8("privacy_photo"), held(&User::privacyPhoto));
  _values.insert(QString::fromUtf8("privacy_bio"), held(&User::privacyBio));
  _values.insert(QString::fromUtf8("privacy_messages"), held(&User::privacyMessages));
  _values.insert(QString::fromUtf8("privacy_groups"), held(&User::privacyGroups));
  _values.insert(QString::fromUtf8("privacy_discovery"), held(&User::privacyDiscovery));
}

QString PrivacySettingsModel::labelFor(const QString& value) {
  if (value == QLatin1String("everyone")) return QString::fromUtf8("Все");
  if (value == QLatin1String("contacts")) return QString::fromUtf8("Контакты");
  if (value == QLatin1String("nobody")) return QString::fromUtf8("Никто");
  return value;
}

// An unknown key gives an empty list, which makes pick() refuse it.
QStringList PrivacySettingsModel::choicesFor(const QString& key) {
  for (const Row& r : kRows)
    if (key == QLatin1String(r.key))
      return r.full ? QStringList{"everyone", "contacts", "nobody"} : QStringList{"everyone", "contacts"};
  return {};
}

QVariantList PrivacySettingsModel::optionsFor(const QString& key, const QString& held) {
  QStringList values = choicesFor(key);
  // With "nobody" held on "privacy_messages" the list grows from two entries to three; without
  // this the drop-down would have no entry for its current value.
  if (!values.contains(held)) values.append(held);
  QVariantList out;
  for (const QString& v : values) out.append(QVariantMap{{"value", v}, {"label", labelFor(v)}});
  return out;
}

QVariantList PrivacySettingsModel::rows() const {
  QVariantList out;
  for (const Row& r : kRows) {
    const QString key = QString::fromLatin1(r.key);
    const QString held = _values.value(key);
    out.append(QVariantMap{{"key", key},
                           {"label", QString::fromUtf8(r.label)},
                           {"value", held},
                           {"options", optionsFor(key, held)}});
  }
  return out;
}

ProfileRepository::Privacy PrivacySettingsModel::privacy() const {
  // The order must follow the declaration of Privacy: lastSeen, photo, bio, messages, groups,
  // discovery. All six are strings, so a swapped pair would still compile and send one setting's
  // level as another's.
  return {_values.value("privacy_last_seen"), _values.value("privacy_photo"),  _values.value("privacy_bio"),
          _values.value("privacy_messages"),  _values.value("privacy_groups"), _values.value("privacy_discovery")};
}

void PrivacySettingsModel::pick(const QString& key, const QString& value) {
  // Refuses unknown keys, levels the row does not offer, and the level already held, so
  // rowsChanged means a real change. A held "nobody" on "privacy_messages" that is replaced by
  // "contacts" cannot be picked again, because choicesFor() does not list it.
  if (!_values.contains(key) || !choicesFor(key).contains(value) || _values.value(key) == value) return;
  _values.insert(key, value);
  emit rowsChanged();
}

void PrivacySettingsModel::save() { runSave(); }

QCoro::Task<void> PrivacySettingsModel::runSave() {
  QPointer<PrivacySettingsModel> self(this);
  const std::optional<User> me = _deps.me ? _deps.me() : std::nullopt;
  // _saving is set before the first wait, so a second call during a request ends here.
  if (!me || !_deps.repository || _saving) co_return;
  auto snack = _deps.snack ? _deps.snack : currentMessenger();
  auto apply = _deps.apply;
  auto repository = _deps.repository;
  _saving = true;
  emit savingChanged();
  std::optional<User> saved;
  try {
    // The values are collected before the request starts; a pick made while it runs stays in the
    // hash but is not part of this save.
    saved = co_await repository->updatePrivacy(privacy());
  } catch (...) {
  }
  // An empty saved stands for any failure, since the catch above keeps no details.
  if (saved) {
    if (apply) apply(*saved);
    snack(QString::fromUtf8("Настройки приватности сохранены"));
  } else {
    snack(QString::fromUtf8("Не удалось сохранить"));
  }
  // Only the flag needs the model. The message and the session update above have already run, even
  // if the screen closed during the wait.
  if (!self) co_return;
  self->_saving = false;
  emit self->savingChanged();
}

}  // namespace zelvo
