/*
 * Draws a named SVG icon in a single colour. The setters only store a value, signal it and
 * schedule a repaint; paint() then resolves the colour, works out the device pixel size and asks
 * render() for a tinted image. render() builds on two function-static caches shared by every icon:
 * parsed drawings by name, and untinted images by name and pixel size, so a colour change never
 * parses or rasterises again while the image is cached.
 */
#include "core/widgets/kit/app_icon.h"

#include <QCache>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

#include "core/theme/app_assets.h"
#include "core/theme/theme_controller.h"

namespace zelvo {

namespace {

// Parsed drawings, one per name; the set is small and fixed.
QSvgRenderer* rendererFor(const QString& name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  auto it = renderers.find(name);
  if (it != renderers.end()) return it->get();
  std::shared_ptr<QSvgRenderer> renderer;
  if (AppIcon::exists(name)) {
    renderer = std::make_shared<QSvgRenderer>(AppIcon::filePath(name));
    if (!renderer->isValid()) renderer.reset();
  }
  // A missing or invalid file is stored as null too, so later lookups of that name don't touch the
  // disk again.
  renderers.insert(name, renderer);
  return renderer.get();
}

QImage coverage(const QString& name, int px) {
  // The cost is counted in bytes: a 40 x 40 image takes 6400, so about 327 of them fit in the 2
  // MiB.
  static QCache<QString, QImage> cache(2 * 1024 * 1024);
  const QString key = name + QLatin1Char('@') + QString::number(px);
  if (QImage* hit = cache.object(key)) return *hit;
  QSvgRenderer* renderer = rendererFor(name);
  if (!renderer || px <= 0) return {};
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSizeF box = renderer->viewBoxF().size();
  if (box.isEmpty()) box = QSizeF(1, 1);
  // A 24 x 12 view box at 40 px becomes 40 x 20 and is drawn 10 px down.
  box.scale(px, px, Qt::KeepAspectRatio);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  renderer->render(&p, QRectF((px - box.width()) / 2, (px - box.height()) / 2, box.width(), box.height()));
  p.end();
  // The cache owns this heap copy and may delete it at any insert, so callers get an image by
  // value.
  cache.insert(key, new QImage(image), int(image.sizeInBytes()));
  return image;
}

}  // namespace

AppIcon::AppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(_size, _size);
  setAntialiasing(true);
  connect(ThemeController::instance(), &ThemeController::changed, this, [this] {
    if (_color.isValid() || _defaultColor.isValid()) return;
    // Compares with the colour of the last paint, so a theme change that leaves the icon colour
    // alone costs no repaint.
    if (effectiveColor() == _lastColor) return;
    emit colorChanged();
    update();
  });
}

void AppIcon::setName(const QString& name) {
  if (name == _name) return;
  _name = name;
  emit nameChanged();
  update();
}

void AppIcon::setSize(qreal size) {
  if (qFuzzyCompare(size, _size)) return;
  _size = size;
  setImplicitSize(size, size);
  emit sizeChanged();
  update();
}

void AppIcon::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  emit colorChanged();
  update();
}

void AppIcon::setDefaultColor(const QColor& color) {
  if (color == _defaultColor) return;
  _defaultColor = color;
  emit colorChanged();
  update();
}

QColor AppIcon::resolveColor(const QColor& own, const QColor& fallback, const QColor& themeIcon) {
  if (own.isValid()) return own;
  if (fallback.isValid()) return fallback;
  if (themeIcon.isValid()) return themeIcon;
  return Qt::white;
}

QColor AppIcon::effectiveColor() const {
  return resolveColor(_color, _defaultColor, ThemeController::instance()->iconColor());
}

QString AppIcon::filePath(const QString& name) {
  return AppAssets::path(QStringLiteral("icons/") + name + QStringLiteral(".svg"));
}

bool AppIcon::exists(const QString& name) { return !name.isEmpty() && QFileInfo::exists(filePath(name)); }

// Stricter than exists(): the file must also parse as a valid SVG.
bool AppIcon::found() const { return !_name.isEmpty() && rendererFor(_name) != nullptr; }

QImage AppIcon::render(const QString& name, int px, const QColor& color) {
  QImage image = coverage(name, px);
  if (image.isNull()) return image;
  // Painting detaches this image from the cached one, which stays untinted.
  QPainter p(&image);
  // SourceIn keeps the alpha already there and replaces the colour, so antialiased edges survive
  // the tint.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(image.rect(), color);
  return image;
}

void AppIcon::paint(QPainter* painter) {
  _lastColor = effectiveColor();
  if (_name.isEmpty() || _size <= 0) return;
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const qreal drawn = _size * kDrawnFraction;
  // Size 24 at a pixel ratio of 2 gives 24 * 0.84 * 2 = 40.32, so 40 px.
  const int px = int(std::lround(drawn * dpr));
  const QImage image = render(_name, px, _lastColor);
  if (image.isNull()) return;
  const QRectF target((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, image);
}

}  // namespace zelvo
