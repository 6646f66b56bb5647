#include "core/util/display_text.h"

#include <QTextBoundaryFinder>

namespace zelvo::ServiceText {

bool isDirectionControl(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString withoutDirectionControls(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && !isDirectionControl(text[first])) ++first;
  if (first == text.size()) return text;
  QString out;
  out.reserve(text.size());
  out.append(QStringView(text).left(first));
  for (qsizetype i = first; i < text.size(); ++i)
    if (!isDirectionControl(text[i])) out.append(text[i]);
  return out;
}

QString directionContained(const QString& text) {
  bool any = false;
  for (QChar c : text) any = any || isDirectionControl(c);
  if (!any) return text;
  QString out;
  out.reserve(text.size() + 16);
  // What the paragraph opened and has not closed yet, innermost last: true
  // for an isolate (closed by PDI), false for an embedding or override (PDF).
  QList<bool> open;
  auto closeAll = [&] {
    for (qsizetype i = open.size() - 1; i >= 0; --i) out.append(QChar(open[i] ? 0x2069 : 0x202C));
    open.clear();
  };
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == 0x2029 || u == 0x2028) {
      closeAll();
      out.append(c);
      continue;
    }
    if (u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E) {
      open.append(false);
    } else if (u >= 0x2066 && u <= 0x2068) {
      open.append(true);
    } else if (u == 0x202C) {
      // Closes the innermost embedding, only inside it.
      if (open.isEmpty() || open.last()) continue;
      open.removeLast();
    } else if (u == 0x2069) {
      // Closes the innermost isolate and whatever it holds open.
      const qsizetype at = open.lastIndexOf(true);
      if (at < 0) continue;
      for (qsizetype i = open.size() - 1; i > at; --i) out.append(QChar(0x202C));
      open.resize(at);
    }
    out.append(c);
  }
  closeAll();
  return out;
}

QString forDisplay(const QString& original, int maxCharacters) {
  const QString text = withoutDirectionControls(original);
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
