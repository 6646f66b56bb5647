/*
 * Paints a themed backdrop of base colour, glows and dots, and a frosted pane that shows a blurred
 * piece of it. Both the backdrop's own picture and the pane's blur come from paintRegion, so the
 * two line up. On the software renderer the backdrop keeps a ready picture in a render node and
 * copies it; on other renderers it is an ordinary painted item. A change of theme, kind or size
 * emits lookChanged, which makes an attached pane drop its blur, while a mere move asks it only to
 * repaint and compare positions.
 */
#include "core/widgets/backgrounds/decor_backdrop.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/theme/theme_controller.h"

namespace zelvo {

namespace {

const QColor kMagenta = QColor::fromRgba(0xFFE02FF0);
const QColor kTeal = QColor::fromRgba(0xFF0FCFC4);
const QColor kChatTeal = QColor::fromRgba(0xFF0ABAB5);
const QColor kChatPink = QColor::fromRgba(0xFFD946EF);

// One box-blur pass over the rows or columns of a premultiplied image.
void boxBlur(QImage& image, int r, bool horizontal) {
  // Costs the same per pixel whatever the radius: a running sum over 2r + 1 pixels gains one pixel
  // and loses one at each step.
  const int w = image.width(), h = image.height();
  const int lines = horizontal ? h : w, length = horizontal ? w : h;
  const int window = 2 * r + 1;
  std::vector<QRgb> line(static_cast<size_t>(length));
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> QRgb& {
      return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                        : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
    };
    // The line is copied first because at() overwrites the image while later windows still need
    // the old values.
    for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
    // Edges repeat the outermost pixel, so the border does not darken.
    auto px = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
    int a = 0, rr = 0, g = 0, b = 0;
    for (int i = -r; i <= r; ++i) {
      const QRgb p = px(i);
      a += qAlpha(p), rr += qRed(p), g += qGreen(p), b += qBlue(p);
    }
    // With r = 1, pixel 0 averages px(-1), px(0) and px(1); the sums then drop px(-1) and take in
    // px(2), ready for pixel 1.
    for (int i = 0; i < length; ++i) {
      // Each division rounds down by the same window, so a colour that was no greater than its
      // alpha stays so, as the premultiplied format demands.
      at(i) = qRgba(rr / window, g / window, b / window, a / window);
      const QRgb out = px(i - r), in = px(i + r + 1);
      a += qAlpha(in) - qAlpha(out);
      rr += qRed(in) - qRed(out);
      g += qGreen(in) - qGreen(out);
      b += qBlue(in) - qBlue(out);
    }
  }
}

const AppTheme& currentTheme() { return ThemeController::instance()->current(); }

// The backdrop on the software renderer. A painted item's picture is drawn
// with the frame's changed area as the clip; under a feed that moves every
// frame that area is seldom one rectangle, and a picture the size of the
// feed then goes through the slow span-by-span path, fanned out over the
// thread pool, every frame. This node copies the picture one rectangle of
// the area at a time, each a plain copy of rows.
class BackdropBlitNode final : public QSGRenderNode {
 public:
  // updatePaintNode refreshes these fields; render only reads them.
  QQuickWindow* window = nullptr;
  QImage picture;
  QRectF bounds;
  bool opaque = false;

  StateFlags changedStates() const override { return {}; }
  RenderingFlags flags() const override {
    // The bounded flag promises that nothing is drawn outside rect(). The opaque one lets the
    // renderer leave out what lies beneath, so it must be given only when the picture covers it
    // fully.
    return opaque ? RenderingFlags(BoundedRectRendering | OpaqueRendering) : RenderingFlags(BoundedRectRendering);
  }
  QRectF rect() const override { return bounds; }

  void render(const RenderState* state) override {
    auto* painter = window ? static_cast<QPainter*>(window->rendererInterface()->getResource(
                                 window, QSGRendererInterface::PainterResource))
                           : nullptr;
    if (!painter || picture.isNull()) return;
    const QTransform toWindow = matrix() ? matrix()->toTransform() : QTransform();
    painter->save();
    painter->setOpacity(inheritedOpacity());
    // Source mode overwrites pixels without blending. It is kept to full opacity, since a fading
    // item has to mix with what is under it.
    if (opaque && inheritedOpacity() >= 1) painter->setCompositionMode(QPainter::CompositionMode_Source);
    const QRegion* area = state ? state->clipRegion() : nullptr;
    if (toWindow.type() > QTransform::TxTranslate || !area) {
      // Scaled or turned (a page in a transition): the ordinary way.
      if (area) painter->setClipRegion(*area);
      painter->setTransform(toWindow);
      painter->drawImage(bounds, picture);
    } else {
      // The clip can go because each target below is already cut to a rectangle of the area;
      // leaving it on would bring back the slow path.
      painter->setClipping(false);
      painter->setTransform(QTransform());
      const qreal ratio = picture.devicePixelRatio();
      const QPointF origin(toWindow.dx(), toWindow.dy());
      const QRectF shown = bounds.translated(origin);
      for (QRect r : *area) {
        const QRectF target = QRectF(r).intersected(shown);
        if (target.isEmpty()) continue;
        // Window coordinates are turned back into picture pixels. With the origin at (10, 0) and a
        // ratio of 2, a 100 by 40 target at (30, 5) reads 200 by 80 pixels from (40, 10).
        const QRectF source((target.topLeft() - origin) * ratio, target.size() * ratio);
        painter->drawImage(target, picture, source);
      }
    }
    painter->restore();
  }
};

}  // namespace

void gaussianBlur(QImage& image, double sigma) {
  if (sigma <= 0 || image.isNull()) return;
  // Three boxes of width w have a joint variance of (w² - 1) / 4. Setting that equal to sigma²
  // gives w = sqrt(4 sigma² + 1) and r = (w - 1) / 2. For sigma 6, w is about 12.04 and r is 5.52,
  // rounded to 6. At least 1 is used, so a tiny sigma still blurs.
  const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(image, r, true);
    boxBlur(image, r, false);
  }
}

QRectF GlowSpot::rectIn(const QSizeF& box) const {
  const qreal x = (box.width() - diameter) * (alignment.x() + 1) / 2;
  const qreal y = (box.height() - diameter) * (alignment.y() + 1) / 2;
  return QRectF(x, y, diameter, diameter);
}

BackdropLook BackdropLook::auth(const AppTheme& theme) {
  // The strength of the main glow; the others are fractions of it. In a light theme they come to
  // 0.3, 0.18 and 0.21.
  const double a = theme.isDark ? 0.22 : 0.3;
  BackdropLook look;
  look.base = theme.background;
  look.spots = {
      {QPointF(-1.1, -0.9), withOpacity(theme.primary, a), 480},
      {QPointF(1.2, -0.4), withOpacity(kMagenta, 0.6 * a), 480},
      {QPointF(0.2, 1.2), withOpacity(kTeal, 0.7 * a), 480},
  };
  // Zero alpha makes paintRegion skip the grid altogether.
  look.dots = Qt::transparent;
  return look;
}

BackdropLook BackdropLook::chat(const AppTheme& theme) {
  // Fainter than on the sign-in look: 0.14, 0.112 and 0.098 in a light theme.
  const double a = theme.isDark ? 0.1 : 0.14;
  BackdropLook look;
  look.base = theme.colors.chatBackground;
  look.spots = {
      {QPointF(-1.2, -1.1), withOpacity(theme.primary, a), 420},
      {QPointF(1.3, -0.2), withOpacity(kChatTeal, 0.8 * a), 420},
      {QPointF(-0.9, 1.2), withOpacity(kChatPink, 0.7 * a), 420},
  };
  look.dots = withOpacity(theme.colors.textSecondary, theme.isDark ? 0.06 : 0.07);
  return look;
}

DecorBackdrop::DecorBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  connect(ThemeController::instance(), &ThemeController::changed, this, &DecorBackdrop::restyle);
  restyle();
}

void DecorBackdrop::setKind(const QString& kind) {
  if (_kind == kind) return;
  _kind = kind;
  restyle();
}

void DecorBackdrop::restyle() {
  // Every pixel is painted over an opaque base: the software renderer then
  // copies it, and draws nothing of what lies under it.
  setOpaquePainting(look().base.alpha() == 255);
  // Only marks the picture; it is drawn again in updatePaintNode, so several changes before a
  // frame cost one drawing.
  _pictureStale = true;
  update();
  emit lookChanged();
}

BackdropLook DecorBackdrop::look() const {
  // Any kind other than "chat" gets the sign-in look.
  return _kind == QLatin1String("chat") ? BackdropLook::chat(currentTheme()) : BackdropLook::auth(currentTheme());
}

void DecorBackdrop::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  // Spots and dots are placed in item coordinates, so a move without a resize leaves the picture
  // valid.
  if (newGeometry.size() != oldGeometry.size()) {
    _pictureStale = true;
    update();
    emit lookChanged();
  }
}

void DecorBackdrop::paint(QPainter* painter) { paintRegion(painter, boundingRect()); }

QImage DecorBackdrop::picture(qreal pixelRatio) const {
  const QSize pixels = (size() * pixelRatio).toSize();
  if (pixels.isEmpty()) return {};
  // Opaque pictures in the format the window's backing store has, so that
  // showing one is a copy of rows.
  QImage image(pixels, opaquePainting() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  // Lets paintRegion go on working in item units while the image holds device pixels.
  image.setDevicePixelRatio(pixelRatio);
  // Fresh image memory is undefined, and a translucent base would blend with it.
  if (!opaquePainting()) image.fill(Qt::transparent);
  QPainter painter(&image);
  paintRegion(&painter, boundingRect());
  return image;
}

QSGNode* DecorBackdrop::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) {
  QQuickWindow* w = window();
  if (!w || w->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
    return QQuickPaintedItem::updatePaintNode(oldNode, data);
  // In a software window the node handed back is the one made below, which is what permits the
  // cast.
  auto* node = static_cast<BackdropBlitNode*>(oldNode);
  if (!node) {
    node = new BackdropBlitNode;
    // A new node has no picture, even if an earlier node's was up to date.
    _pictureStale = true;
  }
  node->window = w;
  node->bounds = boundingRect();
  node->opaque = opaquePainting();
  // The ratio is compared here because it can change, as when the window goes to another screen,
  // without restyle or geometryChange being called.
  if (_pictureStale || node->picture.devicePixelRatio() != w->effectiveDevicePixelRatio()) {
    node->picture = picture(w->effectiveDevicePixelRatio());
    _pictureStale = false;
  }
  // Tells the renderer that the node has to be drawn again; changing its fields alone does not.
  node->markDirty(QSGNode::DirtyMaterial);
  return node;
}

// The region may reach past the item, as a pane's margin does: the base fills all of it, while
// dots stay inside the box. Nothing is clipped here, so a spot that touches the region is drawn
// whole and the painter's own bounds cut it.
void DecorBackdrop::paintRegion(QPainter* painter, const QRectF& region) const {
  const BackdropLook l = look();
  const QSizeF box = size();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(region, l.base);
  for (const GlowSpot& spot : l.spots) {
    const QRectF r = spot.rectIn(box);
    if (!r.intersects(region)) continue;
    QRadialGradient gradient(r.center(), spot.diameter / 2);
    // The outer stop keeps the spot's hue and loses only its alpha.
    QColor clear = spot.color;
    clear.setAlpha(0);
    gradient.setColorAt(0, spot.color);
    gradient.setColorAt(1, clear);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(r);
  }
  if (l.dots.alpha() > 0) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(l.dots);
    const qreal s = BackdropLook::kDotSpacing, d = BackdropLook::kDotRadius;
    const qreal first = s / 2;
    // Only the dots that fall in the region.
    const qreal x0 = first + std::max(0.0, std::floor((region.left() - first) / s)) * s;
    const qreal y0 = first + std::max(0.0, std::floor((region.top() - first) / s)) * s;
    // Adding the radius keeps a dot whose centre lies just past the region but whose edge reaches
    // in.
    for (qreal y = y0; y < std::min(region.bottom() + d, box.height()); y += s)
      for (qreal x = x0; x < std::min(region.right() + d, box.width()); x += s)
        painter->drawEllipse(QPointF(x, y), d, d);
  }
  painter->restore();
}

GlassPane::GlassPane(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  connect(ThemeController::instance(), &ThemeController::changed, this, [this] {
    invalidate();
    emit styleChanged();
  });
}

QColor GlassPane::fillFor(const AppTheme& theme) { return withOpacity(theme.surface, theme.isDark ? 0.55 : 0.72); }

QColor GlassPane::borderFor(const AppTheme& theme) { return withOpacity(Qt::white, theme.isDark ? 0.14 : 0.45); }

ShadowStyle GlassPane::shadowFor(const AppTheme& theme) {
  return ShadowStyle{withOpacity(QColor::fromRgba(0xFF10232F), theme.isDark ? 0.45 : 0.18), 0, 20, 40, -12};
}

QVariantMap GlassPane::shadow() const {
  const ShadowStyle s = shadowFor(currentTheme());
  return {{QStringLiteral("color"), s.color},
          {QStringLiteral("dx"), s.dx},
          {QStringLiteral("dy"), s.dy},
          {QStringLiteral("blur"), s.blur},
          {QStringLiteral("spread"), s.spread}};
}

void GlassPane::setBackdrop(DecorBackdrop* backdrop) {
  if (_backdrop == backdrop) return;
  // Drops every connection from the old backdrop to this pane. If it is also an ancestor, its
  // position signals go too, and followAncestors rebuilds that list from the current chain.
  if (_backdrop) disconnect(_backdrop, nullptr, this, nullptr);
  _backdrop = backdrop;
  if (_backdrop) connect(_backdrop, &DecorBackdrop::lookChanged, this, &GlassPane::invalidate);
  followAncestors();
  invalidate();
  emit backdropChanged();
}

void GlassPane::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  // A new parent or scene means another chain of ancestors to watch.
  if (change == ItemParentHasChanged || change == ItemSceneChange) followAncestors();
}

void GlassPane::followAncestors() {
  // Only the connections kept in the list are cut, so the theme and backdrop ones survive.
  for (const auto& c : std::as_const(_ancestorWatch)) disconnect(c);
  _ancestorWatch.clear();
  // Scrolling moves an ancestor, not the pane: watch the whole chain.
  for (QQuickItem* item = this; item; item = item->parentItem()) {
    // Only a repaint: the blur is computed again only when the part of the
    // backdrop under the pane changed, which a page sliding in does not do.
    for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                        &QQuickItem::heightChanged})
      _ancestorWatch << connect(item, signal, this, [this] { update(); });
  }
}

void GlassPane::invalidate() {
  // paint compares this number with the one its blur was made for. It starts at 1 against 0, so
  // the first blur never counts as current.
  ++_serial;
  update();
}

void GlassPane::paint(QPainter* painter) {
  const AppTheme& theme = currentTheme();
  const QRectF box = boundingRect();
  if (box.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(box, kRadius, kRadius);

  if (_backdrop && isVisible()) {
    // When pane and backdrop move together the mapped region stays the same, and the cached blur
    // is reused.
    const QRectF region = mapRectToItem(_backdrop, box);
    if (_blurred.isNull() || _blurredSerial != _serial || _blurredRegion != region) {
      // The blur is soft enough to be computed at a quarter of the size;
      // a margin of three sigmas keeps its edges fed.
      const qreal scale = kBlurScale;
      const qreal margin = 3 * kBlurSigma;
      const QRectF source = region.adjusted(-margin, -margin, margin, margin);
      // A 400 by 300 pane gets a margin of 72 on each side, so 544 by 444 of the backdrop goes
      // into an image of 136 by 111.
      QImage image(QSize(int(std::ceil(source.width() * scale)), int(std::ceil(source.height() * scale))),
                   QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      {
        // The inner block ends this painter before gaussianBlur writes to the same pixels.
        QPainter p(&image);
        p.scale(scale, scale);
        // Moves the source's top left corner, margin included, to the image's origin.
        p.translate(-source.topLeft());
        _backdrop->paintRegion(&p, source);
      }
      // Sigma shrinks with the image: 24 * 0.25 = 6 here looks like 24 once enlarged.
      gaussianBlur(image, kBlurSigma * scale);
      _blurred = image;
      _blurredRegion = region;
      _blurredSerial = _serial;
    }
    const qreal margin = 3 * kBlurSigma;
    painter->save();
    painter->setClipPath(outline);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The size comes from the rounded-up image and not from the region, so the enlargement is
    // exactly fourfold. The margin falls outside the outline and is clipped away.
    painter->drawImage(QRectF(-margin, -margin, _blurred.width() / kBlurScale, _blurred.height() / kBlurScale), _blurred);
    painter->restore();
  }

  // Drawn with or without a backdrop, so a pane that has none is still a tinted card.
  painter->fillPath(outline, fillFor(theme));
  // A pen is centred on its path. Moving the path in by half of 1.2 keeps the whole stroke inside
  // the item, and the radius shrinks to 23.4 to stay concentric.
  const qreal inset = kBorderWidth / 2;
  QPainterPath border;
  border.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), kRadius - inset, kRadius - inset);
  painter->setPen(QPen(borderFor(theme), kBorderWidth));
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(border);
}

}  // namespace zelvo
