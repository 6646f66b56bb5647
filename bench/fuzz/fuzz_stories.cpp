// libFuzzer target: arbitrary bytes as a stories feed reply. Every element
// of every story is read as a layer, written, read back and written again:
// the two writings must be equal. A background text of any bytes gives two
// opaque colours; what is drawn stays within its bounds. Any crash,
// sanitizer report or broken rule aborts. Built by scripts/fuzz.sh.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "features/stories/data/story.h"
#include "features/stories/domain/story_background.h"
#include "features/stories/domain/story_layer.h"

using namespace zelvo;

namespace {

void checkBackground(const std::optional<QString>& text) {
  const QList<QColor> colours = resolveStoryBackground(text);
  if (colours.size() != 2) std::abort();
  for (const QColor& c : colours)
    if (!c.isValid() || c.alpha() != 255) std::abort();
}

void checkBounds(const StoryLayer& l) {
  const double x = l.drawnX(), y = l.drawnY(), size = l.drawnSize();
  if (!(x >= StoryLayer::kMinDrawnPos && x <= StoryLayer::kMaxDrawnPos)) std::abort();
  if (!(y >= StoryLayer::kMinDrawnPos && y <= StoryLayer::kMaxDrawnPos)) std::abort();
  if (!(size >= StoryLayer::kMinDrawnSize && size <= StoryLayer::kMaxDrawnSize)) std::abort();
}

void checkLayer(const QJsonObject& element, int index) {
  const std::optional<StoryLayer> first = StoryLayer::fromJson(element, index);
  if (!first) return;
  checkBounds(*first);
  (void)first->isMeaningful();
  (void)StoryLayer::colorOf(first->color);
  const QJsonObject written = first->toJson();
  const std::optional<StoryLayer> second = StoryLayer::fromJson(written, index);
  if (!second) std::abort();  // our own writing must read back
  if (second->toJson() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  checkBackground(QString::fromUtf8(bytes));
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return 0;
  const std::optional<QList<StoryGroup>> groups = StoryGroup::listFromReply(doc.object());
  if (!groups) return 0;
  for (const StoryGroup& g : *groups)
    for (const Story& s : g.stories) {
      checkBackground(s.background);
      for (int i = 0; i < s.elements.size(); ++i) checkLayer(s.elements[i], i);
    }
  return 0;
}
