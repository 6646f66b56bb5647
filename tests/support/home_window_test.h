#pragma once

// What the whole-application tests of the home screen share: the local
// service, the client's window signed in through the login form as the demo
// user with the chat list loaded, and finding and clicking items.
#include <QLocale>
#include <QQuickItem>
#include <QQuickStyle>
#include <QtTest>
#include <memory>

#include "core/navigation/router.h"
#include "core/theme/app_fonts.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "local_service/local_service.h"
#include "support/client_window.h"
#include "support/service_test.h"

namespace zelvo::test {

class HomeWindowTest : public ServiceTest<ClientWindow> {
 protected:
  // Once, before the first window: the controls' style, the locale, the fonts.
  static void prepareApplication() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
  }

  // Signed in as the demo user, the home screen shown with its list loaded.
  void openHome(QSize size) {
    _client = std::make_unique<ClientWindow>(*_service, size);
    QVERIFY(_client->started);
    QVERIFY(_client->exposed);
    AuthController& auth = _client->container.read(authControllerProvider);
    QTRY_VERIFY(auth.state().status != AuthStatus::Unknown);
    auth.login(QStringLiteral("anna@zelvo.local"), QString::fromLatin1(local_service::State::kDemoPassword));
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QString("/chats"), 10000);
    shown("HomeScreen");
    QTRY_VERIFY_WITH_TIMEOUT(!chats().state().isLoading(), 10000);
    settleNavigator();
  }

  Router& router() { return _client->container.read(routerProvider); }
  ChatsController& chats() { return _client->container.read(chatsControllerProvider); }
  QQuickItem* item(const QString& name) { return _client->find(name); }

  QQuickItem* shown(const QString& name) {
    QQuickItem* found = nullptr;
    [&] { QTRY_VERIFY2_WITH_TIMEOUT((found = item(name)) && found->isVisible(), qPrintable(name), 10000); }();
    return found;
  }

  // Until the page transitions have ended.
  void settleNavigator() {
    if (QQuickItem* nav = item("navigator")) QTRY_VERIFY(!nav->property("busy").toBool());
  }

  void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_client->window, button, {}, centre.toPoint());
  }

  // The screen in the wide layout's conversation pane, if any.
  QQuickItem* paneScreen() {
    QQuickItem* loader = item("conversationPane");
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
  }
};

}  // namespace zelvo::test
