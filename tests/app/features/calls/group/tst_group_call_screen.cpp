// The group call page in the client's window, offscreen, over the media fake
// and the local service: the grid and count, the controls while sharing,
// closing by itself once and leaving before it closes.
#include <QQuickItem>
#include <QtTest>

#include "app/app_context.h"
#include "app/router.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/group/group_call_controller.h"
#include "local_service/state/conversation_store.h"
#include "local_service/routes/group_calls.h"
#include "local_service/local_service.h"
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

  // Tiles fill the columns' width in a narrow window; in a wide one they
  // shrink (their ratio kept) until every row stands above the control bar.
  void gridByCount_data() {
    QTest::addColumn<QList<qint64>>("others");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("fillsWidth");
    QTest::newRow("two tiles") << QList<qint64>{2} << QSize(900, 700) << 1 << 1.4 << "2 в звонке" << false;
    QTest::newRow("three tiles") << QList<qint64>{2, 3} << QSize(900, 700) << 2 << 0.9 << "3 в звонке" << false;
    QTest::newRow("five tiles") << QList<qint64>{2, 3, 4, 5} << QSize(900, 800) << 2 << 0.9 << "5 в звонке" << false;
    QTest::newRow("two tiles, narrow") << QList<qint64>{2} << QSize(380, 720) << 1 << 1.4 << "2 в звонке" << true;
    QTest::newRow("three tiles, narrow") << QList<qint64>{2, 3} << QSize(380, 720) << 2 << 0.9 << "3 в звонке" << true;
  }
  void gridByCount() {
    QFETCH(QList<qint64>, others);
    QFETCH(QSize, size);
    QFETCH(int, columns);
    QFETCH(double, ratio);
    QFETCH(QString, count);
    QFETCH(bool, fillsWidth);
    open(size);
    enter(others);
    QCOMPARE(shown("groupCallCount")->property("text").toString(), count);
    QQuickItem* grid = shown("groupCallGrid");
    QCOMPARE(grid->property("columns").toInt(), columns);
    QQuickItem* local = shown("localTile");
    const double byWidth = (grid->width() - 16 - 8 * (columns - 1)) / columns;
    if (fillsWidth) QCOMPARE(local->width(), byWidth);
    else QVERIFY(local->width() < byWidth);
    QVERIFY(qAbs(local->width() / local->height() - ratio) < 0.01);
    // Every tile above the control bar, the grid in the middle.
    const QRectF bar = shown("groupCallControls")->mapRectToScene(
        QRectF(0, 0, shown("groupCallControls")->width(), shown("groupCallControls")->height()));
    QList<QQuickItem*> tiles{local};
    QTRY_COMPARE(int(findAll("peerTile").size()), int(others.size()));
    tiles << findAll("peerTile");
    for (QQuickItem* t : tiles) {
      const QRectF r = t->mapRectToScene(QRectF(0, 0, t->width(), t->height()));
      QVERIFY2(r.bottom() <= bar.top(), qPrintable(QString::number(r.bottom())));
    }
    const QRectF l = local->mapRectToScene(QRectF(0, 0, local->width(), local->height()));
    const double right = grid->width() - (l.left() + columns * local->width() + 8 * (columns - 1));
    QVERIFY(qAbs(l.left() - right) < 1.0);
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

  void leaveBeforeClosing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("back") << "groupCallBack";
    QTest::newRow("hang-up") << "groupHangup";
  }
  void leaveBeforeClosing() {
    QFETCH(QString, button);
    open(QSize(900, 700));
    enter({2});
    QVERIFY(inRoom());
    click(button);
    QTRY_COMPARE(_client->router().location(), QStringLiteral("/chats/%1").arg(_group));
    QVERIFY(!calls().state().isHeld());
    QTRY_VERIFY(!inRoom());
    QTest::qWait(300);
    QCOMPARE(_client->router().location(), QStringLiteral("/chats/%1").arg(_group));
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
    const QString dir = shotDir();
    if (dir.isEmpty()) QSKIP("ZELVO_SHOT_DIR is not set");
    open(size);
    const QString tag = showLook(theme, size);
    enter({2, 3});
    QTest::qWait(300);
    QVERIFY(_client->window.grabWindow().save(dir + "/group-call-" + tag + ".png"));
  }
};

QTEST_MAIN(GroupCallScreenTest)
#include "tst_group_call_screen.moc"
