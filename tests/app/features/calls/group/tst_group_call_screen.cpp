// The group call page in the client's window, offscreen, over the media fake
// and the local service: the tiles and count, the controls while sharing,
// closing by itself once and leaving before it closes.
#include <QQuickItem>
#include <QWheelEvent>
#include <QtTest>

#include "app/app_context.h"
#include "core/navigation/router.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/group/group_call_controller.h"
#include "local_service/local_service.h"
#include "local_service/routes/group_calls.h"
#include "local_service/state/conversation_store.h"
#include "support/call_window_test.h"
#include "support/fake_webrtc.h"
#include "support/group_call_tiles.h"

using namespace zelvo;
namespace group_calls = local_service::group_calls;

namespace {
constexpr qint64 kMe = 1;
}

class GroupCallScreenTest : public QObject, test::CallWindowTest {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  std::shared_ptr<test::FakeWebRtc> _webrtc;
  qint64 _group = 0;

  void open(QSize size) {
    _webrtc = std::make_shared<test::FakeWebRtc>();
    _webrtc->desktopSources = {platform::DesktopSource{"screen:0", "Экран", platform::DesktopSourceKind::Screen, {}}};
    auto webrtc = _webrtc;
    openSignedIn(*_service, kMe, size,
                 [webrtc](ProviderContainer& c) { c.overrideValue<platform::WebRtc>(webRtcProvider, webrtc); });
    if (QTest::currentTestFailed()) return;
    local_service::DemoConversation c;
    c.type = "group";
    c.name = "Вечерний созвон";
    for (qint64 id = 1; id <= 6; ++id) c.members.append(local_service::DemoMember{id});
    _group = _service->state().conversations.addConversation(std::move(c)).id;
  }
  GroupCallController& calls() { return _client->container.read(groupCallControllerProvider); }

  // The conversation, then the call page over it, with others already in the room.
  void enter(const QList<qint64>& others) {
    group_calls::setRoom(*_service, _group, others);
    _client->router().push(QStringLiteral("/chats/%1").arg(_group));
    calls().join(_group, "Вечерний созвон");
    _client->router().push(QStringLiteral("/group-call/%1").arg(_group));
    QTRY_VERIFY(calls().heartbeatRunning());
    QTRY_COMPARE(int(calls().state().peers.size()), int(others.size()));
    QTRY_VERIFY(shown("GroupCallScreen"));
    QTest::qWait(600);  // the page's entrance
  }
  // The room now holds these others besides the user; their tiles follow.
  void grow(const QList<qint64>& others) {
    group_calls::setRoom(*_service, _group, QList<qint64>{kMe} + others);
    QTRY_COMPARE_WITH_TIMEOUT(int(calls().state().peers.size()), int(others.size()), 10000);
  }
  test::GroupCallTiles tiles() { return test::GroupCallTiles::of(_client->window); }
  QList<QQuickItem*> findAll(const QString& name) {
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == name && item->isVisible()) out << item;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(_client->window.contentItem());
    return out;
  }
  void gesture(const QString& how) {
    if (how == "escape") {
      QTest::keyClick(&_client->window, Qt::Key_Escape);
    } else if (how == "alt-left") {
      QTest::keyClick(&_client->window, Qt::Key_Left, Qt::AltModifier);
    } else if (how == "back-key") {
      QTest::keyClick(&_client->window, Qt::Key_Back);
    } else if (how == "mouse-back") {
      const QPoint at = shown("groupCallTitle")->mapToScene(QPointF(20, 10)).toPoint();
      QTest::mouseClick(&_client->window, Qt::BackButton, {}, at);
    } else {
      click(how);
    }
  }
  bool inRoom() {
    for (const QJsonValue& v : group_calls::participants(*_service, _group))
      if (v.toObject()["id"].toInteger() == kMe) return true;
    return false;
  }

 private slots:
  void initTestCase() {
    prepareApplication();
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
  }
  void cleanup() { _client.reset(); }
  void cleanupTestCase() { _service.reset(); }

  // Everyone's tile lies inside the window, under the title bar and above
  // the control bar, at a readable size, the others before the own tile:
  // from one to six people, in a wide and a narrow window, as people join.
  void everyoneInsideTheWindow_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1100, 760);
    QTest::newRow("narrow") << QSize(380, 720);
  }
  void everyoneInsideTheWindow() {
    QFETCH(QSize, size);
    open(size);
    enter({});
    QQuickItem* grid = shown("groupCallGrid");
    QList<qint64> others;
    for (int people = 1; people <= 6; ++people) {
      if (people > 1) grow(others << qint64(people));
      const QString at = QStringLiteral("%1 people").arg(people);
      QCOMPARE(shown("groupCallCount")->property("text").toString(), QStringLiteral("%1 в звонке").arg(people));
      QTRY_VERIFY2(tiles().peers.size() == people - 1, qPrintable(at));
      QTRY_VERIFY2(tiles().misplaced(_client->window).isEmpty(),
                   qPrintable(at + ": " + tiles().misplaced(_client->window)));
      QStringList names;
      for (const GroupPeer& p : calls().state().peers) names << p.name;
      QCOMPARE(tiles().peerLabels(), names);
      QCOMPARE(tiles().own->property("label").toString(), QString("Вы"));
      // All in view: nothing to scroll to.
      QVERIFY2(grid->property("contentHeight").toDouble() <= grid->height(), qPrintable(at));
    }
    // The same people in the other window's shape, at once.
    _client->window.resize(size.width() > 600 ? QSize(380, 720) : QSize(1100, 760));
    QTRY_VERIFY2(tiles().misplaced(_client->window).isEmpty(), qPrintable(tiles().misplaced(_client->window)));
  }

  // A window too short for six readable tiles: they keep a readable size and
  // the grid scrolls, its last row clear of the control bar at the end.
  void scrollsOnlyBelowReadable() {
    open(QSize(380, 420));
    enter({2, 3, 4, 5, 6});
    QTRY_COMPARE(int(tiles().peers.size()), 5);
    QQuickItem* grid = shown("groupCallGrid");
    const double contentHeight = grid->property("contentHeight").toDouble();
    QVERIFY(contentHeight > grid->height());
    const test::GroupCallTiles t = tiles();
    for (QQuickItem* tile : t.peers) QVERIFY(tile->width() >= 160 && tile->height() >= 120);
    QVERIFY(t.own->width() >= 160 && t.own->height() >= 120);
    auto contentY = [grid] { return grid->property("contentY").toDouble(); };
    const QPoint over = grid->mapToScene(QPointF(grid->width() / 2, 40)).toPoint();
    QWheelEvent wheel(over, _client->window.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&_client->window, &wheel);
    QTRY_VERIFY(contentY() > 0);
    grid->setProperty("contentY", contentHeight - grid->height());
    QQuickItem* controls = shown("groupCallControls");
    const QRectF bar = test::GroupCallTiles::rect(controls);
    const QRectF last = test::GroupCallTiles::rect(t.own);
    QVERIFY2(last.bottom() <= bar.top(), qPrintable(QString::number(last.bottom()) + " " + QString::number(bar.top())));

    // Taller, the same six fit and nothing scrolls.
    _client->window.resize(380, 720);
    QTRY_VERIFY2(tiles().misplaced(_client->window).isEmpty(), qPrintable(tiles().misplaced(_client->window)));
    QTRY_VERIFY(grid->property("contentHeight").toDouble() <= grid->height());
  }

  // 8 px between the round buttons and 12 before the hang-up, with the
  // camera shown and while the screen is shared (camera hidden).
  void controlBarGaps() {
    open(QSize(900, 700));
    enter({2});
    auto gaps = [&](const QStringList& names) {
      QList<qreal> out;
      for (int i = 1; i < names.size(); ++i) {
        QQuickItem* a = shown(names[i - 1]);
        QQuickItem* b = shown(names[i]);
        out << b->mapToScene(QPointF(0, 0)).x() - a->mapToScene(QPointF(a->width(), 0)).x();
      }
      return out;
    };
    QTest::qWait(50);
    QCOMPARE(gaps({"groupMic", "groupCamera", "groupScreen", "hangupPill"}), (QList<qreal>{8, 8, 12}));
    click("groupScreen");
    click("sourceTile_0");
    QTRY_VERIFY(calls().state().sharingScreen);
    QTRY_VERIFY(!_client->find("groupCamera")->isVisible());
    QTest::qWait(50);
    QCOMPARE(gaps({"groupMic", "groupScreen", "hangupPill"}), (QList<qreal>{8, 12}));
  }

  // The screen button opens the source picker; cancelling shares nothing,
  // a chosen source is shared.
  void controlsWhileSharing() {
    open(QSize(900, 700));
    enter({2});
    QVERIFY(shown("groupCamera"));
    _webrtc->desktopSources.append(platform::DesktopSource{"window:7", "Окно", platform::DesktopSourceKind::Window, {}});
    click("groupScreen");
    shown("sourceTile_1");
    click("sourcesCancel");
    QTRY_VERIFY(!_client->find("screenSourcePicker")->isVisible());
    QTest::qWait(100);
    QVERIFY(!calls().state().sharingScreen);
    click("groupScreen");
    click("sourceTile_1");
    QTRY_VERIFY(calls().state().sharingScreen);
    QVERIFY(!_client->find("screenSourcePicker")->isVisible());
    QCOMPARE(_webrtc->displayMediaRequests.last().video->deviceId, QString("window:7"));
    QTRY_VERIFY(!_client->find("groupCamera")->isVisible());
    QCOMPARE(_client->find("groupScreen")->property("iconName").toString(), QString("screen-off"));
    QCOMPARE(_client->find("groupScreen")->property("tooltip").toString(), QString("Остановить показ экрана"));
    click("groupScreen");
    QTRY_VERIFY(!calls().state().sharingScreen);
    QVERIFY(shown("groupCamera"));
  }

  void closesItselfOnce() {
    open(QSize(900, 700));
    enter({2});
    const QString conversation = QStringLiteral("/chats/%1").arg(_group);
    calls().leave();  // as a failed join would
    QTRY_COMPARE(_client->router().location(), conversation);
    QTest::qWait(300);
    QCOMPARE(_client->router().location(), conversation);  // the conversation stays
  }

  // The page's arrow, the hang-up and every back gesture of the app leave
  // the call before the page closes, and close this page only.
  void leaveBeforeClosing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("back arrow") << "groupCallBack";
    QTest::newRow("hang-up") << "groupHangup";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+Left") << "alt-left";
    QTest::newRow("Back key") << "back-key";
    QTest::newRow("mouse back button") << "mouse-back";
  }
  void leaveBeforeClosing() {
    QFETCH(QString, how);
    open(QSize(900, 700));
    enter({2});
    QVERIFY(inRoom());
    gesture(how);
    QTRY_COMPARE(_client->router().location(), QStringLiteral("/chats/%1").arg(_group));
    QVERIFY(!calls().state().isHeld());
    QTRY_VERIFY(!inRoom());
    QTest::qWait(300);
    QCOMPARE(_client->router().location(), QStringLiteral("/chats/%1").arg(_group));
  }

  // With the source picker open, a back gesture closes the picker and the
  // call goes on; the next one leaves.
  void backClosesThePickerFirst_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+Left") << "alt-left";
    QTest::newRow("mouse back button") << "mouse-back";
  }
  void backClosesThePickerFirst() {
    QFETCH(QString, how);
    open(QSize(900, 700));
    enter({2});
    click("groupScreen");
    shown("sourceTile_0");
    gesture(how);
    QTRY_VERIFY(!_client->find("screenSourcePicker")->isVisible());
    QTest::qWait(300);
    QVERIFY(calls().state().isHeld());
    QVERIFY(!calls().state().sharingScreen);
    QVERIFY(shown("GroupCallScreen"));
    gesture(how);
    QTRY_VERIFY(!calls().state().isHeld());
    QTRY_COMPARE(_client->router().location(), QStringLiteral("/chats/%1").arg(_group));
  }

  void diagnosticsEveryTwoSeconds() {
    open(QSize(900, 700));
    enter({2});
    QQuickItem* title = shown("groupCallTitle");
    const QPoint at = title->mapToScene(QPointF(20, title->height() / 2)).toPoint();
    QTest::mousePress(&_client->window, Qt::LeftButton, {}, at);
    QTest::qWait(900);
    QTest::mouseRelease(&_client->window, Qt::LeftButton, {}, at);
    QCOMPARE(shown("groupCallDebugText")->property("text").toString(), QString("диагностика: сбор…"));
    QTRY_VERIFY_WITH_TIMEOUT(shown("groupCallDebugText")->property("text").toString().startsWith("я=1\n→2"), 4000);
  }

  void render_data() { lookRows(); }
  void render() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    open(size);
    const QString tag = showLook(theme, size);
    enter({});
    QVERIFY(test::look(_client->window, "group-call-1-" + tag, 300));
    for (const QList<qint64>& others : QList<QList<qint64>>{{2}, {2, 3}, {2, 3, 4, 5, 6}}) {
      grow(others);
      QTRY_COMPARE(int(findAll("peerTile").size()), int(others.size()));
      const QString people = QString::number(others.size() + 1);
      QVERIFY(test::look(_client->window, "group-call-" + people + "-" + tag, 300));
    }
  }
};

QTEST_MAIN(GroupCallScreenTest)
#include "tst_group_call_screen.moc"
