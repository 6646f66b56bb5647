/*
 * Tests the message composer in two layers. The rule functions in composer:: are checked first,
 * most of them through data tables. After that ComposerState and ContactPickerState are driven
 * against a LocalService, with real requests going through ApiClient. Time moves only by hand:
 * _clock fires the timers, and _now feeds the clock reading. FakeUi and the fake file dialogs give
 * the answers a person would. A scenario usually changes the composer, waits on the event loop,
 * then compares the composer's state with the requests and the store on the service side.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_context.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/presentation/composer/composer_rules.h"
#include "features/conversation/presentation/composer/composer_state.h"
#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"
#include "local_service/state/messaging.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_secure_storage.h"
#include "support/manual_clock.h"

using namespace zelvo;
using local_service::LocalService;
using zelvo::test::awaitTask;

namespace {

// init() issues the stored token for kMe, so requests made through the container act as user 1.
// kPeer is the other member of the groups built here.
constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;

// What the composer asked of its screen.
class FakeUi final : public ComposerUi {
 public:
  QStringList snacks;
  QStringList actions;
  // Kept rather than run, so that a test can press the snack's button when it chooses.
  std::function<void()> lastAction;
  QString source;
  // Left default, it stands for a picker closed without a choice; sendContact() relies on that in
  // its first step.
  User contact;
  int menus = 0;
  void showSnack(const QString& text) override { snacks << text; }
  void showSnackWithAction(const QString& text, const QString& action, std::function<void()> run) override {
    snacks << text;
    actions << action;
    lastAction = std::move(run);
  }
  // Answers at once with whatever the test put in source, so the menu never holds up an awaited
  // task.
  QCoro::Task<QString> chooseAttachSource() override {
    ++menus;
    // A copy: GCC 12 moves from a member named in co_return.
    QString chosen = source;
    co_return chosen;
  }
  QCoro::Task<User> pickContact() override {
    // Copied for the same reason as in chooseAttachSource(): sendContact() picks the same person
    // twice, and a moved-from member would give an empty one the second time.
    User chosen = contact;
    co_return chosen;
  }
};

// Pass std::nullopt as username for a member who has none; such a member can be suggested but not
// inserted.
ConversationMember member(qint64 id, const QString& name, const std::optional<QString>& username) {
  ConversationMember m;
  m.user.id = id;
  m.user.name = name;
  m.user.username = username;
  return m;
}

QStringList labels(const QList<ConversationMember>& list) {
  QStringList out;
  for (const auto& m : list) out << composer::chipLabel(m);
  return out;
}

}  // namespace

// QtTest runs the private slots as tests, with init() before and cleanup() after each, data rows
// included. A slot ending in _data fills the table for the slot of the same name. Members set in
// init() are therefore new for each run, while _now and _files live as long as the test object.
class ComposerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  std::unique_ptr<ProviderContainer> _container;
  std::unique_ptr<AppContext> _context;
  std::shared_ptr<test::ManualClock> _clock;
  // Read through ComposerClock::now and independent of _clock: advancing the timers does not move
  // it. Tests only add to it, so its starting value does not matter to them.
  std::chrono::microseconds _now{1'000'000'000};
  // Shared with the container, so a test can set the next chosen paths after the composer has been
  // built.
  std::shared_ptr<test::FakeFileDialogs> _dialogs;
  std::shared_ptr<FakeUi> _ui;
  QTemporaryDir _files;

  // Direct access to the service's data, with no request involved. Tests use it to prepare state
  // and to see what really arrived.
  local_service::ConversationStore& store() { return _service->state().conversations; }

  // Builds a group of kMe as owner and kPeer. With the default count the first message is from
  // kPeer and the second from kMe, and the edit tests need that second one: with a count below 2
  // there would be no message of kMe to edit.
  qint64 makeGroup(int count = 2) {
    local_service::DemoConversation c;
    c.type = QStringLiteral("group");
    c.name = QStringLiteral("Группа композера");
    local_service::DemoConversation& made = store().addConversation(c);
    store().addMember(made, kMe, QStringLiteral("owner"));
    store().addMember(made, kPeer);
    for (int i = 0; i < count; ++i)
      local_service::testing::postAs(*_service, i % 2 ? kMe : kPeer, made.id, QStringLiteral("Сообщение %1").arg(i + 1));
    return made.id;
  }

  // Lets the composer finish reading the saved draft before the test types, so that a late restore
  // does not mix with the test's own text.
  std::unique_ptr<ComposerState> composer(qint64 cid) {
    auto state = std::make_unique<ComposerState>(*_container, cid, _ui);
    settle();
    return state;
  }

  // Runs the event loop until every request in flight has been answered.
  void settle() {
    // Six short turns of at least 5 ms, because one answer may start another request. This is a
    // span of time, about 30 ms, and not a check: a reply held back with delayNext() needs a
    // longer wait of its own.
    for (int i = 0; i < 6; ++i) QTest::qWait(5);
  }
  // Compares for equality, so one request too many fails as well. On a timeout the macro leaves
  // only this helper; the calling test is marked failed but runs on.
  void waitRequests(const QString& path, int n) {
    QTRY_COMPARE_WITH_TIMEOUT(_service->requestCount(path), n, 5000);
  }

  QString api(const QString& tail) const { return QStringLiteral("/api/v1") + tail; }
  QString draftPath(qint64 cid) const { return api(QStringLiteral("/conversations/%1/draft").arg(cid)); }
  QString typingPath(qint64 cid) const { return api(QStringLiteral("/conversations/%1/typing").arg(cid)); }
  QString messagesPath(qint64 cid) const { return api(QStringLiteral("/conversations/%1/messages").arg(cid)); }
  // The draft as the service holds it for kMe, which can differ from the copy in the chats list.
  // The conversation must exist, since the pointer is used unchecked.
  QString draftOf(qint64 cid) { return store().conversation(cid)->states[kMe].draft; }

  // Filters by method because the path alone does not tell a send from other requests to it. The
  // order of requests() is kept, so last() is the latest send.
  QList<local_service::HttpRequest> posts(const QString& path) {
    QList<local_service::HttpRequest> out;
    for (const auto& r : _service->requests())
      if (r.method == "POST" && r.path == path) out << r;
    return out;
  }

  // Replaces the whole text, it does not append. The three numbers are the caret and the two ends
  // of the selection; all equal to the length means a caret at the end with nothing selected.
  void type(ComposerState& c, const QString& text) { c.changed(text, int(text.size()), int(text.size()), int(text.size())); }

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _container = std::make_unique<ProviderContainer>();
    auto secure = std::make_shared<test::FakeSecureStorage>();
    // The token is in place before the auth controller is first read, so the session comes up as
    // signed in without a login step.
    secure->values.insert(TokenStorage::kKey, _service->state().issueToken(kMe));
    _container->overrideValue<platform::SecureStorage>(secureStorageProvider, secure);
    const QString base = _service->baseUrl();
    // base is captured by value because the client is built later, when the provider is first read
    // and init()'s local may be gone.
    _container->overrideWith<ApiClient>(apiClientProvider, [base](ProviderContainer& c) {
      return std::make_shared<ApiClient>(c.readShared(tokenStorageProvider), base);
    });
    _dialogs = std::make_shared<test::FakeFileDialogs>();
    _container->overrideValue<platform::FileDialogs>(fileDialogsProvider, _dialogs);
    _clock = std::make_shared<test::ManualClock>();
    auto clock = std::make_shared<ComposerClock>();
    clock->timers = _clock;
    // Reads _now at the time of the call, so a later "_now +=" in a test takes effect at once.
    clock->now = [this] { return _now; };
    _container->overrideValue<ComposerClock>(composerClockProvider, clock);
    _context = std::make_unique<AppContext>(_container.get());
    AppContext::setInstance(_context.get());
    AuthController& auth = _container->read(authControllerProvider);
    // The overrides above must be set by now, as this read starts the session check against the
    // local service. The tests assume a signed-in user, so init() waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(auth.state().status == AuthStatus::Authenticated, 10000);
    _ui = std::make_shared<FakeUi>();
    QVERIFY(_files.isValid());
  }

  void cleanup() {
    // Lets open requests end while the service still runs. The instance pointer is cleared next,
    // before the context behind it is destroyed.
    settle();
    AppContext::setInstance(nullptr);
    _container.reset();
    _context.reset();
    _service.reset();
    // Objects passed to deleteLater() are deleted here, not during the next test; Qt handles this
    // event type only when it is asked for by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // ---- pure rules

  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("action");  // 0 field, 1 send, 2 save
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << false << 1;
    // Qt reports the keypad's Enter with KeypadModifier set, so that flag alone must not count as
    // a held modifier. Together with Alt, as two rows below, the key still goes to the field.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1;
    QTest::newRow("shift+enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << 0;
    QTest::newRow("ctrl+enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << 0;
    QTest::newRow("alt+enter") << int(Qt::Key_Enter) << int(Qt::AltModifier | Qt::KeypadModifier) << false << 0;
    QTest::newRow("enter editing") << int(Qt::Key_Return) << 0 << true << 2;
    QTest::newRow("shift+enter editing") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << 0;
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << false << 0;
  }
  void keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, editing);
    QFETCH(int, action);
    // The enum is compared as a number, so the order of its values must stay field, send, save.
    QCOMPARE(int(composer::keyAction(key, Qt::KeyboardModifiers(modifiers), editing)), action);
  }

  void mentionQuery_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("start");  // -1: no match
    QTest::addColumn<QString>("query");
    QTest::newRow("bare @") << "@" << 0 << "";
    // start is the index of the @ in the text before the caret: six letters and a blank come
    // first, which gives 7.
    QTest::newRow("letters") << "привет @Bo" << 7 << "Bo";
    QTest::newRow("blank after") << "@bo " << -1 << "";
    // The query may hold up to 32 characters, the @ not counted. One more and there is no match at
    // all, rather than a shortened query.
    QTest::newRow("32 chars") << "@" + QString(32, 'a') << 0 << QString(32, 'a');
    QTest::newRow("33 chars") << "@" + QString(33, 'a') << -1 << "";
    QTest::newRow("other char") << "@bo-" << -1 << "";
    QTest::newRow("cyrillic") << "@бо" << -1 << "";
    // A plain $ in a regular expression also matches before a final line break; this row requires
    // the query to reach the very end of the text.
    QTest::newRow("final line break") << "@bo\n" << -1 << "";
    QTest::newRow("after a line break") << "строка\n@an" << 7 << "an";
    QTest::newRow("last @ wins") << "@x @y_1" << 3 << "y_1";
  }
  void mentionQuery() {
    QFETCH(QString, before);
    QFETCH(int, start);
    QFETCH(QString, query);
    const auto m = composer::mentionQuery(before);
    QCOMPARE(m.has_value(), start >= 0);
    if (m) {
      QCOMPARE(m->start, start);
      QCOMPARE(m->query, query);
    }
  }

  void mentionCandidates_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Seven members are given and six come back, in list order and not by id, so the last one is
    // left out. A member without a user name is labelled with the name, as "@Мария".
    QTest::newRow("empty offers first six") << "" << QStringList{"@anna", "@boris", "@vera", "@Мария", "@grisha", "@dasha"};
    QTest::newRow("by user name, any case") << "BO" << QStringList{"@boris"};
    QTest::newRow("by name") << "lena" << QStringList{"@lena_f"};
    QTest::newRow("none") << "zz" << QStringList{};
  }
  void mentionCandidates() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    const QList<ConversationMember> members{
        member(1, "Анна", QString("anna")),   member(2, "Борис", QString("boris")), member(3, "Вера", QString("vera")),
        member(11, "Мария", std::nullopt),    member(4, "Гриша", QString("grisha")), member(5, "Даша", QString("dasha")),
        member(10, "Lena Fischer", QString("lena_f"))};
    QCOMPARE(labels(composer::mentionCandidates(members, query)), expected);
  }

  void applyMention_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("username");  // empty: none
    QTest::addColumn<QString>("result");    // empty: nothing happens
    QTest::addColumn<int>("newCaret");
    // The @ stands at 7 and everything from it to the caret is replaced by "@boris " with its
    // blank, 7 characters, so the caret lands on 14.
    QTest::newRow("at the end") << "привет @bo" << 10 << "boris" << "привет @boris " << 14;
    // The inserted blank is added even where one already follows, hence two blanks before "tail".
    // The caret goes after the first: 2 + 7 = 9.
    QTest::newRow("in the middle") << "a @bo tail" << 5 << "boris" << "a @boris  tail" << 9;
    QTest::newRow("no user name") << "@ma" << 3 << "" << "" << 0;
    QTest::newRow("no query") << "hello" << 5 << "boris" << "" << 0;
    QTest::newRow("after a line break") << "x\n@b" << 4 << "boris" << "x\n@boris " << 9;
    // A caret of 9 in a text of 2 characters is refused and not clamped to the end.
    QTest::newRow("caret out of range") << "@b" << 9 << "boris" << "" << 0;
  }
  void applyMention() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, username);
    QFETCH(QString, result);
    QFETCH(int, newCaret);
    const auto edit = composer::applyMention(text, caret, username.isEmpty() ? std::nullopt : std::optional(username));
    // An empty result can mark "nothing happens", because a successful edit contains at least the
    // @, the name and a blank.
    QCOMPARE(edit.has_value(), !result.isEmpty());
    if (edit) {
      QCOMPARE(edit->text, result);
      QCOMPARE(edit->caret, newCaret);
    }
  }

  void sendErrorText_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("shown");
    const QString exact(120, 'x');
    // The limit of 120 counts the error's own text, not the prefix. 120 units pass whole; at 121
    // the text is cut to 120 and an ellipsis is added.
    QTest::newRow("120 whole") << exact << "Не удалось отправить: " + exact;
    QTest::newRow("121 cut") << exact + "y" << "Не удалось отправить: " + exact + "…";
    // An emoji across the limit is not split.
    const QString pair = QString(119, 'x') + QString::fromUtf8("😀") + "z";
    // 119 letters, an emoji of two UTF-16 units and a "z" make 122 units. A cut at 120 would leave
    // half the emoji, so the text ends after 119.
    QTest::newRow("surrogate pair") << pair << "Не удалось отправить: " + QString(119, 'x') + "…";
  }
  void sendErrorText() {
    QFETCH(QString, what);
    QFETCH(QString, shown);
    QCOMPARE(composer::sendErrorText(std::make_exception_ptr(std::runtime_error(what.toStdString()))), shown);
    // An ApiException's message is shown as it is, with no prefix. The check does not depend on
    // the row.
    QCOMPARE(composer::sendErrorText(std::make_exception_ptr(ApiException(QStringLiteral("Слишком часто")))),
             QStringLiteral("Слишком часто"));
  }

  void attachSources() {
    QStringList labels;
    for (const auto& e : composer::attachEntries()) labels << e.label;
    // The order is compared too, since it is the order in which the entries are offered.
    QCOMPARE(labels, (QStringList{"Фото", "Видео", "Файл", "Опрос", "Контакт"}));
    QCOMPARE(composer::attachSourceName(composer::AttachSource::VideoNote), QStringLiteral("_AttachSource.videoNote"));
    QCOMPARE(composer::attachSourceName(composer::AttachSource::File), QStringLiteral("_AttachSource.file"));
  }

  // ---- against the local service

  void sendSuccess() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    // The feed is loaded before the send, so the later look at its first message finds the new one
    // and not a list still on its way.
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    auto c = composer(cid);
    QSignalSpy sent(c.get(), &ComposerState::sent);
    type(*c, "  \n привет \n ");
    QVERIFY(c->hasText());
    QVERIFY(c->handleKey(Qt::Key_Return, 0));
    // The key handler returns before the service has answered: by then the field is already empty
    // and sending() is set.
    QVERIFY(c->sending());
    QCOMPARE(c->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!c->sending(), 5000);
    QCOMPARE(sent.count(), 1);
    const auto p = posts(messagesPath(cid));
    // Exactly one POST, with the blanks and line breaks around the text trimmed away and no
    // parent_id key when nothing is being answered.
    QCOMPARE(p.size(), 1);
    QCOMPARE(p.first().json().value("body").toString(), QStringLiteral("привет"));
    QVERIFY(!p.first().json().contains("parent_id"));
    QCOMPARE(feed.state().messages.first().body.value_or(QString()), QStringLiteral("привет"));
    // The draft is emptied after the send.
    store().conversation(cid)->states[kMe].draft = QStringLiteral("старое");
    c->changed(QString(), 0, 0, 0);
    settle();
    // Enter on an empty field does nothing, and is still taken.
    QVERIFY(c->handleKey(Qt::Key_Return, 0));
    QCOMPARE(posts(messagesPath(cid)).size(), 1);
    // Not taken: with Shift held the key is left to the text field, which puts in the line break.
    QVERIFY(!c->handleKey(Qt::Key_Return, Qt::ShiftModifier));
  }

  void replyToPhotoQuotesPreview() {
    const qint64 cid = makeGroup();
    local_service::DemoMessage photo;
    photo.conversationId = cid;
    photo.userId = kPeer;
    local_service::DemoAttachment a;
    // The photo has no text of its own, so both the reply bar and the quote must fall back to a
    // label for the attachment kind.
    a.kind = QStringLiteral("image");
    a.url = QStringLiteral("/media/files/photo-sea.png");
    a.mime = QStringLiteral("image/png");
    photo.attachments = {a};
    const qint64 photoId = store().addMessage(std::move(photo)).id;
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    auto c = composer(cid);
    QSignalSpy focus(c.get(), &ComposerState::focusRequested);
    MessageSelection& reply = _container->read(replyToMessageProvider, cid);
    reply.set(feed.messageById(double(photoId)).value<Message>());
    // Choosing a message to answer asks for the focus once, so the user can type straight away.
    QCOMPARE(focus.count(), 1);
    QVERIFY(c->replying());
    QCOMPARE(c->barTitle(), QStringLiteral("Борис Петров"));
    QCOMPARE(c->barText(), QStringLiteral("📷 Фото"));
    type(*c, "красиво");
    // sendNow() gives a task to wait for, so the reply has been handled when the next line runs;
    // send() only starts the work.
    QVERIFY(awaitTask(c->sendNow()).ok());
    const QJsonObject body = posts(messagesPath(cid)).last().json();
    QCOMPARE(body.value("parent_id").toInteger(), photoId);
    QCOMPARE(body.value("quote").toString(), QStringLiteral("📷 Фото"));
    // A successful send ends the reply. After a failed one it stays, as sendFailureRestoresText()
    // checks.
    QVERIFY(!reply.isSet());
    QVERIFY(!c->replying());
  }

  void sendFailureRestoresText() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    auto c = composer(cid);
    MessageSelection& reply = _container->read(replyToMessageProvider, cid);
    reply.set(feed.state().messages.first());
    type(*c, "  текст  ");
    // Set only after the feed has loaded, so that the send is the request that meets the failure.
    _service->failNext(422, QJsonObject{{"message", "Медленный режим"}}, messagesPath(cid));
    c->send();
    QVERIFY(c->sending());
    // Typed while the send was under way: kept after the restored text.
    type(*c, "ещё");
    QTRY_VERIFY_WITH_TIMEOUT(!c->sending(), 5000);
    // The restored text is the trimmed one that was sent. It goes first, and what was typed
    // meanwhile follows on a new line, so neither is lost.
    QCOMPARE(c->text(), QStringLiteral("текст\nещё"));
    QCOMPARE(_ui->snacks, QStringList{"Медленный режим"});
    // The reply is still chosen, so a second try answers the same message.
    QVERIFY(reply.isSet());
  }

  void failedSendAfterCloseBecomesDraft() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    auto c = composer(cid);
    type(*c, "не потеряй");
    _service->failNext(500, QJsonObject{{"message", "Сбой"}}, messagesPath(cid));
    // The send outlives the composer. When it fails there is no field left to restore, so the text
    // has to end up as the draft, and after the empty one saved on closing; in the other order it
    // would be wiped.
    c->send();
    c.reset();  // the conversation is closed; dispose saves the empty field
    QTRY_COMPARE_WITH_TIMEOUT(draftOf(cid), QStringLiteral("не потеряй"), 5000);
  }

  void typingThrottle() {
    const qint64 cid = makeGroup();
    auto c = composer(cid);
    // These three changes happen at the same _now, so only the first one reports typing.
    type(*c, "a");
    type(*c, "ab");
    c->changed("ab", 1, 1, 1);  // a caret move counts
    settle();
    QCOMPARE(_service->requestCount(typingPath(cid)), 1);
    // One microsecond short of two seconds: still silent. The next step adds that microsecond, and
    // at exactly 2 seconds the report goes out. The silent change in between must not restart the
    // interval, or the last one would come only 1 µs after it.
    _now += std::chrono::microseconds(1'999'999);
    type(*c, "abc");
    settle();
    QCOMPARE(_service->requestCount(typingPath(cid)), 1);
    _now += std::chrono::microseconds(1);
    type(*c, "abcd");
    waitRequests(typingPath(cid), 2);
  }

  void draftDebounceAndDispose() {
    const qint64 cid = makeGroup();
    auto c = composer(cid);
    type(*c, "че");
    // Typing again after 500 ms restarts the delay. At 899 ms after the second change, 1399 ms
    // after the first, nothing has been saved; one more millisecond completes the 900.
    _clock->advance(std::chrono::milliseconds(500));
    type(*c, "черновик  ");
    _clock->advance(std::chrono::milliseconds(899));
    // Gives a save sent too early the time to arrive, so that the zero below means something.
    settle();
    QCOMPARE(_service->requestCount(draftPath(cid)), 0);
    _clock->advance(std::chrono::milliseconds(1));
    waitRequests(draftPath(cid), 1);
    QCOMPARE(draftOf(cid), QStringLiteral("черновик"));
    type(*c, "слово   ");
    c.reset();
    // Closing saves at once, trimmed, and no timer is left behind.
    waitRequests(draftPath(cid), 2);
    QCOMPARE(draftOf(cid), QStringLiteral("слово"));
    QCOMPARE(_clock->activeCount(), 0);
  }

  // A draft saved, more typed, Enter before the save timer runs: the pending
  // save never lands, the service holds no draft, and the list's copy shows
  // no draft once the send is through.
  void sendClearsTheDraftEverywhere() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    ChatsController& chats = _container->read(chatsControllerProvider);
    auto c = composer(cid);
    type(*c, "черновик");
    _clock->advance(std::chrono::milliseconds(composer::kDraftDelayMs));
    waitRequests(draftPath(cid), 1);
    QCOMPARE(draftOf(cid), QStringLiteral("черновик"));
    // Puts the draft into the chats list first. Without this the later check that the list shows
    // no draft would prove nothing.
    QVERIFY(awaitTask(chats.refresh()).ok());
    QCOMPARE(chats.state().find(cid)->draft.value_or(QString()), QStringLiteral("черновик"));

    type(*c, "черновик и отправка");
    QVERIFY(c->handleKey(Qt::Key_Return, 0));
    // Checked before the send has been answered: the timer has to be stopped when the send starts,
    // not when it ends.
    QCOMPARE(_clock->activeCount(), 0);  // the pending save is gone
    QTRY_VERIFY_WITH_TIMEOUT(!c->sending(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(draftOf(cid), QString(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!chats.state().find(cid)->draft.has_value(), 5000);
    // Nothing later brings the typed text back as a draft.
    _clock->advance(std::chrono::milliseconds(5 * composer::kDraftDelayMs));
    settle();
    QCOMPARE(draftOf(cid), QString());
    QVERIFY(awaitTask(chats.refresh()).ok());
    const Conversation* listed = chats.state().find(cid);
    QVERIFY(listed && !listed->draft.has_value());
    QVERIFY(listed->lastMessage.has_value());
    QCOMPARE(listed->lastMessage->body.value_or(QString()), QStringLiteral("черновик и отправка"));
  }

  void draftRestoredOnce() {
    const qint64 cid = makeGroup();
    // Written straight into the store, as if saved in an earlier session.
    store().conversation(cid)->states[kMe].draft = QStringLiteral("сохранённый");
    // A stale cached record does not count: the composer reads it afresh.
    _container->read(conversationHeaderProvider, cid);
    auto c = composer(cid);
    QTRY_COMPARE_WITH_TIMEOUT(c->text(), QStringLiteral("сохранённый"), 5000);
    // The caret goes to the end of the restored text, so typing continues it.
    QCOMPARE(c->caret(), int(c->text().size()));
    type(*c, "");
    settle();
    QCOMPARE(c->text(), QString());  // not a second time
  }

  void closedBeforeRestoreSavesNothing() {
    const qint64 cid = makeGroup();
    store().conversation(cid)->states[kMe].draft = QStringLiteral("черновик");
    // Holds back the reply that carries the draft, so the composer is closed while it does not yet
    // know that one exists. Saving its empty field then would erase the stored draft.
    _service->delayNext(300, api(QStringLiteral("/conversations/%1").arg(cid)));
    // Built here and not through composer(), so that no turn of the event loop comes between
    // opening and closing.
    auto c = std::make_unique<ComposerState>(*_container, cid, _ui);
    c.reset();
    settle();
    // Longer than the 300 ms delay, so the late reply has also arrived and must not cause a save.
    QTest::qWait(400);
    QCOMPARE(_service->requestCount(draftPath(cid)), 0);
    QCOMPARE(draftOf(cid), QStringLiteral("черновик"));
  }

  void editKeepsTypedText() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    Message mine;
    // makeGroup() posts one message as kMe; the id check below guards against finding none.
    for (const Message& m : feed.state().messages)
      if (m.user && m.user->id == kMe) mine = m;
    QVERIFY(mine.id > 0);
    auto c = composer(cid);
    type(*c, "набираю");
    MessageSelection& editing = _container->read(editingMessageProvider, cid);
    // Starting the edit puts the typed text aside and fills the field with the message's text; the
    // typed text returns when the edit is over.
    editing.set(mine);
    QVERIFY(c->editing());
    QCOMPARE(c->text(), mine.body.value_or(QString()));
    QCOMPARE(c->hint(), QStringLiteral("Изменить сообщение…"));
    QCOMPARE(c->action(), QStringLiteral("save"));
    QVERIFY(!c->attachEnabled());
    // While editing, the draft saved is the typed text.
    _clock->advance(std::chrono::milliseconds(900));
    waitRequests(draftPath(cid), 1);
    QCOMPARE(draftOf(cid), QStringLiteral("набираю"));
    // An empty edit does nothing.
    type(*c, "  ");
    QVERIFY(awaitTask(c->submitEditNow()).ok());
    QVERIFY(c->editing());
    type(*c, "исправлено");
    // A failed save keeps everything.
    _service->failNext(403, QJsonObject{}, api(QStringLiteral("/messages/")));
    QVERIFY(c->handleKey(Qt::Key_Return, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!c->sending(), 5000);
    QVERIFY(c->editing());
    QCOMPARE(c->text(), QStringLiteral("исправлено"));
    QCOMPARE(_ui->snacks.size(), 1);
    // The second try is sent from the text kept after the failure. Only success ends the edit and
    // brings back what was typed before it.
    QVERIFY(awaitTask(c->submitEditNow()).ok());
    QVERIFY(!c->editing());
    QCOMPARE(c->text(), QStringLiteral("набираю"));
    QCOMPARE(store().message(mine.id)->body.value_or(QString()), QStringLiteral("исправлено"));
  }

  void composerOpensPendingEdit() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    Message mine;
    for (const Message& m : feed.state().messages)
      if (m.user && m.user->id == kMe) mine = m;
    // The edit is chosen before any composer exists, so the new composer has to find it while
    // opening and not through a change signal.
    _container->read(editingMessageProvider, cid).set(mine);
    store().conversation(cid)->states[kMe].draft = QStringLiteral("черновик");
    // The saved draft arrives while the field already holds the message being edited, and must not
    // overwrite it.
    auto c = composer(cid);
    QVERIFY(c->editing());
    QCOMPARE(c->text(), mine.body.value_or(QString()));
    c->cancelEdit();
    // The draft went aside and comes back when the edit ends.
    QCOMPARE(c->text(), QStringLiteral("черновик"));
  }

  void mentionsFromMembers() {
    // Finds the demo conversation by name, so the test does not depend on its id; 0 means it was
    // not found and the check below stops the test.
    const qint64 books = [&] {
      for (qint64 id : store().conversationIds())
        if (store().conversation(id)->name == QStringLiteral("Книжный клуб")) return id;
      return qint64(0);
    }();
    QVERIFY(books > 0);
    auto c = composer(books);
    type(*c, "привет @");
    // The first @ starts loading the members, hence the wait. Six is the most that
    // mentionCandidates() offers.
    QTRY_COMPARE_WITH_TIMEOUT(c->candidates()->count(), 6, 5000);
    // The member without a user name is offered under its name...
    const int last = c->candidates()->count() - 1;
    QCOMPARE(c->candidates()->data(c->candidates()->index(last), MentionCandidatesModel::LabelRole).toString(),
             QStringLiteral("@Мария Белова"));
    // ...and choosing it changes nothing.
    c->applyMention(last);
    QCOMPARE(c->text(), QStringLiteral("привет @"));
    type(*c, "привет @KS");
    // Compared without waiting: the members are in memory by now, so filtering is done inside
    // changed(). The match ignores case.
    QCOMPARE(c->candidates()->count(), 1);
    // A range selection leaves the suggestions as they are.
    c->changed("привет @KS", 3, 1, 3);
    QCOMPARE(c->candidates()->count(), 1);
    // A caret right after a query inside a longer text.
    c->changed("привет @ks и ещё", 10, 10, 10);
    QCOMPARE(c->candidates()->count(), 1);
    c->applyMention(0);
    QCOMPARE(c->text(), QStringLiteral("привет @ksenia  и ещё"));
    // The @ is at 7, "@ksenia" has 7 characters and the added blank makes it 15.
    QCOMPARE(c->caret(), 15);
    QCOMPARE(c->candidates()->count(), 0);
    // A blank after the query clears them.
    type(*c, "@ks");
    QCOMPARE(c->candidates()->count(), 1);
    type(*c, "@ks ");
    QCOMPARE(c->candidates()->count(), 0);
    // Loaded once.
    QCOMPARE(_service->requestCount(api(QStringLiteral("/conversations/%1/members").arg(books))), 1);
  }

  void membersFailureGivesNoSuggestions() {
    const qint64 cid = makeGroup();
    auto c = composer(cid);
    // Set after the composer has opened but before the first @, which is what asks for the
    // members.
    _service->failNext(500, QJsonObject{}, api(QStringLiteral("/conversations/%1/members").arg(cid)));
    type(*c, "@");
    // Becomes true after a failed load too. That is why "@b" below sends no second request and
    // simply finds nobody.
    QTRY_VERIFY_WITH_TIMEOUT(c->membersLoaded(), 5000);
    QCOMPARE(c->candidates()->count(), 0);
    type(*c, "@b");
    settle();
    QCOMPARE(c->candidates()->count(), 0);
    QCOMPARE(_service->requestCount(api(QStringLiteral("/conversations/%1/members").arg(cid))), 1);
  }

  void attachFileWithCaption() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    auto c = composer(cid);
    // A line break cannot stand in a part's header: it arrives as a blank.
    const QString name = QStringLiteral("отчёт итог\nверсия.txt");
    QFile file(_files.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("содержимое");
    file.close();
    // Cancelled: nothing happens.
    type(*c, "подпись ");
    _ui->source = QStringLiteral("file");
    // An empty list of paths is how the fake dialog reports a cancel. The text has to stay, as
    // nothing was sent.
    _dialogs->nextPaths = {};
    QVERIFY(awaitTask(c->openAttachMenuNow()).ok());
    QCOMPARE(c->text(), QStringLiteral("подпись "));
    QCOMPARE(posts(messagesPath(cid)).size(), 0);
    // Picked: the text goes as its caption.
    _dialogs->nextPaths = {file.fileName()};
    // The fake still answers "file" from the step before. The awaited task covers the choice and
    // the upload, so the results can be compared directly.
    QVERIFY(awaitTask(c->openAttachMenuNow()).ok());
    QCOMPARE(c->text(), QString());
    const auto p = posts(messagesPath(cid));
    QCOMPARE(p.size(), 1);
    const auto parts = p.first().multipart();
    // The caption comes first as "body", trimmed, followed by the file under "attachments[]".
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].name, QStringLiteral("body"));
    QCOMPARE(QString::fromUtf8(parts[0].data), QStringLiteral("подпись"));
    QCOMPARE(parts[1].name, QStringLiteral("attachments[]"));
    QCOMPARE(parts[1].fileName, QStringLiteral("отчёт итог версия.txt"));
    QCOMPARE(parts[1].data, QByteArray("содержимое"));
    QCOMPARE(feed.state().messages.first().attachments.size(), 1);
  }

  void failedUploadOffersRetry() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    auto c = composer(cid);
    QFile file(_files.filePath("photo.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    type(*c, "фото");
    _ui->source = QStringLiteral("gallery");
    // Both the single and the multiple answer are set, so the test does not depend on which kind
    // of dialog the gallery opens.
    _dialogs->nextPath = file.fileName();
    _dialogs->nextPaths = {file.fileName()};
    _service->failNext(500, QJsonObject{{"message", "Сбой"}}, messagesPath(cid));
    QVERIFY(awaitTask(c->openAttachMenuNow()).ok());
    // A failed upload gives the caption back to the field, just as a failed text send does.
    QCOMPARE(c->text(), QStringLiteral("фото"));
    QCOMPARE(_ui->snacks, QStringList{"Сбой"});
    QCOMPARE(_ui->actions, QStringList{"Повторить"});
    // Runs the stored callback, which only starts the retry. The file is not chosen again.
    _ui->lastAction();
    // The failed attempt is recorded as well, so two POSTs mean one retry. Waiting for both
    // conditions avoids stopping before the retry has begun, when sending() is still false.
    QTRY_VERIFY_WITH_TIMEOUT(!c->sending() && posts(messagesPath(cid)).size() == 2, 5000);
    QCOMPARE(c->text(), QString());
    QCOMPARE(feed.state().messages.first().body.value_or(QString()), QStringLiteral("фото"));
  }

  void sendContact() {
    const qint64 cid = makeGroup();
    MessagesController& feed = _container->read(messagesControllerProvider, cid);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 5000);
    auto c = composer(cid);
    // Closed without a choice: nothing.
    _ui->source = QStringLiteral("contact");
    QVERIFY(awaitTask(c->openAttachMenuNow()).ok());
    QCOMPARE(posts(messagesPath(cid)).size(), 0);
    QVERIFY(!c->sending());
    User vera;
    vera.id = 3;
    vera.name = QStringLiteral("Вера");
    _ui->contact = vera;
    _service->failNext(500, QJsonObject{}, messagesPath(cid));
    // The failure shows one snack and leaves the composer free, so the next call can send the same
    // contact.
    QVERIFY(awaitTask(c->openAttachMenuNow()).ok());
    QCOMPARE(_ui->snacks.size(), 1);
    QVERIFY(awaitTask(c->openAttachMenuNow()).ok());
    QCOMPARE(posts(messagesPath(cid)).last().json().value("contact_user_id").toInteger(), qint64(3));
    QVERIFY(!c->sending());
  }

  void pollSubmitFailure() {
    const qint64 cid = makeGroup();
    auto c = composer(cid);
    type(*c, "текст");
    QSignalSpy sheet(c.get(), &ComposerState::pollSheetRequested);
    _ui->source = QStringLiteral("poll");
    QVERIFY(awaitTask(c->openAttachMenuNow()).ok());
    // Choosing a poll only emits the signal; the composer sends nothing until submitPoll() is
    // called with the answers.
    QCOMPARE(sheet.count(), 1);
    _service->failNext(422, QJsonObject{{"message", "Свой текст"}}, api(QStringLiteral("/conversations/%1/poll").arg(cid)));
    c->submitPoll("Вопрос?", {"Да", "Нет"}, false, false);
    // Creating a poll does not mark the composer as sending, so the field stays usable meanwhile.
    QVERIFY(!c->sending());
    // A fixed text is shown here instead of the service's own message, unlike a failed text send.
    // What was typed stays in the field.
    QTRY_COMPARE_WITH_TIMEOUT(_ui->snacks, QStringList{"Не удалось создать опрос"}, 5000);
    QCOMPARE(c->text(), QStringLiteral("текст"));
  }

  void contactSearchTiming() {
    ContactPickerState picker(*_container);
    const QString search = api(QStringLiteral("/search"));
    // One letter is too short to search for: even after 400 ms, longer than the delay, no request
    // goes out.
    picker.queryChanged("в");
    _clock->advance(std::chrono::milliseconds(400));
    settle();
    QCOMPARE(_service->requestCount(search), 0);
    QCOMPARE(picker.count(), 0);
    picker.queryChanged("ве");
    // Two letters are enough. The delay is 350 ms, so nothing is sent at 349 and the search starts
    // on the next millisecond.
    _clock->advance(std::chrono::milliseconds(349));
    QCOMPARE(_service->requestCount(search), 0);
    _clock->advance(std::chrono::milliseconds(1));
    QTRY_VERIFY_WITH_TIMEOUT(picker.count() > 0, 5000);
    QCOMPARE(_service->lastRequest(search)->queryValue("q"), QStringLiteral("ве"));
    QCOMPARE(picker.userAt(0).value<User>().name, QStringLiteral("Вера Кузнецова"));
    // An older reply never replaces a newer one's.
    _service->delayNext(300, search);
    picker.queryChanged("  бор ");
    _clock->advance(std::chrono::milliseconds(350));
    picker.queryChanged("жан");
    _clock->advance(std::chrono::milliseconds(350));
    // Long enough for the delayed reply to arrive. If it were accepted, the list would show its
    // result and not the single match for "жан".
    QTest::qWait(500);
    QTRY_VERIFY_WITH_TIMEOUT(picker.count() > 0, 5000);
    QCOMPARE(picker.userAt(0).value<User>().name, QStringLiteral("Жанна Новикова"));
    QCOMPARE(picker.count(), 1);
    // A shorter query empties the list.
    picker.queryChanged("л");
    _clock->advance(std::chrono::milliseconds(350));
    QCOMPARE(picker.count(), 0);
  }
};

// Creates the application object and runs the tests. The moc output is included after it because a
// class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(ComposerTest)
#include "tst_composer.moc"
