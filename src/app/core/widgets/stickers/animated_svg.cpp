/*
 * Plays simple SVG animation by turning it into a series of still pictures. Setting a text parses
 * it once, takes the animation elements out of the tree and keeps their keyframes beside it. Each
 * clock tick then computes the values for one moment, writes them as attributes into that same
 * tree, and hands the serialised tree to the base class to draw. Changes of window, visibility and
 * scroll position meet in one method that starts, pauses or resumes the clock, so playback follows
 * from the current state and not from the order of events.
 */
#include "core/widgets/stickers/animated_svg.h"

#include <QAbstractAnimation>
#include <QLocale>
#include <QQuickWindow>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/widgets/stickers/svg_safety.h"

namespace zelvo {

namespace {

// Names keep their prefix because the document is parsed without namespace processing, so
// "svg:animate" and "animate" must both compare as "animate".
QStringView localName(QStringView qualified) {
  const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
  return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// A decimal number with optional sign, fraction and exponent; no words such
// as "inf" or "nan". Overflow reads as an infinity.
std::optional<double> readNumber(QStringView text) {
  static const QRegularExpression pattern(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
  text = text.trimmed();
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = QLocale::c().toDouble(text, &ok);
  if (ok || std::isinf(value)) return value;
  return 0.0;  // underflow: the syntax is fine, the value is as good as zero
}

// Gives seconds: "500ms" is 0.5, "2s" and a bare "2" are both 2. "ms" has to be tested first,
// since it ends in "s" as well and "500m" is no number. Other clock forms such as "0:02" or "2min"
// are refused.
std::optional<double> readDuration(QStringView text) {
  text = text.trimmed();
  if (text.endsWith(QLatin1String("ms"))) {
    const auto n = readNumber(text.chopped(2));
    if (!n) return std::nullopt;
    return *n / 1000.0;
  }
  if (text.endsWith(QLatin1Char('s'))) return readNumber(text.chopped(1));
  return readNumber(text);
}

// "45 12, 12" becomes {45, 12, 12}. A run of spaces and commas is one separator, but an empty text
// or a comma at either end leaves an empty piece, and one bad piece refuses the whole keyframe.
std::optional<QList<double>> readKeyframe(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  QList<double> numbers;
  for (const QString& piece : text.trimmed().split(separators)) {
    const auto n = readNumber(piece);
    // An infinite keyframe would only ever interpolate to NaN.
    if (piece.isEmpty() || !n || !std::isfinite(*n)) return std::nullopt;
    numbers.append(*n);
  }
  return numbers;
}

// Rounds to three decimals in plain notation without an exponent: 1/3 gives "0.333", 45.0 gives
// "45", and -0.0001 gives "0". Finite keyframes can still produce a non-finite value when their
// difference overflows, which is written as "0".
QString formatNumber(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0");
  const double scaled = value * 1000.0;
  // Scaling a huge value by 1000 can overflow; it is then kept unrounded.
  const double rounded = std::isfinite(scaled) ? std::round(scaled) / 1000.0 : value;
  if (rounded == 0) return QStringLiteral("0");  // never "-0"
  if (rounded == std::floor(rounded)) return QString::number(rounded, 'f', 0);
  return QString::number(rounded, 'f', QLocale::FloatingPointShortest);
}

}  // namespace

// Returns nothing when any part cannot be used. The caller takes the element out of the tree in
// either case, so a refused animation leaves its target with the attributes it already had.
std::optional<SmilAnimation> SmilAnimation::parse(const QDomElement& animation, const QDomElement& target) {
  const QString attributeName = animation.attribute(QStringLiteral("attributeName"));
  if (!animation.hasAttribute(QStringLiteral("attributeName"))) return std::nullopt;
  // Numbers written into an id or a link could point a <use> at its own
  // ancestor or an <image> at a local file after the text was checked.
  const QStringView attributeLocal = localName(attributeName);
  // Comparing only the part after the colon also catches "xlink:href".
  if (attributeLocal == QLatin1String("href") || attributeLocal == QLatin1String("id")) return std::nullopt;

  const auto duration = readDuration(animation.attribute(QStringLiteral("dur")));
  // valueAt divides by the duration, so zero must not get through; a number too small for a double
  // has become zero by now. An infinity does pass here.
  if (!duration || !(*duration > 0)) return std::nullopt;

  QStringList texts;
  // "values" wins over "from" and "to" when both are present. A trailing semicolon, as in "0;10;",
  // makes an empty third keyframe, which refuses the animation.
  if (animation.hasAttribute(QStringLiteral("values"))) {
    texts = animation.attribute(QStringLiteral("values")).split(QLatin1Char(';'));
  } else {
    if (!animation.hasAttribute(QStringLiteral("from")) || !animation.hasAttribute(QStringLiteral("to")))
      return std::nullopt;
    texts = {animation.attribute(QStringLiteral("from")), animation.attribute(QStringLiteral("to"))};
  }
  QList<QList<double>> frames;
  for (const QString& text : texts) {
    auto frame = readKeyframe(text);
    if (!frame) return std::nullopt;
    frames.append(std::move(*frame));
  }
  // valueAt interpolates between a keyframe and its successor, so it needs at least two.
  if (frames.size() < 2) return std::nullopt;

  std::optional<QString> transformType;
  // Having a transform type is what later makes applyFrame combine this value with others instead
  // of overwriting. An animateTransform aimed at another attribute is handled as plain numbers.
  if (localName(animation.tagName()) == QLatin1String("animateTransform") &&
      attributeName == QLatin1String("transform")) {
    transformType = animation.hasAttribute(QStringLiteral("type")) ? animation.attribute(QStringLiteral("type"))
                                                                    : QStringLiteral("translate");
  }
  return SmilAnimation{target, attributeName, std::move(frames), *duration, std::move(transformType)};
}

// With keyframes 0;10;20 over 2 s, the time 3.5 wraps to 1.5, which is position 1.5 on a scale of
// 0 to 2: segment 1, fraction 0.5, so 10 + (20 - 10) * 0.5 gives "15".
QString SmilAnimation::valueAt(double seconds) const {
  double local = std::fmod(seconds, duration);
  // fmod keeps the sign, so -0.5 in a 2 s cycle becomes 1.5. A time that is not finite gives NaN,
  // which is played as 0.
  if (local < 0 || !std::isfinite(local)) local = local < 0 ? local + duration : 0;
  const qsizetype last = frames.size() - 1;
  const double position = local / duration * static_cast<double>(last);
  // Rounding can put the position exactly on the last keyframe; the clamp keeps segment + 1 inside
  // the list, and the fraction then becomes 1.
  const qsizetype segment = std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(position)), 0, last - 1);
  const double fraction = position - static_cast<double>(segment);

  const QList<double>& a = frames[segment];
  const QList<double>& b = frames[segment + 1];
  // Keyframes may differ in length; the numbers they have in common are used.
  const qsizetype count = std::min(a.size(), b.size());
  QString joined;
  for (qsizetype k = 0; k < count; ++k) {
    if (k) joined += QLatin1Char(' ');
    joined += formatNumber(a[k] + (b[k] - a[k]) * fraction);
  }
  if (!transformType) return joined;
  return *transformType + QLatin1Char('(') + joined + QLatin1Char(')');
}

SmilDocument::SmilDocument(const QString& text) {
  if (text.isEmpty() || !_document.setContent(text, false)) {
    _document = QDomDocument();
    return;
  }

  // The walk keeps its open elements in a vector instead of recursing, so deep nesting does not
  // use up the call stack. A slot of -1 means that no transform animation has been found on the
  // element yet.
  struct Open {
    QDomElement element;
    int transformSlot = -1;
  };
  std::vector<Open> ancestors;
  for (QDomElement current = _document.documentElement(); !current.isNull();) {
    // Read before the element may be removed, because a removed node no longer has siblings.
    const QDomElement following = current.nextSiblingElement();
    const QStringView name = localName(current.tagName());
    bool removed = false;
    // The parent is the animated target, so a root element with one of these names stays where it
    // is.
    if ((name == QLatin1String("animate") || name == QLatin1String("animateTransform")) && !ancestors.empty()) {
      Open& parent = ancestors.back();
      if (auto animation = SmilAnimation::parse(current, parent.element)) {
        int slot = -1;
        if (animation->transformType) {
          // Transform animations of one element share a slot, in document order, so that
          // applyFrame can join them into a single attribute.
          if (parent.transformSlot < 0) {
            parent.transformSlot = static_cast<int>(_transformTargets.size());
            _transformTargets.push_back(parent.element);
          }
          slot = parent.transformSlot;
        }
        _animations.push_back(std::move(*animation));
        _transformSlot.push_back(slot);
      }
      parent.element.removeChild(current);
      removed = true;
    }
    if (!removed) {
      const QDomElement child = current.firstChildElement();
      if (!child.isNull()) {
        ancestors.push_back(Open{current});
        current = child;
        continue;
      }
    }
    current = following;
    // After the last child the walk climbs until some ancestor has a next sibling; running out of
    // ancestors ends it.
    while (current.isNull() && !ancestors.empty()) {
      current = ancestors.back().element.nextSiblingElement();
      ancestors.pop_back();
    }
  }

  if (_animations.empty()) return;
  double longest = 0;
  for (const SmilAnimation& a : _animations) longest = std::max(longest, a.duration);
  const double micros = std::round(longest * 1e6);
  // The limit lies just below the largest qint64, so the cast further down cannot overflow.
  if (!std::isfinite(micros) || micros >= 9.0e18) {
    // No clock can run that long: draw the given text instead.
    _document = QDomDocument();
    _animations.clear();
    _transformSlot.clear();
    _transformTargets.clear();
    return;
  }
  _cycleMicros = static_cast<qint64>(micros);
}

// Every animated attribute is rewritten on each call, so a frame does not depend on the one before
// and times may come in any order. Two plain animations of one attribute leave the later value;
// transforms are joined, for example "translate(10 0) rotate(45)", and replace the element's own
// transform.
void SmilDocument::applyFrame(double seconds) {
  std::vector<QString> transforms(_transformTargets.size());
  for (size_t i = 0; i < _animations.size(); ++i) {
    const SmilAnimation& a = _animations[i];
    const QString value = a.valueAt(seconds);
    const int slot = _transformSlot[i];
    if (slot < 0) {
      QDomElement target = a.target;  // shares the node
      target.setAttribute(a.attributeName, value);
    } else {
      QString& joined = transforms[slot];
      if (!joined.isEmpty()) joined += QLatin1Char(' ');
      joined += value;
    }
  }
  for (size_t s = 0; s < _transformTargets.size(); ++s)
    _transformTargets[s].setAttribute(QStringLiteral("transform"), transforms[s]);
}

// An indent of -1 adds no whitespace, which could otherwise end up inside text content.
QByteArray SmilDocument::toSvg() const { return _document.toByteArray(-1); }

// The repeating controller: runs from 0 to the cycle again and again on the
// animation timer, which Qt Quick drives with the window's frames.
class SmilClock : public QAbstractAnimation {
 public:
  explicit SmilClock(AnimatedSvg* owner) : _owner(owner) { setLoopCount(-1); }
  void setPeriod(int milliseconds) { _period = milliseconds; }
  int duration() const override { return _period; }

 protected:
  void updateCurrentTime(int loopTime) override { _owner->tick(loopTime); }

 private:
  AnimatedSvg* _owner;
  // Must stay above zero, because tick divides by it; textSet clamps it to at least 1.
  int _period = 1000;
};

AnimatedSvg::AnimatedSvg(QQuickItem* parent) : VectorPicture(parent), _clock(std::make_unique<SmilClock>(this)) {
  // A parent given here reached only the base class's itemChange.
  watchWindow(window());
}

AnimatedSvg::~AnimatedSvg() {
  // Qt would cut these connections only in the QObject destructor, when the members their handlers
  // use are already gone.
  if (_viewWatch) disconnect(_viewWatch);
  for (const auto& c : _windowConnections) disconnect(c);
  _clock->stop();
}

bool AnimatedSvg::isAnimated(const QString& text) { return text.contains(QLatin1String("<animate")); }

bool AnimatedSvg::playing() const { return _clock->state() == QAbstractAnimation::Running; }

void AnimatedSvg::textSet() {
  const bool wasPlaying = playing();
  // Stopped, not paused, so that a new text begins at time 0.
  _clock->stop();
  _framesApplied = 0;
  const QByteArray bytes = text().toUtf8();
  _unsafe = !isSafeSvg(bytes);
  _document = _unsafe ? SmilDocument() : SmilDocument(text());
  // A cycle that rounds to nothing cannot be divided into frames: draw still.
  _animates = _document.hasDocument() && !_document.animations().empty() && _document.cycleMicros() > 0;
  // Rounds to the nearest millisecond and fits the result to the animation's int: 1 000 400 µs
  // becomes 1000 ms, and 100 µs becomes 1 ms.
  const qint64 periodMs = std::clamp<qint64>((_document.cycleMicros() + 500) / 1000, 1, INT_MAX);
  static_cast<SmilClock*>(_clock.get())->setPeriod(static_cast<int>(periodMs));

  // A refused text clears the picture, and one that could not be parsed is drawn from its original
  // bytes. The first frame is drawn at once, even if the clock never runs.
  if (_unsafe) clearPicture();
  else if (!_document.hasDocument()) showPicture(bytes);
  else if (_document.animations().empty()) showPicture(_document.toSvg());
  else showFrame(0);

  updateClock();
  if (wasPlaying != playing()) emit playingChanged();
}

void AnimatedSvg::tick(int loopMilliseconds) {
  // Scrolled out of its view (a list's cache buffer, a clipped grid): stop
  // until a frame shows it again.
  if (!inView()) {
    updateClock();
    return;
  }
  const int period = _clock->duration();
  // Scales the rounded period back to the exact cycle: 500 of 1000 ms in a cycle of 1 000 400 µs
  // is 0.5002 s.
  const double seconds = static_cast<double>(loopMilliseconds) / period * (_document.cycleMicros() / 1e6);
  showFrame(seconds);
}

void AnimatedSvg::showFrame(double seconds) {
  _document.applyFrame(seconds);
  ++_framesApplied;
  showPicture(_document.toSvg());
}

void AnimatedSvg::itemChange(ItemChange change, const ItemChangeData& data) {
  VectorPicture::itemChange(change, data);
  if (change == ItemSceneChange) {
    watchWindow(data.window);
    updateClock();
  } else if (change == ItemVisibleHasChanged) {
    // Visibility here is the effective one, so hiding an ancestor also arrives here.
    updateClock();
  }
}

// Lets go of the old window completely before taking the new one, or its changes would still drive
// the clock. The view watch is dropped too; updateClock sets it up again when needed.
void AnimatedSvg::watchWindow(QWindow* window) {
  if (_viewWatch) {
    disconnect(_viewWatch);
    _viewWatch = {};
  }
  for (const auto& c : _windowConnections) disconnect(c);
  _windowConnections.clear();
  _watched = window;
  if (!window) return;
  _windowConnections << connect(window, &QWindow::visibilityChanged, this, [this] { updateClock(); });
  _windowConnections << connect(window, &QObject::destroyed, this, [this] {
    // Cleared first, because updateClock reads this raw pointer.
    _watched = nullptr;
    updateClock();
  });
}

bool AnimatedSvg::inView() const {
  const QQuickWindow* w = window();
  if (!w) return false;
  // Even a zero-sized item has a place that can be on screen or not.
  const QRectF self = mapRectToScene(QRectF(0, 0, std::max<qreal>(1, width()), std::max<qreal>(1, height())));
  // Starts as the window's area and shrinks by each clipping ancestor, all in scene coordinates.
  QRectF view(0, 0, w->width(), w->height());
  for (const QQuickItem* p = parentItem(); p && !view.isEmpty(); p = p->parentItem())
    if (p->clip()) view &= p->mapRectToScene(p->boundingRect());
  return self.intersects(view);
}

void AnimatedSvg::updateClock() {
  const bool wasPlaying = playing();
  const bool shown = _watched && _watched->isVisible() && _watched->visibility() != QWindow::Minimized;
  const bool could = _animates && isVisible() && shown;
  const bool run = could && inView();
  // Out of view: each frame the window draws anyway (a scroll, say) asks
  // again; a still window draws none, so this costs nothing while idle.
  auto* quickWindow = qobject_cast<QQuickWindow*>(_watched);
  // Waiting on frames makes sense only when being out of view is the sole obstacle; the other
  // conditions announce their changes by signals.
  if (could && !run && quickWindow) {
    if (!_viewWatch)
      _viewWatch = connect(quickWindow, &QQuickWindow::afterAnimating, this, [this] {
        if (inView()) updateClock();
      });
  } else if (_viewWatch) {
    disconnect(_viewWatch);
    _viewWatch = {};
  }
  const auto state = _clock->state();
  // A stopped clock starts from 0, a paused one goes on from where it was, and a running one is
  // left alone.
  if (run) {
    if (state == QAbstractAnimation::Stopped) _clock->start();
    else if (state == QAbstractAnimation::Paused) _clock->resume();
  } else if (state == QAbstractAnimation::Running) {
    _clock->pause();
  }
  if (wasPlaying != playing()) emit playingChanged();
}

}  // namespace zelvo
