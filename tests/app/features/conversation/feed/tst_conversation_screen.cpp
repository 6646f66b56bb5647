#include <QDesktopServices>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWheelEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include "app/app_context.h"
#include "core/navigation/router.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/kit/press_hold.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/presentation/feed/conversation_screen_state.h"
#include "features/conversation/presentation/feed/message_list_model.h"
#include "features/conversation/presentation/feed/open_handle.h"
#include "local_service/demo/big_conversation.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "local_service/state/messaging.h"
#include "support/await_task.h"
#include "support/client_window.h"
#include "support/fake_secure_storage.h"
#include "support/plain_text.h"
#include "support/quick_find.h"
#include "support/shots.h"
#include "support/conversation_screen_window.h"
#include "support/signed_in_test.h"

using namespace zelvo;

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;

// The screen alone in a window, and what these tests read of its feed.
class Screen : public test::ConversationScreenWindow {
 public:
  using ConversationScreenWindow::ConversationScreenWindow;
  QQuickItem* list() { return find(QStringLiteral("messageList")); }
  // Lowest and highest row shown in the viewport.
  std::pair<int, int> visibleRows() {
    QQuickItem* view = list();
    int lo = -1, hi = -1;
    if (!view) return {lo, hi};
    QQuickItem* content = view->property("contentItem").value<QQuickItem*>();
    const qreal top = view->property("contentY").toReal();
    const qreal bottom = top + view->height();
    for (QQuickItem* k : content->childItems()) {
      const QVariant idx = k->property("feedIndex");
      if (!idx.isValid() || k->property("rowKind").toString() == QLatin1String("loading")) continue;
      if (k->y() + k->height() <= top || k->y() >= bottom) continue;
      const int i = idx.toInt();
      if (lo < 0 || i < lo) lo = i;
      hi = std::max(hi, i);
    }
    return {lo, hi};
  }
  void save(const QString& name) { QVERIFY(test::keepShot(window, name)); }
  // Frames the window draws over the next ms milliseconds.
  int framesDrawnIn(int ms) {
    int frames = 0;
    QMetaObject::Connection counting =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    QTest::qWait(ms);
    QObject::disconnect(counting);
    return frames;
  }

};

// Records what opening a handle asked of the screen.
class FakeHandleUi final : public HandleUi {
 public:
  bool isMounted = true;
  std::optional<bool> answer;
  QStringList snacks;
  QStringList paths;
  QList<User> profiles;
  QStringList dialogs;
  bool mounted() const override { return isMounted; }
  void showSnack(const QString& text) override { snacks << text; }
  QCoro::Task<void> openProfile(User user) override {
    profiles << user;
    co_return;
  }
  QCoro::Task<std::optional<bool>> confirmJoin(QString title, QString text) override {
    dialogs << title + QStringLiteral(" | ") + text;
    co_return answer;
  }
  void go(const QString& path) override { paths << path; }
};

// Records the addresses handed to the system.
class UrlSink : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  if (!root) return;
  if (root->objectName() == name && root->isVisible()) out << root;
  for (QQuickItem* child : root->childItems()) collect(child, name, out);
}

}  // namespace

class ConversationScreenTest : public QObject, test::SignedInTest {
  Q_OBJECT

  local_service::ConversationStore& store() { return _service->state().conversations; }

  qint64 makeGroup(int count, const QString& name = QStringLiteral("Тестовая группа")) {
    local_service::DemoConversation c;
    c.type = QStringLiteral("group");
    c.name = name;
    local_service::DemoConversation& made = store().addConversation(c);
    store().addMember(made, kMe, QStringLiteral("owner"));
    store().addMember(made, kPeer);
    for (int i = 0; i < count; ++i)
      local_service::testing::postAs(*_service, i % 3 ? kPeer : kMe, made.id,
                                     QStringLiteral("Сообщение %1 @boris <b>x</b> &amp;").arg(i + 1));
    return made.id;
  }

  MessagesController& feedOf(qint64 cid) { return _client->container->read(messagesControllerProvider, cid); }

  static void waitForData(Screen& screen) {
    QTRY_VERIFY_WITH_TIMEOUT(screen.state() && screen.state()->feedStatus() == QLatin1String("data"), 10000);
  }

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }

  void init() { QVERIFY(startSignedIn(kMe)); }
  void cleanup() { stopAll(); }

  void width_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("1200") << 1200;
    QTest::newRow("800") << 800;
  }

  // Loading: "…" and a spinner; then the feed from the newest message up.
  void loadingThenData_data() { width_data(); }
  void loadingThenData() {
    QFETCH(int, width);
    const qint64 cid = makeGroup(40);
    _service->delayNext(300, QStringLiteral("/api/v1/conversations/%1/messages").arg(cid));
    Screen screen(cid, QSize(width, 760));
    QVERIFY(screen.root);
    QCOMPARE(screen.find("conversationTitle")->property("text").toString(), QStringLiteral("…"));
    QVERIFY(screen.find("feedLoading")->isVisible());
    waitForData(screen);
    QTRY_COMPARE(screen.find("conversationTitle")->property("text").toString(), QStringLiteral("Тестовая группа"));
    QTRY_VERIFY(screen.visibleRows().first == 0);
    QCOMPARE(screen.state()->model()->messageCount(), 30);
    QVERIFY(!screen.find("scrollToBottomButton")->isVisible());
    // Bodies with markup and entities draw as plain text; handles only as the app's own spans.
    test::assertPlainTextEverywhere(screen.window.contentItem());
    if (QTest::currentTestFailed()) return;
    QQuickItem* body = screen.find("bodyText");
    QVERIFY(body);
    QCOMPARE(body->property("textFormat").toInt(), 1 /* RichText */);
    screen.save(QStringLiteral("data-%1").arg(width));
  }

  void feedError() {
    const qint64 cid = makeGroup(3);
    _service->failNext(500, QJsonObject{{"message", "Сервис прилёг"}},
                       QStringLiteral("/api/v1/conversations/%1/messages").arg(cid));
    Screen screen(cid, QSize(1200, 760));
    QTRY_VERIFY_WITH_TIMEOUT(screen.state()->feedStatus() == QLatin1String("error"), 10000);
    QQuickItem* error = screen.find("feedError");
    QVERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(), QStringLiteral("Сервис прилёг"));
    QTRY_COMPARE(screen.find("conversationTitle")->property("text").toString(), QStringLiteral("Тестовая группа"));
  }

  void headerError() {
    Screen screen(987654, QSize(1200, 760));
    QTRY_COMPARE_WITH_TIMEOUT(screen.find("conversationTitle")->property("text").toString(), QStringLiteral("Беседа"),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(screen.state()->feedStatus() == QLatin1String("error"), 10000);
    QVERIFY(!screen.find("feedError")->property("text").toString().isEmpty());
  }

  void empty() {
    const qint64 cid = makeGroup(0);
    Screen screen(cid, QSize(800, 760));
    waitForData(screen);
    QQuickItem* emptyState = screen.find("feedEmpty");
    QVERIFY(emptyState->isVisible());
    QCOMPARE(emptyState->property("title").toString(), QStringLiteral("Здесь пока пусто"));
    QCOMPARE(emptyState->property("subtitle").toString(), QStringLiteral("Напишите первое сообщение"));
  }

  // Outsized content: a body of 100,000 characters and one of 2,000 lines by
  // a member whose name is as long, among ordinary messages. The bodies are
  // drawn whole, in pieces; the name is cut; the frame is drawn down the
  // whole tall bubble; scrolling through all of it, older pages coming and
  // rows taken back for others, prints no warning.
  void outsizedContent_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    QTest::newRow("wide, light") << 1200 << false;
    QTest::newRow("narrow, dark") << 700 << true;
  }
  void outsizedContent() {
    QFETCH(int, width);
    QFETCH(bool, dark);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    ThemeController::instance()->setMode(dark ? ThemeMode::Dark : ThemeMode::Light, false);
    QString longName;
    while (longName.size() < 100000) longName += QStringLiteral("Очень длинное имя ");
    for (local_service::DemoUser& u : _service->state().users)
      if (u.id == kPeer) u.name = longName;
    QString words;
    while (words.size() < 100000) words += QStringLiteral("длинное слово @handle ");
    words.truncate(100000);
    QString lines;
    for (int i = 0; i < 2000; ++i) lines += QStringLiteral("строка %1\n").arg(i);
    lines.chop(1);
    const qint64 cid = makeGroup(40);
    local_service::testing::postAs(*_service, kPeer, cid, words);
    for (int i = 0; i < 3; ++i) local_service::testing::postAs(*_service, kMe, cid, QStringLiteral("ответ %1").arg(i));
    local_service::testing::postAs(*_service, kPeer, cid, lines);
    local_service::testing::postAs(*_service, kMe, cid, QStringLiteral("последнее"));

    Screen screen(cid, QSize(width, 760));
    waitForData(screen);
    QTRY_VERIFY(screen.visibleRows().first == 0);
    QQuickItem* list = screen.list();

    // Both bodies, whole, in pieces made as they come into view; the long name cut.
    QHash<const QString*, QMap<qreal, qsizetype>> seen;  // a body's pieces: where each starts, its length
    auto look = [&] {
      // A long body's layout comes off the UI thread; the user sees it come.
      QList<QQuickItem*> bodies;
      collect(screen.window.contentItem(), "bodyPieces", bodies);
      for (QQuickItem* body : bodies) QTRY_VERIFY(body->property("ready").toBool());
      QList<QQuickItem*> all;
      collect(screen.window.contentItem(), "bodyText", all);
      for (QQuickItem* piece : all) {
        const QString text = piece->property("body").toString();
        for (const QString* body : {&words, &lines})
          if (text.size() >= 100 && body->contains(text)) seen[body].insert(piece->y(), text.size());
      }
    };
    // All of a body seen, its pieces rejoined with the line breaks between them.
    auto whole = [&](const QString& body, qsizetype breaks) {
      const QMap<qreal, qsizetype> pieces = seen.value(&body);
      qsizetype length = 0;
      for (qsizetype n : pieces) length += n;
      return pieces.size() > 1 && length + breaks * (pieces.size() - 1) == body.size();
    };
    auto scrollTo = [&](auto done) {
      for (int i = 0; i < 4000 && !done(); ++i) {
        list->setProperty("contentY", list->property("contentY").toReal() - 200);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        look();
      }
      return done();
    };
    QVERIFY(scrollTo([&] { return whole(lines, 1); }));
    QVERIFY(scrollTo([&] { return whole(words, 0); }));
    QVERIFY(seen.value(&words).size() >= 60);
    QList<QQuickItem*> names;
    collect(screen.window.contentItem(), "authorName", names);
    QVERIFY(!names.isEmpty());
    for (QQuickItem* name : names) QVERIFY(name->property("text").toString().size() <= 301);

    // Halfway down the tall bubble, its frame is there at both edges.
    QList<QQuickItem*> bubbles;
    collect(screen.window.contentItem(), "bubble", bubbles);
    QQuickItem* tall = nullptr;
    for (QQuickItem* b : bubbles)
      if (b->height() > 3 * 760) tall = b;
    QVERIFY(tall);
    // Its middle to the middle of the view.
    list->setProperty("contentY", list->property("contentY").toReal() +
                                      tall->mapToItem(list, QPointF(0, tall->height() / 2)).y() - list->height() / 2);
    QCoreApplication::processEvents();
    const QImage shot = screen.window.grabWindow();
    const qreal midY = list->mapToScene(QPointF(0, list->height() / 2)).y();
    const QPointF left = tall->mapToScene(QPointF(3, 0));
    const QPointF right = tall->mapToScene(QPointF(tall->width() - 3, 0));
    QVERIFY(tall->mapToScene(QPointF(0, 0)).y() < midY && tall->mapToScene(QPointF(0, tall->height())).y() > midY);
    const QColor frame = (dark ? AppColors::dark() : AppColors::light()).bubbleIn;
    for (const QPointF& at : {left, right}) {
      const QColor got = shot.pixelColor(int(at.x()), int(midY));
      QVERIFY2(std::abs(got.red() - frame.red()) + std::abs(got.green() - frame.green()) +
                       std::abs(got.blue() - frame.blue()) < 40,
               qPrintable(got.name() + QStringLiteral(" against ") + frame.name()));
    }
    screen.save(QStringLiteral("outsized-%1-%2").arg(width).arg(dark ? "dark" : "light"));

    // Back down to the newest message, as a hand goes on scrolling while the
    // rows made on the way, taller than the view guessed, push the end on.
    for (int i = 0; i < 4000 && !(list->property("atYEnd").toBool() && screen.visibleRows().first == 0); ++i) {
      if (!list->property("atYEnd").toBool())
        list->setProperty("contentY", list->property("contentY").toReal() + 300);
      QTest::qWait(i % 10 == 0 ? 5 : 0);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QTRY_VERIFY(screen.visibleRows().first == 0);
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }

  // Scrolling to the oldest loaded rows fetches the older page, which goes above.
  void olderPage() {
    const qint64 cid = makeGroup(70);
    Screen screen(cid, QSize(1200, 760));
    waitForData(screen);
    QQuickItem* list = screen.list();
    QTRY_VERIFY(screen.visibleRows().first == 0);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 29), Q_ARG(int, 1 /* End */));
    QTRY_COMPARE_WITH_TIMEOUT(screen.state()->model()->messageCount(), 60, 10000);
    QVERIFY(screen.find("scrollToBottomButton")->isVisible());
    // Back at the bottom the button hides.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QTRY_VERIFY(!screen.state()->showScrollDown());
  }

  // Far up a long history of rows of every height, paged in on the way, the
  // window draws nothing once the scrolling is over: nothing left gliding
  // after a row the view only guesses the place of.
  void quietAfterScrolling() {
    const qint64 cid = local_service::seedBigConversation(store(), 3000);
    Screen screen(cid, QSize(900, 700));
    waitForData(screen);
    QQuickItem* list = screen.list();
    QTRY_VERIFY(screen.visibleRows().first == 0);
    for (int i = 0; i < 3000 && screen.visibleRows().first < 1200; ++i) {
      list->setProperty("contentY", list->property("contentY").toReal() - 400);
      QTest::qWait(5);
    }
    QVERIFY(screen.visibleRows().first >= 1200);
    // What the last step set going (the scroll bar fading out) has its time.
    QTest::qWait(1500);
    QCOMPARE(screen.framesDrawnIn(1500), 0);
  }

  // A mouse wheel's notches move the feed a step each, back and forth, and
  // the feed stops with them: no glide drawing on after the last one.
  void wheelNotches() {
    const qint64 cid = makeGroup(120);
    Screen screen(cid, QSize(900, 700));
    waitForData(screen);
    QQuickItem* list = screen.list();
    QTRY_VERIFY(screen.visibleRows().first == 0);
    QTest::qWait(50);
    const qreal step = QGuiApplication::styleHints()->wheelScrollLines() * 40;
    ulong time = 1000;
    auto notches = [&](int count, int delta) {
      const QPointF at(list->width() / 2, list->height() / 2);
      for (int i = 0; i < count; ++i) {
        QWheelEvent wheel(list->mapToScene(at), list->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(time += 40);
        QCoreApplication::sendEvent(&screen.window, &wheel);
        QTest::qWait(40);
      }
    };
    const qreal start = list->property("contentY").toReal();
    notches(3, 120);
    QTRY_VERIFY(!screen.find("messageListArea")->property("restingAtNewest").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(list->property("contentY").toReal(), start - 3 * step, 1000);
    QVERIFY(screen.state()->showScrollDown());
    // The scroll bar fading is the last thing drawn.
    QTest::qWait(700);
    QCOMPARE(screen.framesDrawnIn(500), 0);
    // Down past the newest: the feed stops on it and rests there.
    notches(5, -120);
    QTRY_VERIFY(screen.find("messageListArea")->property("restingAtNewest").toBool());
    QTRY_COMPARE(list->property("contentY").toReal(), start);
  }

  // Reactions a row shows when it is made sit still; one arriving pops in.
  void reactionsPopOnlyWhenTheyArrive() {
    const qint64 cid = makeGroup(3);
    const local_service::DemoConversation* c = store().conversation(cid);
    QVERIFY(c);
    local_service::DemoMessage* newest = store().message(c->lastMessageId());
    QVERIFY(newest);
    QVERIFY(store().setReaction(*newest, kPeer, QStringLiteral("👍"), true));
    Screen screen(cid, QSize(900, 700));
    waitForData(screen);
    QQuickItem* chip = nullptr;
    QTRY_VERIFY((chip = screen.find(QStringLiteral("reactionChip"))));
    QCOMPARE(chip->property("popScale").toReal(), 1.0);
    QTest::qWait(50);
    QCOMPARE(chip->property("popScale").toReal(), 1.0);

    QVERIFY(store().setReaction(*newest, kMe, QStringLiteral("👍"), true));
    test::awaitTask(feedOf(cid).syncLatest());
    QTRY_COMPARE(chip->property("count").toInt(), 2);
    QTRY_VERIFY(chip->property("popScale").toReal() < 1.0);
    QTRY_COMPARE(chip->property("popScale").toReal(), 1.0);
  }

  // A press on a bubble as a user makes it on a busy machine. A click whose
  // release waited behind a slow frame (the loop's timers ran first) is no
  // long press; a hold whose press waited behind one (no timer ran while the
  // button was down) still opens the menu; each press opens it at most once.
  void pressesOnABubbleUnderLoad_data() {
    QTest::addColumn<int>("blockedMs");  // the loop held up between press and release
    QTest::addColumn<bool>("timersRun");  // whether the loop turns before the release
    QTest::addColumn<int>("heldMs");  // how long the release says the button was down; -1: until the menu shows
    QTest::addColumn<bool>("menu");
    QTest::newRow("a quick click") << 0 << true << 1 << false;
    QTest::newRow("a click released behind a slow frame") << 1000 << true << 1 << false;
    QTest::newRow("a hold whose events waited behind a slow frame") << 1000 << false << 1000 << true;
    QTest::newRow("a hold on a free loop") << 0 << true << -1 << true;
  }
  void pressesOnABubbleUnderLoad() {
    QFETCH(int, blockedMs);
    QFETCH(bool, timersRun);
    QFETCH(int, heldMs);
    QFETCH(bool, menu);
    const qint64 cid = makeGroup(3);
    Screen screen(cid, QSize(900, 700));
    waitForData(screen);
    QTRY_VERIFY(!screen.find("messageListArea")->property("scrolling").toBool());
    QList<QQuickItem*> bubbles;
    QTRY_VERIFY((bubbles.clear(), collect(screen.window.contentItem(), "messageBubble", bubbles), !bubbles.isEmpty()));
    QQuickItem* bubble = bubbles.first();
    QQuickItem* time = test::findItem(bubble, QStringLiteral("messageTime"));
    QVERIFY(time);
    QTRY_VERIFY(time->width() > 0);
    PressHold* hold = bubble->findChild<PressHold*>();
    QVERIFY(hold);
    const QPoint at = time->mapToScene(QPointF(time->width() / 2, time->height() / 2)).toPoint();
    QSignalSpy menus(screen.state(), &ConversationScreenState::messageMenuRequested);

    QTest::mousePress(&screen.window, Qt::LeftButton, {}, at);
    QVERIFY(hold->pressed());
    if (blockedMs > 0) QThread::msleep(blockedMs);
    if (timersRun) QCoreApplication::processEvents();
    if (heldMs < 0) QTRY_COMPARE(menus.count(), 1);
    // The release's timestamp says how long the button was down.
    QTest::mouseRelease(&screen.window, Qt::LeftButton, {}, at, std::max(heldMs, 1));
    QCOMPARE(menus.count(), menu ? 1 : 0);
    // Nothing is left to judge later.
    QVERIFY(!hold->pressed());
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // New messages: followed at the bottom; counted (others' only) when scrolled up.
  void following() {
    const qint64 cid = makeGroup(30);
    Screen screen(cid, QSize(1200, 760));
    waitForData(screen);
    QTRY_VERIFY(screen.visibleRows().first == 0);
    MessagesController& feed = feedOf(cid);
    local_service::testing::postAs(*_service, kPeer, cid, QStringLiteral("новое снизу"));
    test::awaitTask(feed.syncLatest());
    QCOMPARE(screen.state()->model()->messageCount(), 31);
    QTRY_VERIFY(screen.visibleRows().first == 0);
    QTRY_VERIFY(!screen.find("messageListArea")->property("scrolling").toBool());
    QCOMPARE(screen.state()->newBelow(), 0);

    QMetaObject::invokeMethod(screen.list(), "positionViewAtIndex", Q_ARG(int, 20), Q_ARG(int, 1));
    QTRY_VERIFY(screen.state()->showScrollDown());
    local_service::testing::postAs(*_service, kPeer, cid, QStringLiteral("пока читаю выше"));
    local_service::testing::postAs(*_service, kMe, cid, QStringLiteral("своё"));
    test::awaitTask(feed.syncLatest());
    QTRY_COMPARE(screen.state()->newBelow(), 1);
    QCOMPARE(screen.find("scrollToBottomBadgeText")->property("text").toString(), QStringLiteral("1"));
    screen.save(QStringLiteral("scrolled-up"));
    // The tap resets the count at once and goes to the newest message.
    screen.state()->scrollDownTapped();
    QCOMPARE(screen.state()->newBelow(), 0);
    QTRY_VERIFY(screen.visibleRows().first == 0);
    QTRY_VERIFY(!screen.state()->showScrollDown());
  }

  // A jump loads the page around the message, highlights it and leaves it in view.
  void jump() {
    const qint64 cid = makeGroup(100);
    Screen screen(cid, QSize(1200, 760));
    waitForData(screen);
    const auto* c = store().conversation(cid);
    const qint64 target = c->messages.at(10)->id;
    test::awaitTask(screen.state()->jumpTo(target));
    const int row = screen.state()->model()->indexOfId(double(target));
    QVERIFY(row >= 0);
    QVERIFY(screen.state()->context().highlightId == target);
    QTRY_VERIFY(screen.visibleRows().first <= row && screen.visibleRows().second >= row);
    screen.save(QStringLiteral("jump"));
    // Unavailable: the snack bar says so and the feed stays.
    _service->failNext(404, QJsonObject{{"message", "нет"}}, QStringLiteral("/api/v1/conversations/%1/messages").arg(cid));
    const int before = screen.state()->model()->messageCount();
    test::awaitTask(screen.state()->jumpTo(target + 1));
    QCOMPARE(Overlays::instance()->snackText(), QStringLiteral("Сообщение недоступно"));
    QCOMPARE(screen.state()->model()->messageCount(), before);
  }

  // The demo conversations draw in both themes, wide and narrow (pictures
  // of them when ZELVO_SHOT_DIR names a folder).
  void demoPictures() {
    QList<std::pair<QString, qint64>> chats;
    for (qint64 peer : {2, 4, 6, 8}) chats.append({QStringLiteral("private-%1").arg(peer), store().privateBetween(kMe, peer)->id});
    for (qint64 id : store().conversationIds())
      if (store().conversation(id)->name == QStringLiteral("Команда Zelvo")) chats.append({QStringLiteral("team"), id});
    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
      ThemeController::instance()->setMode(themeModeFromName(theme), false);
      for (int width : {1200, 800}) {
        for (const auto& [name, id] : chats) {
          Screen screen(id, QSize(width, 760));
          screen.window.setColor(ThemeController::instance()->background());
          waitForData(screen);
          QTRY_VERIFY(screen.visibleRows().first == 0);
          QTRY_VERIFY(!screen.find("messageListArea")->property("scrolling").toBool());
          // Entrance and pop animations settle for the picture.
          QVERIFY(test::look(screen.window, QStringLiteral("%1-%2-%3").arg(name, theme).arg(width), 400));
        }
      }
    }
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }

  // A preview opens only through the system's handler, and only http(s),
  // mailto, tel and sms: "file:" and "javascript:" do nothing.
  void linkPreviewSchemes() {
    UrlSink sink;
    for (const char* scheme : {"http", "https", "file", "javascript"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink, "open");
    Screen screen(store().privateBetween(kMe, 8)->id, QSize(1200, 760));
    waitForData(screen);
    QTRY_VERIFY(!screen.find("messageListArea")->property("scrolling").toBool());
    QList<QQuickItem*> cards;
    QTRY_VERIFY((cards.clear(), collect(screen.window.contentItem(), "linkPreview", cards), cards.size() == 3));
    for (QQuickItem* card : cards) {
      const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
      QTest::mouseClick(&screen.window, Qt::LeftButton, {}, centre.toPoint());
    }
    for (const char* scheme : {"http", "https", "file", "javascript"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    QCOMPARE(sink.opened, QList<QUrl>{QUrl(QStringLiteral("http://example.com/docs"))});
    // The titles with markup are shown as they are.
    QList<QQuickItem*> titles;
    collect(screen.window.contentItem(), "linkPreviewTitle", titles);
    QStringList texts;
    for (QQuickItem* t : titles) texts << t->property("text").toString();
    QVERIFY(texts.contains(QStringLiteral("<b>Жми</b> &amp; смотри")));
    test::assertPlainTextEverywhere(screen.window.contentItem());
  }

  // A tap on a "pinned" chip jumps to its message; a tap on a handle in a
  // body resolves it (here: an unknown one, so the snack bar says so).
  void tapsInTheFeed() {
    const qint64 cid = makeGroup(60);
    const qint64 target = store().conversation(cid)->messages.at(5)->id;
    store().addSystemMessage(cid, kPeer, QStringLiteral("pinned"), QJsonObject{{"message_id", target}});
    local_service::testing::postAs(*_service, kPeer, cid, QStringLiteral("кто такой @nobody_here?"));
    Screen screen(cid, QSize(1200, 760));
    waitForData(screen);
    QTRY_VERIFY(!screen.find("messageListArea")->property("scrolling").toBool());
    QTRY_VERIFY(screen.visibleRows().first == 0);

    // The handle: find where its link lies and tap there.
    QList<QQuickItem*> bodies;
    collect(screen.window.contentItem(), "bodyText", bodies);
    QQuickItem* body = nullptr;
    for (QQuickItem* b : bodies)
      if (b->property("body").toString().contains(QLatin1String("nobody_here"))) body = b;
    QVERIFY(body);
    QPointF hit(-1, -1);
    for (qreal y = 2; y < body->height() && hit.x() < 0; y += 4) {
      for (qreal x = 2; x < body->width(); x += 4) {
        QString link;
        QMetaObject::invokeMethod(body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
        if (link == QLatin1String("handle:nobody_here")) {
          hit = QPointF(x, y);
          break;
        }
      }
    }
    QVERIFY(hit.x() >= 0);
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, body->mapToScene(hit).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(Overlays::instance()->snackText(), QStringLiteral("@nobody_here не найден"), 10000);

    // The chip.
    QList<QQuickItem*> chips;
    collect(screen.window.contentItem(), "systemChip", chips);
    QCOMPARE(chips.size(), 1);
    QQuickItem* plate = chips.first()->childItems().first();
    QTest::mouseClick(&screen.window, Qt::LeftButton, {},
                      plate->mapToScene(QPointF(plate->width() / 2, plate->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(screen.state()->context().highlightId == target, 10000);
    const int row = screen.state()->model()->indexOfId(double(target));
    QTRY_VERIFY(screen.visibleRows().first <= row && screen.visibleRows().second >= row);
  }

  // Own messages carry read marks in a private chat, never in the saved messages.
  void readMarks_data() {
    QTest::addColumn<bool>("saved");
    QTest::newRow("private chat") << false;
    QTest::newRow("saved messages") << true;
  }
  void readMarks() {
    QFETCH(bool, saved);
    const qint64 cid = saved ? store().savedOf(kMe)->id : store().privateBetween(kMe, kPeer)->id;
    Screen screen(cid, QSize(1200, 760));
    waitForData(screen);
    QTRY_COMPARE(screen.state()->headerStatus(), QStringLiteral("data"));
    MessageListModel* model = screen.state()->model();
    int own = 0, marked = 0;
    for (int row = 0; row < model->messageCount(); ++row) {
      const QModelIndex i = model->index(row);
      if (!model->data(i, MessageListModel::IsMineRole).toBool()) continue;
      ++own;
      if (model->data(i, MessageListModel::ReadMarkRole).toInt() >= 0) ++marked;
    }
    QVERIFY(own > 0);
    QCOMPARE(marked, saved ? 0 : own);
  }

  // In the application: beside the list on a wide window, a pushed page on a narrow one.
  void inTheApplication_data() { width_data(); }
  void inTheApplication() {
    QFETCH(int, width);
    _client.reset();
    const qint64 cid = store().privateBetween(kMe, kPeer)->id;
    auto secure = std::make_shared<test::FakeSecureStorage>();
    secure->values.insert(TokenStorage::kKey, _service->state().issueToken(kMe));
    {
      test::ClientWindow client(*_service, QSize(width, 760), secure);
      QVERIFY(client.started);
      ProviderContainer& container = client.container;
      QQuickWindow& window = client.window;
      Router& router = client.router();
      QTRY_COMPARE_WITH_TIMEOUT(router.location(), QStringLiteral("/chats"), 10000);
      if (width >= 900) {
        QQuickItem* home = test::findItem(window.contentItem(), QStringLiteral("HomeScreen"));
        QVERIFY(home);
        QTRY_VERIFY(home->isVisible());
        container.read(selectedConversationProvider).set(cid);
      } else {
        router.push(QStringLiteral("/chats/%1").arg(cid));
      }
      ConversationScreenState* state = nullptr;
      auto findState = [&]() -> ConversationScreenState* {
        QQuickItem* screen = test::findItem(window.contentItem(), QStringLiteral("ConversationScreen"));
        return screen ? screen->findChild<ConversationScreenState*>() : nullptr;
      };
      QTRY_VERIFY_WITH_TIMEOUT((state = findState()) != nullptr, 10000);
      QCOMPARE(qint64(state->conversationIdValue()), cid);
      QTRY_COMPARE_WITH_TIMEOUT(state->feedStatus(), QStringLiteral("data"), 10000);
      QTRY_COMPARE(state->title(), QStringLiteral("Борис Петров"));
    }
  }

  void openHandlePaths_data() {
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("profiles");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("joins");
    QTest::newRow("user") << "boris" << QVariant() << "" << "" << 1 << false << false;
    QTest::newRow("user without a user") << "deleted_user" << QVariant() << "@deleted_user не найден" << "" << 0
                                         << false << false;
    QTest::newRow("member") << "zelvo_news" << QVariant() << "" << "/chats/" << 0 << false << false;
    QTest::newRow("join, cancel") << "cats_lovers" << QVariant(false) << "" << "" << 0 << true << false;
    QTest::newRow("join, dismissed") << "cats_lovers" << QVariant() << "" << "" << 0 << true << false;
    QTest::newRow("join, yes") << "cats_lovers" << QVariant(true) << "" << "/chats/" << 0 << true << true;
    QTest::newRow("private group") << "secret_club" << QVariant() << "@secret_club не найден" << "" << 0 << false
                                   << false;
    QTest::newRow("nobody") << "nobody_here" << QVariant() << "@nobody_here не найден" << "" << 0 << false << false;
  }
  void openHandlePaths() {
    QFETCH(QString, handle);
    QFETCH(QVariant, answer);
    QFETCH(QString, snack);
    QFETCH(QString, path);
    QFETCH(int, profiles);
    QFETCH(bool, asked);
    QFETCH(bool, joins);
    auto ui = std::make_shared<FakeHandleUi>();
    if (answer.isValid()) ui->answer = answer.toBool();
    _service->clearLog();
    test::awaitTask(openHandle(*_client->container, handle, ui));
    QCOMPARE(ui->snacks, snack.isEmpty() ? QStringList{} : QStringList{snack});
    QCOMPARE(ui->profiles.size(), profiles);
    if (profiles) QCOMPARE(ui->profiles.first().username.value_or(QString()), handle);
    QCOMPARE(ui->paths.size(), path.isEmpty() ? 0 : 1);
    if (!path.isEmpty()) {
      const auto* c = store().bySlug(handle);
      QVERIFY(c);
      QCOMPARE(ui->paths.first(), path + QString::number(c->id));
    }
    QCOMPARE(ui->dialogs.size(), asked ? 1 : 0);
    if (asked) QCOMPARE(ui->dialogs.first(), QStringLiteral("Любители котиков | Вы не состоите в этой беседе. Вступить?"));
    QCOMPARE(_service->requestCount(QStringLiteral("/api/v1/join-public/")), joins ? 1 : 0);
  }

  void openHandleFailures() {
    auto ui = std::make_shared<FakeHandleUi>();
    _service->failNext(500, QJsonObject{{"message", "Сервис прилёг"}}, QStringLiteral("/api/v1/resolve/"));
    test::awaitTask(openHandle(*_client->container, QStringLiteral("boris"), ui));
    QCOMPARE(ui->snacks, QStringList{QStringLiteral("Сервис прилёг")});
    // Gone from the screen before the answer: nothing opens.
    ui = std::make_shared<FakeHandleUi>();
    ui->isMounted = false;
    test::awaitTask(openHandle(*_client->container, QStringLiteral("zelvo_news"), ui));
    QVERIFY(ui->paths.isEmpty() && ui->snacks.isEmpty());
    // A user that cannot be read is one not found; a handle that is no handle asks nothing.
    ui = std::make_shared<FakeHandleUi>();
    _service->failNextRaw(200, R"({"type": "user", "user": 5})", "application/json", QStringLiteral("/api/v1/resolve/"));
    test::awaitTask(openHandle(*_client->container, QStringLiteral("boris"), ui));
    QCOMPARE(ui->snacks, QStringList{QStringLiteral("@boris не найден")});
    QVERIFY(ui->profiles.isEmpty());
    _service->clearLog();
    test::awaitTask(openHandle(*_client->container, QStringLiteral("../me"), ui));
    QCOMPARE(_service->requestCount(QStringLiteral("/api/v1/resolve/")), 0);
  }

  // The session goes while the join is on its way: the answer that comes
  // later reloads and opens nothing of it.
  void openHandleAnsweredAfterTheSessionWent() {
    auto ui = std::make_shared<FakeHandleUi>();
    ui->answer = true;
    _service->delayNext(600, QStringLiteral("/api/v1/join-public/"));
    QCoro::Task<void> opening = openHandle(*_client->container, QStringLiteral("cats_lovers"), ui);
    QTRY_COMPARE(_service->requestCount(QStringLiteral("/api/v1/join-public/")), 1);
    _client.reset();
    _service->clearLog();
    QTRY_VERIFY_WITH_TIMEOUT(opening.isReady(), 5000);
    QVERIFY(ui->paths.isEmpty());
    QCOMPARE(_service->requestCount(), 0);
  }
};

QTEST_MAIN(ConversationScreenTest)
#include "tst_conversation_screen.moc"
