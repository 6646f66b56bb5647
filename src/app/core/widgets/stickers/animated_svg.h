#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

#include "core/widgets/stickers/vector_picture.h"

class QAbstractAnimation;
class QWindow;

namespace zelvo {

// One numeric SMIL animation of an attribute: evenly spaced keyframes, linear
// in between, repeating for ever from time 0. begin, repeatCount, keyTimes
// and the rest of SMIL are not read.
struct SmilAnimation {
  QDomElement target;
  QString attributeName;
  QList<QList<double>> frames;  // at least two
  double duration = 0;          // seconds, > 0
  std::optional<QString> transformType;

  static std::optional<SmilAnimation> parse(const QDomElement& animation, const QDomElement& target);
  // The attribute's text at `seconds`: "5", "0.333", "rotate(45 12 12)".
  QString valueAt(double seconds) const;
};

// An SVG document with its "animate" and "animateTransform" elements taken
// out, and the frame writer that puts their values back into the tree.
class SmilDocument {
 public:
  explicit SmilDocument(const QString& text = {});

  // False when the text could not be used: then the text is drawn as given.
  bool hasDocument() const { return !_document.isNull(); }
  const std::vector<SmilAnimation>& animations() const { return _animations; }
  // The longest duration; 1 s while there is nothing to play.
  qint64 cycleMicros() const { return _cycleMicros; }

  // Writes the values at `seconds` into the tree, changed in place.
  void applyFrame(double seconds);
  // The tree written back as SVG text.
  QByteArray toSvg() const;

 private:
  QDomDocument _document;
  std::vector<SmilAnimation> _animations;
  std::vector<int> _transformSlot;  // per animation: index into _transformTargets, or -1
  std::vector<QDomElement> _transformTargets;
  qint64 _cycleMicros = 1'000'000;
};

// Plays the SMIL subset of SmilDocument. It ticks with the display's frames
// only while it has something to play and is shown: hidden, outside the
// window or a clipping ancestor, without a window or with a minimised window
// the clock pauses, and resumes where it stopped.
class AnimatedSvg : public VectorPicture {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
 public:
  explicit AnimatedSvg(QQuickItem* parent = nullptr);
  ~AnimatedSvg() override;

  // The text contains "<animate" anywhere (also "<animateTransform").
  Q_INVOKABLE static bool isAnimated(const QString& text);

  bool playing() const;
  // For tests: frames written into the tree since the text was set.
  int framesApplied() const { return _framesApplied; }
  qint64 cycleMicros() const { return _document.cycleMicros(); }

 signals:
  void playingChanged();

 protected:
  void textSet() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  friend class SmilClock;
  void tick(int loopMilliseconds);
  void showFrame(double seconds);
  void updateClock();
  void watchWindow(QWindow* window);
  // Inside the window and every clipping ancestor.
  bool inView() const;

  SmilDocument _document;
  bool _unsafe = false;
  bool _animates = false;
  int _framesApplied = 0;
  std::unique_ptr<QAbstractAnimation> _clock;
  QWindow* _watched = nullptr;
  QList<QMetaObject::Connection> _windowConnections;
  QMetaObject::Connection _viewWatch;
};

}  // namespace zelvo
