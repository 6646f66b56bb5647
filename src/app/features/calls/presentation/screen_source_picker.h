#pragma once

#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "core/media/desktop_sources.h"

namespace zelvo {

// The picker's list of what can be shared. Each load replaces the one
// before; only the newest request's answer is shown.
class ScreenSourcePicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // "loading", "empty" or "grid".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  // One map per source, in the platform's order: {id, name, kind, thumbnail (QImage), hasThumbnail}.
  Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
 public:
  static constexpr QSize kThumbnailSize{320, 180};

  explicit ScreenSourcePicker(QObject* parent = nullptr);
  ~ScreenSourcePicker() override;

  // Where the list comes from; the application's lister when not set.
  void setLister(std::shared_ptr<DesktopSourceLister> lister) { _lister = std::move(lister); }

  QString status() const;
  QVariantList sources() const { return _sources; }

  // Asks for screens and windows again; the spinner shows until the answer.
  Q_INVOKABLE void load();

  // The name under a tile: an unnamed screen reads "Экран", a window "Окно".
  static QString displayName(const platform::DesktopSource& source);
  // Decodes a thumbnail; null for none, for bytes that are no picture or too large.
  static QImage decodeThumbnail(const QByteArray& bytes);

 signals:
  void changed();

 private:
  QCoro::Task<void> _load(quint64 generation);

  std::shared_ptr<DesktopSourceLister> _lister;
  QVariantList _sources;
  bool _pending = false;
  quint64 _generation = 0;
  // Answers that come back after the picker went are dropped.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// A decoded thumbnail fitted into its box (aspect kept), corners rounded.
class SourceThumbnail : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
 public:
  explicit SourceThumbnail(QQuickItem* parent = nullptr);
  QImage image() const { return _image; }
  void setImage(const QImage& image);
  qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  void paint(QPainter* painter) override;

 signals:
  void imageChanged();
  void radiusChanged();

 private:
  QImage _image;
  qreal _radius = 8;
};

}  // namespace zelvo
