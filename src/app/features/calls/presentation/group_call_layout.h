#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Where the group call page puts its tiles: as many columns as give the
// largest tiles that all fit between the title bar and the control bar, so
// everyone is on screen; only when even the best fit would fall under a
// readable size do the rows run on and the grid scroll.
struct GroupCallGrid {
  int columns = 1;
  int rows = 0;
  QSizeF tile;
  // One per tile in the page's order, in the grid's own coordinates.
  QList<QRectF> rects;
  qreal contentHeight = 0;
  bool scrolls = false;
};

class GroupCallLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Inputs: how many tiles, the grid's viewport, and the room the control
  // bar takes at its bottom (the bar and its margin).
  Q_PROPERTY(int count READ count WRITE setCount NOTIFY inputsChanged)
  Q_PROPERTY(qreal viewWidth READ viewWidth WRITE setViewWidth NOTIFY inputsChanged)
  Q_PROPERTY(qreal viewHeight READ viewHeight WRITE setViewHeight NOTIFY inputsChanged)
  Q_PROPERTY(qreal bottomRoom READ bottomRoom WRITE setBottomRoom NOTIFY inputsChanged)
  Q_PROPERTY(int columns READ columns NOTIFY changed)
  Q_PROPERTY(int rows READ rows NOTIFY changed)
  Q_PROPERTY(qreal tileWidth READ tileWidth NOTIFY changed)
  Q_PROPERTY(qreal tileHeight READ tileHeight NOTIFY changed)
  Q_PROPERTY(QVariantList rects READ rects NOTIFY changed)
  Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY changed)
  Q_PROPERTY(bool scrolls READ scrolls NOTIFY changed)
 public:
  static constexpr qreal kInset = 8;
  static constexpr qreal kGap = 8;
  // Below this a name and an avatar no longer read well.
  static constexpr QSizeF kMinTile{160, 120};
  // Tiles stay landscape, between a camera's 4:3 and a wide 16:9 picture.
  static constexpr qreal kNarrowestRatio = 4.0 / 3.0;
  static constexpr qreal kWidestRatio = 16.0 / 9.0;

  explicit GroupCallLayout(QObject* parent = nullptr) : QObject(parent) {}

  static GroupCallGrid arrange(int count, QSizeF view, qreal bottomRoom);

  int count() const { return _count; }
  void setCount(int count);
  qreal viewWidth() const { return _view.width(); }
  void setViewWidth(qreal width);
  qreal viewHeight() const { return _view.height(); }
  void setViewHeight(qreal height);
  qreal bottomRoom() const { return _bottomRoom; }
  void setBottomRoom(qreal room);

  const GroupCallGrid& grid() const { return _grid; }
  int columns() const { return _grid.columns; }
  int rows() const { return _grid.rows; }
  qreal tileWidth() const { return _grid.tile.width(); }
  qreal tileHeight() const { return _grid.tile.height(); }
  QVariantList rects() const;
  qreal contentHeight() const { return _grid.contentHeight; }
  bool scrolls() const { return _grid.scrolls; }

 signals:
  void inputsChanged();
  void changed();

 private:
  void _update();

  int _count = 0;
  QSizeF _view;
  qreal _bottomRoom = 0;
  GroupCallGrid _grid;
};

}  // namespace zelvo
