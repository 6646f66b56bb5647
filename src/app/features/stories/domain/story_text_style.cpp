#include "features/stories/domain/story_text_style.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>

namespace zelvo {

StoryTextStyle storyTextStyle(const QColor& color, StoryFont font, double fontSize) {
  StoryTextStyle s;
  s.color = color;
  s.fontSize = fontSize;
  s.shadows = {{QColor(0, 0, 0, 0x66), QPointF(0, 2), 8}};
  switch (font) {
    case StoryFont::Classic:
      break;
    case StoryFont::Neon:
      s.shadows = {{color, {}, 6}, {color, {}, 14}, {color, {}, 22}};
      break;
    case StoryFont::Mono:
      s.families = {QStringLiteral("monospace"), QStringLiteral("Consolas"), QStringLiteral("Menlo")};
      s.letterSpacing = -0.2;
      break;
    case StoryFont::Serif:
      s.families = {QStringLiteral("serif"), QStringLiteral("Georgia"), QStringLiteral("Times New Roman")};
      s.italic = true;
      break;
  }
  return s;
}

namespace {

// The system's face behind a generic family ("monospace", "serif"): Qt
// matches a family list name by name, so the generic word alone would fall
// through to the next family.
QString faceBehind(const QString& generic, QFont::StyleHint hint) {
  static QHash<QString, QString> resolved;
  auto it = resolved.constFind(generic);
  if (it != resolved.constEnd()) return *it;
  QFont probe(generic);
  probe.setStyleHint(hint);
  const QString face = QFontInfo(probe).family();
  resolved.insert(generic, face);
  return face;
}

}  // namespace

QFont StoryTextStyle::font() const {
  QFont f = QGuiApplication::font();
  if (!families.isEmpty()) {
    // The generic family first, then the named ones, then what the app draws
    // everything else with (emoji and Cyrillic fallbacks included).
    const QFont::StyleHint hint = families.first() == QLatin1String("monospace") ? QFont::Monospace : QFont::Serif;
    QStringList all = families;
    const QString face = faceBehind(families.first(), hint);
    if (!face.isEmpty() && !all.contains(face)) all.insert(1, face);
    all << f.families();
    f.setFamilies(all);
    f.setStyleHint(hint);
  }
  f.setPixelSize(qMax(1, qRound(fontSize)));
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

}  // namespace zelvo
