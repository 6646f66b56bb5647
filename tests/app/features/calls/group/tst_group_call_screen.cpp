// The group call page in the client's window, offscreen, over the media fake
// and the local service: the grid and count, the controls while sharing,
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

  // Tiles take the column's width at the call's ratio in every window; the
  // grid scrolls when the rows do not fit, its last row then clear of the
  // control bar at the end.
  void gridByCount_data() {
    QTest::addColumn<QList<qint64>>("others");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("scrolls");
    const QSize wide(1100, 760), narrow(380, 720);
    QTest::newRow("1 peer, wide") << QList<qint64>{2} << wide << 1 << 1.4 << "2 в звонке" << true;
    QTest::newRow("2 peers, wide") << QList<qint64>{2, 3} << wide << 2 << 0.9 << "3 в звонке" << true;
    QTest::newRow("4 peers, wide") << QList<qint64>{2, 3, 4, 5} << wide << 2 << 0.9 << "5 в звонке" << true;
    QTest::newRow("6 peers, wide") << QList<qint64>{2, 3, 4, 5, 6, 7} << wide << 2 << 0.9 << "7 в звонке" << true;
    QTest::newRow("1 peer, narrow") << QList<qint64>{2} << narrow << 1 << 1.4 << "2 в звонке" << false;
    QTest::newRow("2 peers, narrow") << QList<qint64>{2, 3} << narrow << 2 << 0.9 << "3 в звонке" << false;
    QTest::newRow("4 peers, narrow") << QList<qint64>{2, 3, 4, 5} << narrow << 2 << 0.9 << "5 в звонке" << true;
    QTest::newRow("6 peers, narrow") << QList<qint64>{2, 3, 4, 5, 6, 7} << narrow << 2 << 0.9 << "7 в звонке" << true;
  }
  void gridByCount() {
    QFETCH(QList<qint64>, others);
    QFETCH(QSize, size);
    QFETCH(int, columns);
    QFETCH(double, ratio);
    QFETCH(QString, count);
    QFETCH(bool, scrolls);
    open(size);
    enter(others);
    QCOMPARE(shown("groupCallCount")->property("text").toString(), count);
    QQuickItem* grid = shown("groupCallGrid");
    auto contentY = [grid] { return grid->property("contentY").toDouble(); };
    QQuickItem* content = grid->property("contentItem").value<QQuickItem*>();
    QVERIFY(content);
    QCOMPARE(grid->width(), qreal(size.width()));
    QCOMPARE(grid->property("columns").toInt(), columns);
    QTRY_COMPARE(int(findAll("peerTile").size()), int(others.size()));
    QList<QQuickItem*> tiles{shown("localTile")};
    tiles << findAll("peerTile");
    // 8 px insets at the sides and between the tiles.
    const double width = (size.width() - 16 - 8 * (columns - 1)) / double(columns);
    for (QQuickItem* t : tiles) {
      QCOMPARE(t->width(), width);
      QVERIFY(qAbs(t->width() / t->height() - ratio) < 0.001);
    }
    const QRectF first = tiles.first()->mapRectToItem(content, QRectF(0, 0, width, tiles.first()->height()));
    QCOMPARE(first.topLeft(), QPointF(8, 8));
    const int rows = (int(tiles.size()) + columns - 1) / columns;
    const double contentHeight = grid->property("contentHeight").toDouble();
    QCOMPARE(contentHeight, 8 + rows * tiles.first()->height() + 8 * (rows - 1) + 96);
    QCOMPARE(contentHeight > grid->height(), scrolls);

    // The wheel moves the grid only when there is more to see.
    QQuickItem* last = tiles.last();
    const QPoint over = grid->mapToScene(QPointF(size.width() / 2, 40)).toPoint();
    QWheelEvent wheel(over, _client->window.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&_client->window, &wheel);
    if (scrolls) QTRY_VERIFY(contentY() > 0);
    QTest::qWait(300);
    if (!scrolls) QCOMPARE(contentY(), 0.0);
    // At the end, the last row stands above the control bar.
    grid->setProperty("contentY", std::max(0.0, contentHeight - grid->height()));
    QQuickItem* controls = shown("groupCallControls");
    const QRectF bar = controls->mapRectToScene(QRectF(0, 0, controls->width(), controls->height()));
    const QRectF r = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
    QVERIFY2(r.bottom() <= bar.top(), qPrintable(QString::number(r.bottom()) + " " + QString::number(bar.top())));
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
    enter({2, 3});
    QCOMPARE(int(findAll("peerTile").size()), 2);
    QVERIFY(test::look(_client->window, "group-call-" + tag, 300));
  }
};

QTEST_MAIN(GroupCallScreenTest)
#include "tst_group_call_screen.moc"
