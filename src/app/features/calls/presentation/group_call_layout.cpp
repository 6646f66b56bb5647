/*
 * Works out where the tiles of a group call go and tells QML when the answer changes. Each setter
 * stores one input, announces it and runs _update, which hands all inputs to arrange and replaces
 * the stored grid if the result differs. arrange keeps no state: it settles on a column count and
 * one tile size for the whole grid, then lists the rectangles row by row.
 */
#include "group_call_layout.h"

#include <QVariant>
#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvo {

namespace {

using Layout = GroupCallLayout;

// The largest tile of an allowed shape inside a cell, on whole pixels.
QSizeF tileIn(qreal cellWidth, qreal cellHeight) {
  qreal w = cellWidth, h = cellHeight;
  // Too wide a cell loses width, too narrow a one loses height: 400 x 200 becomes 355 x 200, and
  // 200 x 300 becomes 200 x 150.
  if (w > h * Layout::kWidestRatio) w = h * Layout::kWidestRatio;
  if (w < h * Layout::kNarrowestRatio) h = w / Layout::kNarrowestRatio;
  return {std::floor(w), std::floor(h)};
}

bool readable(QSizeF tile) { return tile.width() >= Layout::kMinTile.width() && tile.height() >= Layout::kMinTile.height(); }

// Rounds up: 7 tiles in 3 columns need (7 + 2) / 3 = 3 rows.
int rowsFor(int count, int columns) { return (count + columns - 1) / columns; }

}  // namespace

GroupCallGrid GroupCallLayout::arrange(int count, QSizeF view, qreal bottomRoom) {
  GroupCallGrid grid;
  if (count <= 0) return grid;
  const qreal width = std::max<qreal>(0, view.width() - 2 * kInset);
  const qreal height = std::max<qreal>(0, view.height() - kInset - kGap - bottomRoom);

  // Every column count, keeping the one with the largest readable tiles.
  std::optional<int> best;
  QSizeF bestTile;
  for (int columns = 1; columns <= count; ++columns) {
    const int rows = rowsFor(count, columns);
    const qreal cellWidth = (width - (columns - 1) * kGap) / columns;
    const qreal cellHeight = (height - (rows - 1) * kGap) / rows;
    if (cellWidth <= 0 || cellHeight <= 0) continue;
    const QSizeF tile = tileIn(cellWidth, cellHeight);
    if (!readable(tile)) continue;
    // Strictly larger, so of two equal areas the one with fewer columns stays.
    if (!best || tile.width() * tile.height() > bestTile.width() * bestTile.height()) {
      best = columns;
      bestTile = tile;
    }
  }

  qreal top = kInset;
  if (best) {
    grid.columns = *best;
    grid.rows = rowsFor(count, grid.columns);
    grid.tile = bestTile;
    const qreal block = grid.rows * bestTile.height() + (grid.rows - 1) * kGap;
    top += std::floor((height - block) / 2);
    grid.contentHeight = view.height();
  } else {
    // Nothing readable fits: columns of at least the readable width, at a
    // camera's shape, and the rows scroll.
    grid.columns = std::clamp(int((width + kGap) / (kMinTile.width() + kGap)), 1, count);
    grid.rows = rowsFor(count, grid.columns);
    const qreal w = std::floor(std::max<qreal>(0, (width - (grid.columns - 1) * kGap) / grid.columns));
    grid.tile = QSizeF(w, std::floor(w / kNarrowestRatio));
    grid.contentHeight = kInset + grid.rows * grid.tile.height() + (grid.rows - 1) * kGap + kGap + bottomRoom;
    // A narrow view with few tiles can land here and still fit in height, so scrolling is not a
    // given.
    grid.scrolls = grid.contentHeight > view.height();
  }

  // Rows centred across, the last one (perhaps short) too.
  for (int i = 0; i < count; ++i) {
    const int row = i / grid.columns;
    // With 7 tiles in 3 columns the last row holds min(3, 7 - 6) = 1.
    const int inRow = std::min(grid.columns, count - row * grid.columns);
    const qreal rowWidth = inRow * grid.tile.width() + (inRow - 1) * kGap;
    const qreal left = kInset + std::floor((width - rowWidth) / 2);
    const int column = i % grid.columns;
    grid.rects.append(QRectF(left + column * (grid.tile.width() + kGap), top + row * (grid.tile.height() + kGap),
                             grid.tile.width(), grid.tile.height()));
  }
  return grid;
}

void GroupCallLayout::setCount(int count) {
  if (count == _count) return;
  _count = count;
  // Sent before the layout runs, so a handler of inputsChanged still reads the previous grid; the
  // other setters do the same.
  emit inputsChanged();
  _update();
}

void GroupCallLayout::setViewWidth(qreal width) {
  if (width == _view.width()) return;
  _view.setWidth(width);
  emit inputsChanged();
  _update();
}

void GroupCallLayout::setViewHeight(qreal height) {
  if (height == _view.height()) return;
  _view.setHeight(height);
  emit inputsChanged();
  _update();
}

void GroupCallLayout::setBottomRoom(qreal room) {
  if (room == _bottomRoom) return;
  _bottomRoom = room;
  emit inputsChanged();
  _update();
}

QVariantList GroupCallLayout::rects() const {
  QVariantList out;
  out.reserve(_grid.rects.size());
  for (const QRectF& r : _grid.rects) out.append(QVariant::fromValue(r));
  return out;
}

void GroupCallLayout::_update() {
  GroupCallGrid next = arrange(_count, _view, _bottomRoom);
  // Rows and tile size need no comparison, as they follow from the rectangles and the column
  // count.
  if (next.rects == _grid.rects && next.contentHeight == _grid.contentHeight && next.columns == _grid.columns &&
      next.scrolls == _grid.scrolls)
    return;
  _grid = std::move(next);
  emit changed();
}

}  // namespace zelvo
