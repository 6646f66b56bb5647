#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <cstdint>

namespace zelvo {

namespace waveform {

constexpr int kBars = 30;

// SplitMix64: the same sequence for a seed on every run and platform.
class BarRandom {
 public:
  explicit BarRandom(std::uint64_t seed) : _state(seed) {}
  std::uint64_t next();
  // A 26-bit draw a, then a 27-bit draw b: (a * 2^27 + b) / 2^53, in [0, 1).
  double nextFraction();

 private:
  std::uint64_t _state;
};

struct Bar {
  QLineF line;
  double height = 0;
  bool played = false;
};

struct Layout {
  double stroke = 0;
  QList<Bar> bars;
};

// Whether a bar shows as played: the progress reached its centre.
bool isPlayed(int bar, double progress);
// How many bars, from the first, show as played.
int playedCount(double progress);

// The bars of a waveform of width x height for the message with this seed.
Layout layout(qint64 seed, double width, double height, double progress);

}  // namespace waveform

// The 30 bars of a voice message: heights from its attachment id, the played
// part in the colour, the rest in the colour at 30 %. Taps and horizontal
// drags ask for a seek to the pointer's fraction of the width.
class Waveform : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double seed READ seedValue WRITE setSeedValue NOTIFY seedChanged)
  Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
 public:
  explicit Waveform(QQuickItem* parent = nullptr);

  qint64 seed() const { return _seed; }
  double seedValue() const { return double(_seed); }
  void setSeedValue(double seed);
  double progress() const { return _progress; }
  void setProgress(double progress);
  QColor color() const { return _color; }
  void setColor(const QColor& color);

  void paint(QPainter* painter) override;
  int paintCount() const { return _paints; }

 signals:
  void seedChanged();
  void progressChanged();
  void colorChanged();
  void seekRequested(double fraction);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;

 private:
  void requestSeek(double x);
  const QImage& capSprite(int which, const QColor& color, double stroke, qreal scale);

  struct CapSprite {
    QColor color;
    double stroke = 0;
    qreal scale = 0;
    QImage image;
  };
  CapSprite _caps[2];  // played, unplayed

  qint64 _seed = 0;
  double _progress = 0;
  QColor _color = QColor(Qt::black);
  int _paints = 0;
  QPointF _pressAt;
  bool _pressed = false;
  bool _dragging = false;
};

}  // namespace zelvo
