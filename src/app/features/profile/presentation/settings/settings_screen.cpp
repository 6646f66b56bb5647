/*
 * Feeds the settings screen from the auth, theme and notifications objects in the container and
 * hands the user's changes back to them. attach() finds these objects and relays their signals;
 * the getters then read live state, or give fixed fallbacks when an object is absent. The setters
 * emit nothing themselves, so the screen updates through the relayed signals. Logout is a
 * coroutine that may outlive the model, so the closing of modals and pages is a free function that
 * needs only the container.
 */
#include "features/profile/presentation/settings/settings_screen.h"

#include <QVariantMap>

#include "core/navigation/router.h"
#include "core/network/api_client.h"
#include "core/providers/app_container.h"
#include "core/settings/settings_notifiers.h"
#include "core/theme/theme.h"
#include "core/util/open_external_url.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"

namespace zelvo {

namespace {

// Every modal goes, and the pages above the first.
void closeToFirstPage(ProviderContainer* container) {
  if (Overlays* overlays = Overlays::instance()) overlays->dismissAll();
  if (container) container->read(routerProvider).popToFirst();
}

}  // namespace

SettingsScreenModel::SettingsScreenModel(QObject* parent) : QObject(parent) {
  if (ProviderContainer* container = appContainer()) attach(container);
}

SettingsScreenModel::SettingsScreenModel(ProviderContainer* container, QObject* parent) : QObject(parent) {
  attach(container);
}

// A null container leaves the pointers null, which turns the setters and logout into no-ops. The
// base URL is read once and not followed afterwards.
void SettingsScreenModel::attach(ProviderContainer* container) {
  if (!container) return;
  _container = container;
  _auth = &container->read(authControllerProvider);
  _theme = &container->read(themeModeProvider);
  _notifications = &container->read(notificationsEnabledProvider);
  _baseUrl = container->read(apiClientProvider).baseUrl();
  connect(_auth, &AuthController::stateChanged, this, &SettingsScreenModel::userChanged);
  connect(_theme, &ThemeModeNotifier::changed, this, &SettingsScreenModel::themeModeChanged);
  connect(_notifications, &NotificationsNotifier::changed, this, &SettingsScreenModel::notificationsChanged);
}

std::optional<User> SettingsScreenModel::user() const { return _auth ? _auth->state().user : std::nullopt; }

QString SettingsScreenModel::initials() const {
  const std::optional<User> u = user();
  return u ? u->initials() : QStringLiteral("?");
}

// Numbers reach QML as doubles, which hold whole ids exactly up to 9007199254740992 (2 to the
// 53rd).
double SettingsScreenModel::avatarId() const {
  const std::optional<User> u = user();
  return u ? double(u->id) : 0.0;
}

QString SettingsScreenModel::avatarUrl() const {
  const std::optional<User> u = user();
  return u ? u->avatarUrl.value_or(QString()) : QString();
}

QString SettingsScreenModel::displayName() const {
  const std::optional<User> u = user();
  return u ? u->name : QStringLiteral("—");
}

QString SettingsScreenModel::usernameLine() const {
  const std::optional<User> u = user();
  if (!u || !u->username || u->username->isEmpty()) return {};
  return QStringLiteral("@") + *u->username;
}

QString SettingsScreenModel::themeMode() const {
  return _theme ? _theme->modeName() : QStringLiteral("system");
}

QVariantList SettingsScreenModel::themeSegments() const {
  auto segment = [](const char* mode, const QString& label, const char* icon) {
    return QVariantMap{{QStringLiteral("mode"), QString::fromLatin1(mode)},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("icon"), QString::fromLatin1(icon)}};
  };
  return {segment("system", QStringLiteral("Система"), "monitor"), segment("light", QStringLiteral("Светлая"), "sun"),
          segment("dark", QStringLiteral("Тёмная"), "moon")};
}

bool SettingsScreenModel::notificationsEnabled() const { return _notifications ? _notifications->state() : true; }

// Joined as they stand, with no slash added or removed: the path brings its own leading slash if
// the base does not end in one.
QUrl SettingsScreenModel::legalUrl(const QString& baseUrl, const QString& path) { return QUrl(baseUrl + path); }

void SettingsScreenModel::setThemeMode(const QString& mode) {
  if (!_theme || mode == themeMode()) return;
  _theme->set(themeModeFromName(mode));
}

void SettingsScreenModel::setNotificationsEnabled(bool on) {
  if (!_notifications || on == notificationsEnabled()) return;
  _notifications->set(on);
}

void SettingsScreenModel::openLegal(const QString& path) { (void)openExternalUrl(legalUrl(_baseUrl, path)); }

void SettingsScreenModel::logout() { runLogout(); }

QCoro::Task<void> SettingsScreenModel::runLogout() {
  QPointer<SettingsScreenModel> self(this);
  QPointer<AuthController> auth = _auth;
  if (!auth || _signingOut) co_return;
  // Raised before the await, so a second press during the request stops at the test above.
  _signingOut = true;
  emit signingOutChanged();
  // Attached, so there is a container; the window that owns it may close
  // while the request runs.
  const ProviderContainer::Ref ref = _container->ref();
  bool done = false;
  try {
    co_await auth->logout();
    done = true;
  } catch (...) {
    // The token store failed: still signed in, the entry can be pressed again.
  }
  // Fetched from the local ref, not from _container, because the model and its members may be gone
  // after the await.
  ProviderContainer* container = ref.get();
  if (done && container) {
    // The settings modal goes with everything above the first page, even
    // when this screen is already gone.
    closeToFirstPage(container);
  }
  // Tested after the closing, which can itself destroy this screen. The flag is then lowered after
  // success and failure alike.
  if (!self) co_return;
  self->_signingOut = false;
  emit self->signingOutChanged();
}

void SettingsScreenModel::popToFirst() { closeToFirstPage(_container); }

void SettingsScreenModel::deletionAnswered(const QVariant& answer) {
  // The type is checked first because QVariant would also convert other values, such as the string
  // "true"; an empty answer does nothing.
  if (answer.typeId() == QMetaType::Bool && answer.toBool()) popToFirst();
}

}  // namespace zelvo
