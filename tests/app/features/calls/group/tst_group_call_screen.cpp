// The group call page in the client's window, offscreen, over the media fake
// and the local service: the grid and count, the controls while sharing,
// closing by itself once and leaving before it closes.
#include <QQuickItem>
#include <QtTest>

#include "app/app_context.h"
#include "app/router.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/group/group_call_controller.h"
#include "local_service/conversation_store.h"
#include "local_service/group_calls.h"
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

  void gridByCount_data() {
    QTest::addColumn<QList<qint64>>("others");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("count");
    QTest::newRow("two tiles") << QList<qint64>{2} << 1 << 1.4 << "2 в звонке";
    QTest::newRow("three tiles") << QList<qint64>{2, 3} << 2 << 0.9 << "3 в звонке";
    QTest::newRow("five tiles") << QList<qint64>{2, 3, 4, 5} << 2 << 0.9 << "5 в звонке";
  }
  void gridByCount() {
    QFETCH(QList<qint64>, others);
    QFETCH(int, columns);
    QFETCH(double, ratio);
    QFETCH(QString, count);
    open(QSize(900, 700));
    enter(others);
    QCOMPARE(shown("groupCallCount")->property("text").toString(), count);
    QQuickItem* grid = shown("groupCallGrid");
    QCOMPARE(grid->property("columns").toInt(), columns);
    QQuickItem* local = shown("localTile");
    QCOMPARE(local->width(), (grid->width() - 16 - 8 * (columns - 1)) / columns);
    QVERIFY(qAbs(local->width() / local->height() - ratio) < 0.01);
  }

  void controlsWhileSharing() {
    open(QSize(900, 700));
    enter({2});
    QVERIFY(shown("groupCamera"));
    click("groupScreen");
    QTRY_VERIFY(calls().state().sharingScreen);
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
