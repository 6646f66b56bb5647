/*
 * Checks that icon names resolve and that icons are drawn in the right colour and size. One test
 * reads the names from the icon map, another scans the QML and C++ sources line by line with
 * namesIn, and both ask AppIcon::exists about what they find. The scanner is itself tested against
 * sample lines, since a pattern that misses names would let the source scan pass. The remaining
 * tests cover the choice of colour, the tinted pixels and the drawn extent in a real window.
 */
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "core/theme/app_assets.h"
#include "core/widgets/kit/app_icon.h"
#include "kit_window.h"

using namespace zelvo;
using zelvo::test::KitWindow;

namespace {

// Accepts only lower-case words joined by single hyphens and filling the quotes: "bell-off"
// matches, while "Анна" and "two words" do not.
const QRegularExpression kName(QStringLiteral("\"([a-z0-9]+(?:-[a-z0-9]+)*)\""));
// A key or variable whose name speaks of an icon, then ":", "=", "(" or "{".
const QRegularExpression kIconKey(QStringLiteral("\\b(\\w*[Ii]con\\w*)\\s*[:=({]"));
// Searched for anywhere inside the key, in any case, so iconColor and hasIcon are both passed
// over.
const QRegularExpression kNotAName(QStringLiteral("color|colour|size|source|path|file|width|height|visible|opacity|url|"
                                                  "found|tray|button|item|has"),
                                   QRegularExpression::CaseInsensitiveOption);

// The icon names a source line names: the literals after an icon key (up to
// the end of that value), and the "name" of an AppIcon block.
QStringList namesIn(const QString& line, bool inAppIcon) {
  QStringList names;
  // Map look-ups (value("icon")) name keys, not icons.
  static const QRegularExpression lookup(QStringLiteral("\\.value\\([^)]*\\)"));
  auto literalsOf = [&names](QString value) {
    // Look-ups go before the value is cut, because their arguments may hold commas. The pattern
    // stops at the first ")", which is enough to take the quoted key out of
    // value(QStringLiteral("icon")).
    value.remove(lookup);
    // A ternary has none of these separators between its branches, so both of its literals are
    // kept; in a JS object the cut stops the next property's string from being taken.
    const qsizetype end = value.indexOf(QRegularExpression(QStringLiteral("[,;}]")));
    for (const auto& m : kName.globalMatch(end < 0 ? value : value.left(end))) names << m.captured(1);
  };
  for (const auto& key : kIconKey.globalMatch(line)) {
    if (kNotAName.match(key.captured(1)).hasMatch()) continue;
    literalsOf(line.mid(key.capturedEnd()));
  }
  if (inAppIcon) {
    // The word boundary keeps objectName out. On a one-line AppIcon block the key loop above has
    // already taken the same name, so it can be listed twice.
    static const QRegularExpression nameKey(QStringLiteral("\\bname\\s*:"));
    const auto m = nameKey.match(line);
    if (m.hasMatch()) literalsOf(line.mid(m.capturedEnd()));
  }
  return names;
}

// Empty when the variable is unset; the paths below then start at /src/app instead of the
// checkout.
QString sourceDir() { return qEnvironmentVariable("ZELVO_SOURCE_DIR"); }

}  // namespace

class IconsTest : public QObject {
  Q_OBJECT

 private slots:
  // A QML warning is a failure: it hides a broken binding.
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

  void everyMappedNameIsCopied() {
    QFile map(sourceDir() + QStringLiteral("/src/app/assets/icon_map.txt"));
    QVERIFY(map.open(QIODevice::ReadOnly));
    int count = 0;
    for (const QString& line : QString::fromUtf8(map.readAll()).split(QLatin1Char('\n'))) {
      if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
      // Only the first field is the icon name. Skipping empty sections lets a line begin with
      // spaces, but a comment must have its # in the first column.
      const QString name = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
      QVERIFY2(AppIcon::exists(name), qPrintable(name));
      ++count;
    }
    // A floor, so that an emptied or cut-down map cannot pass by having nothing to check.
    QVERIFY(count >= 80);
  }

  void everyNameUsedInTheSourcesResolves() {
    QStringList missing;
    int seen = 0;
    QDirIterator it(sourceDir() + QStringLiteral("/src/app"), {"*.qml", "*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      // appIconDepth is the brace depth of the line on which an AppIcon block began, or -1 outside
      // one. A block opened at depth 2 raises depth to 3 and ends on the line that brings it back
      // to 2.
      int appIconDepth = -1, depth = 0;
      for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (appIconDepth < 0 && line.contains(QRegularExpression(QStringLiteral("\\bAppIcon\\s*\\{"))))
          appIconDepth = depth;
        for (const QString& name : namesIn(line, appIconDepth >= 0)) {
          ++seen;
          if (!AppIcon::exists(name)) missing << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), name);
        }
        // Counted after the names are read, so a block opened and closed on one line still counts
        // as AppIcon for that line. Braces in strings and comments count too.
        depth += int(line.count(QLatin1Char('{'))) - int(line.count(QLatin1Char('}')));
        if (appIconDepth >= 0 && depth <= appIconDepth) appIconDepth = -1;
      }
    }
    // Missing names are gathered over the whole tree, so one failure lists them all.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    QVERIFY(seen > 10);
  }

  void theScannerFindsTheUsualForms_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("inAppIcon");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("qml property") << R"(    iconName: "search")" << false << QStringList{"search"};
    QTest::newRow("ternary") << R"(iconName: Theme.isDark ? "sun" : "moon")" << false << QStringList{"sun", "moon"};
    QTest::newRow("js object") << R"({ value: "pin", label: "Закрепить", icon: "pin" },)" << false
                               << QStringList{"pin"};
    QTest::newRow("c++ assignment") << R"(item.iconName = QStringLiteral("bell-off");)" << false
                                    << QStringList{"bell-off"};
    QTest::newRow("AppIcon name") << R"(  name: "image-off")" << true << QStringList{"image-off"};
    QTest::newRow("a colour is no icon") << R"(iconColor: "white")" << false << QStringList{};
    QTest::newRow("a name outside AppIcon") << R"(  name: "Анна")" << false << QStringList{};
    QTest::newRow("a map key is no icon") << R"(item.iconName = m.value(QStringLiteral("icon")).toString();)" << false
                                          << QStringList{};
  }

  void theScannerFindsTheUsualForms() {
    QFETCH(QString, line);
    QFETCH(bool, inAppIcon);
    QFETCH(QStringList, names);
    QCOMPARE(namesIn(line, inAppIcon), names);
  }

  void colour_data() {
    QTest::addColumn<QColor>("own");
    QTest::addColumn<QColor>("fallback");
    QTest::addColumn<QColor>("theme");
    QTest::addColumn<QColor>("expected");
    // A default-constructed QColor is invalid and stands for "not set"; the first valid one of
    // own, fallback and theme wins, and white is the last resort.
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue);
    QTest::newRow("its own colour") << red << green << blue << red;
    QTest::newRow("the view's default") << QColor() << green << blue << green;
    QTest::newRow("the theme's icon colour") << QColor() << QColor() << blue << blue;
    QTest::newRow("white without any") << QColor() << QColor() << QColor() << QColor(Qt::white);
  }

  void colour() {
    QFETCH(QColor, own);
    QFETCH(QColor, fallback);
    QFETCH(QColor, theme);
    QFETCH(QColor, expected);
    QCOMPARE(AppIcon::resolveColor(own, fallback, theme), expected);
  }

  void everyDrawnPixelTakesTheColour() {
    const QColor tint(0x33, 0x90, 0xEC);
    const QImage image = AppIcon::render(QStringLiteral("search"), 48, tint).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Faint edge pixels are skipped: at low alpha the colour channels keep too few levels to
        // be compared within 2.
        if (c.alpha() < 64) continue;
        ++drawn;
        QVERIFY(qAbs(c.red() - tint.red()) <= 2 && qAbs(c.green() - tint.green()) <= 2 &&
                qAbs(c.blue() - tint.blue()) <= 2);
      }
    QVERIFY(drawn > 50);
    QVERIFY(AppIcon::render(QStringLiteral("no-such-icon"), 48, tint).isNull());
  }

  void drawnAtEightyFourPercentOfTheBox() {
    KitWindow w({100, 100}, R"(
      Rectangle { anchors.fill: parent; color: "white" }
      AppIcon { objectName: "icon"; name: "circle"; size: 100; color: "black" })");
    QTRY_VERIFY(w.find("icon"));
    QTest::qWait(50);
    const QImage shot = w.window.grabWindow();
    // Starting values that fail the check below if no dark pixel is found.
    int left = 100, right = -1;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) < 128) left = std::min(left, x), right = std::max(right, x);
    // The circle spans 2..22 of the 24-unit drawing, drawn in 84 of the 100 px.
    QVERIFY2(left >= 14 && left <= 17 && right >= 82 && right <= 86, qPrintable(QString("%1..%2").arg(left).arg(right)));
  }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
