// The notification settings panel, headless.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_context.h"
#include "core/audio/sound_service.h"
#include "core/providers/platform_providers.h"
#include "core/settings/settings_notifiers.h"
#include "features/profile/presentation/settings/notification_settings.h"
#include "support/fake_audio_player.h"
#include "support/fake_secure_storage.h"

using zelvo::NotificationSettingsModel;
using zelvo::test::FakeAudioPlayback;
using zelvo::test::FakeSecureStorage;

// Loads the real panel from its QML file into a shown window and works it with mouse events. The
// container, the context and the sound service are real; only the secure store and the audio
// players are fakes, and the tests read the results from those.
class TestNotificationSettings : public QObject {
  Q_OBJECT

  QTemporaryDir _temp;
  std::shared_ptr<FakeSecureStorage> _store;
  std::unique_ptr<zelvo::ProviderContainer> _container;
  std::unique_ptr<zelvo::AppContext> _context;
  // Borrowed: the sound service owns the player. It is valid only while that service lives, and
  // init() sets it anew for each test.
  FakeAudioPlayback* _player = nullptr;
  std::unique_ptr<QQmlEngine> _engine;
  std::unique_ptr<QQuickWindow> _window;
  QQuickItem* _panel = nullptr;

  // Fills the store before creating the panel, because the saved choices are restored as the panel
  // comes up. Putting the values in directly leaves the write counter alone.
  void build(const QHash<QString, QString>& stored) {
    _store->values = stored;
    QQmlComponent component(_engine.get(), QUrl("qrc:/qt/qml/Zelvo/features/profile/presentation/settings/NotificationSettings.qml"));
    _panel = qobject_cast<QQuickItem*>(component.create());
    QVERIFY2(_panel, qPrintable(component.errorString()));
    _panel->setParentItem(_window->contentItem());
    _panel->setWidth(360);
    QCoreApplication::processEvents();  // the restores
    QVERIFY(QTest::qWaitForWindowExposed(_window.get(), zelvo::test::deadline(5000)));
  }

  // Through the visual tree: Repeater delegates are not QObject children.
  static QQuickItem* find(QQuickItem* root, const QString& name) {
    // Searches depth first, starting with the root itself, and returns the first match or null.
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
      if (QQuickItem* found = find(child, name)) return found;
    return nullptr;
  }
  // A missing item ends the whole run with its name, so callers can use the result without a null
  // check.
  QQuickItem* item(const QString& name) const {
    QQuickItem* found = find(_panel, name);
    if (!found) qFatal("no item %s", qPrintable(name));
    return found;
  }
  // The grid's parent is the part that is dimmed and disabled while notifications are off.
  QQuickItem* content() const { return item("soundGrid")->parentItem(); }
  // Scene coordinates are the window's own, so the event takes the same way as a user's click and
  // a disabled item does not react to it.
  void click(QQuickItem* target) {
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, centre.toPoint());
  }
  // Lets the store write and the render of a sound finish.
  void waitForPlays(int count) { QTRY_COMPARE_WITH_TIMEOUT(_player->calls.size(), count, 10000); }
  zelvo::NotificationsNotifier& notifications() { return _container->read(zelvo::notificationsEnabledProvider); }

 private slots:
  // Sends temporary files to a folder of this test's own, which is removed along with the test
  // object.
  void initTestCase() { qputenv("TMPDIR", _temp.path().toUtf8()); }

  void init() {
    _store = std::make_shared<FakeSecureStorage>();
    _container = std::make_unique<zelvo::ProviderContainer>();
    // The fakes go in before the context and the panel exist, so nothing can read the real store
    // first.
    _container->overrideValue<zelvo::platform::SecureStorage>(zelvo::secureStorageProvider, _store);
    auto player = std::make_unique<FakeAudioPlayback>();
    // Taken before the move below, after which the unique_ptr is empty.
    _player = player.get();
    auto service = std::make_shared<zelvo::SoundService>(std::move(player), std::make_unique<FakeAudioPlayback>());
    _container->overrideValue(zelvo::soundServiceProvider, service);
    _context = std::make_unique<zelvo::AppContext>(_container.get());
    zelvo::AppContext::setInstance(_context.get());
    _engine = std::make_unique<QQmlEngine>();
    _engine->addImportPath("qrc:/qt/qml");
    _window = std::make_unique<QQuickWindow>();
    _window->resize(400, 400);
    _window->show();
  }

  void cleanup() {
    // The item made by create() belongs to the test, and setParentItem sets only the visual
    // parent, so it is deleted by hand. The rest goes in reverse order of init(), users before
    // what they use.
    delete _panel;
    _panel = nullptr;
    _window.reset();
    _engine.reset();
    // The instance is global; clearing it first leaves no pointer to a destroyed context.
    zelvo::AppContext::setInstance(nullptr);
    _context.reset();
    _container.reset();
  }

  void showsTheStoredChoice() {
    build({{"notification_sound", "chord"}, {"notification_volume", "0.35"}});
    QCOMPARE(item("volumeText")->property("text").toString(), "35%");
    QCOMPARE(item("volumeSlider")->property("value").toDouble(), 0.35);
    QCOMPARE(item("soundChip_chord")->property("selected").toBool(), true);
    QCOMPARE(item("soundChip_glass")->property("selected").toBool(), false);
    QCOMPARE(item("soundChip_bass")->property("label").toString(), "Бас");
    // No on/off value was stored, so this also shows that notifications are on by default.
    QCOMPARE(content()->opacity(), 1.0);
  }

  void unknownStoredSoundSelectsGlass() {
    build({{"notification_sound", "ring_incoming"}});
    QCOMPARE(item("soundChip_glass")->property("selected").toBool(), true);
  }

  void chipsAreLaidOutTwoPerRow() {
    build({});
    QQuickItem* glass = item("soundChip_glass");
    QQuickItem* pop = item("soundChip_pop");
    QQuickItem* marimba = item("soundChip_marimba");
    // With a width of 360 and a gap of 6, a chip is 177 wide and about 49.2 high. The second chip
    // then starts at x = 183, and marimba opens the second row at about y = 55.2.
    QCOMPARE(glass->width(), (360 - 6) / 2.0);
    QCOMPARE(glass->height(), glass->width() / 3.6);
    QCOMPARE(pop->x(), glass->width() + 6);
    QCOMPARE(marimba->y(), glass->height() + 6);
  }

  void offMeansDimmedAndDeaf() {
    build({{"notifications_enabled", "false"}});
    QCOMPARE(content()->opacity(), 0.5);
    QVERIFY(!content()->isEnabled());

    // The clicks are really sent; it is the disabled content that must swallow them.
    click(item("soundChip_pop"));
    click(item("testSoundButton"));
    click(item("volumeSlider"));
    QCoreApplication::processEvents();
    QCOMPARE(_store->writes, 0);
    QVERIFY(_player->calls.isEmpty());
    QCOMPARE(item("soundChip_glass")->property("selected").toBool(), true);

    // Turned on from the settings screen: live at once.
    QCoro::waitFor(notifications().set(true));
    QCOMPARE(content()->opacity(), 1.0);
    click(item("soundChip_pop"));
    waitForPlays(1);
    QCOMPARE(_store->values.value("notification_sound"), "pop");
    QVERIFY(_player->calls[0].source.endsWith("/zelvo_sounds/pop.wav"));
    QCOMPARE(item("soundChip_pop")->property("selected").toBool(), true);
  }

  void selectedChipIsStoredAndPlayedAgain() {
    build({{"notification_sound", "marimba"}, {"notification_volume", "0.5"}});
    // The count before the click, so that only the click's own write is measured. One write
    // follows although the chip was already selected.
    const int writes = _store->writes;
    click(item("soundChip_marimba"));
    waitForPlays(1);
    QCOMPARE(_store->writes, writes + 1);
    QVERIFY(_player->calls[0].source.endsWith("/marimba.wav"));
    QCOMPARE(_player->calls[0].value, 0.5);
  }

  // Selection changes row by row: the chips stay, so their fill can animate.
  void chipsSurviveAChange() {
    build({});
    QQuickItem* glass = item("soundChip_glass");
    QQuickItem* pop = item("soundChip_pop");
    click(pop);
    waitForPlays(1);
    // A second kind of change, this time of the volume, which must not rebuild the chips either.
    _container->read(zelvo::notificationVolumeProvider).preview(0.3);
    // Compares addresses: a rebuilt row would hold a different item under the same name.
    QCOMPARE(item("soundChip_glass"), glass);
    QCOMPARE(item("soundChip_pop"), pop);
    QCOMPARE(glass->property("selected").toBool(), false);
    QCOMPARE(pop->property("selected").toBool(), true);
    QCOMPARE(item("volumeText")->property("text").toString(), "30%");
  }

  void testButtonPlaysTheCurrentSound() {
    build({{"notification_sound", "bass"}, {"notification_volume", "0.25"}});
    click(item("testSoundButton"));
    waitForPlays(1);
    QVERIFY(_player->calls[0].source.endsWith("/bass.wav"));
    QCOMPARE(_player->calls[0].value, 0.25);
    // Trying the sound out must leave the stored settings untouched.
    QCOMPARE(_store->writes, 0);
  }

  void releasingTheSliderStoresAndPlays() {
    build({{"notification_sound", "pulse"}});
    QQuickItem* slider = item("volumeSlider");
    const QPoint quarter = slider->mapToScene(QPointF(slider->width() / 4, slider->height() / 2)).toPoint();
    QTest::mousePress(_window.get(), Qt::LeftButton, {}, quarter);
    // The press falls on a whole pixel, so the value is only close to 0.25. The later checks
    // therefore use the value read here.
    const double pressed = slider->property("value").toDouble();
    QVERIFY(qAbs(pressed - 0.25) < 0.05);
    QCOMPARE(_store->writes, 0);  // dragging stores nothing
    QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, quarter);
    waitForPlays(1);
    QCOMPARE(_store->values.value("notification_volume").toDouble(), pressed);
    QCOMPARE(_player->calls[0].value, pressed);
    QVERIFY(_player->calls[0].source.endsWith("/pulse.wav"));
    QCOMPARE(item("volumeText")->property("text").toString(), NotificationSettingsModel::percentText(pressed));
  }

  void percent_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << 0.8 << "80%";
    // 0.125 is exact in binary, so this is a true half: 12.5 becomes 13.
    QTest::newRow("half rounds up") << 0.125 << "13%";
    QTest::newRow("silent") << 0.0 << "0%";
    QTest::newRow("full") << 1.0 << "100%";
  }
  void percent() {
    QFETCH(double, volume);
    QFETCH(QString, text);
    QCOMPARE(NotificationSettingsModel::percentText(volume), text);
  }
};

QTEST_MAIN(TestNotificationSettings)
#include "tst_notification_settings.moc"
