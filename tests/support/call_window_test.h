#pragma once

// What the call screens' tests share: the client's window signed in to the
// local service as one user, on the chats page with its realtime channel
// subscribed and the calls' timers on a manual clock; finding and clicking
// items; and the four looks the screens are pictured in, when asked
// (ZELVO_SHOT_DIR=<folder>).
#include <QDir>
#include <QLocale>
#include <QQuickItem>
#include <QQuickStyle>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/realtime/realtime_service.h"
#include "core/settings/settings_notifiers.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "features/calls/application/call_controller.h"
#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"
#include "support/await_task.h"
#include "support/client_window.h"
#include "support/fake_secure_storage.h"
#include "support/manual_clock.h"
#include "support/shots.h"

namespace zelvo::test {

class CallWindowTest {
 protected:
  // Once, before the first window: the controls' style, the locale, the fonts.
  static void prepareApplication() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
  }

  // configure puts the test's fakes into the container before the start.
  void openSignedIn(local_service::LocalService& service, qint64 userId, QSize size,
                    const std::function<void(ProviderContainer&)>& configure = {}) {
    auto store = std::make_shared<FakeSecureStorage>();
    store->values.insert(TokenStorage::kKey, service.state().issueToken(userId));
    _clock = std::make_shared<ManualClock>();
    auto clock = _clock;
    _client = std::make_unique<ClientWindow>(service, size, store, [&configure, clock](ProviderContainer& c) {
      c.overrideValue<TimerFactory>(callTimersProvider, clock);
      if (configure) configure(c);
    });
    QVERIFY(_client->started);
    QTRY_COMPARE_WITH_TIMEOUT(_client->router().location(), QString("/chats"), 10000);
    auto* server = local_service::RealtimeServer::of(service);
    QTRY_VERIFY_WITH_TIMEOUT(server->isSubscribed(RealtimeService::userChannel(userId)), 10000);
  }

  QQuickItem* shown(const QString& name) {
    QQuickItem* found = nullptr;
    [&] { QTRY_VERIFY_WITH_TIMEOUT((found = _client->find(name)) && found->isVisible(), 10000); }();
    return found;
  }
  void click(const QString& name) {
    QQuickItem* target = shown(name);
    QVERIFY2(target, qPrintable(name));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_client->window, Qt::LeftButton, {}, centre.toPoint());
  }

  // The rows of a picture test: both themes on a wide and a narrow window.
  static void lookRows() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("size");
    QTest::newRow("light wide") << "light" << QSize(1100, 760);
    QTest::newRow("dark wide") << "dark" << QSize(1100, 760);
    QTest::newRow("light narrow") << "light" << QSize(380, 720);
    QTest::newRow("dark narrow") << "dark" << QSize(380, 720);
  }
  // The folder pictures go to, made; empty when none was asked for.
  static QString shotDir() { return test::shotDir(); }
  // Puts the open window in that theme at once; gives the pictures' tag ("dark-narrow").
  QString showLook(const QString& theme, QSize size) {
    awaitTask(_client->container.read(themeModeProvider).set(themeModeFromName(theme)));
    ThemeController::instance()->finishBlend();
    return theme + "-" + (size.width() > 600 ? "wide" : "narrow");
  }

  std::unique_ptr<ClientWindow> _client;
  std::shared_ptr<ManualClock> _clock;
};

}  // namespace zelvo::test
