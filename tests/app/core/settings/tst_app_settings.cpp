/*
 * Tests how app settings are turned into stored text and back, and how the holders built on them
 * behave when the store is slow, failing or absent. SettingsStorage reads odd text as a default,
 * or as no bounds, rather than failing on it. A holder starts from its default when its provider
 * is first read, restores the stored value after that, and lets a change by the user win over the
 * restore. The tests reach both through a ProviderContainer whose secure storage is overridden, so
 * the override has to come before the first read.
 */
#include <QtTest>
#include <optional>

#include <qcoro/qcorosignal.h>

#include "core/providers/platform_providers.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_notifiers.h"
#include "support/fake_secure_storage.h"

using zelvo::SettingsStorage;
using zelvo::ThemeMode;
using zelvo::test::FakeSecureStorage;
using Text = std::optional<QString>;

namespace {

// A store whose reads wait until the test opens the gate: the restore is
// still on its way while the user acts.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

class SlowSecureStorage final : public zelvo::platform::SecureStorage {
 public:
  FakeSecureStorage inner;
  Gate gate;
  // A read waits for an opened() sent after the read began, so the gate has to be opened once the
  // reads are under way. Writes go straight to inner and finish with the gate still shut.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    co_await qCoro(&gate, &Gate::opened);
    co_return co_await inner.read(key);
  }
  QCoro::Task<void> write(QString key, QString value) override { return inner.write(key, value); }
  QCoro::Task<void> remove(QString key) override { return inner.remove(key); }
};

// Gives the empty value the type Text, which a data row has to match; std::nullopt by itself has a
// type of its own.
Text absent() { return std::nullopt; }

// True when the task ends with a PlatformError (QCoro::waitFor cannot carry one).
template <class T>
QCoro::Task<bool> failsWithPlatformError(QCoro::Task<T> task) {
  // Only a PlatformError counts as the expected failure; another exception leaves this task as it
  // came.
  try {
    co_await task;
  } catch (const zelvo::platform::PlatformError&) {
    co_return true;
  }
  co_return false;
}

}  // namespace

// Qt Test keeps data columns as meta types, so addColumn and QFETCH need these types declared.
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(ThemeMode)
Q_DECLARE_METATYPE(std::optional<QRectF>)

class TestAppSettings : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeSecureStorage> _store;
  std::unique_ptr<zelvo::ProviderContainer> _container;

  template <class T>
  T& read(const zelvo::Provider<T>& provider) {
    return _container->read(provider);
  }
  // Lets the restores that were started finish.
  static void settle() { QCoreApplication::processEvents(); }

 private slots:
  // Qt Test runs this before each test function and each data row, so no stored value or holder
  // carries over. Tests that need other stored values set them before they first read a holder,
  // since that read starts the restore.
  void init() {
    _store = std::make_shared<FakeSecureStorage>();
    _container = std::make_unique<zelvo::ProviderContainer>();
    _container->overrideValue<zelvo::platform::SecureStorage>(zelvo::secureStorageProvider, _store);
  }

  // Names match in exact case: "Dark" gives System, just as an empty or absent value does.
  void themeMode_data() {
    QTest::addColumn<Text>("stored");
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("absent") << absent() << ThemeMode::System;
    QTest::newRow("light") << Text("light") << ThemeMode::Light;
    QTest::newRow("dark") << Text("dark") << ThemeMode::Dark;
    QTest::newRow("system") << Text("system") << ThemeMode::System;
    QTest::newRow("capital") << Text("Dark") << ThemeMode::System;
    QTest::newRow("empty") << Text("") << ThemeMode::System;
  }
  void themeMode() {
    QFETCH(Text, stored);
    QFETCH(ThemeMode, mode);
    QCOMPARE(SettingsStorage::parseThemeMode(stored), mode);
  }

  // Notifications stay on unless the text is exactly "false", so a damaged value cannot silence
  // them.
  void notificationsEnabled_data() {
    QTest::addColumn<Text>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("absent") << absent() << true;
    QTest::newRow("false") << Text("false") << false;
    QTest::newRow("true") << Text("true") << true;
    QTest::newRow("0") << Text("0") << true;
    QTest::newRow("no") << Text("no") << true;
    QTest::newRow("empty") << Text("") << true;
    QTest::newRow("False") << Text("False") << true;
  }
  void notificationsEnabled() {
    QFETCH(Text, stored);
    QFETCH(bool, enabled);
    QCOMPARE(SettingsStorage::parseNotificationsEnabled(stored), enabled);
  }

  // A ring tone, a name in another case and an absent value all give the default, "glass".
  void sound_data() {
    QTest::addColumn<Text>("stored");
    QTest::addColumn<QString>("id");
    QTest::newRow("absent") << absent() << "glass";
    QTest::newRow("known") << Text("marimba") << "marimba";
    QTest::newRow("ring tone") << Text("ring_incoming") << "glass";
    QTest::newRow("ring kind") << Text("incoming") << "glass";
    QTest::newRow("other case") << Text("Bass") << "glass";
  }
  void sound() {
    QFETCH(Text, stored);
    QFETCH(QString, id);
    QCOMPARE(SettingsStorage::parseSound(stored), id);
  }

  // Numbers are brought into the range 0 to 1, so 1.5 gives 1.0 and -3 gives 0.0. Text without a
  // usable number, "nan" included, gives the default 0.8 instead of a limit.
  void volume_data() {
    QTest::addColumn<Text>("stored");
    QTest::addColumn<double>("volume");
    QTest::newRow("absent") << absent() << 0.8;
    QTest::newRow("plain") << Text("0.35") << 0.35;
    QTest::newRow("too loud") << Text("1.5") << 1.0;
    QTest::newRow("negative") << Text("-3") << 0.0;
    QTest::newRow("words") << Text("loud") << 0.8;
    QTest::newRow("empty") << Text("") << 0.8;
    QTest::newRow("blanks around") << Text(" 0.5 ") << 0.5;
    QTest::newRow("exponent") << Text("5e-1") << 0.5;
    QTest::newRow("not a number") << Text("nan") << 0.8;
  }
  void volume() {
    QFETCH(Text, stored);
    QFETCH(double, volume);
    QCOMPARE(SettingsStorage::parseVolume(stored), volume);
  }

  // The parts are left, top, width and height; blanks around them are dropped and a negative
  // position is kept. One bad, missing or extra part voids the whole text, so bounds are never
  // half restored.
  void windowBounds_data() {
    QTest::addColumn<Text>("stored");
    QTest::addColumn<std::optional<QRectF>>("bounds");
    QTest::newRow("absent") << absent() << std::optional<QRectF>();
    QTest::newRow("four") << Text("120.0,80.0,1100.0,760.0") << std::optional(QRectF(120, 80, 1100, 760));
    QTest::newRow("blanks") << Text(" -8.5 , 0,1920 ,1040 ") << std::optional(QRectF(-8.5, 0, 1920, 1040));
    QTest::newRow("three") << Text("1,2,3") << std::optional<QRectF>();
    QTest::newRow("five") << Text("1,2,3,4,5") << std::optional<QRectF>();
    QTest::newRow("one word") << Text("1,2,wide,4") << std::optional<QRectF>();
    QTest::newRow("empty part") << Text("1,2,,4") << std::optional<QRectF>();
    QTest::newRow("empty") << Text("") << std::optional<QRectF>();
  }
  void windowBounds() {
    QFETCH(Text, stored);
    QFETCH(std::optional<QRectF>, bounds);
    QCOMPARE(SettingsStorage::parseWindowBounds(stored), bounds);
  }

  // Whole numbers keep one decimal place and a million is written without an exponent. Other
  // values get the fewest digits that read back as the same number, which for 0.1 + 0.2 takes 17.
  void numberText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1.0 << "1.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("fraction") << 0.35 << "0.35";
    QTest::newRow("default") << 0.8 << "0.8";
    QTest::newRow("whole") << 1100.0 << "1100.0";
    QTest::newRow("negative") << -8.0 << "-8.0";
    QTest::newRow("million") << 1e6 << "1000000.0";
    QTest::newRow("shortest") << 0.1 + 0.2 << "0.30000000000000004";
  }
  void numberText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(SettingsStorage::formatNumber(value), text);
    // QCOMPARE allows doubles a small tolerance, so the exact digits rest on the text check above.
    QCOMPARE(text.toDouble(), value);
  }

  void roundTrip() {
    const SettingsStorage& storage = read(zelvo::settingsStorageProvider);
    QCoro::waitFor(storage.writeThemeMode(ThemeMode::Dark));
    QCoro::waitFor(storage.writeNotificationsEnabled(false));
    QCoro::waitFor(storage.writeSound("pulse"));
    QCoro::waitFor(storage.writeVolume(0.35));
    // Given by two corners but stored with its size: 1220 - 120 makes the width 1100 and 840 - 80
    // the height 760.
    QCoro::waitFor(storage.writeWindowBounds(QRectF(QPointF(120, 80), QPointF(1220, 840))));

    QCOMPARE(_store->values.value("theme_mode"), "dark");
    QCOMPARE(_store->values.value("notifications_enabled"), "false");
    QCOMPARE(_store->values.value("notification_sound"), "pulse");
    QCOMPARE(_store->values.value("notification_volume"), "0.35");
    QCOMPARE(_store->values.value("window_bounds"), "120.0,80.0,1100.0,760.0");

    QCOMPARE(QCoro::waitFor(storage.readThemeMode()), ThemeMode::Dark);
    QCOMPARE(QCoro::waitFor(storage.readNotificationsEnabled()), false);
    QCOMPARE(QCoro::waitFor(storage.readSound()), "pulse");
    QCOMPARE(QCoro::waitFor(storage.readVolume()), 0.35);
    QCOMPARE(QCoro::waitFor(storage.readWindowBounds()), std::optional(QRectF(120, 80, 1100, 760)));
  }

  // Writing stores the value as given and reading corrects it: 1.5 stays "1.5" in the store but
  // comes back as 1.0, and the ring tone comes back as "glass". A caller that wants a valid value
  // in the store has to limit it first, as the volume holder does in commit().
  void writesAreUnchecked() {
    const SettingsStorage& storage = read(zelvo::settingsStorageProvider);
    QCoro::waitFor(storage.writeSound("ring_outgoing"));
    QCoro::waitFor(storage.writeVolume(1.5));
    QCOMPARE(_store->values.value("notification_sound"), "ring_outgoing");
    QCOMPARE(_store->values.value("notification_volume"), "1.5");
    QCOMPARE(QCoro::waitFor(storage.readSound()), "glass");
    QCOMPARE(QCoro::waitFor(storage.readVolume()), 1.0);
  }

  void holdersStartFromTheDefaults() {
    auto& theme = read(zelvo::themeModeProvider);
    auto& enabled = read(zelvo::notificationsEnabledProvider);
    auto& sound = read(zelvo::notificationSoundProvider);
    auto& volume = read(zelvo::notificationVolumeProvider);
    settle();
    QCOMPARE(theme.state(), ThemeMode::System);
    QCOMPARE(theme.modeName(), "system");
    QCOMPARE(enabled.state(), true);
    QCOMPARE(sound.state(), "glass");
    QCOMPARE(volume.state(), 0.8);
    QCOMPARE(&read(zelvo::themeModeProvider), &theme);  // one for the whole run
  }

  void holdersRestoreTheStoredValues() {
    _store->values = {{"theme_mode", "light"},
                      {"notifications_enabled", "false"},
                      {"notification_sound", "bass"},
                      {"notification_volume", "0.25"}};
    auto& theme = read(zelvo::themeModeProvider);
    QSignalSpy themeChanged(&theme, &zelvo::ThemeModeNotifier::changed);
    settle();
    QCOMPARE(theme.state(), ThemeMode::Light);
    // These three holders are first read here, after settle(), so their stored values have to be
    // there at the first look.
    QCOMPARE(read(zelvo::notificationsEnabledProvider).state(), false);
    QCOMPARE(read(zelvo::notificationSoundProvider).state(), "bass");
    QCOMPARE(read(zelvo::notificationVolumeProvider).state(), 0.25);
    // The restore may be over before the spy is attached, so no signal at all is accepted too.
    QVERIFY(themeChanged.count() <= 1);
  }

  void restoreNeverOverwritesTheUsersChange() {
    auto slow = std::make_shared<SlowSecureStorage>();
    slow->inner.values = {{"theme_mode", "dark"}, {"notification_volume", "0.2"}, {"notification_sound", "pop"}};
    // Starts over with a new container, so that the holders below are created on the slow store
    // and not on the one from init().
    _container = std::make_unique<zelvo::ProviderContainer>();
    _container->overrideValue<zelvo::platform::SecureStorage>(zelvo::secureStorageProvider, slow);

    auto& theme = read(zelvo::themeModeProvider);
    auto& volume = read(zelvo::notificationVolumeProvider);
    auto& sound = read(zelvo::notificationSoundProvider);
    QCOMPARE(theme.state(), ThemeMode::System);  // the restore is still on its way

    // A full set() and a mere preview() both count as the user's change, and the restore must
    // respect either. Waiting for set() is possible here because only reads are held by the gate.
    QCoro::waitFor(theme.set(ThemeMode::Light));
    volume.preview(0.6);
    emit slow->gate.opened();
    settle();

    QCOMPARE(theme.state(), ThemeMode::Light);
    QCOMPARE(slow->inner.values.value("theme_mode"), "light");
    QCOMPARE(volume.state(), 0.6);
    QCOMPARE(sound.state(), "pop");  // untouched by the user: restored
  }

  void previewShowsCommitStores() {
    auto& volume = read(zelvo::notificationVolumeProvider);
    settle();
    QSignalSpy changed(&volume, &zelvo::NotificationVolumeNotifier::changed);
    // 1.2 is cut to 1.0 and announced with one signal, while the store sees no write until
    // commit().
    volume.preview(1.2);
    QCOMPARE(volume.state(), 1.0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_store->writes, 0);
    QCoro::waitFor(volume.commit(0.35));
    QCOMPARE(volume.state(), 0.35);
    QCOMPARE(_store->values.value("notification_volume"), "0.35");
    // commit() limits the value before storing it, so -1 reaches the store as "0.0".
    QCoro::waitFor(volume.commit(-1));
    QCOMPARE(_store->values.value("notification_volume"), "0.0");
  }

  void settersApplyThenStore() {
    auto& enabled = read(zelvo::notificationsEnabledProvider);
    auto& sound = read(zelvo::notificationSoundProvider);
    settle();
    QSignalSpy changed(&enabled, &zelvo::NotificationsNotifier::changed);
    // The task is kept and not yet waited for. A QCoro task runs up to its first suspension when
    // called, and the new state and its signal have to be there by then.
    auto task = enabled.set(false);
    QCOMPARE(enabled.state(), false);  // before the write completes
    QCOMPARE(changed.count(), 1);
    QCoro::waitFor(task);
    QCOMPARE(_store->values.value("notifications_enabled"), "false");

    // The same sound again is stored again.
    QCoro::waitFor(sound.set("glass"));
    QCoro::waitFor(sound.set("glass"));
    // One write for enabled and two for sound, although "glass" was already its value.
    QCOMPARE(_store->writes, 3);
  }

  void failingStoreKeepsTheRunsValues() {
    _store->failReads = true;
    _store->failWrites = true;
    auto& theme = read(zelvo::themeModeProvider);
    auto& volume = read(zelvo::notificationVolumeProvider);
    settle();
    QCOMPARE(theme.state(), ThemeMode::System);
    // set() and commit() have to keep a failed write to themselves, as they are waited for
    // directly here and not through failsWithPlatformError. The chosen value then lasts in the
    // holder only.
    QCoro::waitFor(theme.set(ThemeMode::Dark));
    QCoro::waitFor(volume.commit(0.5));
    QCOMPARE(theme.state(), ThemeMode::Dark);
    QCOMPARE(volume.state(), 0.5);
    QVERIFY(_store->values.isEmpty());
  }

  void withoutAStoreEverythingStaysInMemory() {
    _container = std::make_unique<zelvo::ProviderContainer>();
    _container->overrideValue<zelvo::platform::SecureStorage>(zelvo::secureStorageProvider, nullptr);
    auto& enabled = read(zelvo::notificationsEnabledProvider);
    settle();
    QCOMPARE(enabled.state(), true);
    QCoro::waitFor(enabled.set(false));
    QCOMPARE(enabled.state(), false);
    const SettingsStorage& storage = read(zelvo::settingsStorageProvider);
    // The holder hides the missing store, but SettingsStorage does not: reading and writing
    // through it both end with a PlatformError, which its direct callers have to handle.
    QVERIFY(QCoro::waitFor(failsWithPlatformError(storage.readWindowBounds())));
    QVERIFY(QCoro::waitFor(failsWithPlatformError(storage.writeVolume(0.5))));
  }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
