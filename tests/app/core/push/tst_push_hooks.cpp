// The push and incoming-call hooks: what a push message would show, and that
// without a system incoming-call screen every hook is silent.
#include <QTest>

#include "core/push/call_kit_service.h"
#include "core/push/push_service.h"

using namespace zelvo;

namespace {

// Records each call in order instead of showing anything. The test keeps its own shared pointer
// next to the one given to CallKitService::setScreen(), so it can read the lists after the hooks
// have run.
class RecordingScreen final : public IncomingCallScreen {
 public:
  QList<IncomingCall> shown;
  QStringList connectedIds;
  QStringList endedIds;
  // The co_return makes this a coroutine that finishes without suspending, which run() relies on.
  QCoro::Task<void> show(IncomingCall call) override {
    shown << call;
    co_return;
  }
  QCoro::Task<void> connected(QString id) override {
    connectedIds << id;
    co_return;
  }
  QCoro::Task<void> end(QString id) override {
    endedIds << id;
    co_return;
  }
};

// The hooks complete at once here; a failure would surface as an exception.
void run(QCoro::Task<void> task) {
  bool done = false;
  // The task is a parameter, so it is moved into the coroutine's frame and lives as long as the
  // wait. The lambda and done stay on this stack, so the task has to finish before run() returns.
  auto wrap = [&](QCoro::Task<void> t) -> QCoro::Task<void> {
    co_await t;
    done = true;
  };
  wrap(std::move(task));
  // QCoro tasks start running when called, so a hook that never suspends has already set the flag;
  // one that is still waiting fails here.
  QVERIFY(done);
}

}  // namespace

class PushHooksTest : public QObject {
  Q_OBJECT

 private slots:
  // The screen is set through a static function and would carry over into the next test;
  // withoutAScreenEverythingIsSilent() needs it gone.
  void cleanup() { CallKitService::setScreen(nullptr); }

  void incomingCall_data() {
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QVariant>("conversation");

    // The ids are numbers here while the expected values are text, "7" and "12": the handler
    // passes them on as strings.
    const QVariantMap base{{"type", "call"}, {"call_id", "c-1"}, {"from_name", "Анна"}, {"from_id", 7},
                           {"conversation_id", 12}, {"video", "1"}};
    // Both helpers change a copy of base, so each row differs from the full message in exactly one
    // key.
    auto without = [&](const char* key) {
      QVariantMap m = base;
      m.remove(key);
      return m;
    };
    auto with = [&](const char* key, const QVariant& v) {
      QVariantMap m = base;
      m.insert(key, v);
      return m;
    };
    QTest::newRow("video call") << base << true << "Анна" << true << QVariant("12");
    QTest::newRow("no call id: nothing") << without("call_id") << false << "" << false << QVariant();
    QTest::newRow("empty call id: nothing") << with("call_id", "") << false << "" << false << QVariant();
    // A missing name does not suppress the call; a fixed text takes its place, whereas a missing
    // or empty call id suppresses it altogether.
    QTest::newRow("no caller name") << without("from_name") << true << "Входящий звонок" << true << QVariant("12");
    // Only 1, as text or as a number, means video. Any other value tried here, even "true", gives
    // an audio call.
    QTest::newRow("video true is audio") << with("video", "true") << true << "Анна" << false << QVariant("12");
    QTest::newRow("video 0 is audio") << with("video", "0") << true << "Анна" << false << QVariant("12");
    QTest::newRow("video 1 as a number") << with("video", 1) << true << "Анна" << true << QVariant("12");
    QTest::newRow("no conversation") << without("conversation_id") << true << "Анна" << true << QVariant();
  }

  void incomingCall() {
    QFETCH(QVariantMap, data);
    QFETCH(bool, shown);
    QFETCH(QString, caller);
    QFETCH(bool, video);
    QFETCH(QVariant, conversation);

    auto screen = std::make_shared<RecordingScreen>();
    CallKitService::setScreen(screen);
    run(firebaseMessagingBackgroundHandler(data));
    QCOMPARE(screen->shown.size(), shown ? 1 : 0);
    // Rows that show nothing end here, since first() below needs a non-empty list.
    if (!shown) return;
    const IncomingCall& call = screen->shown.first();
    QCOMPARE(call.id, data.value("call_id").toString());
    QCOMPARE(call.callerName, caller);
    QCOMPARE(call.appName, QStringLiteral("Zelvo"));
    QCOMPARE(call.video, video);
    QCOMPARE(call.extra.value("call_id"), QVariant(call.id));
    QCOMPARE(call.extra.value("from_id"), QVariant("7"));
    // value() gives an invalid QVariant for a missing key as well, so only contains() proves that
    // the key is there when the message named no conversation.
    QVERIFY(call.extra.contains("conversation_id"));
    QCOMPARE(call.extra.value("conversation_id"), conversation);
  }

  void otherMessages_data() {
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<QStringList>("ended");
    QTest::newRow("call_cancel ends the call") << QVariantMap{{"type", "call_cancel"}, {"call_id", "c-1"}}
                                               << QStringList{"c-1"};
    QTest::newRow("call_cancel without an id ends nothing") << QVariantMap{{"type", "call_cancel"}} << QStringList{};
    QTest::newRow("another type is ignored") << QVariantMap{{"type", "message"}, {"call_id", "c-1"}} << QStringList{};
  }

  void otherMessages() {
    QFETCH(QVariantMap, message);
    QFETCH(QStringList, ended);
    auto screen = std::make_shared<RecordingScreen>();
    CallKitService::setScreen(screen);
    run(firebaseMessagingBackgroundHandler(message));
    // Compared in every row, so a message of another type must leave the list empty even though it
    // carries a call id.
    QCOMPARE(screen->endedIds, ended);
    QVERIFY(screen->shown.isEmpty());
  }

  // The calls with an empty id come first and must leave no trace, so each list holds just c-2.
  void connectedAndEndNeedAnId() {
    auto screen = std::make_shared<RecordingScreen>();
    CallKitService::setScreen(screen);
    run(CallKitService::connected(""));
    run(CallKitService::end(""));
    run(CallKitService::connected("c-2"));
    run(CallKitService::end("c-2"));
    QCOMPARE(screen->connectedIds, QStringList{"c-2"});
    QCOMPARE(screen->endedIds, QStringList{"c-2"});
  }

  void callbacksOfTheRootView_data() {
    QTest::addColumn<CallKitAction>("action");
    QTest::addColumn<QVariant>("conversation");  // null: none
    QTest::addColumn<QList<qint64>>("opened");
    QTest::newRow("accepted with a conversation: opened") << CallKitAction::Accept << QVariant(qint64(12))
                                                          << QList<qint64>{12};
    QTest::newRow("accepted without a conversation") << CallKitAction::Accept << QVariant() << QList<qint64>{};
    QTest::newRow("declined") << CallKitAction::Decline << QVariant(qint64(12)) << QList<qint64>{};
    QTest::newRow("timed out") << CallKitAction::Timeout << QVariant(qint64(12)) << QList<qint64>{};
  }

  void callbacksOfTheRootView() {
    QFETCH(CallKitAction, action);
    QFETCH(QVariant, conversation);
    QFETCH(QList<qint64>, opened);
    PushService push(nullptr);
    // Neither callback is set until setCallbacks() runs, so code that uses them earlier has to
    // test them first.
    QVERIFY(!push.onOpenConversation && !push.onCallAction);
    QList<qint64> openedIds;
    QStringList passed;  // "call" before "open": the controller hears first
    // onCallAction is more than the second function given here: it passes the event on and then,
    // for an accepted call with a conversation, also calls the first one.
    push.setCallbacks(
        [&](qint64 id) {
          openedIds << id;
          passed << "open";
        },
        [&](const CallKitEvent& e) { passed << "call:" + e.callId; });
    CallKitEvent event;
    event.action = action;
    event.callId = "c-9";
    event.fromId = 7;
    // Left unset for a null row, so that "no conversation" is an absent value and not id 0.
    if (!conversation.isNull()) event.conversationId = conversation.toLongLong();
    push.onCallAction(event);
    QCOMPARE(openedIds, opened);
    QCOMPARE(passed.value(0), QStringLiteral("call:c-9"));
    // One entry for the event plus one for each conversation opened: an accepted call gives
    // "call:c-9" and "open", so 2, and a declined one gives 1.
    QCOMPARE(passed.size(), 1 + int(opened.size()));
    push.onOpenConversation(5);
    QCOMPARE(openedIds.last(), 5);
  }

  // No screen is set here, so the hooks have nothing to call; run() still demands that each one
  // completes at once and without an exception.
  void withoutAScreenEverythingIsSilent() {
    // As on Windows: finishing a call ends nothing, shows nothing, fails nothing.
    run(CallKitService::showIncoming({{"call_id", "c-3"}}));
    run(CallKitService::connected("c-3"));
    run(CallKitService::end("c-3"));
    run(firebaseMessagingBackgroundHandler({{"type", "call"}, {"call_id", "c-3"}}));
  }
};

QTEST_GUILESS_MAIN(PushHooksTest)
#include "tst_push_hooks.moc"
