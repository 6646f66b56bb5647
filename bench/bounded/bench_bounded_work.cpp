// Work that must cost what is shown, not what arrives, through the local
// service at a phone-sized or desktop window, offscreen on the software scene
// graph. Each case reports the time to its first frame (the iteration time),
// the time until everything it shows is drawn, the longest the UI thread was
// held meanwhile (what a keystroke would have waited), a keystroke up to its
// frame afterwards, and the resident memory after and at its peak:
//   ComposerPaste10MB           10 MB pasted into the composer
//   StoryTenThousandLayers      a story of 10,000 layers opened in the viewer
//   GroupInfoTwentyThousand     the info of a group of 20,000 members (4.3 MB)
//   PhotoFortyEightMegapixels   a 48 MP photo as a thumbnail, then full screen
//   GroupDescriptionPaste10MB   10 MB pasted into a group's description
//   PollTenThousandOptions      a chat whose newest message is a poll of 10,000 options
//   TwoThousandReactions        a chat whose newest message has 2,000 reactions
// Bars: a keystroke answered within 5 s and under 600 MB resident; for the
// last three, a keystroke within 100 ms and under 100 MB more than the same
// screen without the case (extra_MiB).
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <optional>

#include "client_support/quick_bench_main.h"
#include "client_support/signed_in_app.h"
#include "core/network/image_network_factory.h"
#include "core/widgets/overlays/overlays.h"
#include "features/conversation/presentation/info/conversation_info.h"
#include "features/stories/data/stories_feed.h"
#include "features/stories/presentation/render/story_layer_picture.h"
#include "local_service/http.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "local_service/state/stories_store.h"

namespace {

using local_service::LocalService;

// Bytes to MiB, 1048576 bytes each. The photo and reply sizes are divided by 1e6 instead, so their
// _MB counters are decimal.
double mib(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

// Reads one line of the process's status in bytes; field must include the colon. "VmRSS:   12345
// kB" loses its six-character prefix, is trimmed and split at the space, and 12345 * 1024 gives
// 12641280. An unreadable file or an absent field gives 0.
qint64 statusField(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}
qint64 resident() { return statusField("VmRSS:"); }
// The highest resident size since the last resetPeak(), or since the process began if none took
// effect.
qint64 peakResident() { return statusField("VmHWM:"); }
void resetPeak() {
  // On Linux, writing 5 here sets VmHWM back to the current resident size. Without it, a case
  // would report the peak of whichever earlier case used the most. If the file cannot be opened,
  // the old peak stays.
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// Depth first, an item before its children, so the first match in the item tree wins. It follows
// childItems() rather than QObject children because a view's delegates are found only that way. A
// null item gives null, which lets Screen::find() be called on a screen that failed to build.
QQuickItem* findIn(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findIn(child, name)) return found;
  return nullptr;
}

// The longest the event loop went without coming round while it was
// watched: what a key pressed then would have waited for.
class StallWatch {
 public:
  // The zero-interval timer fires each time the loop comes round, so the time between two ticks is
  // how long the thread was held. It only ticks while events are processed, which drawUntil() does
  // between its frames; the drawing itself counts as part of the gap.
  StallWatch() {
    _tick.setInterval(0);
    QObject::connect(&_tick, &QTimer::timeout, [this] {
      // restart() returns the milliseconds since the previous tick and begins the next gap in one
      // step, so no time falls between two gaps.
      _longest = std::max(_longest, _since.restart());
    });
    _since.start();
    _tick.start();
  }
  // The gap still open counts too: a long hold that has not yet been followed by a tick would
  // otherwise be missed. Cases read this before keystroke(), which is reported separately.
  qint64 longestMs() const { return std::max(_longest, _since.elapsed()); }

 private:
  QTimer _tick;
  QElapsedTimer _since;
  qint64 _longest = 0;
};

// Frames and events until done() or the time is up; the milliseconds taken.
qint64 drawUntil(QQuickWindow& window, const std::function<bool()>& done, int limitMs = 120000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) {
    // Up to 5 ms of events per frame, so that timers and network replies advance between the
    // frames that grabWindow() forces.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window.grabWindow();
  }
  return t.elapsed();
}

// One key up to its frame, in milliseconds.
double keystroke(QQuickWindow& window, Qt::Key key, const QString& text) {
  QElapsedTimer t;
  t.start();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  // sendEvent() delivers at once, so the handlers have run by the time the frame is drawn, and the
  // events can live on the stack. The window passes them to its focused item, so callers set the
  // focus first.
  QCoreApplication::sendEvent(&window, &press);
  QCoreApplication::sendEvent(&window, &release);
  window.grabWindow();
  return t.nsecsElapsed() / 1e6;
}

// A screen over the overlay layer, its pictures through the client's image
// factory.
struct Screen {
  // The engine is declared first and so destroyed last, after the window and the items that depend
  // on it.
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
  QString error;

  // Wraps body in a root item with the overlay layer above it at z 900. When the QML does not
  // build, root stays null, error holds the reason and find() returns null, so callers test for a
  // missing item.
  Screen(zelvo::ProviderContainer& container, QSize size, const QByteArray& body, const QVariantMap& initial = {}) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Installed before anything is created, so that the first picture requested already goes
    // through the factory.
    zelvo::ImageNetworkFactory::install(&engine, container);
    window.resize(size);
    window.show();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zelvo\nItem {\n" + body +
                          "\n    OverlayHost { anchors.fill: parent; z: 900 }\n}\n",
                      QUrl());
    // Initial properties are set before creation completes, so bindings in body see their values
    // rather than the defaults.
    root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial)));
    if (!root) {
      error = component.errorString();
      return;
    }
    root->setParentItem(window.contentItem());
    // The window's content item does not size its children, so the root needs its size set for
    // anchors.fill in body to have something to fill.
    root->setSize(size);
  }
  // Overlays are dismissed and given a turn of the event loop while their host still exists; only
  // then does the root go, ahead of the window and the engine.
  ~Screen() {
    if (zelvo::Overlays* overlays = zelvo::Overlays::instance()) overlays->dismissAll();
    QCoreApplication::processEvents();
    root.reset();
  }
  QQuickItem* find(const char* name) const { return findIn(root.get(), QString::fromLatin1(name)); }
};

// The first conversation with exactly this name, or 0 when there is none.
qint64 conversationNamed(LocalService& service, const QString& name) {
  auto& store = service.state().conversations;
  for (qint64 id : store.conversationIds())
    if (store.conversation(id)->name == name) return id;
  return 0;
}

// What every case reports once it is done: the longest hold of the UI thread,
// the keystroke after the content came in (where it takes one), and memory
// since the figures began.
struct Figures {
  // before is initialised ahead of this body, so growth is counted from the moment the object is
  // made. Whatever a case allocates earlier, such as its clipboard text or photo, is part of the
  // baseline.
  explicit Figures(benchmark::State& state) : state(state) { resetPeak(); }
  // Counters are written on destruction, so where the object is declared decides what memory
  // includes. In the paste cases it comes after the Screen and is destroyed first, with the screen
  // still open; where the Screen lives inside the loop, it has already been closed.
  ~Figures() {
    state.counters["longest_stall_ms"] = double(stall);
    if (key) state.counters["keystroke_ms"] = *key;
    state.counters["rss_MiB"] = mib(resident());
    state.counters["rss_grown_MiB"] = mib(resident() - before);
    state.counters["peak_MiB"] = mib(peakResident());
  }
  benchmark::State& state;
  const qint64 before = resident();
  qint64 stall = 0;
  // Empty when a case sends no key, as with the photo; keystroke_ms is then left out rather than
  // reported as 0.
  std::optional<double> key;
};

// Pastes the clipboard's 10 MB into the focused field: the paste's time
// and longest stall, then one keystroke in what it left.
void pasteTenMegabytes(benchmark::State& state, QQuickWindow& window, QQuickItem* field, Figures& figures) {
  for (auto _ : state) {
    StallWatch watch;
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
    window.grabWindow();
    // The reported time ends with the first frame after the paste. The 300 ms of frames that
    // follow only let work put off by the paste show up in the stall.
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    drawUntil(window, [] { return false; }, 300);
    figures.stall = watch.longestMs();
    // With the cursor at the start, Delete has a character to remove; at the end of the text it
    // would change nothing and the key would measure no edit.
    field->setProperty("cursorPosition", 0);
    figures.key = keystroke(window, Qt::Key_Delete, QString());
  }
  state.counters["field_chars"] = double(field->property("text").toString().size());
}

void BM_ComposerPaste10MB(benchmark::State& state) {
  LocalService service;
  service.start();
  zelvo::local_client::SignedInApp app(service);
  const qint64 id = conversationNamed(service, QStringLiteral("Команда Zelvo"));
  Screen s(app.container, QSize(1100, 800),
           "    ConversationScreen { anchors.fill: parent; conversationId: " + QByteArray::number(id) + " }");
  QQuickItem* field = s.find("composerField");
  if (!field) {
    state.SkipWithError(qPrintable("no composer " + s.error));
    return;
  }
  drawUntil(s.window, [] { return false; }, 1500);  // the feed comes in
  field->forceActiveFocus();
  // The phrase is 21 characters long, so 10485760 / 21 gives 499321 repeats, or 10485741
  // characters. A QString holds them in UTF-16, at two bytes each.
  QGuiApplication::clipboard()->setText(QStringLiteral("Очень длинный текст. ").repeated(10 * 1024 * 1024 / 21));
  Figures figures(state);
  pasteTenMegabytes(state, s.window, field, figures);
}
// Manual time makes the report use SetIterationTime() alone, leaving out the settling frames and
// the keystroke. One iteration, since a second would paste into a field that is already full.
BENCHMARK(BM_ComposerPaste10MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Positions stay within 5 to 94 and repeat every 90 layers, so the layers pile up on 90 spots.
// Layer 1 is an emoji at (42, 58), layer 2 a text at (79, 21). Of 10,000 layers 3,333 are emoji,
// differing only in position, and 6,667 are texts, each with its own number.
QJsonArray manyLayers(int n) {
  QJsonArray out;
  for (int i = 0; i < n; ++i) {
    const double x = 5 + (i * 37) % 90;
    const double y = 5 + (i * 53) % 90;
    if (i % 3 == 1)
      out.append(QJsonObject{{"type", "emoji"}, {"x", x}, {"y", y}, {"emoji", "🔥"}});
    else
      out.append(QJsonObject{{"type", "text"}, {"x", x}, {"y", y}, {"text", QStringLiteral("Слой номер %1").arg(i)},
                             {"highlight", i % 2 == 0}, {"font", i % 4 == 0 ? "neon" : "classic"}});
  }
  return out;
}

void BM_StoryTenThousandLayers(benchmark::State& state) {
  LocalService service;
  service.start();
  auto* stories = local_service::StoriesStore::of(service);
  // Leaves the big story as the only one of author 2, so opening that author's group opens it.
  stories->removeStoriesOf(2);
  local_service::DemoStory big;
  big.authorId = 2;
  big.kind = QStringLiteral("text");
  big.background = QStringLiteral("ocean");
  big.elements = manyLayers(10000);
  big.createdAt = QDateTime::currentDateTimeUtc();
  stories->add(big);
  zelvo::local_client::SignedInApp app(service);
  zelvo::StoriesFeed& feed = app.container.read(zelvo::storiesProvider);
  QElapsedTimer wait;
  wait.start();
  // The feed loads asynchronously, so the loop runs events until it has a value, for at most 20 s.
  // The search below then finds the author's group by id, wherever the feed has placed it.
  while ((feed.loading() || !feed.hasValue()) && wait.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  int index = -1;
  const QList<zelvo::StoryGroup> groups = feed.groups();
  for (int i = 0; i < groups.size(); ++i)
    if (groups[i].user.id == 2) index = i;
  if (index < 0) {
    state.SkipWithError("the story did not arrive");
    return;
  }
  zelvo::StoryLayerPicture::clearCache();
  Figures figures(state);
  // builtCount() is a running total, so the case counts from this value on.
  const quint64 builtBefore = zelvo::StoryLayerPicture::builtCount();
  double all = 0;
  for (auto _ : state) {
    StallWatch watch;
    QElapsedTimer t;
    t.start();
    Screen s(app.container, QSize(1080, 1920),
             "    property var groups: []\n    StoryViewerScreen { anchors.fill: parent; groups: parent.groups; initialIndex: " +
                 QByteArray::number(index) + " }",
             {{QStringLiteral("groups"), feed.groupsValue()}});
    s.window.grabWindow();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    // Every drawn layer's picture, frame by frame.
    quint64 last = 0;
    int still = 0;
    // Nothing announces the last layer, so the end is taken to be five checks in a row without a
    // new picture. Counts of 0, 40, 90 and then 90 five more times end the wait. A count still at
    // 0 never qualifies, so a slow start is not mistaken for the end.
    drawUntil(s.window, [&] {
      const quint64 now = zelvo::StoryLayerPicture::builtCount() - builtBefore;
      still = now == last && now > 0 ? still + 1 : 0;
      last = now;
      return still >= 5;
    });
    all = t.nsecsElapsed() / 1e6;
    figures.stall = watch.longestMs();
    figures.key = keystroke(s.window, Qt::Key_Left, QString());
    state.counters["layers_drawn"] = double(last);
  }
  state.counters["all_layers_ms"] = all;
}
// The picture cache is cleared once, ahead of the loop, so a second iteration would not start
// cold.
BENCHMARK(BM_StoryTenThousandLayers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Each arg() fills the lowest-numbered placeholder left, so the calls must keep this order; %2
// occurs three times and takes one call. Entry 0 has id 1 and is the owner; entry 3 becomes id
// 100003, member_3, online, a plain member.
QByteArray membersReply(const QString& base, int n) {
  QByteArray body = "{\"data\":[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) body += ',';
    body += QStringLiteral(R"({"id":%1,"name":"Участник номер %2","username":"member_%2",)"
                           R"("avatar_url":"%3/media/files/avatar-%2.png","is_online":%4,)"
                           R"("last_active_at":"2026-12-17T10:00:00Z","role":"%5","title":null})")
                .arg(i == 0 ? 1 : 100000 + i)
                .arg(i)
                .arg(base)
                .arg(i % 3 == 0 ? "true" : "false")
                .arg(i == 0 ? "owner" : "member")
                .toUtf8();
  }
  return body + "]}";
}

void BM_GroupInfoTwentyThousand(benchmark::State& state) {
  LocalService service;
  service.start();
  zelvo::local_client::SignedInApp app(service);
  const qint64 id = conversationNamed(service, QStringLiteral("Команда Zelvo"));
  const QByteArray reply = membersReply(service.baseUrl(), 20000);
  // Set up before the screen opens, because opening it is what requests the members.
  service.failNextRaw(200, reply, "application/json", QStringLiteral("/api/v1/conversations/%1/members").arg(id));
  Figures figures(state);
  double all = 0;
  for (auto _ : state) {
    StallWatch watch;
    QElapsedTimer t;
    t.start();
    Screen s(app.container, QSize(520, 900),
             "    ConversationInfoScreen { objectName: \"screen\"; anchors.fill: parent; conversationId: " +
                 QByteArray::number(id) + " }");
    s.window.grabWindow();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    auto* info = s.find("screen")->property("info").value<zelvo::ConversationInfoState*>();
    // Both are needed: the model may hold all 20,000 rows before the first row's item exists to be
    // drawn.
    drawUntil(s.window, [&] { return info->members()->rowCount() == 20000 && s.find("infoMember0"); });
    all = t.nsecsElapsed() / 1e6;
    figures.stall = watch.longestMs();
    // Down goes to the focused item, so the list has to have the focus for the key to reach it.
    s.find("infoScroll")->forceActiveFocus();
    figures.key = keystroke(s.window, Qt::Key_Down, QString());
    state.counters["rows"] = info->members()->rowCount();
  }
  state.counters["reply_MB"] = reply.size() / 1e6;
  state.counters["all_rows_ms"] = all;
}
BENCHMARK(BM_GroupInfoTwentyThousand)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A colour gradient with grain of -20 to 19 on each pixel, which makes the JPEG larger and
// costlier to decode than a smooth picture. The fixed seed gives the same photo on every run. At
// the centre of 8000 x 6000, red is 135 and green 140 before the grain.
QByteArray cameraPhoto(int width, int height) {
  // At 8000 x 6000 this takes 192,000,000 bytes. It is released on return, before the case makes
  // its Figures and resets the peak.
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator noise(7);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int g = int(noise.bounded(40)) - 20;
      line[x] = qRgb(qBound(0, 60 + 150 * y / height + g, 255), qBound(0, 90 + 100 * x / width + g, 255), 170 + g / 2);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(92);
  writer.write(image);
  return bytes;
}

void BM_PhotoFortyEightMegapixels(benchmark::State& state) {
  LocalService service;
  service.start();
  const QByteArray photo = cameraPhoto(8000, 6000);
  // The handler holds photo by reference, so photo must outlive every request. The app is declared
  // after it and is therefore gone first.
  service.route("GET", QStringLiteral("/media/big/photo.jpg"), [&photo](local_service::HttpRequest&) {
    return local_service::HttpResponse::raw(200, photo, "image/jpeg");
  });
  zelvo::local_client::SignedInApp app(service);
  const QString url = service.baseUrl() + QStringLiteral("/media/big/photo.jpg");
  // Made after the photo is encoded, so the memory used to make it does not count towards the
  // peak.
  Figures figures(state);
  double viewer = 0;
  for (auto _ : state) {
    StallWatch watch;
    QElapsedTimer t;
    t.start();
    Screen s(app.container, QSize(1100, 800),
             "    AttachmentView { attachment: ({id: 7, kind: \"image\", url: \"" + url.toUtf8() +
                 "\", mime: \"image/jpeg\"}) }");
    QQuickItem* box = s.find("attachmentImage");
    // A failed load ends the wait too, instead of using up the limit; thumbnail_shown then tells
    // the two outcomes apart.
    drawUntil(s.window, [&] { return box && (box->property("loaded").toBool() || box->property("failed").toBool()); });
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    state.counters["thumbnail_shown"] = box && box->property("loaded").toBool() ? 1 : 0;
    QElapsedTimer v;
    v.start();
    zelvo::Overlays::instance()->pushRoute(QStringLiteral("PhotoViewer"),
                                           {{QStringLiteral("properties"), QVariantMap{{QStringLiteral("url"), url}}}});
    QQuickItem* picture = nullptr;
    // The viewer's picture is looked up again for each frame because it may not exist yet. A
    // missing one reads as 0 and the wait goes on; 1 and 3 both end it, but only 1 counts as
    // shown.
    drawUntil(s.window, [&] {
      picture = s.find("photoViewerPicture");
      const int status = picture ? picture->property("status").toInt() : 0;
      return status == 1 || status == 3;
    });
    viewer = v.nsecsElapsed() / 1e6;
    state.counters["viewer_shown"] = picture && picture->property("status").toInt() == 1 ? 1 : 0;
    // One watch spans the thumbnail and the viewer, so this is the longer hold of the two phases.
    figures.stall = watch.longestMs();
  }
  state.counters["photo_MB"] = photo.size() / 1e6;
  state.counters["viewer_ms"] = viewer;
}
BENCHMARK(BM_PhotoFortyEightMegapixels)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GroupDescriptionPaste10MB(benchmark::State& state) {
  LocalService service;
  service.start();
  zelvo::local_client::SignedInApp app(service);
  const qint64 id = conversationNamed(service, QStringLiteral("Команда Zelvo"));
  Screen s(app.container, QSize(900, 800),
           "    ConversationSettingsScreen { objectName: \"screen\"; anchors.fill: parent; conversationId: " +
               QByteArray::number(id) + " }");
  QQuickItem* screen = s.find("screen");
  if (!screen) {
    state.SkipWithError(qPrintable("no settings screen " + s.error));
    return;
  }
  // The text area is looked up and pasted into only once the screen reports its settings filled
  // in; if that takes over 20 s, the case is skipped.
  drawUntil(s.window, [&] { return screen->property("filled").toBool(); }, 20000);
  QQuickItem* field = s.find("settingsDescriptionArea");
  if (!field || !screen->property("filled").toBool()) {
    state.SkipWithError("the settings did not load");
    return;
  }
  field->forceActiveFocus();
  QGuiApplication::clipboard()->setText(QStringLiteral("Очень длинный текст. ").repeated(10 * 1024 * 1024 / 21));
  drawUntil(s.window, [] { return false; }, 300);
  // Taken with the screen open and the clipboard already filled, so extra_MiB holds what the paste
  // added and not the text waiting to be pasted.
  const qint64 without = resident();
  Figures figures(state);
  pasteTenMegabytes(state, s.window, field, figures);
  state.counters["extra_MiB"] = mib(resident() - without);
}
BENCHMARK(BM_GroupDescriptionPaste10MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Adds a group with user 1 as owner and user 2 as member, and m as a message from user 2. The
// conversation and author of m are overwritten, so callers fill in only its content. Returns the
// id the store gave the group.
qint64 groupWith(LocalService& service, const QString& name, local_service::DemoMessage m) {
  auto& store = service.state().conversations;
  local_service::DemoConversation c;
  c.type = QStringLiteral("group");
  c.name = name;
  local_service::DemoConversation& made = store.addConversation(c);
  store.addMember(made, 1, QStringLiteral("owner"));
  store.addMember(made, 2);
  m.conversationId = made.id;
  m.userId = 2;
  store.addMessage(std::move(m));
  return made.id;
}

// Opens a chat whose one message is plain, then one whose message holds the
// case; reports the second opening and what it took beyond the first.
void chatWithCase(benchmark::State& state, const std::function<void(local_service::DemoMessage&)>& fill,
                  const char* shownName) {
  LocalService service;
  service.start();
  local_service::DemoMessage plain;
  plain.body = QStringLiteral("Обычное сообщение");
  const qint64 plainId = groupWith(service, QStringLiteral("Без случая"), plain);
  local_service::DemoMessage big;
  fill(big);
  const qint64 id = groupWith(service, QStringLiteral("Со случаем"), big);
  zelvo::local_client::SignedInApp app(service);
  auto screenOf = [](qint64 cid) {
    return "    ConversationScreen { anchors.fill: parent; conversationId: " + QByteArray::number(cid) + " }";
  };
  qint64 without = 0;
  {
    Screen s(app.container, QSize(1100, 800), screenOf(plainId));
    drawUntil(s.window, [] { return false; }, 2000);
    // Read while the plain chat is still open, as extra_MiB is read with the case's chat open, so
    // the difference compares two live screens. Opening the plain chat first also keeps one-time
    // costs, such as loading the QML types, out of that difference.
    without = resident();
  }
  // processEvents() alone may leave deferred deletions pending, so they are sent explicitly;
  // otherwise the closed chat's objects would still count in the baseline that Figures takes next.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  Figures figures(state);
  double all = 0;
  for (auto _ : state) {
    StallWatch watch;
    QElapsedTimer t;
    t.start();
    Screen s(app.container, QSize(1100, 800), screenOf(id));
    s.window.grabWindow();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    QQuickItem* shown = nullptr;
    // shown is assigned inside the condition and looked up afresh each time, since the item
    // appears only once the message is laid out. If it never becomes visible within 60 s, the case
    // still finishes and reports shown as 0.
    drawUntil(s.window, [&] { return (shown = s.find(shownName)) && shown->isVisible(); }, 60000);
    all = t.nsecsElapsed() / 1e6;
    // Half a second more of frames, so that work following the first appearance is still counted
    // in the stall.
    drawUntil(s.window, [] { return false; }, 500);
    figures.stall = watch.longestMs();
    QQuickItem* field = s.find("composerField");
    if (field) field->forceActiveFocus();
    figures.key = keystroke(s.window, Qt::Key_A, QStringLiteral("a"));
    state.counters["shown"] = shown && shown->isVisible() ? 1 : 0;
    state.counters["extra_MiB"] = mib(resident() - without);
  }
  state.counters["all_shown_ms"] = all;
}

// Option ids run from 777001 to 787000, all distinct from each other and from the poll's own
// 777000. The case counts as shown once the item named pollMore is visible.
void BM_PollTenThousandOptions(benchmark::State& state) {
  chatWithCase(
      state,
      [](local_service::DemoMessage& m) {
        local_service::DemoPoll poll;
        poll.id = 777000;
        poll.question = QStringLiteral("Какой вариант лучший?");
        for (int i = 0; i < 10000; ++i)
          poll.options.append({777001 + i, QStringLiteral("Вариант номер %1").arg(i + 1), {}});
        m.poll = poll;
      },
      "pollMore");
}
BENCHMARK(BM_PollTenThousandOptions)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwoThousandReactions(benchmark::State& state) {
  chatWithCase(
      state,
      [](local_service::DemoMessage& m) {
        m.body = QStringLiteral("Сообщение с реакциями");
        for (int i = 0; i < 2000; ++i) {
          local_service::DemoReaction r;
          const char32_t face = char32_t(0x1F600 + i % 80);
          // The faces repeat after 80, from U+1F600 to U+1F64F, so the index is appended to keep
          // all 2,000 reactions distinct: number 80 has the face of number 0 but ends in "80".
          r.emoji = QString::fromUcs4(&face, 1) + QString::number(i);
          r.users = {2};
          m.reactions.append(r);
        }
      },
      "reactionsMore");
}
BENCHMARK(BM_TwoThousandReactions)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zelvo::local_client::quickBenchmarkMain(argc, argv); }
