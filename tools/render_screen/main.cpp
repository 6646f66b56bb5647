// Renders a page of the module Zelvo to PNG without a display:
//   render_screen --page KitGallery --theme dark --size 1100x760 --out x.png
//                 [--props '{"demo":"popover"}'] [--wait 400]
//                 [--signed-in anna@zelvo.local [--select 12|first]]
//                 ("{base}" in --props is the in-process service's address)
// --signed-in starts the local service in-process and signs its demo account
// in first, so pages of a session (the home screen) show the demo data.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QHash>
#include <QAnimationDriver>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

#include "app/app_context.h"
#include "client_support/local_client.h"
#include "core/network/api_client.h"
#include "core/network/image_network_factory.h"
#include "core/providers/platform_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "local_service/local_service.h"

namespace {

// Hands the code back so that main can report and leave in one statement. The codes are 1 for bad
// arguments, 2 for a service, sign-in or QML that failed, and 3 for a picture that could not be
// written.
int fail(const QString& message, int code) {
  std::fprintf(stderr, "render_screen: %s\n", qPrintable(message));
  return code;
}

// Animation time that moves only when told: the picture shows the state
// that ms of animation reach, however slowly the frames are drawn.
class StepDriver : public QAnimationDriver {
 public:
  // Qt asks the installed driver for the time, and this counter answers in place of the wall
  // clock.
  qint64 elapsed() const override { return _now; }
  // The counter must move before advance(), which makes the running animations read elapsed(); the
  // other way round they would lag one step behind.
  void step(int ms) {
    _now += ms;
    advance();
  }

 private:
  qint64 _now = 0;
};

// Real time passes (replies arrive) until done() holds or the time is up.
template <class F>
bool waitFor(F done, int ms) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds succeeds at once, even
  // with ms at 0.
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    // The 20 ms cap one round of event handling, so a busy queue cannot keep the condition and the
    // time limit from being looked at again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Moves animation time in frames of 16 ms, rounding up: 600 takes 38 steps and reaches 608 ms, 32
// takes exactly two. With ms at 0 or below nothing is drawn.
void settle(QQuickWindow& window, StepDriver& driver, int ms) {
  for (int t = 0; t < ms; t += 16) {
    driver.step(16);
    QCoreApplication::processEvents();
    // The image is dropped on purpose: grabbing makes the window render a frame, so the scene is
    // brought up to date at each step and not just at the end.
    window.grabWindow();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen and on the software renderer unless the caller says otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  // The platform plugin is chosen in this constructor, so QT_QPA_PLATFORM has to be in the
  // environment by now.
  QApplication app(argc, argv);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Renders a QML page of the module Zelvo to PNG."));
  parser.addHelpOption();
  const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Type name of the page."),
                                      QStringLiteral("name"));
  const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("light, dark or system."),
                                       QStringLiteral("mode"), QStringLiteral("light"));
  const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size, WxH."),
                                      QStringLiteral("size"), QStringLiteral("1100x760"));
  const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG file to write."),
                                     QStringLiteral("file"));
  const QCommandLineOption propsOption(QStringLiteral("props"), QStringLiteral("Initial properties, as JSON."),
                                       QStringLiteral("json"));
  const QCommandLineOption waitOption(QStringLiteral("wait"), QStringLiteral("Milliseconds to let it settle."),
                                      QStringLiteral("ms"), QStringLiteral("600"));
  const QCommandLineOption signedInOption(QStringLiteral("signed-in"),
                                          QStringLiteral("Sign this demo account of an in-process local service in."),
                                          QStringLiteral("email"));
  const QCommandLineOption selectOption(QStringLiteral("select"),
                                        QStringLiteral("Conversation selected beside the list (with --signed-in)."),
                                        QStringLiteral("id"));
  parser.addOptions({pageOption, themeOption, sizeOption, outOption, propsOption, waitOption, signedInOption,
                     selectOption});
  // Ends the program itself on --help or an unknown option, so the code below sees only options
  // declared above.
  parser.process(app);

  const QString page = parser.value(pageOption);
  const QString out = parser.value(outOption);
  // The name is pasted into QML source further down, so it has to be one bare type name:
  // KitGallery passes, while a dot, a space or a brace is refused.
  static const QRegularExpression typeName(QStringLiteral("^[A-Z][A-Za-z0-9_]*$"));
  if (!typeName.match(page).hasMatch() || out.isEmpty())
    return fail(QStringLiteral("--page <TypeName> and --out <file.png> are needed"), 1);
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(parser.value(sizeOption));
  if (!size.hasMatch()) return fail(QStringLiteral("--size is WxH, such as 1100x760"), 1);
  QVariantMap props;
  if (parser.isSet(propsOption)) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(parser.value(propsOption).toUtf8(), &error);
    // JSON that parses but holds an array is refused too, since the props are set by name.
    if (!doc.isObject()) return fail(QStringLiteral("--props is not a JSON object: ") + error.errorString(), 1);
    props = doc.object().toVariantMap();
  }

  // What the entry point sets up before the first page.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  zelvo::AppFonts::install();
  zelvo::ThemeController::instance()->setMode(zelvo::themeModeFromName(parser.value(themeOption)), false);
  zelvo::ProviderContainer container;
  zelvo::AppContext context(&container);
  zelvo::AppContext::setInstance(&context);

  // Built in every run but started only for --signed-in. Declared before the engine and the
  // window, it outlives them, as locals are destroyed in reverse order.
  local_service::LocalService service;
  if (parser.isSet(signedInOption)) {
    if (!service.start()) return fail(QStringLiteral("the local service did not start"), 2);
    // Pictures load through the engine's factory, which serves the configured origin.
    qputenv("ZELVO_API_BASE_URL", service.baseUrl().toUtf8());
    zelvo::local_client::useLocalSession(container, service);
    zelvo::AuthController& auth = container.read(zelvo::authControllerProvider);
    // Gives the controller time to leave Unknown before the login is sent. The result is ignored:
    // after 5 seconds the login is tried anyway, and the wait after it decides.
    waitFor([&] { return auth.state().status != zelvo::AuthStatus::Unknown; }, 5000);
    auth.login(parser.value(signedInOption), QString::fromLatin1(local_service::State::kDemoPassword));
    if (!waitFor([&] { return auth.state().status == zelvo::AuthStatus::Authenticated; }, 5000))
      return fail(QStringLiteral("could not sign in ") + parser.value(signedInOption), 2);
    zelvo::ChatsController& chats = container.read(zelvo::chatsControllerProvider);
    // Running out of time is no error here; the page is then drawn with whatever the list holds.
    waitFor([&] { return !chats.state().isLoading(); }, 5000);
    if (parser.isSet(selectOption)) {
      // "first": the top row of the list, whatever its id.
      const QString wanted = parser.value(selectOption);
      const auto& list = chats.state().conversations;
      // An empty list gives 0 for "first", and so does text that is no number; "12" gives 12.
      const qint64 id = wanted == QLatin1String("first") ? (list.isEmpty() ? 0 : list.first().id) : wanted.toLongLong();
      container.read(zelvo::selectedConversationProvider).set(id);
    }
  }

  // "{base}" in a text property stands for the in-process service's address.
  if (parser.isSet(signedInOption))
    for (auto it = props.begin(); it != props.end(); ++it)
      if (it->typeId() == QMetaType::QString)
        *it = it->toString().replace(QStringLiteral("{base}"), service.baseUrl());

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  zelvo::ImageNetworkFactory::install(&engine, container);
  QQuickWindow window;
  StepDriver driver;
  // From here on animations advance only through settle(). Installed before the page is created,
  // so those it starts run on this clock from the beginning.
  driver.install();
  window.resize(size.captured(1).toInt(), size.captured(2).toInt());
  window.setColor(zelvo::ThemeController::instance()->background());

  // The page beneath the overlay layer, as in the root view.
  QQmlComponent hostComponent(&engine);
  hostComponent.setData("import QtQuick\nimport Zelvo\nOverlayHost { z: 900 }\n", QUrl());
  auto* host = qobject_cast<QQuickItem*>(hostComponent.create());
  if (!host) return fail(hostComponent.errorString(), 2);

  QQmlComponent pageComponent(&engine);
  pageComponent.setData("import Zelvo\n" + page.toUtf8() + " {}\n", QUrl());
  // Creation is split in two: between beginCreate and completeCreate the page gets its properties,
  // parent and size, so its Component.onCompleted handlers already see them.
  QObject* object = pageComponent.beginCreate(engine.rootContext());
  if (!object) return fail(pageComponent.errorString(), 2);
  pageComponent.setInitialProperties(object, props);
  auto* item = qobject_cast<QQuickItem*>(object);
  if (!item) return fail(page + QStringLiteral(" is not a visual item"), 2);
  item->setParentItem(window.contentItem());
  item->setSize(window.size());
  // The host is created first but attached second; its z of 900 keeps it above a page with a lower
  // z.
  host->setParentItem(window.contentItem());
  host->setSize(window.size());
  // Set before completeCreate, so a page that uses the overlay as soon as it completes finds the
  // host attached, sized and linked to it.
  host->setProperty("behind", QVariant::fromValue(item));
  pageComponent.completeCreate();

  window.show();
  // A --wait that is no number counts as 0, which skips this round of frames.
  settle(window, driver, parser.value(waitOption).toInt());
  zelvo::ThemeController::instance()->finishBlend();
  // Two more frames, so that what finishBlend() changed is drawn before the final grab.
  settle(window, driver, 32);
  const QImage image = window.grabWindow();
  // Qt picks the image format from the file name's suffix, so --out should end in .png to get a
  // PNG.
  if (image.isNull() || !image.save(out)) return fail(QStringLiteral("could not write ") + out, 3);
  // The path goes to standard output and errors go to standard error, so a script can read the
  // result directly.
  std::printf("%s\n", qPrintable(out));
  // setParentItem sets only the visual parent, not the owner, so both items are deleted by hand,
  // while the window and the engine still exist.
  delete item;
  delete host;
  return 0;
}
