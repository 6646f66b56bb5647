#include "core/util/blank_text.h"

#include <QChar>

namespace zelvo {

namespace {

bool drawsNothing(char32_t c) {
  switch (c) {
    case 0x034F:  // combining grapheme joiner
    case 0x115F:
    case 0x1160:
    case 0x3164:
    case 0xFFA0:  // Hangul fillers
    case 0x2800:  // braille blank
      return true;
    default:
      break;
  }
  // Cf: U+200B..U+200F, U+2060..U+2064, U+FEFF, U+00AD, the direction controls.
  return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format;
}

}  // namespace

bool isBlankText(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(text[i], text[++i]);
    if (!drawsNothing(c)) return false;
  }
  return true;
}

}  // namespace zelvo
