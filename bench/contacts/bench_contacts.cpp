// The contacts list with 5,000 contacts (4,000 on the service): reading the
// reply (target under 10 ms), the screen's first frame over a loaded list,
// offscreen on the software back end (under 60 ms), and a flick from top to
// bottom (mean frame under 16 ms, the rows alive bounded, under 20 MB above
// the client before the list).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

#include "client_support/quick_bench_main.h"
#include "client_support/signed_in_app.h"
#include "features/contacts/data/contact.h"
#include "features/contacts/data/contacts_repository.h"
#include "features/contacts/presentation/contacts_screen.h"
#include "local_service/state/contacts_store.h"
#include "local_service/local_service.h"

using namespace zelvo;

namespace {

// Three benchmarks work on one generated contact set held by a local service inside this process.
// The parse benchmark builds its reply straight from the service's store, with no request and no
// window. The two screen benchmarks go through Fixture, which fills the store, starts the service,
// signs a client in and shows a window; its ready flag has to be checked first, since a
// constructor cannot return failure. Waiting means pumping the Qt event loop until a condition
// holds or time runs out.
constexpr int kContacts = 5000;
constexpr int kRegistered = 4000;

// The key includes its colon. The kernel gives these fields in kB, so a line "VmRSS: 20480 kB" is
// cut to 20480 and returned as 20. An unreadable file or a missing key gives 0.
double statusMiB(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

// The service's reply for the generated list.
QByteArray reply() {
  local_service::LocalService service;
  auto* store = local_service::ContactsStore::of(service);
  store->generate(1, kContacts, kRegistered);
  QJsonArray list;
  for (const auto& c : store->contactsOf(1)) list.append(store->contactJson(c));
  return QJsonDocument(QJsonObject{{"data", list}}).toJson(QJsonDocument::Compact);
}

void BM_ParseContacts(benchmark::State& state) {
  const QByteArray body = reply();
  for (auto _ : state) {
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    std::optional<QList<Contact>> contacts = Contact::listFromReply(object);
    if (!contacts || contacts->size() != kContacts) return state.SkipWithError("did not parse");
    benchmark::DoNotOptimize(contacts);
  }
  state.counters["reply_KiB"] = double(body.size()) / 1024;
}
BENCHMARK(BM_ParseContacts)->Unit(benchmark::kMillisecond);

bool spinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

struct Fixture {
  local_service::LocalService service;
  // Declared after the service it is built on, so it is destroyed first; the engine and window
  // below go before both.
  std::unique_ptr<local_client::SignedInApp> client;
  QQmlEngine engine;
  QQuickWindow window;
  bool ready = false;

  Fixture() {
    local_service::ContactsStore::of(service)->generate(1, kContacts, kRegistered);
    if (!service.start()) return;
    client = std::make_unique<local_client::SignedInApp>(service);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(420, 760);
    window.show();
    ready = true;
  }
  std::unique_ptr<ContactsScreenModel> loadedModel() {
    auto model = std::make_unique<ContactsScreenModel>();
    model->start();
    // The outcome of the wait is not returned, so the caller has to check the model's count.
    spinUntil([&] { return model->state() == QLatin1String("list"); }, 20000);
    return model;
  }
};

// From creating the page over a loaded list to its first frame.
void BM_ContactsFirstFrame(benchmark::State& state) {
  Fixture fx;
  if (!fx.ready) return state.SkipWithError("no service");
  auto model = fx.loadedModel();
  // A loaded list has 5,001 rows here, one more than the contacts.
  if (model->count() != kContacts + 1) return state.SkipWithError("list did not load");
  QQmlComponent component(&fx.engine);
  component.setData("import Zelvo\nContactsScreen {}\n", QUrl());
  if (!component.isReady()) return state.SkipWithError(qPrintable(component.errorString()));
  for (auto _ : state) {
    // Creation is split in two so that the model, parent and size are set before completeCreate()
    // finishes the page.
    std::unique_ptr<QObject> object(component.beginCreate(fx.engine.rootContext()));
    auto* screen = qobject_cast<QQuickItem*>(object.get());
    screen->setProperty("model", QVariant::fromValue(static_cast<QObject*>(model.get())));
    screen->setParentItem(fx.window.contentItem());
    screen->setSize(fx.window.size());
    component.completeCreate();
    // grabWindow() renders before it returns, so the frame falls inside the timed part without
    // waiting for a swap.
    fx.window.grabWindow();
    state.PauseTiming();
    object.reset();
    // No event loop runs between iterations, so deferred deletions are delivered by hand;
    // otherwise items of earlier pages could pile up over the 20 rounds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ContactsFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The page as the settings open it (it loads its own list), flicked from
// the top to the bottom; each frame from the step to the swapped frame.
void BM_ContactsFlick(benchmark::State& state) {
  Fixture fx;
  if (!fx.ready) return state.SkipWithError("no service");
  // Read with the service, client and window already up, so the growth reported at the end leaves
  // them out.
  const double idleMiB = statusMiB("VmRSS:");
  QQmlComponent component(&fx.engine);
  component.setData("import Zelvo\nContactsScreen {}\n", QUrl());
  std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem*>(component.create()));
  if (!screen) return state.SkipWithError(qPrintable(component.errorString()));
  screen->setParentItem(fx.window.contentItem());
  screen->setSize(fx.window.size());
  auto* model = qobject_cast<ContactsScreenModel*>(screen->property("model").value<QObject*>());
  if (!model || !spinUntil([&] { return model->state() == QLatin1String("list"); }, 20000))
    return state.SkipWithError("list did not load");
  fx.window.grabWindow();
  auto* list = screen->findChild<QQuickItem*>(QStringLiteral("contactsList"));
  if (!list) return state.SkipWithError("no list");
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();

  QList<double> ms;
  int swapped = 0;
  int maxLive = 0;
  // Counted inside the emit itself, so the count has already risen when the queued quit in frame()
  // arrives.
  QObject::connect(&fx.window, &QQuickWindow::frameSwapped, &fx.window, [&] { ++swapped; }, Qt::DirectConnection);
  auto frame = [&](qreal dy) {
    const int before = swapped;
    QEventLoop wait;
    // Queued, because a quit() called before exec() has no effect, while a queued one is delivered
    // once the loop runs. The timer below ends the wait after 2 s if no frame comes.
    QObject::connect(&fx.window, &QQuickWindow::frameSwapped, &wait, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    list->setProperty("contentY", list->property("contentY").toReal() + dy);
    fx.window.update();
    while (swapped == before && t.elapsed() < 2000) wait.exec();
    ms.append(double(t.nsecsElapsed()) / 1e6);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int live = 0;
    for (QQuickItem* child : content->childItems())
      if (child->isVisible()) ++live;
    maxLive = std::max(maxLive, live);
  };
  for (auto _ : state) {
    list->setProperty("contentY", 0);
    // Steps of 120 px: 6,000 px of content below the view take 50 frames. The bound ends the loop
    // if atYEnd never turns true.
    for (int i = 0; i < 100000 && !list->property("atYEnd").toBool(); ++i) frame(120);
  }
  double sum = 0;
  for (double m : ms) sum += m;
  std::sort(ms.begin(), ms.end());
  state.counters["frames"] = double(ms.size());
  state.counters["mean_frame_ms"] = ms.isEmpty() ? 0 : sum / ms.size();
  // Taken from the sorted times: 250 frames give index 247 out of 0 to 249. The empty case is
  // split off because at() needs a valid index.
  state.counters["p99_frame_ms"] = ms.isEmpty() ? 0 : ms.at(int(ms.size() * 0.99));
  state.counters["max_live_rows"] = maxLive;
  state.counters["above_idle_MiB"] = statusMiB("VmRSS:") - idleMiB;
}
BENCHMARK(BM_ContactsFlick)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return local_client::quickBenchmarkMain(argc, argv); }
