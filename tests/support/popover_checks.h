#pragma once

// Where an open popover card lies against the control that opened it: under
// it (or moved up to stay in the window), lined up with one of its edges
// unless that would leave the window, 8 px inside the window, and every row
// wide enough for its label.
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTest>
#include <functional>

#include "support/quick_find.h"

namespace zelvo::test {

enum class PopoverEdge { Start, End };

inline QRectF sceneRectOf(const QQuickItem* item) {
  return QRectF(item->mapToScene(QPointF(0, 0)), item->size());
}

// Fails the running test when the card is out of place. The card must be open.
inline void checkPopoverAt(QQuickWindow& window, const QQuickItem* control, PopoverEdge edge) {
  QQuickItem* card = findItem(window.contentItem(), QStringLiteral("popoverCard"));
  QVERIFY2(card, "no popover is open");
  QVERIFY(control);
  const QRectF c = sceneRectOf(control);
  const QRectF p = sceneRectOf(card);
  const qreal w = window.width(), h = window.height();
  const auto msg = [&] {
    return QStringLiteral("control %1,%2 %3x%4, card %5,%6 %7x%8, window %9x%10")
        .arg(c.x()).arg(c.y()).arg(c.width()).arg(c.height())
        .arg(p.x()).arg(p.y()).arg(p.width()).arg(p.height()).arg(w).arg(h);
  };
  // 8 px inside the window.
  QVERIFY2(p.left() >= 8 - 0.5 && p.right() <= w - 8 + 0.5, qPrintable(msg()));
  QVERIFY2(p.top() >= 8 - 0.5 && p.bottom() <= h - 8 + 0.5, qPrintable(msg()));
  // Lined up with the control, unless the window's edge stopped it.
  const bool stopped = qAbs(p.left() - 8) < 0.5 || qAbs(p.right() - (w - 8)) < 0.5;
  const qreal off = edge == PopoverEdge::End ? p.right() - c.right() : p.left() - c.left();
  QVERIFY2(qAbs(off) < 0.5 || stopped, qPrintable(msg()));
  // Below it, or moved up only as far as the window's bottom needs.
  const bool below = qAbs(p.top() - (c.bottom() + 8)) < 0.5;
  const bool movedUp = qAbs(p.bottom() - (h - 8)) < 1.5 && p.top() < c.bottom() + 8;
  QVERIFY2(below || movedUp, qPrintable(msg()));
  // Every label whole.
  int rows = 0;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
    if (i->objectName() == QLatin1String("popoverRow")) {
      ++rows;
      std::function<void(QQuickItem*)> texts = [&](QQuickItem* t) {
        if (t->property("truncated").isValid())
          QVERIFY2(!t->property("truncated").toBool(), qPrintable(t->property("text").toString()));
        for (QQuickItem* k : t->childItems()) texts(k);
      };
      texts(i);
    }
    for (QQuickItem* k : i->childItems()) walk(k);
  };
  walk(card);
  QVERIFY(rows > 0);
}

}  // namespace zelvo::test
