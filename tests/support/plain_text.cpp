/*
 * A depth-first walk over an item tree reads each text item's format and content through the
 * meta-object system and collects a line for those that would interpret markup. The assertion
 * turns a non-empty list into a test failure.
 */
#include "support/plain_text.h"

#include <QTextDocument>
#include <QtTest>

namespace zelvo::test {

namespace {

// The values of Text.textFormat (TextEdit uses the same).
enum Format { PlainText = 0, RichText = 1, AutoText = 2, MarkdownText = 3, StyledText = 4 };

// Matching by class name also accepts derived types, and needs no private Qt headers.
bool isTextItem(const QQuickItem* item) {
  return item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
}

QString describe(const QQuickItem* item, int format, const QString& text) {
  QString path;
  // Built from the item upwards by prepending, so the outermost ancestor comes first; items
  // without an objectName appear under their class name.
  for (const QQuickItem* i = item; i; i = i->parentItem()) {
    const QString name = i->objectName().isEmpty() ? QString::fromLatin1(i->metaObject()->className()) : i->objectName();
    path = path.isEmpty() ? name : name + QLatin1Char('/') + path;
  }
  // Indexed by format, so the order must match the enum values.
  static const char* const names[] = {"PlainText", "RichText", "AutoText", "MarkdownText", "StyledText"};
  const char* formatName = format >= 0 && format <= 4 ? names[format] : "?";
  return QStringLiteral("%1 (%2): %3").arg(path, QString::fromLatin1(formatName), text.left(80));
}

void walk(QQuickItem* item, const QStringList& allowed, QStringList& found) {
  if (isTextItem(item)) {
    const int format = item->property("textFormat").toInt();
    const QString text = item->property("text").toString();
    const bool own = item->property("appOwnText").toBool() || allowed.contains(item->objectName());
    // Items other than a TextEdit count as read-only; an editable TextEdit is skipped, but its
    // children are still walked.
    const bool readOnly = !item->inherits("QQuickTextEdit") || item->property("readOnly").toBool();
    if (readOnly) {
      // Here the content decides, even for the app's own text: "<b>x</b>" is reported, "hello" is
      // not. The explicit markup formats below are reported whatever the text, unless marked as
      // own.
      if (format == AutoText && Qt::mightBeRichText(text)) found << describe(item, format, text);
      else if (format != PlainText && format != AutoText && !own) found << describe(item, format, text);
    }
  }
  for (QQuickItem* child : item->childItems()) walk(child, allowed, found);
}

}  // namespace

QStringList markupTextItems(QQuickItem* root, const QStringList& allowed) {
  QStringList found;
  if (root) walk(root, allowed, found);
  return found;
}

void assertPlainTextEverywhere(QQuickItem* root, const QStringList& allowed) {
  if (!root) {
    // A null root gives an empty list, which would otherwise pass. qFail only records the failure,
    // hence the return.
    QTest::qFail("no item to walk", __FILE__, __LINE__);
    return;
  }
  const QStringList found = markupTextItems(root, allowed);
  if (!found.isEmpty())
    QTest::qFail(qPrintable(QStringLiteral("texts drawn as markup:\n  ") + found.join(QStringLiteral("\n  "))), __FILE__,
                 __LINE__);
}

}  // namespace zelvo::test
