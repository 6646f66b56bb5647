#include "core/theme/app_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include "core/theme/app_assets.h"

namespace zelvo {

int AppFonts::install() {
  static const char* const faces[] = {
      "InstrumentSans_400Regular.ttf",  "InstrumentSans_400Regular_Italic.ttf",
      "InstrumentSans_500Medium.ttf",   "InstrumentSans_500Medium_Italic.ttf",
      "InstrumentSans_600SemiBold.ttf", "InstrumentSans_600SemiBold_Italic.ttf",
      "InstrumentSans_700Bold.ttf",     "InstrumentSans_700Bold_Italic.ttf",
  };
  static int installed = -1;
  if (installed >= 0) return installed;
  installed = 0;
  // By path, so the font engine maps the files itself instead of us copying
  // them into memory.
  for (const char* face : faces) {
    if (QFontDatabase::addApplicationFont(AppAssets::path(QStringLiteral("fonts/") + QLatin1String(face))) >= 0)
      ++installed;
  }
  QGuiApplication::setFont(appFont());
  return installed;
}

QStringList AppFonts::families() {
  return {QString::fromLatin1(kFamily),
#ifdef _WIN32
          QStringLiteral("Segoe UI Emoji"), QStringLiteral("Segoe UI"),
#else
          // Inter is drawn much like Instrument Sans; the others are what a desktop usually has.
          QStringLiteral("Noto Color Emoji"), QStringLiteral("Inter"), QStringLiteral("Noto Sans"),
          QStringLiteral("DejaVu Sans"),
#endif
  };
}

QFont AppFonts::appFont() {
  QFont font(QString::fromLatin1(kFamily));
  font.setFamilies(families());
  font.setPixelSize(14);
  return font;
}

}  // namespace zelvo
