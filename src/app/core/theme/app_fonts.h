#pragma once

#include <QFont>
#include <QStringList>

namespace zelvo {

// Instrument Sans for all text. The typeface has no Cyrillic, so the
// application font names fallbacks that Qt uses glyph by glyph: colour emoji
// first, then a system sans with Cyrillic.
class AppFonts {
 public:
  static constexpr const char* kFamily = "Instrument Sans";

  // Registers the eight faces from assets/fonts and makes the family the
  // application font; the number of faces registered.
  static int install();
  // The family list of the application font, in fallback order.
  static QStringList families();
  static QFont appFont();
};

}  // namespace zelvo
