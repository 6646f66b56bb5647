/*
 * Drives the real conversation screen in a window against an in-process local service, checking
 * typing, sending, the reply and editing bars, the attach menu and the cut of oversized text. For
 * each data row, init() starts a fresh service and signs a Session in to it; the test then builds
 * a Screen, whose QML reaches the session through the static AppContext instance. Tests act by
 * key, mouse and input events or by setting providers in the session's container, and read results
 * back from the composer state, the named items and the feed controller. Teardown runs the other
 * way: screen, session, service.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QtTest>

#include "app/app_context.h"
#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/presentation/composer/composer_state.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "local_service/state/messaging.h"
#include "support/fake_secure_storage.h"
#include "support/plain_text.h"
#include "support/quick_find.h"
#include "support/shots.h"

using namespace zelvo;
using local_service::LocalService;

namespace {

// The user the session's token is issued for. The same id keys the draft put into the store and
// tells this user's messages from other people's.
constexpr qint64 kMe = 1;

// A container signed in to the local service, as the application context QML reads.
class Session {
 public:
  // The token is in storage and both overrides are in place before authControllerProvider is first
  // read, so the controller starts out with the fake storage and a client pointed at the local
  // service's address.
  Session(LocalService& service, qint64 userId) : store(std::make_shared<test::FakeSecureStorage>()) {
    store->values.insert(TokenStorage::kKey, service.state().issueToken(userId));
    container.overrideValue<platform::SecureStorage>(secureStorageProvider, store);
    const QString base = service.baseUrl();
    container.overrideWith<ApiClient>(apiClientProvider, [base](ProviderContainer& c) {
      return std::make_shared<ApiClient>(c.readShared(tokenStorageProvider), base);
    });
    context = std::make_unique<AppContext>(&container);
    AppContext::setInstance(context.get());
    AuthController& auth = container.read(authControllerProvider);
    QSignalSpy changed(&auth, &AuthController::stateChanged);
    // A change of state may still leave the status Unknown, so the status is checked again after
    // each signal. A wait that times out ends the loop without failing the test.
    while (auth.state().status == AuthStatus::Unknown)
      if (!changed.wait(test::deadline(10000))) break;
  }
  // The static instance is cleared first, so nobody can reach the context through it while the
  // container is being emptied. Objects given to deleteLater() would otherwise wait for an event
  // loop, so their deletion is delivered here.
  ~Session() {
    AppContext::setInstance(nullptr);
    container.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The order of these members matters: the context holds a pointer to the container, and being
  // declared after it is destroyed before it.
  std::shared_ptr<test::FakeSecureStorage> store;
  ProviderContainer container;
  std::unique_ptr<AppContext> context;
};

// The conversation screen over the overlay layer, in a window.
class Screen {
 public:
  // The import path has to be set before setData(), which resolves the imports. If creation fails,
  // the QML errors are logged and root stays null; the tests notice when composer() finds nothing.
  Screen(qint64 conversationId, QSize size) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(size);
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport Zelvo\nItem {\n"
                                 "  ConversationScreen { anchors.fill: parent; conversationId: ") +
                          QByteArray::number(conversationId) +
                          " }\n  OverlayHost { anchors.fill: parent }\n}\n",
                      QUrl());
    // create() hands ownership to the caller. setParentItem() below sets only the visual parent,
    // so the destructor has to delete root itself.
    root = qobject_cast<QQuickItem*>(component.create());
    if (!root) qWarning("%s", qPrintable(component.errorString()));
    else {
      root->setParentItem(window.contentItem());
      root->setSize(size);
    }
    window.show();
  }
  // The overlay singleton outlives the screen, so its entries are dismissed here rather than left
  // to the next test. root is deleted in the body because the engine and window, being members, go
  // only after it.
  ~Screen() {
    Overlays::instance()->dismissAll();
    delete root;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickItem* find(const QString& name) { return test::findItem(window.contentItem(), name); }
  ComposerState* composer() {
    QQuickItem* c = find(QStringLiteral("messageComposer"));
    return c ? c->property("composerState").value<ComposerState*>() : nullptr;
  }
  // A failed check here returns from this helper only; the test that called it runs on with the
  // failure recorded.
  void focusField() {
    QQuickItem* field = find(QStringLiteral("composerField"));
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
  }
  void save(const QString& name) { QVERIFY(test::keepShot(window, name)); }

  QQmlEngine engine;
  QQuickWindow window;
  QQuickItem* root = nullptr;
};

// Sends a press and a release for each UTF-16 unit. The character travels as the event's text, so
// Cyrillic letters go in although their key is Key_unknown; only the space and @ carry a real key
// code.
void typeText(QWindow* window, const QString& text) {
  for (const QChar ch : text) {
    const Qt::Key key = ch == QLatin1Char(' ') ? Qt::Key_Space : ch == QLatin1Char('@') ? Qt::Key_At : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Press, window, key, QString(ch), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, window, key, QString(ch), Qt::NoModifier);
  }
}

// The longest text a field has held while watched.
class LengthWatch : public QObject {
  Q_OBJECT
 public:
  // textChanged is not declared by QQuickItem, the only static type known here, so the connection
  // is made by name at run time. Keeping the peak shows an overlong text even if it is cut a
  // moment later.
  explicit LengthWatch(QQuickItem* field) : _field(field) { connect(field, SIGNAL(textChanged()), this, SLOT(seen())); }
  int longest = 0;
 private slots:
  void seen() { longest = std::max(longest, int(_field->property("text").toString().size())); }

 private:
  QQuickItem* _field;
};

}  // namespace

class ComposerScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  // Declared after the service, so it is also destroyed before it, the same order cleanup()
  // follows.
  std::unique_ptr<Session> _session;

  local_service::ConversationStore& store() { return _service->state().conversations; }
  // Gives the first conversation of that name, or 0 if there is none.
  qint64 named(const QString& name) {
    for (qint64 id : store().conversationIds())
      if (store().conversation(id)->name == name) return id;
    return 0;
  }
  // Reads from the container the application context wraps, with one controller for each
  // conversation id.
  MessagesController& feedOf(qint64 cid) { return _session->container.read(messagesControllerProvider, cid); }

 private slots:
  // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, so it is
  // set once, ahead of all tests.
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::install();
  }

  // Runs before every data row, so sent messages and stored drafts do not carry over. The theme
  // controller is a singleton that does outlive a row, hence the reset to light. The service must
  // be running before Session asks for its address.
  void init() {
    ThemeController::instance()->setMode(ThemeMode::Light, false);
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _session = std::make_unique<Session>(*_service, kMe);
  }

  void cleanup() {
    // The session's client talks to the service, so the session goes first.
    _session.reset();
    _service.reset();
  }

  void typeAndSend_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("width");
    QTest::newRow("light 1200") << "light" << 1200;
    QTest::newRow("dark 800") << "dark" << 800;
  }
  void typeAndSend() {
    QFETCH(QString, theme);
    QFETCH(int, width);
    ThemeController::instance()->setMode(theme == "dark" ? ThemeMode::Dark : ThemeMode::Light, false);
    const qint64 books = named(QStringLiteral("Команда Zelvo"));
    Screen screen(books, QSize(width, 700));
    QVERIFY(screen.composer());
    QTRY_VERIFY_WITH_TIMEOUT(feedOf(books).hasData(), 10000);
    QQuickItem* send = screen.find(QStringLiteral("sendButton"));
    QVERIFY(!send->isEnabled());
    QCOMPARE(screen.find(QStringLiteral("composerField"))->property("placeholderText").toString(),
             QStringLiteral("Сообщение…"));
    screen.save(QStringLiteral("composer-empty-%1-%2").arg(theme).arg(width));
    screen.focusField();
    typeText(&screen.window, QStringLiteral("первая"));
    // Shift+Return breaks the line; the plain Return further down sends.
    QTest::keyClick(&screen.window, Qt::Key_Return, Qt::ShiftModifier);
    typeText(&screen.window, QStringLiteral("вторая"));
    QCOMPARE(screen.composer()->text(), QStringLiteral("первая\nвторая"));
    QVERIFY(send->isEnabled());
    // Mention suggestions under the field.
    typeText(&screen.window, QStringLiteral(" @"));
    QTRY_VERIFY_WITH_TIMEOUT(screen.find(QStringLiteral("mentionSuggestions"))->isVisible(), 5000);
    QTRY_COMPARE(screen.composer()->candidates()->count(), 6);
    screen.save(QStringLiteral("composer-mentions-%1-%2").arg(theme).arg(width));
    test::assertPlainTextEverywhere(screen.window.contentItem());
    // A failure inside the helper above does not leave this function, so it has to be asked for.
    if (QTest::currentTestFailed()) return;
    // The two backspaces take away the @ and the space before it, leaving exactly the two lines
    // that are compared after sending.
    QTest::keyClick(&screen.window, Qt::Key_Backspace);
    QTest::keyClick(&screen.window, Qt::Key_Backspace);
    QTest::keyClick(&screen.window, Qt::Key_Return);
    // The sent message is expected at the front of the list. Until it arrives, the front is
    // another message, or one without a body, which counts as empty text.
    QTRY_COMPARE_WITH_TIMEOUT(feedOf(books).state().messages.first().body.value_or(QString()),
                              QStringLiteral("первая\nвторая"), 5000);
    // The composer state and the field each hold the text, so both are checked to be empty.
    QTRY_COMPARE(screen.composer()->text(), QString());
    QCOMPARE(screen.find(QStringLiteral("composerField"))->property("text").toString(), QString());
  }

  void barsAndAttachMenu_data() {
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
  }
  void barsAndAttachMenu() {
    QFETCH(QString, theme);
    ThemeController::instance()->setMode(theme == "dark" ? ThemeMode::Dark : ThemeMode::Light, false);
    const qint64 books = named(QStringLiteral("Команда Zelvo"));
    Screen screen(books, QSize(1200, 700));
    QTRY_VERIFY_WITH_TIMEOUT(feedOf(books).hasData(), 10000);
    const QList<Message>& messages = feedOf(books).state().messages;
    Message target;
    // Looks for a message with text from somebody else. It is copied out of the list, and if none
    // matches, the id check after the loop fails.
    for (const Message& m : messages)
      if (m.body && !m.body->isEmpty() && m.user && m.user->id != kMe) {
        target = m;
        break;
      }
    QVERIFY(target.id > 0);
    _session->container.read(replyToMessageProvider, books).set(target);
    QTRY_VERIFY(screen.find(QStringLiteral("replyBar"))->isVisible());
    screen.save(QStringLiteral("composer-reply-%1").arg(theme));
    // Set while the reply is still up: the editing bar must take the reply bar's place, and the
    // field must take the message's body.
    _session->container.read(editingMessageProvider, books).set(target);
    QTRY_VERIFY(screen.find(QStringLiteral("editingBar"))->isVisible());
    QVERIFY(!screen.find(QStringLiteral("replyBar"))->isVisible());
    QTRY_VERIFY(screen.find(QStringLiteral("saveButton"))->isVisible());
    QCOMPARE(screen.find(QStringLiteral("composerField"))->property("text").toString(), target.body.value_or(""));
    QTest::qWait(300);
    screen.save(QStringLiteral("composer-editing-%1").arg(theme));
    // mouseClick() wants window coordinates, so a point just inside the item is mapped to the
    // scene.
    QTest::mouseClick(&screen.window, Qt::LeftButton, {},
                      screen.find(QStringLiteral("composerBarCancel"))->mapToScene({10, 10}).toPoint());
    // The first visible cancel is the editing bar's.
    QTRY_VERIFY(!screen.composer()->editing());
    QCOMPARE(screen.find(QStringLiteral("composerField"))->property("text").toString(), QString());
    // Clears the reply by hand, so the attach menu is tried without one whatever editing left of
    // it.
    _session->container.read(replyToMessageProvider, books).clear();
    // The attach menu: five entries at the attach button.
    QQuickItem* attach = screen.find(QStringLiteral("attachButton"));
    // A disabled button would not take the click, so the test waits for it first.
    QTRY_VERIFY(attach->isEnabled());
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, attach->mapToScene({20, 20}).toPoint());
    QTRY_COMPARE(Overlays::instance()->count(), 1);
    // The overlay list is a model; the entry object itself comes out of its first row under
    // Qt::UserRole.
    auto* entries = Overlays::instance()->entries();
    auto* entry = entries->data(entries->index(0), Qt::UserRole).value<OverlayEntry*>();
    QVERIFY(entry);
    QCOMPARE(entry->rows().size(), 5);
    QCOMPARE(entry->popoverWidth(), 180.0);
    QTest::qWait(300);
    screen.save(QStringLiteral("composer-attach-%1").arg(theme));
    // Dismissed: nothing happens.
    entry->dismiss();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    QVERIFY(!screen.composer()->sending());
  }

  // Ten megabytes pasted, dropped or committed by an input method reach the
  // field as the body's limit, with a snack bar saying so; a draft that long
  // from the service comes in cut too. Typing goes on as before.
  void bigPasteIsCut_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("paste key") << "paste key";
    QTest::newRow("menu paste") << "menu paste";
    QTest::newRow("drop") << "drop";
    QTest::newRow("input method") << "input method";
    QTest::newRow("draft from the service") << "draft";
  }
  void bigPasteIsCut() {
    QFETCH(QString, way);
    const qint64 books = named(QStringLiteral("Команда Zelvo"));
    // The sentence is 21 characters long, so it is repeated 499,321 times, which gives 10,485,741
    // characters.
    const QString big = QStringLiteral("Очень длинный текст. ").repeated(10 * 1024 * 1024 / 21);
    // A draft travels as JSON: a megabyte of it, within what a reply may hold.
    if (way == "draft") store().conversation(books)->states[kMe].draft = big.left(1'000'000);
    Screen screen(books, QSize(900, 700));
    QVERIFY(screen.composer());
    QTRY_VERIFY_WITH_TIMEOUT(feedOf(books).hasData(), 10000);
    QQuickItem* field = screen.find(QStringLiteral("composerField"));
    // Counts only changes made after this point, so it is connected before the text is pasted,
    // dropped or committed.
    LengthWatch watch(field);
    screen.focusField();
    const int limit = ComposerState::bodyLimit();
    if (way == "paste key") {
      QGuiApplication::clipboard()->setText(big);
      QTest::keyClick(&screen.window, Qt::Key_V, Qt::ControlModifier);
    } else if (way == "menu paste") {
      QGuiApplication::clipboard()->setText(big);
      // Calls paste() by name on the composer's inner object, with no key event involved. The
      // check fails if there is no such method to call.
      QVERIFY(QMetaObject::invokeMethod(screen.find(QStringLiteral("messageComposer"))
                                            ->findChild<QObject*>(QStringLiteral("composerBound")),
                                        "paste"));
    } else if (way == "drop") {
      QMimeData mime;
      mime.setText(big);
      // The event only points at the mime data, which is enough because sendEvent() returns after
      // the field has handled it.
      QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(field, &drop);
    } else if (way == "input method") {
      QInputMethodEvent commit;
      commit.setCommitString(big);
      QCoreApplication::sendEvent(field, &commit);
    }
    QTRY_COMPARE_WITH_TIMEOUT(screen.composer()->text().size(), qsizetype(limit), 10000);
    QCOMPARE(field->property("text").toString(), big.left(limit));
    // The final length alone would not show a field that briefly held the whole text; the peak
    // does.
    QVERIFY2(watch.longest <= limit, qPrintable(QString::number(watch.longest)));
    if (way != "draft") QCOMPARE(Overlays::instance()->snackText(), QStringLiteral("Текст обрезан до 4\u00a0096 символов"));
    if (way == "paste key") screen.save(QStringLiteral("composer-paste-cut"));
    // The field is full: a letter is refused; after a backspace it goes in.
    field->setProperty("cursorPosition", limit);
    typeText(&screen.window, QStringLiteral("я"));
    QCOMPARE(screen.composer()->text().size(), qsizetype(limit));
    QTest::keyClick(&screen.window, Qt::Key_Backspace);
    typeText(&screen.window, QStringLiteral("я"));
    // One character was freed and one went in: the first limit - 1 characters of the long text,
    // then the new letter.
    QCOMPARE(screen.composer()->text(), big.left(limit - 1) + QStringLiteral("я"));
  }
};

// The .moc include below is needed because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(ComposerScreenTest)
#include "tst_composer_screen.moc"
