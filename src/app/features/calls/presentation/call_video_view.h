#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include "zelvo/platform/webrtc.h"

namespace zelvo {

// Sizes of the call's video views.
struct CallVideoGeometry {
  // Width over height as shown: a frame turned by 90 or 270 shows portrait.
  // 0 while the renderer has no frame.
  static double aspectRatio(double frameWidth, double frameHeight, int rotation);
  // The local preview tile for that aspect ratio: long side 168, short side 112.
  static QSizeF tileSize(double aspectRatio);
  // A glass call button's white fill opacity.
  static double glassFill(bool active, bool hovered);
};

// What QML reaches of the geometry, as the singleton "CallVideo".
class CallVideoHelpers : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(CallVideo)
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE double aspectRatio(double w, double h, int rotation) const {
    return CallVideoGeometry::aspectRatio(w, h, rotation);
  }
  Q_INVOKABLE QSizeF tileSize(double aspectRatio) const { return CallVideoGeometry::tileSize(aspectRatio); }
  Q_INVOKABLE double glassFill(bool active, bool hovered) const { return CallVideoGeometry::glassFill(active, hovered); }
};

// Draws a call renderer's frames fitted inside the item (aspect kept, turned
// by the frame's rotation, mirrored on request). Works on every scene-graph
// backend: the frame goes up as a plain image texture. The item asks for a
// new drawing only when a new frame came while it is visible.
class CallVideoView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // A platform::VideoRenderer; anything else shows nothing.
  Q_PROPERTY(QObject* renderer READ renderer WRITE setRenderer NOTIFY rendererChanged)
  Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY mirrorChanged)
  // Rounds the picture's corners (in item units); 0 keeps them square.
  Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
  Q_PROPERTY(double frameWidth READ frameWidth NOTIFY valueChanged)
  Q_PROPERTY(double frameHeight READ frameHeight NOTIFY valueChanged)
  Q_PROPERTY(int rotation READ frameRotation NOTIFY valueChanged)
  // Whether the renderer reports a frame size (width and height above 0).
  Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY valueChanged)
  Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY valueChanged)
  // Drawings handed to the scene graph so far (tests and benchmarks).
  Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)
 public:
  explicit CallVideoView(QQuickItem* parent = nullptr);

  QObject* renderer() const { return _renderer; }
  void setRenderer(QObject* renderer);
  bool mirror() const { return _mirror; }
  void setMirror(bool mirror);
  qreal cornerRadius() const { return _cornerRadius; }
  void setCornerRadius(qreal radius);
  double frameWidth() const { return _frameWidth; }
  double frameHeight() const { return _frameHeight; }
  int frameRotation() const { return _rotation; }
  bool hasFrame() const { return _frameWidth > 0 && _frameHeight > 0; }
  double aspectRatio() const { return CallVideoGeometry::aspectRatio(_frameWidth, _frameHeight, _rotation); }
  int paintCount() const { return _paintCount; }

  // Where an unturned frame of that size goes: the rectangle centred on the
  // item's middle (before turning) that, turned, fits inside box.
  static QSizeF fittedFrame(QSizeF frame, int rotation, QSizeF box);

 signals:
  void rendererChanged();
  void mirrorChanged();
  void cornerRadiusChanged();
  void valueChanged();
  void painted();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void _readValue();
  void _onFrame();
  void _take();

  QPointer<platform::VideoRenderer> _renderer;
  bool _mirror = false;
  qreal _cornerRadius = 0;
  double _frameWidth = 0;
  double _frameHeight = 0;
  int _rotation = 0;
  QImage _frame;
  bool _frameChanged = false;
  // A frame came while hidden: taken when shown again.
  bool _pending = false;
  bool _geometryChanged = true;
  int _paintCount = 0;
};

}  // namespace zelvo
