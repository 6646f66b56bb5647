// What a user does in a day, through the whole window against the local
// service: what the service no longer holds is not drawn, a sent caption
// leaves no draft, a click right after Escape lands, a jump shows its
// message whole.
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include "core/providers/platform_providers.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_providers.h"
#include "features/search/application/sidebar_search.h"
#include "local_service/state/conversation_store.h"
#include "local_service/state/messaging.h"
#include "support/fake_file_dialogs.h"
#include "support/home_window_test.h"
#include "support/quick_find.h"
#include "support/shots.h"

using namespace zelvo;

namespace {

constexpr qint64 kMe = 1;

void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>* out) {
  if (!root) return;
  if (root->objectName() == name) out->append(root);
  for (QQuickItem* child : root->childItems()) collect(child, name, out);
}

}  // namespace

class DayJourneysTest : public QObject, test::HomeWindowTest {
  Q_OBJECT

  std::shared_ptr<test::FakeFileDialogs> _dialogs;
  QTemporaryDir _files;

  local_service::ConversationStore& store() { return _service->state().conversations; }

  // Signed in as the demo user with a file dialog the test answers.
  void openHomeWithDialogs(QSize size) {
    _dialogs = std::make_shared<test::FakeFileDialogs>();
    _client = std::make_unique<test::ClientWindow>(*_service, size, std::make_shared<test::FakeSecureStorage>(),
                                                   [this](ProviderContainer& c) {
                                                     c.overrideValue<platform::FileDialogs>(fileDialogsProvider,
                                                                                            _dialogs);
                                                   });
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

  QQuickItem* row(qint64 id) { return shown(QStringLiteral("chatRow_%1").arg(id)); }

  // The popover row with that label, once the popover has grown to its place.
  QQuickItem* popoverRow(const QString& label) {
    QQuickItem* found = nullptr;
    auto find = [&] {
      QList<QQuickItem*> rows;
      collect(_client->window.contentItem(), "popoverRow", &rows);
      for (QQuickItem* r : rows)
        if (r->isVisible() && r->property("row").toMap().value("label").toString() == label) found = r;
      return found != nullptr;
    };
    [&] { QTRY_VERIFY2_WITH_TIMEOUT(find(), qPrintable(label), 10000); }();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(shown("popoverCard")->opacity(), 1.0, 10000); }();
    return found;
  }

  // The conversation open in the pane, its feed loaded.
  QQuickItem* openInPane(qint64 id) {
    click(row(id));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(paneScreen() && paneScreen()->property("conversationId").toLongLong() == id, 10000); }();
    QQuickItem* area = test::findItem(paneScreen(), "messageListArea");
    [&] {
      QVERIFY(area);
      QTRY_COMPARE_WITH_TIMEOUT(
          area->property("screenState").value<QObject*>()->property("feedStatus").toString(), QString("data"), 10000);
    }();
    return paneScreen();
  }

  QQuickItem* feedList() {
    QQuickItem* screen = paneScreen();
    if (!screen || !screen->isVisible()) {
      QList<QQuickItem*> pages;
      collect(_client->window.contentItem(), "ConversationScreen", &pages);
      screen = nullptr;
      for (QQuickItem* p : pages)
        if (p->isVisible()) screen = p;
    }
    return screen ? test::findItem(screen, "messageList") : nullptr;
  }

  // The message rows the feed draws now.
  QList<QQuickItem*> drawnRows() {
    QList<QQuickItem*> out;
    QQuickItem* list = feedList();
    if (!list || !list->isVisible()) return out;
    const QRectF view(list->mapToScene(QPointF(0, 0)), list->size());
    for (QQuickItem* k : list->property("contentItem").value<QQuickItem*>()->childItems()) {
      if (k->property("pooled").toBool() || !k->isVisible() || k->property("rowKind").toString() != "message") continue;
      const QRectF r(k->mapToScene(QPointF(0, 0)), k->size());
      if (r.intersects(view)) out << k;
    }
    return out;
  }

  QStringList drawnBodies() {
    QStringList out;
    for (QQuickItem* r : drawnRows()) out << r->property("entry").toMap().value("body").toString();
    return out;
  }

  qint64 privateChatWith(const QString& name, qint64* userId) {
    for (const Conversation& c : chats().state().conversations) {
      if (c.type == "private" && c.otherMember && c.otherMember->name.startsWith(name)) {
        *userId = c.otherMember->id;
        return c.id;
      }
    }
    return 0;
  }

  qint64 makeGroup(const QString& name) {
    local_service::DemoConversation group;
    group.type = QStringLiteral("group");
    group.name = name;
    group.members = {local_service::DemoMember{kMe, QStringLiteral("member"), {}},
                     local_service::DemoMember{2, QStringLiteral("owner"), {}}};
    return store().addConversation(group).id;
  }


  // The conversation's screen once its feed has loaded: the pane beside the
  // list, or the page pushed over it.
  QQuickItem* openChat(qint64 id) {
    click(row(id));
    QQuickItem* screen = nullptr;
    auto found = [&] {
      screen = paneScreen();
      if (!screen || !screen->isVisible()) {
        QList<QQuickItem*> pages;
        collect(_client->window.contentItem(), "ConversationScreen", &pages);
        screen = nullptr;
        for (QQuickItem* p : pages)
          if (p->isVisible()) screen = p;
      }
      return screen && screen->property("conversationId").toLongLong() == id;
    };
    if (!QTest::qWaitFor(found, test::deadline(10000))) return nullptr;
    settleNavigator();
    QObject* state = test::findItem(screen, "messageListArea")->property("screenState").value<QObject*>();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(state->property("feedStatus").toString(), QString("data"), 10000); }();
    return screen;
  }

  // The drawn row of that message, if any.
  QQuickItem* rowOf(qint64 messageId) {
    QQuickItem* list = feedList();
    if (!list) return nullptr;
    for (QQuickItem* k : list->property("contentItem").value<QQuickItem*>()->childItems())
      if (!k->property("pooled").toBool() && k->isVisible() && k->property("rowKind").toString() == "message" &&
          qint64(k->property("entry").toMap().value("messageId").toDouble()) == messageId)
        return k;
    return nullptr;
  }

  // Whether the message's bubble lies whole in the feed, below the title
  // bar and the banners (why says where they are).
  bool wholeInFeed(qint64 messageId, QString* why) {
    QQuickItem* list = feedList();
    QQuickItem* r = rowOf(messageId);
    QQuickItem* bubble = r ? test::findItem(r, "bubble") : nullptr;
    if (!list || !bubble) return (*why = "not drawn"), false;
    const QRectF feed(list->mapToScene(QPointF(0, 0)), list->size());
    const QRectF shown(bubble->mapToScene(QPointF(0, 0)), bubble->size());
    qreal bannersBottom = 0;
    if (QQuickItem* banner = item("pinnedBanner"); banner && banner->isVisible())
      bannersBottom = banner->mapToScene(QPointF(0, banner->height())).y();
    *why = QStringLiteral("feed %1..%2, banner to %3, bubble %4..%5")
               .arg(feed.top()).arg(feed.bottom()).arg(bannersBottom).arg(shown.top()).arg(shown.bottom());
    return shown.top() >= feed.top() - 0.5 && shown.top() >= bannersBottom - 0.5 && shown.bottom() <= feed.bottom() + 0.5;
  }
 private slots:
  void initTestCase() { prepareApplication(); }
  void init() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop|TypeError|ReferenceError")));
    QVERIFY(startService());
  }
  void cleanup() { stopAll(); }

  // "Удалить чат" empties the user's history on the service; the chat found
  // again through the search shows none of it.
  void deletedChatReopensWithoutItsHistory() {
    openHome(QSize(1200, 760));
    qint64 boris = 0;
    const qint64 id = privateChatWith(QStringLiteral("Борис"), &boris);
    QVERIFY(id > 0);
    openInPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(!drawnBodies().isEmpty(), 10000);
    const QStringList before = drawnBodies();

    click(row(id), Qt::RightButton);
    click(popoverRow(QStringLiteral("Удалить чат")));
    click(shown("chatActionYes"));
    QTRY_VERIFY_WITH_TIMEOUT(!chats().state().find(id), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!paneScreen(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!item("popoverCard") && !item("modalCard"), 10000);

    _client->container.read(sidebarSearchProvider).set(QStringLiteral("Борис"));
    click(shown(QStringLiteral("searchPerson_%1").arg(boris)));
    QTRY_VERIFY_WITH_TIMEOUT(paneScreen() && paneScreen()->property("conversationId").toLongLong() == id, 10000);
    QQuickItem* area = test::findItem(paneScreen(), "messageListArea");
    QVERIFY(area);
    QObject* state = area->property("screenState").value<QObject*>();
    QTRY_COMPARE_WITH_TIMEOUT(state->property("feedStatus").toString(), QString("data"), 10000);
    // Whatever the service answers meanwhile, nothing old is drawn.
    for (int i = 0; i < 10; ++i) {
      QTest::qWait(50);
      for (const QString& body : drawnBodies()) QVERIFY2(!before.contains(body), qPrintable(body));
    }
    QVERIFY(state->property("feedEmpty").toBool());
    QVERIFY(shown("feedEmpty"));
  }

  // Every jump into a conversation shows its message whole below the title
  // bar and the pinned banner, and it stays so once the rows around it
  // have settled: from a search hit, from the pinned banner.
  void jumpShowsTheMessageWhole_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QSize>("size");
    for (const char* way : {"search", "pinned"}) {
      QTest::addRow("%s at 1600", way) << QString(way) << QSize(1600, 900);
      QTest::addRow("%s at 700", way) << QString(way) << QSize(700, 760);
      QTest::addRow("%s at 380", way) << QString(way) << QSize(380, 760);
    }
  }
  void jumpShowsTheMessageWhole() {
    QFETCH(QString, way);
    QFETCH(QSize, size);
    const qint64 id = makeGroup(QStringLiteral("Пруд"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 target = 0;
    for (int i = 0; i < 200; ++i) {
      local_service::DemoMessage m;
      m.conversationId = id;
      m.userId = 1 + i % 2;
      m.createdAt = now.addSecs(-12000 + i * 60);
      QString body = QStringLiteral("Сообщение %1").arg(i);
      // A tall message, far above the newest: taller than half the feed.
      const int lines = i == 20 ? 22 : 1 + (i * 7) % 5;
      for (int l = 1; l < lines; ++l) body += QStringLiteral("\nещё строка %1 о пруде и рыбах").arg(l);
      if (i == 20) body += QStringLiteral("\nкувшинка");
      m.body = body;
      if (i == 20) m.pinnedAt = now.addSecs(-3600);
      const qint64 posted = local_service::messaging::post(*_service, std::move(m)).id;
      if (i == 20) target = posted;
    }
    openHome(size);
    QVERIFY(openChat(id));
    QTRY_VERIFY_WITH_TIMEOUT(shown("pinnedBanner")->height() > 0, 10000);
    QVERIFY(!rowOf(target));

    if (way == QLatin1String("search")) {
      click(shown("searchButton"));
      QQuickItem* field = shown("searchField");
      QTRY_VERIFY(field->hasActiveFocus());
      for (const QChar ch : QStringLiteral("кувшинка"))
        QTest::sendKeyEvent(QTest::Click, &_client->window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QQuickItem* hits = shown("searchHits");
      QTRY_VERIFY_WITH_TIMEOUT(hits->property("count").toInt() == 1, 10000);
      QQuickItem* hit = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT(
          QMetaObject::invokeMethod(hits, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, hit), Q_ARG(int, 0)) && hit, 10000);
      click(hit);
    } else {
      click(shown("pinnedBanner"));
      QQuickItem* pin = shown("pinnedRow_0");
      QTRY_COMPARE_WITH_TIMEOUT(shown(size.width() >= 700 ? "modalCard" : "bottomSheet")->opacity(), 1.0, 10000);
      click(pin);
    }
    QString why;
    const bool came = QTest::qWaitFor([&] { return wholeInFeed(target, &why); }, test::deadline(10000));
    // The composer back, the rows around it built, the highlight gone.
    QTest::qWait(800);
    const bool stays = wholeInFeed(target, &why);
    QVERIFY(test::keepShot(_client->window, QStringLiteral("jump-%1-%2").arg(way).arg(size.width())));
    QVERIFY2(came, qPrintable(why));
    QVERIFY2(stays, qPrintable(why));
  }

  // A caption sent with its photo leaves the field, the service's draft and
  // the list's row.
  void captionSentWithAPhotoLeavesNoDraft() {
    openHomeWithDialogs(QSize(1200, 760));
    const qint64 id = makeGroup(QStringLiteral("Фотокружок"));
    chats().startRefresh();
    openInPane(id);
    QVERIFY(_client->activate());

    const QString caption = QStringLiteral("Подпись к фото с озера");
    QQuickItem* field = shown("composerField");
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    for (const QChar ch : caption)
      QTest::sendKeyEvent(QTest::Click, &_client->window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // The typed text becomes the draft on the service, and in the list.
    QTRY_COMPARE_WITH_TIMEOUT(store().conversation(id)->states.value(kMe).draft, caption, 10000);
    chats().startRefresh();
    QTRY_COMPARE_WITH_TIMEOUT(chats().state().find(id)->draft.value_or(QString()), caption, 10000);

    QVERIFY(_files.isValid());
    const QString path = _files.filePath(QStringLiteral("lake.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(path));
    _dialogs->nextPath = path;
    _dialogs->nextPaths = {path};
    click(shown("attachButton"));
    click(popoverRow(QStringLiteral("Фото")));
    QTRY_VERIFY_WITH_TIMEOUT(store().conversation(id)->lastMessageId() > 0 &&
                                 store().conversation(id)->messages.last()->body.value_or(QString()) == caption,
                             10000);
    QCOMPARE(field->property("text").toString(), QString());
    // Nothing of it stays a draft: not on the service, not in the list, not
    // in the row drawn.
    QTRY_VERIFY_WITH_TIMEOUT(store().conversation(id)->states.value(kMe).draft.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().find(id) && !chats().state().find(id)->draft, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(row(id)->property("preview").toString() != QLatin1String("draft"), 10000);
    // And stays so once every save and reload has settled.
    QTest::qWait(1500);
    chats().startRefresh();
    QTest::qWait(300);
    QVERIFY(store().conversation(id)->states.value(kMe).draft.isEmpty());
    QVERIFY(!chats().state().find(id)->draft);
    QVERIFY(row(id)->property("preview").toString() != QLatin1String("draft"));
  }

  // A click whose release waits behind a slow frame (longer than a long
  // press) is still a click.
  void clickHeldUpByASlowFrameStaysAClick() {
    openHome(QSize(1200, 760));
    QList<qint64> ids;
    for (const Conversation& c : chats().state().conversations)
      if (ids.size() < 1) ids << c.id;
    QQuickItem* target = row(ids.first());
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mousePress(&_client->window, Qt::LeftButton, {}, centre);
    // The loop is held up past the long-press time; its timers run before
    // the release that came in meanwhile.
    QThread::msleep(1000);
    QCoreApplication::processEvents();
    QTest::mouseRelease(&_client->window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE_WITH_TIMEOUT(_client->container.read(selectedConversationProvider).value(),
                              std::optional<qint64>(ids.first()), 10000);
    QVERIFY(!item("chatActionsSheet"));
    // A press really held still opens the row's sheet.
    QTest::mousePress(&_client->window, Qt::LeftButton, {}, centre);
    QVERIFY(shown("chatActionsSheet"));
    QTest::mouseRelease(&_client->window, Qt::LeftButton, {}, centre);
  }

  // A hold whose press waited behind a slow frame (no timer ran while the
  // button was down; the release says how long it was) is still a hold: the
  // row's sheet opens and the chat does not.
  void holdHeldUpByASlowFrameStaysAHold() {
    openHome(QSize(1200, 760));
    QVERIFY(!chats().state().conversations.isEmpty());
    const qint64 id = chats().state().conversations.first().id;
    QQuickItem* target = row(id);
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mousePress(&_client->window, Qt::LeftButton, {}, centre);
    QThread::msleep(1000);
    QTest::mouseRelease(&_client->window, Qt::LeftButton, {}, centre, 1000);
    QVERIFY(shown("chatActionsSheet"));
    QVERIFY(_client->container.read(selectedConversationProvider).value() != std::optional<qint64>(id));
  }

  // One click right after Escape, while the settings still fade out, opens
  // the chat under it; three times of three.
  void clickRightAfterEscapeReachesTheList_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("card over the list") << QSize(1200, 760);
    QTest::newRow("page over the list") << QSize(600, 760);
  }
  void clickRightAfterEscapeReachesTheList() {
    QFETCH(QSize, size);
    openHome(size);
    QVERIFY(_client->activate());
    QList<qint64> ids;
    for (const Conversation& c : chats().state().conversations)
      if (ids.size() < 3) ids << c.id;
    QCOMPARE(ids.size(), 3);
    const bool wide = size.width() >= 700;
    for (qint64 id : ids) {
      click(shown("sidebarSettingsButton"));
      QQuickItem* card = shown(wide ? "modalCard" : "modalPage");
      QTRY_COMPARE_WITH_TIMEOUT(card->opacity(), 1.0, 10000);
      // A busy machine: every turn of the event loop takes a while, so the
      // closing transition runs over many slow frames.
      QTimer busy;
      busy.setInterval(0);
      connect(&busy, &QTimer::timeout, [] { QThread::msleep(30); });
      busy.start();
      QTest::keyClick(&_client->window, Qt::Key_Escape);
      // Mostly still on its way out as the click lands; on a machine slower
      // still it may have gone already, which the click must not mind either.
      click(row(id));
      busy.stop();
      if (wide) {
        QTRY_COMPARE_WITH_TIMEOUT(_client->container.read(selectedConversationProvider).value(),
                                  std::optional<qint64>(id), 10000);
      } else {
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), QString("/chats/%1").arg(id), 10000);
        settleNavigator();
        router().pop();
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), QString("/chats"), 10000);
        settleNavigator();
      }
      QTRY_COMPARE_WITH_TIMEOUT(Overlays::instance()->count(), 0, 10000);
    }
  }
};

QTEST_MAIN(DayJourneysTest)
#include "tst_day_journeys.moc"
