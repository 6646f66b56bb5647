#pragma once

#include <QQuickItem>
#include <QString>
#include <QStringList>

namespace zelvo::test {

// Walks every Text, Label and read-only TextEdit under root (the visual tree,
// and the loaded content of popups parented elsewhere is not reached: call it
// on their items too) and reports each that would draw markup from its text:
// a text that Qt takes for rich text in the default (AutoText) format, or any
// item in a rich, styled or Markdown format that is not marked as the app's
// own styled text (a QML property "appOwnText: true", or an objectName in
// allowed). Feed the screen markup in every service text before the walk.
// Returns one line per offending item (empty: all plain).
QStringList markupTextItems(QQuickItem* root, const QStringList& allowed = {});

// Fails the running test, listing the offending items, when there are any
// (check QTest::currentTestFailed() after it to stop early).
void assertPlainTextEverywhere(QQuickItem* root, const QStringList& allowed = {});

}  // namespace zelvo::test

