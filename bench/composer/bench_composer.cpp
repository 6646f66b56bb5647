// The composer's per-keystroke work: mention candidates over 5,000 members,
// and the change handler for text without a mention query (typing notices
// are throttled and the draft save is a timer restart, so no request goes
// out inside the timed loop).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "client_support/local_client.h"
#include "features/conversation/presentation/composer/composer_rules.h"
#include "features/conversation/presentation/composer/composer_state.h"
#include "local_service/local_service.h"

using namespace zelvo;

namespace {

QList<ConversationMember> members(int n) {
  QList<ConversationMember> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    ConversationMember m;
    m.user.id = i + 1;
    m.user.name = QStringLiteral("Участник %1").arg(i);
    if (i % 3) m.user.username = QStringLiteral("user_%1").arg(i);
    out.append(m);
  }
  return out;
}

// One keystroke: the query before the caret, then the candidates. "zed"
// matches nobody, so the whole list is scanned.
void BM_MentionCandidates5000(benchmark::State& state) {
  const QList<ConversationMember> list = members(5000);
  const QString text = QStringLiteral("Привет всем, особенно @zed");
  for (auto _ : state) {
    const auto match = composer::mentionQuery(text);
    auto candidates = composer::mentionCandidates(list, match->query);
    benchmark::DoNotOptimize(candidates);
  }
}
BENCHMARK(BM_MentionCandidates5000)->Unit(benchmark::kMicrosecond);

class NoUi final : public ComposerUi {
 public:
  void showSnack(const QString&) override {}
  void showSnackWithAction(const QString&, const QString&, std::function<void()>) override {}
  QCoro::Task<QString> chooseAttachSource() override { co_return QString(); }
  QCoro::Task<User> pickContact() override { co_return User(); }
};

void BM_OnChangedWithoutMention(benchmark::State& state) {
  local_service::LocalService service;
  service.start();
  ProviderContainer container;
  local_client::useLocalSession(container, service, 1);
  ComposerState composer(container, 1, std::make_shared<NoUi>());
  QString text = QStringLiteral("Обычный текст без упоминаний, довольно длинный для проверки ");
  composer.changed(text, int(text.size()), int(text.size()), int(text.size()));  // the first typing notice
  int i = 0;
  for (auto _ : state) {
    text += QChar(u'а' + (i++ % 30));
    composer.changed(text, int(text.size()), int(text.size()), int(text.size()));
    if (text.size() > 400) text.truncate(60);
  }
}
BENCHMARK(BM_OnChangedWithoutMention)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
