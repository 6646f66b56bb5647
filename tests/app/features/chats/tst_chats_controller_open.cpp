/*
 * Checks that opening a conversation by id takes the form the width calls for: from 900 up it is
 * selected beside the list at "/chats", below that its page is pushed over "/chats". The rule is
 * tried through the plain function and through a running ZelvoApp, and ChatsFeature is followed
 * across a logout. Router and selection live in a ProviderContainer, which a test builds only
 * after the service is up and the token is stored.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include "app/app_context.h"
#include "app/zelvo_app.h"
#include "core/navigation/router.h"
#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/push/push_service.h"
#include "core/storage/token_storage.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_feature.h"
#include "features/chats/application/open_conversation.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"
#include "support/requests_ended.h"

using namespace zelvo;
using local_service::LocalService;
using test::awaitTask;

namespace {

QStringList pathsOf(const Router& router) {
  QStringList out;
  for (const Location& l : router.stack()) out << l.path;
  return out;
}

}  // namespace

class OpenConversationTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  std::shared_ptr<test::FakeSecureStorage> _store;
  std::unique_ptr<ProviderContainer> _container;

  // Both overrides are set before anything is read from the container. The base URL is copied into
  // the factory, which therefore needs neither the fixture nor the service pointer when it runs.
  void makeContainer() {
    _container = std::make_unique<ProviderContainer>();
    _container->overrideValue<platform::SecureStorage>(secureStorageProvider, _store);
    const QString base = _service->baseUrl();
    _container->overrideWith<ApiClient>(apiClientProvider, [base](ProviderContainer& c) {
      return std::make_shared<ApiClient>(c.readShared(tokenStorageProvider), base);
    });
  }

  // Signed in as the demo user, the router at "/chats".
  Router& signedIn() {
    _store->values.insert(TokenStorage::kKey, _service->state().issueToken(1));
    makeContainer();
    Router& router = _container->read(routerProvider);
    AuthController& auth = _container->read(authControllerProvider);
    // Attached before the status is tested, so a change in between is not missed. The loop is
    // skipped if the status is already known, and it also ends when a wait sees no signal before
    // its deadline.
    QSignalSpy changed(&auth, &AuthController::stateChanged);
    while (auth.state().status == AuthStatus::Unknown && changed.wait(test::deadline(10000))) {
    }
    return router;
  }

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _store = std::make_shared<test::FakeSecureStorage>();
  }

  // The watch begins while the container still exists; its requests are waited for after it is
  // gone, and the service goes last so they can still end against it.
  void cleanup() {
    test::RequestsEnded requests;
    if (_container) requests.watch(*_container);
    _container.reset();
    QVERIFY(requests.wait());
    _service.reset();
  }

  // Whatever lies on the stack gives way: with /chats, /chats/7 at 800 the result is /chats,
  // /chats/5, so page 7 is replaced and not covered. Wide rows end with the list alone and
  // selection 5, narrow ones with no selection.
  void openById_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("stackBefore");
    QTest::addColumn<QStringList>("stackAfter");
    QTest::addColumn<qint64>("selected");  // 0: none
    const QStringList chats{"/chats"};
    const QStringList pushed{"/chats", "/chats/5"};
    QTest::newRow("wide, on the list") << 1200.0 << chats << chats << qint64(5);
    QTest::newRow("exactly 900 is wide") << 900.0 << chats << chats << qint64(5);
    QTest::newRow("wide, a conversation page on top") << 1200.0 << QStringList{"/chats", "/chats/7"} << chats
                                                      << qint64(5);
    QTest::newRow("wide, a standalone conversation page") << 1000.0 << QStringList{"/chats/7"} << chats << qint64(5);
    QTest::newRow("wide, another page") << 1000.0 << QStringList{"/profile"} << chats << qint64(5);
    QTest::newRow("899 is narrow") << 899.0 << chats << pushed << qint64(0);
    QTest::newRow("narrow, a page on top") << 800.0 << QStringList{"/chats", "/chats/7"} << pushed << qint64(0);
    QTest::newRow("narrow, another page") << 800.0 << QStringList{"/profile"} << pushed << qint64(0);
  }

  void openById() {
    QFETCH(double, width);
    QFETCH(QStringList, stackBefore);
    QFETCH(QStringList, stackAfter);
    QFETCH(qint64, selected);
    Router& router = signedIn();
    router.go(stackBefore.first());
    for (qsizetype i = 1; i < stackBefore.size(); ++i) router.push(stackBefore[i]);
    // Confirms the starting stack, so a failure below belongs to the call under test.
    QCOMPARE(pathsOf(router), stackBefore);
    openConversationById(*_container, 5, width);
    QCOMPARE(pathsOf(router), stackAfter);
    // The provider holds an empty optional for no selection; the table writes that as 0.
    const std::optional<qint64> selection = _container->read(selectedConversationProvider).value();
    QCOMPARE(selection.value_or(0), selected);
  }

  // The singleton speaks for the current session and for nothing once it
  // ends; 0 stands for no selection.
  void singletonFollowsTheSession() {
    signedIn();
    ChatsFeature chats(*_container);
    QVERIFY(chats.controller());
    QSignalSpy state(&chats, &ChatsFeature::stateChanged);
    QVERIFY(state.wait(test::deadline(10000)));
    QCOMPARE(chats.state().status, ChatsStatus::Data);
    QVERIFY(chats.state().count() > 0);

    QSignalSpy selection(&chats, &ChatsFeature::selectionChanged);
    QCOMPARE(chats.selectedConversationId(), 0.0);
    chats.setSelectedConversationId(12);
    QCOMPARE(chats.selectedConversationId(), 12.0);
    QCOMPARE(_container->read(selectedConversationProvider).value(), std::optional<qint64>(12));
    chats.setSelectedConversationId(0);
    QCOMPARE(_container->read(selectedConversationProvider).value(), std::nullopt);
    QCOMPARE(selection.count(), 2);
    chats.setFilter(QStringLiteral("channel"));
    QCOMPARE(_container->read(chatsFilterProvider).value(), QStringLiteral("channel"));
    QVERIFY(chats.archived() && chats.folders());

    QSignalSpy session(&chats, &ChatsFeature::sessionChanged);
    QVERIFY(awaitTask(_container->read(authControllerProvider).logout()).ok());
    // What is read after this falls back to defaults: the filter is "all" again although "channel"
    // was set, the state is Loading, and startAction answers 0.
    QTRY_VERIFY(!chats.controller());
    QVERIFY(session.count() > 0);
    QCOMPARE(chats.state().status, ChatsStatus::Loading);
    QCOMPARE(chats.filter(), QStringLiteral("all"));
    QVERIFY(!chats.archived() && !chats.folders());
    chats.setSelectedConversationId(3);  // nobody to set it for
    QCOMPARE(chats.selectedConversationId(), 0.0);
    QCOMPARE(chats.startAction(QStringLiteral("pin"), 3.0), 0);
  }

  // The root view's push-opening goes through the same function, decided by
  // its window's width; the singleton is reachable from QML.
  void rootViewOpensById_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("stackAfter");
    QTest::addColumn<double>("selected");
    QTest::newRow("1200 px") << 1200 << QStringList{"/chats"} << 5.0;
    QTest::newRow("800 px") << 800 << QStringList{"/chats", "/chats/5"} << 0.0;
  }

  void rootViewOpensById() {
    QFETCH(int, width);
    QFETCH(QStringList, stackAfter);
    QFETCH(double, selected);
    // No wait for the session here, unlike signedIn: the app starts first, and the router reaching
    // "/chats" is awaited instead.
    _store->values.insert(TokenStorage::kKey, _service->state().issueToken(1));
    makeContainer();
    // Engine and window are declared outside the block so that they outlive the app, which is
    // given their pointers.
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(width, 700);
    {
      ZelvoApp app(*_container, &engine, &window);
      QString error;
      QVERIFY2(app.start(&error), qPrintable(error));
      Router& router = _container->read(routerProvider);
      QTRY_COMPARE_WITH_TIMEOUT(router.location(), QStringLiteral("/chats"), 10000);
      // Puts an unrelated page on top, which the opening must remove at either width.
      router.push(QStringLiteral("/profile"));
      // Called by hand in place of a real push; the stack is compared at once, so the opening must
      // be done when this returns.
      _container->read(pushServiceProvider).onOpenConversation(5);
      QCOMPARE(pathsOf(router), stackAfter);

      QQmlComponent probe(&engine);
      probe.setData("import QtQml\nimport Zelvo\nQtObject { property real selected: Chats.selectedConversationId;"
                    " property bool wide: Chats.isTwoColumn(" + QByteArray::number(width) + ");"
                    " property string status: Chats.state.status; property int count: Chats.state.count }",
                    QUrl());
      // A root object made by create belongs to the caller; declared last, it is destroyed before
      // the component and the app.
      std::unique_ptr<QObject> object(probe.create());
      QVERIFY2(object, qPrintable(probe.errorString()));
      QCOMPARE(object->property("selected").toDouble(), selected);
      QCOMPARE(object->property("wide").toBool(), selected != 0);
      QTRY_COMPARE_WITH_TIMEOUT(object->property("status").toString(), QStringLiteral("data"), 10000);
      QVERIFY(object->property("count").toInt() > 0);
    }
    // Objects handed to deleteLater are destroyed here, while the engine and window still exist,
    // since no turn of the event loop follows inside this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

QTEST_MAIN(OpenConversationTest)
#include "tst_chats_controller_open.moc"
