#include "core/util/display_text.h"

#include <QTextBoundaryFinder>

namespace zelvo::ServiceText {

QString forDisplay(const QString& text, int maxCharacters) {
  // No more units than characters allowed: nothing to cut.
  if (text.size() <= maxCharacters && text.size() <= kMaxUnits) return text;
  const qsizetype budget = qMin<qsizetype>(text.size(), kMaxUnits);
  // The finder looks at the whole string it is given; a window a little past
  // the budget is enough to place every boundary within the budget (a
  // boundary depends on the characters before it and the one after it).
  const QString window = text.left(budget + 2);
  const bool whole = window.size() == text.size();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
  qsizetype cut = 0;
  int characters = 0;
  for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
    if (next > budget) break;
    if (!whole && next == window.size()) break;  // the window's end is no real boundary
    if (characters == maxCharacters) break;
    cut = next;
    ++characters;
  }
  if (cut >= text.size()) return text;
  QString shown = text.left(cut);
  shown += QChar(0x2026);
  return shown;
}

}  // namespace zelvo::ServiceText
