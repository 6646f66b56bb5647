/*
 * Backs the screen where the signed-in user edits the name, user name, bio and avatar.
 * Dependencies are given to the constructor or read from the application container, and the three
 * texts are copied from the user at construction. Each action runs as a coroutine that copies what
 * it needs out of _deps before it waits, awaits the repository and passes the returned user to
 * apply. The model may be destroyed during a wait, so the code after it uses those copies and
 * reaches members only through a QPointer.
 */
#include "features/profile/presentation/own/profile_screen.h"

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/blank_text.h"
#include "core/widgets/kit/app_avatar.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/presentation/own/avatar_pick.h"

namespace zelvo {

namespace {

QString savedText() { return QStringLiteral("Профиль сохранён"); }
QString saveFailedText() { return QStringLiteral("Не удалось сохранить"); }
QString avatarFailedText() { return QStringLiteral("Не удалось обновить фото"); }

// The service's first message for the user name, when the failure has one.
std::optional<QString> fieldError(std::exception_ptr failure) {
  // Rethrowing is how the type behind an exception_ptr can be examined. The pointer must not be
  // null, and runSave keeps to that: it calls this only when no user was assigned, which means its
  // catch block has run.
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.errorFor(QStringLiteral("username"));
  } catch (...) {
  }
  return std::nullopt;
}

// The messenger of the moment, kept for a message that comes later.
std::function<void(const QString&)> currentMessenger() {
  // The QPointer becomes null when the overlay is destroyed, so a message that arrives after that
  // is dropped.
  QPointer<Overlays> overlays(Overlays::instance());
  return [overlays](const QString& text) {
    if (overlays) overlays->showSnackBar(text);
  };
}

}  // namespace

ProfileScreenModel::ProfileScreenModel(QObject* parent) : QObject(parent) {
  // Must come before me(), which reads _deps.me. Without a container the three initial texts stay
  // empty.
  ensureDeps();
  const std::optional<User> user = me();
  if (user) {
    _initialName = user->name;
    _initialUsername = user->username.value_or(QString());
    _initialBio = user->bio.value_or(QString());
  }
}

ProfileScreenModel::ProfileScreenModel(Deps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)), _attached(true) {
  // The string form of connect is needed because userSignal is held as a plain QObject, so its
  // signal is looked up by name at run time. With _attached already true, ensureDeps() leaves the
  // given dependencies alone.
  if (_deps.userSignal) connect(_deps.userSignal, SIGNAL(stateChanged()), this, SIGNAL(userChanged()));
  const std::optional<User> user = me();
  if (user) {
    _initialName = user->name;
    _initialUsername = user->username.value_or(QString());
    _initialBio = user->bio.value_or(QString());
  }
}

// Runs again at the start of each action, so a model built before the container existed can still
// attach later. Once attached it returns at once; a second pass would connect stateChanged twice
// and emit userChanged twice per change. The initial texts are not filled by a late attach.
bool ProfileScreenModel::ensureDeps() {
  if (_attached) return true;
  ProviderContainer* container = appContainer();
  if (!container) return false;
  ProviderContainer& c = *container;
  AuthController* auth = &c.read(authControllerProvider);
  QPointer<AuthController> guard(auth);
  _deps.repository = c.readShared(profileRepositoryProvider);
  _deps.me = [guard]() -> std::optional<User> { return guard ? guard->state().user : std::nullopt; };
  _deps.apply = &ProfileScreenModel::applyToApp;
  _deps.pick = &pickAvatarImage;
  _deps.userSignal = auth;
  connect(auth, &AuthController::stateChanged, this, &ProfileScreenModel::userChanged);
  _attached = true;
  return true;
}

void ProfileScreenModel::applyToApp(const User& user) {
  ProviderContainer* container = appContainer();
  if (!container) return;
  ProviderContainer& c = *container;
  c.read(authControllerProvider).updateUser(user);
  if (user.avatarUrl) AppAvatar::forgetUrl(*user.avatarUrl);
  if (c.exists(chatsControllerProvider)) c.read(chatsControllerProvider).refresh();
}

std::optional<User> ProfileScreenModel::me() const { return _deps.me ? _deps.me() : std::nullopt; }

QString ProfileScreenModel::initials() const {
  const std::optional<User> user = me();
  return user ? user->initials() : QStringLiteral("?");
}

// A double holds whole numbers exactly up to 2^53. 0 stands for no signed-in user.
double ProfileScreenModel::avatarId() const {
  const std::optional<User> user = me();
  return user ? double(user->id) : 0.0;
}

QString ProfileScreenModel::avatarUrl() const {
  const std::optional<User> user = me();
  return user ? user->avatarUrl.value_or(QString()) : QString();
}

QString ProfileScreenModel::checkName(const QString& name) {
  return isBlankText(name) ? QStringLiteral("Введите имя") : QString();
}

QString ProfileScreenModel::checkUsername(const QString& username) {
  // Counts UTF-16 units after trimming: " ab " has 2 and fails, " abc " has 3 and passes. runSave
  // trims in the same way, so the checked text is the one sent.
  return username.trimmed().size() < 3 ? QStringLiteral("Минимум 3 символа") : QString();
}

QStringList ProfileScreenModel::avatarActions() const {
  QStringList out{QStringLiteral("change")};
  if (hasAvatar()) out << QStringLiteral("remove");
  return out;
}

void ProfileScreenModel::setSaving(bool on) {
  if (on == _saving) return;
  _saving = on;
  emit savingChanged();
}

// Both checks run before either result is acted on, so two bad fields show their texts together.
// True means that the texts passed, not that anything was stored.
bool ProfileScreenModel::save(const QString& name, const QString& username, const QString& bio) {
  if (_saving) return false;
  _nameCheck = checkName(name);
  _usernameCheck = checkUsername(username);
  emit errorsChanged();
  if (!_nameCheck.isEmpty() || !_usernameCheck.isEmpty()) return false;
  runSave(name, username, bio);
  return true;
}

// The texts are taken by value because the coroutine outlives the caller's strings once it
// suspends.
QCoro::Task<void> ProfileScreenModel::runSave(QString name, QString username, QString bio) {
  QPointer<ProfileScreenModel> self(this);
  if (!ensureDeps() || _saving) co_return;
  auto snack = _deps.snack ? _deps.snack : currentMessenger();
  auto apply = _deps.apply;
  auto repository = _deps.repository;
  setSaving(true);
  // The last answer about the user name is cleared before the new request, or it would stay under
  // the field while a corrected name is being sent.
  _serviceUsernameError.clear();
  emit errorsChanged();
  std::optional<QString> trimmedBio;
  if (!bio.trimmed().isEmpty()) trimmedBio = bio.trimmed();
  std::optional<User> user;
  std::exception_ptr failure;
  try {
    QCoro::Task<User> request = repository->update(name.trimmed(), username.trimmed(), trimmedBio);
    user = co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (user) {
    // The session gets the new user before saved() is emitted, so a screen reacting to the signal
    // already finds it there. apply and snack are local copies and work without the model.
    if (apply) apply(*user);
    snack(savedText());
    if (self) emit self->saved();
  } else {
    // A message about the user name goes under its field and not to the messenger; other failures
    // show the general text.
    const std::optional<QString> field = fieldError(failure);
    if (field && self) {
      self->_serviceUsernameError = *field;
      emit self->errorsChanged();
    } else if (!field) {
      snack(saveFailedText());
    }
  }
  // Checked once more because a slot on saved() may have destroyed the model since the last check.
  if (self) self->setSaving(false);
}

void ProfileScreenModel::changeAvatar() { runChangeAvatar(); }

void ProfileScreenModel::removeAvatar() { runRemoveAvatar(); }

QCoro::Task<void> ProfileScreenModel::runChangeAvatar() {
  QPointer<ProfileScreenModel> self(this);
  if (!ensureDeps() || !_deps.pick) co_return;
  auto snack = _deps.snack ? _deps.snack : currentMessenger();
  auto apply = _deps.apply;
  auto repository = _deps.repository;
  // For a lambda coroutine the captures live in the callable itself, so this copy keeps them alive
  // while the picker is open, even if the model and its _deps go.
  auto pick = _deps.pick;
  std::optional<PickedAvatar> picked;
  try {
    picked = co_await pick(kPickQuality, kPickMaxWidth);
  } catch (...) {
    // The picked file could not be read.
    snack(avatarFailedText());
    co_return;
  }
  // Ends quietly when nothing was picked, and also when the screen closed during the picking, so
  // no upload starts then. Once the upload has begun, its result is applied whether or not the
  // model still exists.
  if (!picked || !self) co_return;
  try {
    const User user = co_await repository->uploadAvatar(picked->bytes, picked->fileName);
    if (apply) apply(user);
  } catch (...) {
    snack(avatarFailedText());
  }
}

// Nothing after the await touches the model, so no QPointer is kept here.
QCoro::Task<void> ProfileScreenModel::runRemoveAvatar() {
  if (!ensureDeps()) co_return;
  auto apply = _deps.apply;
  auto repository = _deps.repository;
  try {
    const User user = co_await repository->removeAvatar();
    if (apply) apply(user);
  } catch (...) {
    // Silent by design: the avatar simply stays.
  }
}

}  // namespace zelvo
