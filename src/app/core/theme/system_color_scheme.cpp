/*
 * Works out whether the desktop prefers dark applications and keeps the answer as true, false or
 * unknown. On Windows start() reads the registry and then rereads it on theme-change events.
 * Elsewhere, in a build with D-Bus, it subscribes to the settings portal and asks it once, and
 * turns to GTK_THEME and the GTK settings files when the portal can't be reached, fails or has no
 * preference. Without D-Bus it goes straight to that fallback. Each path hands its result to
 * set(), which emits changed() only when the stored answer differs.
 */
#include "core/theme/system_color_scheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#ifdef ZELVO_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace zelvo {

#ifdef ZELVO_HAVE_DBUS
namespace {
// The signal subscription and the Read call in start() share these names, so both address the same
// portal object and interface.
const char* kPortalService = "org.freedesktop.portal.Desktop";
const char* kPortalPath = "/org/freedesktop/portal/desktop";
const char* kPortalInterface = "org.freedesktop.portal.Settings";
const char* kAppearance = "org.freedesktop.appearance";
const char* kColorScheme = "color-scheme";

// Read() wraps the value in one variant more than ReadOne() does.
uint unwrapUint(QVariant v) {
  while (v.metaType() == QMetaType::fromType<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v.toUInt();
}

// Without a session bus address libdbus may try to autolaunch a bus; that
// costs far more than the answer is worth.
bool sessionBusConfigured() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // The emptiness test matters: with no runtime directory the path would become "/bus" at the file
  // system root.
  return !runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/bus"));
}
}  // namespace

// Receives the portal's SettingChanged signal (QtDBus connects by slot name).
class PortalListener : public QObject {
  Q_OBJECT
 public:
  // The owner is also the QObject parent, so the listener is destroyed with it and _owner stays
  // valid for the listener's whole life.
  explicit PortalListener(SystemColorScheme* owner) : QObject(owner), _owner(owner) {}

 public slots:
  // The parameter types must match the SLOT() string in start(), which is looked up at run time,
  // not checked by the compiler.
  void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    // The portal sends this signal for other settings too, so both namespace and key have to
    // match.
    if (ns == QLatin1String(kAppearance) && key == QLatin1String(kColorScheme))
      _owner->set(SystemColorScheme::fromPortalValue(unwrapUint(value.variant())));
  }

 private:
  SystemColorScheme* _owner;
};
#endif

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent) {}

// Values other than 1 and 2 count as unknown, so a 3 gives nullopt just as 0 does.
std::optional<bool> SystemColorScheme::fromPortalValue(uint value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

// An explicit prefer-dark of 1 or true wins. Otherwise the theme name decides, even against a
// prefer-dark of 0: "=0" together with "Adwaita-dark" gives true. A prefer-dark that isn't set to
// dark means light only when no theme name is given. Text with neither key gives nullopt.
std::optional<bool> SystemColorScheme::fromGtkSettings(const QString& iniText) {
  static const QRegularExpression preferDark(
      QStringLiteral("^\\s*gtk-application-prefer-dark-theme\\s*=\\s*(\\S+)"),
      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  // The lazy group followed by \s*$ leaves trailing blanks out of the name, which would otherwise
  // defeat the "-dark" suffix test.
  static const QRegularExpression themeName(QStringLiteral("^\\s*gtk-theme-name\\s*=\\s*(.+?)\\s*$"),
                                            QRegularExpression::MultilineOption);
  const auto m = preferDark.match(iniText);
  if (m.hasMatch()) {
    const QString v = m.captured(1).toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true")) return true;
  }
  const auto t = themeName.match(iniText);
  if (t.hasMatch()) return t.captured(1).toLower().endsWith(QLatin1String("-dark"));
  if (m.hasMatch()) return false;
  return std::nullopt;
}

void SystemColorScheme::set(std::optional<bool> dark) {
  // Unknown and false are different here: a first answer of light goes from nullopt to false and
  // does emit changed().
  if (dark == _dark) return;
  // Stored before the signal, because slots read the new answer back through prefersDark().
  _dark = dark;
  emit changed();
}

void SystemColorScheme::start() {
  if (_started) return;
  // Set before any work, so a second call can't add another listener or event filter.
  _started = true;
#ifdef _WIN32
  readRegistry();
  // A filter on the application object sees the events of the objects in its thread, so no window
  // has to be known here.
  QCoreApplication::instance()->installEventFilter(this);
#elif defined(ZELVO_HAVE_DBUS)
  if (!sessionBusConfigured()) {
    readFallback();
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    readFallback();
    return;
  }
  // Subscribed before the value is read, so a change that happens between the two is still
  // delivered.
  bus.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath), QLatin1String(kPortalInterface),
              QStringLiteral("SettingChanged"), new PortalListener(this),
              SLOT(settingChanged(QString, QString, QDBusVariant)));
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                     QLatin1String(kPortalInterface), QStringLiteral("Read"));
  call << QLatin1String(kAppearance) << QLatin1String(kColorScheme);
  // The call gives up after 2000 ms; a timeout arrives as an error reply and ends in the fallback.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QVariant> reply = *w;
    // Deleted later, not at once, because the watcher is still emitting the signal that runs this
    // lambda.
    w->deleteLater();
    if (reply.isError()) {
      readFallback();
      return;
    }
    const uint value = unwrapUint(reply.value());
    if (value == 0) readFallback();  // "no preference": the desktop may still say
    else set(fromPortalValue(value));
  });
#else
  readFallback();
#endif
}

void SystemColorScheme::readFallback() {
#ifndef _WIN32
  // GTK_THEME has the form name:variant, as in "Adwaita:dark", and overrides the settings files,
  // so it is looked at first.
  if (qEnvironmentVariable("GTK_THEME").toLower().contains(QLatin1String(":dark"))) {
    set(true);
    return;
  }
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // The GTK 4 file comes first; the GTK 3 one counts only if the former can't be opened or has
  // neither key. If no file answers, set() is not called and the stored answer stays.
  for (const char* dir : {"gtk-4.0", "gtk-3.0"}) {
    QFile file(config + QLatin1Char('/') + QLatin1String(dir) + QStringLiteral("/settings.ini"));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const auto dark = fromGtkSettings(QString::fromUtf8(file.readAll()));
    if (dark) {
      set(dark);
      return;
    }
  }
#endif
}

#ifdef _WIN32
void SystemColorScheme::readRegistry() {
  QSettings personalize(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      QSettings::NativeFormat);
  // A value of 0 means dark and any other number light; a missing value is stored as unknown.
  const QVariant v = personalize.value(QStringLiteral("AppsUseLightTheme"));
  set(v.isValid() ? std::optional<bool>(v.toInt() == 0) : std::nullopt);
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event) {
  // Qt turns WM_SETTINGCHANGE "ImmersiveColorSet" into a theme change of the
  // windows; reading the value again is cheap.
  if (event->type() == QEvent::ThemeChange) readRegistry();
  // The base class returns false, so the event still reaches its receiver.
  return QObject::eventFilter(watched, event);
}
#endif

}  // namespace zelvo

#ifdef ZELVO_HAVE_DBUS
#include "system_color_scheme.moc"
#endif
