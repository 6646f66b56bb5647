// libFuzzer target: the mention query and its application on arbitrary text
// and caret positions. The first two bytes are the caret, the rest the text
// (UTF-8). The caret must stay in range, the text after it must be kept, and
// the inserted mention must sit where the query was. Built by scripts/fuzz.sh.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "features/conversation/presentation/composer/composer_rules.h"

using namespace zelvo;

namespace {

void fail(int line) {
  std::fprintf(stderr, "fuzz_mention: check failed at line %d\n", line);
  std::abort();
}
#define check(ok)              \
  do {                         \
    if (!(ok)) fail(__LINE__); \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int rawCaret = int(data[0]) | (int(data[1]) << 8);
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
  const int caret = text.isEmpty() ? 0 : rawCaret % int(text.size() + 1);

  const QString before = text.left(caret);
  const auto match = composer::mentionQuery(before);
  if (match) {
    check(match->start >= 0 && match->start < before.size());
    check(before.at(match->start) == QLatin1Char('@'));
    check(match->query.size() <= composer::kMaxQueryLength);
    check(match->start + 1 + match->query.size() == before.size());
  }
  const auto edit = composer::applyMention(text, caret, QStringLiteral("user_1"));
  check(edit.has_value() == match.has_value());
  if (edit) {
    check(edit->caret >= 0 && edit->caret <= edit->text.size());
    check(edit->text.mid(edit->caret) == text.mid(caret));
    check(edit->text.left(edit->caret).endsWith(QStringLiteral("@user_1 ")));
    check(edit->text.left(match->start) == text.left(match->start));
  }
  // Out-of-range carets change nothing.
  check(!composer::applyMention(text, -1, QStringLiteral("u")));
  check(!composer::applyMention(text, int(text.size()) + 1, QStringLiteral("u")));
  return 0;
}
