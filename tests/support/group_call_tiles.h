#pragma once

// What the group call page shows of its tiles, as the window draws them:
// the other people's tiles in reading order, then the own one, and whether
// all of them lie inside the window, under the title bar, above the control
// bar, apart from each other and at a readable size.
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>
#include <algorithm>
#include <functional>

#include "support/quick_find.h"

namespace zelvo::test {

struct GroupCallTiles {
  QList<QQuickItem*> peers;  // in reading order: rows top down, left to right
  QQuickItem* own = nullptr;

  static GroupCallTiles of(QQuickWindow& window) {
    GroupCallTiles out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->isVisible()) {
        if (item->objectName() == QLatin1String("peerTile")) out.peers << item;
        if (item->objectName() == QLatin1String("localTile")) out.own = item;
      }
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(window.contentItem());
    std::sort(out.peers.begin(), out.peers.end(), [](QQuickItem* a, QQuickItem* b) { return before(rect(a), rect(b)); });
    return out;
  }
  static QRectF rect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
  static bool before(const QRectF& a, const QRectF& b) { return a.top() < b.top() || (a.top() == b.top() && a.left() < b.left()); }

  QStringList peerLabels() const {
    QStringList out;
    for (QQuickItem* t : peers) out << t->property("label").toString();
    return out;
  }

  // Empty when every tile is where it should be; else what is wrong.
  QString misplaced(QQuickWindow& window) const {
    QQuickItem* grid = findItem(window.contentItem(), QStringLiteral("groupCallGrid"));
    QQuickItem* controls = findItem(window.contentItem(), QStringLiteral("groupCallControls"));
    if (!grid || !controls || !own) return QStringLiteral("no grid, controls or own tile");
    const QRectF view = rect(grid);
    const qreal barTop = rect(controls).top();
    const QRectF inside(view.left(), view.top(), std::min<qreal>(view.width(), window.width()),
                        std::min(barTop, qreal(window.height())) - view.top());
    QList<QQuickItem*> all = peers;
    all << own;
    auto show = [](const QRectF& r) {
      return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    for (int i = 0; i < all.size(); ++i) {
      const QRectF r = rect(all[i]);
      const QString name = all[i] == own ? QStringLiteral("own tile") : QStringLiteral("peer tile %1").arg(i);
      if (!inside.contains(r)) return name + " at " + show(r) + " is outside " + show(inside);
      if (r.width() < 160 || r.height() < 120) return name + " is too small: " + show(r);
      for (int j = 0; j < i; ++j)
        if (r.intersects(rect(all[j]))) return name + " overlaps tile " + QString::number(j);
      if (all[i] != own && !before(r, rect(own))) return name + " comes after the own tile";
    }
    return {};
  }
};

}  // namespace zelvo::test
