#include "core/util/initials.h"

#include <QTextBoundaryFinder>

namespace zelvo::initials {

namespace {

QString firstGrapheme(QStringView word) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word.data(), word.size());
  const qsizetype end = finder.toNextBoundary();
  return word.left(end > 0 ? end : 1).toString();
}

// Where the word after the one starting at `from` starts; -1 when none.
qsizetype nextWord(QStringView text, qsizetype from) {
  qsizetype i = from;
  while (i < text.size() && !text[i].isSpace()) ++i;
  while (i < text.size() && text[i].isSpace()) ++i;
  return i < text.size() ? i : -1;
}

// Where the last word starts; the trimmed text ends with none of white space.
qsizetype lastWord(QStringView text) {
  for (qsizetype i = text.size() - 1; i > 0; --i)
    if (text[i - 1].isSpace()) return i;
  return 0;
}

}  // namespace

QString of(QStringView name, Words words, Case letterCase) {
  const QStringView trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("?");
  QString out = firstGrapheme(trimmed);
  qsizetype second = -1;
  if (words == Words::FirstTwo) second = nextWord(trimmed, 0);
  else if (words == Words::FirstAndLast) second = lastWord(trimmed);
  if (second > 0) out += firstGrapheme(trimmed.mid(second));
  return letterCase == Case::Upper ? out.toUpper() : out;
}

}  // namespace zelvo::initials
