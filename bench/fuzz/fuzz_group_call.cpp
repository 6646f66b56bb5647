// Arbitrary bytes as a sequence of "signal" and "call" events from random
// ids into the group call controller on the media fake, with the clock
// moving on between them. Checks that the mesh never holds more than seven
// legs and creations, and never a leg for someone no roster named.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <cstdint>
#include <cstdlib>

#include "features/calls/application/group/group_call_controller.h"
#include "features/calls/data/call_repository.h"
#include "support/fake_webrtc.h"

using namespace zelvo;

// The room the service would give: the ids of the last "call" event.
static QJsonArray gRoom;
QCoro::Task<void> CallRepository::signal(QString, qint64, QString, SignalOptions) { co_return; }
QCoro::Task<QJsonArray> CallRepository::iceServers() { co_return QJsonArray(); }
// Gives the same list as the last "call" event, empty before the first, so a room read here brings
// in no id that the named set lacks.
QCoro::Task<QJsonArray> CallRepository::joinRoom(qint64) { co_return gRoom; }
QCoro::Task<void> CallRepository::leaveRoom(qint64) { co_return; }
QCoro::Task<QJsonArray> CallRepository::room(qint64) { co_return gRoom; }

namespace {

// Runs only when fireOne() picks it. The delay is ignored, so a timer may fire earlier or later
// than the test clock would have it.
class Timer final : public OneShotTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()> f) override { callback = std::move(f); }
  void cancel() override { callback = nullptr; }
  bool isActive() const override { return bool(callback); }
  std::function<void()> callback;
};
class Timers final : public TimerFactory {
 public:
  // The list borrows the inner timer while the returned Forward owns it, which ties the entry's
  // life to the handle the controller holds.
  std::unique_ptr<OneShotTimer> createTimer() override {
    auto t = std::make_unique<Timer>();
    auto* raw = t.get();
    all.push_back(raw);
    return std::unique_ptr<OneShotTimer>(new Forward(raw, this, std::move(t)));
  }
  void fireOne(size_t i) {
    // Also keeps the modulo below from dividing by zero.
    if (all.empty()) return;
    Timer* t = all[i % all.size()];
    // Moved to a local first, so a callback may restart its timer, or even destroy it, while it is
    // running.
    if (auto f = std::exchange(t->callback, nullptr)) f();
  }
  // Keeps the list honest when a timer goes.
  class Forward final : public OneShotTimer {
   public:
    Forward(Timer* t, Timers* owner, std::unique_ptr<Timer> held) : _t(t), _owner(owner), _held(std::move(held)) {}
    // The body runs before _held is destroyed, so the pointer leaves the list while the timer
    // still exists. The factory must outlive its timers, as it does below, where it is declared
    // before the controller.
    ~Forward() override { std::erase(_owner->all, _t); }
    void start(std::chrono::milliseconds d, std::function<void()> f) override { _t->start(d, std::move(f)); }
    void cancel() override { _t->cancel(); }
    bool isActive() const override { return _t->isActive(); }

   private:
    Timer* _t;
    Timers* _owner;
    std::unique_ptr<Timer> _held;
  };
  std::vector<Timer*> all;
};

// One application for the whole process, made on first use and never deleted. QCoreApplication
// keeps a reference to argc and uses argv, hence the statics.
QCoreApplication* app() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app();
  auto webrtc = std::make_shared<zelvo::test::FakeWebRtc>();
  auto timers = std::make_shared<Timers>();
  qint64 clockMs = 0;
  GroupCallDeps deps;
  auto repo = std::make_shared<CallRepository>(nullptr);
  deps.repository = [repo] { return repo; };
  deps.webrtc = webrtc;
  deps.timers = timers;
  // Starts from a fixed moment and moves only with operation 5, so an input replays the same way
  // each time.
  deps.now = [&clockMs] { return QDateTime::fromMSecsSinceEpoch(1700000000000LL + clockMs, Qt::UTC); };
  // Lies within the 0 to 15 that random ids cover, so rosters and signals also name the user
  // itself.
  deps.ownUserId = [] { return std::optional<qint64>(8); };
  deps.subscribeConversation = [](qint64) -> QCoro::Task<> { co_return; };
  gRoom = {};
  // Only grows during an input: someone named once may keep a leg after a later roster leaves them
  // out.
  QSet<qint64> named;
  {
    GroupCallController calls(deps);
    // Joins before any input is read, and the turn of the event loop lets the join get on, so the
    // first signals can already meet a call.
    calls.join(42, QStringLiteral("fuzz"));
    QCoreApplication::processEvents();
    const char* types[] = {"offer", "answer", "ice", "hangup", "reset", "bogus"};
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
      const uint8_t op = next();
      const qint64 id = next() % 16;
      switch (op % 8) {
        case 0: {  // a "call" with up to 12 ids
          QJsonArray list;
          const int n = next() % 13;
          for (int k = 0; k < n; ++k) {
            const uint8_t b = next();
            if (b % 7 == 0) list.append(QJsonObject{{"id", QStringLiteral("x")}});
            else list.append(QJsonObject{{"id", b % 16}, {"name", QStringLiteral("n")}});
            named.insert(b % 16);
          }
          // Set before the event goes out, so a room request made while handling it gets the same
          // list.
          gRoom = list;
          calls._onEvent(PusherEvent{QStringLiteral("call"), QStringLiteral("private-conversation.42"),
                                     QJsonObject{{"participants", list}}});
          break;
        }
        case 1: case 2: case 3: {  // a signal from a random id, a random or well-formed payload
          const char* type = types[next() % 6];
          QJsonObject payload;
          // Selects a well-formed description, a candidate whose line index runs from -3 to 252,
          // or a description that is a bare string. The string looks at up to 8 bytes without
          // moving i, so the same bytes drive the next operations too.
          const uint8_t shape = next();
          if (shape % 3 == 0)
            payload = QJsonObject{{"sdp", QJsonObject{{"type", QLatin1String(type)}, {"sdp", QStringLiteral("v=0\r\n")}}}};
          else if (shape % 3 == 1)
            payload = QJsonObject{{"candidate", QJsonObject{{"candidate", QStringLiteral("c")}, {"sdpMid", QStringLiteral("0")},
                                                           {"sdpMLineIndex", double(next()) - 3}}}};
          else
            payload = QJsonObject{{"sdp", QString::fromLatin1(reinterpret_cast<const char*>(data + i), int(std::min<size_t>(size - i, 8)))}};
          // The call id fits the joined conversation unless the byte is a multiple of 9; then it
          // is "call-4", a mere prefix of the right one.
          QJsonObject d{{"type", QLatin1String(type)}, {"callId", next() % 9 ? QStringLiteral("call-42") : QStringLiteral("call-4")},
                        {"fromId", double(id)}, {"payload", payload}};
          calls._onEvent(PusherEvent{QStringLiteral("signal"), QStringLiteral("private-user.8"), d});
          break;
        }
        case 4:  // the stack reports a state on some leg
          // An id without a leg gives a null pointer, and then no state byte is consumed.
          if (LegPtr leg = calls.legs().value(id))
            std::static_pointer_cast<zelvo::test::FakePeerConnection>(leg->connection)
                ->setState(platform::PeerConnectionState(next() % 6));
          break;
        case 5:
          // Moves the clock by up to 255 seconds, then fires one timer, whichever the next byte
          // picks.
          clockMs += next() * 1000;
          timers->fireOne(next());
          break;
        case 6:
          if (next() % 4 == 0) calls.leave();
          else if (!calls.state().isHeld()) calls.join(42, QStringLiteral("fuzz"));
          else calls.toggleCamera();
          break;
        default:
          // Inside the loop, queued work runs only here, so events, leaves and joins can arrive
          // while earlier work is still waiting.
          QCoreApplication::processEvents();
      }
      // Counts creations under way as well, since each may turn into a leg; the legs alone would
      // hide an overshoot until later.
      if (calls.legs().size() + calls.creatingCount() > GroupCallController::kMaxLegs) std::abort();
      for (qint64 leg : calls.legs().keys())
        if (!named.contains(leg) || leg == 8) std::abort();
    }
    // Leaves and runs the queued work while the controller still exists, so that the teardown is
    // exercised too.
    calls.leave();
    QCoreApplication::processEvents();
  }
  return 0;
}
