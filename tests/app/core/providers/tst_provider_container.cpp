// The container's handle, as a callback that outlives a screen holds it.
#include <QtTest>

#include "core/providers/provider_container.h"

using namespace zelvo;

namespace {

// A value whose going runs what it was given, as a request aborted on its
// way out resumes its caller.
struct OnGoing {
  std::function<void()> run;
  ~OnGoing() {
    if (run) run();
  }
};

struct Plain {
  int n = 7;
};

const Provider<OnGoing> onGoingProvider{"onGoingProvider", ProviderScope::App,
                                        [](ProviderContainer&) { return std::make_shared<OnGoing>(); }};
const Provider<Plain> plainProvider{"plainProvider", ProviderScope::App,
                                    [](ProviderContainer&) { return std::make_shared<Plain>(); }};

}  // namespace

class TestProviderContainer : public QObject {
  Q_OBJECT

 private slots:
  void handleGivesTheContainerWhileItLives() {
    auto container = std::make_unique<ProviderContainer>();
    const ProviderContainer::Ref ref = container->ref();
    QCOMPARE(ref.get(), container.get());
    QCOMPARE(ref.get()->read(plainProvider).n, 7);
    container.reset();
    QVERIFY(!ref.get());
  }

  // What runs while the container's values go finds no container, so it
  // neither reads a half-cleared one nor makes values anew in it.
  void valuesGoingFindNoContainer() {
    auto container = std::make_unique<ProviderContainer>();
    bool ran = false;
    bool found = true;
    container->read(onGoingProvider).run = [&ran, &found, ref = container->ref()] {
      ran = true;
      found = ref.get() != nullptr;
      if (ProviderContainer* live = ref.get()) (void)live->read(plainProvider);
    };
    container.reset();
    QVERIFY(ran);
    QVERIFY(!found);
  }
};

QTEST_GUILESS_MAIN(TestProviderContainer)
#include "tst_provider_container.moc"
