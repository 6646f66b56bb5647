/*
 * Shows a long text as a window of pieces that follows scrolling. A change of text, font or width
 * runs layOut(), which takes the pieces from a cache, computes them at once, or computes them on
 * the thread pool; apply() then turns their heights into offsets. From there watchView() connects
 * to whatever can move the item, and updateShown() translates the visible area into a range of
 * pieces that BodyPieceRows adds or removes as rows. The cache and the item's state are touched on
 * the UI thread only; the pool works on copies.
 */
#include "features/conversation/presentation/feed/body_chunks.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

struct LayoutKey {
  QString text;
  QString font;
  qreal width = 0;
  bool operator==(const LayoutKey&) const = default;
};

size_t qHash(const LayoutKey& key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font, key.width); }

// The last few layouts: a row taken back for the same body, or the chat
// opened again, lays out nothing.
QCache<LayoutKey, QList<BodyText::Piece>>& layouts() {
  // Each entry has the default cost of 1, so at most 8 layouts are kept. The cache owns them and
  // an insert may delete one, so copy what object() returns before inserting again.
  static QCache<LayoutKey, QList<BodyText::Piece>> cache(8);
  return cache;
}

// The body's height before its layout comes: lines of characters as wide as
// those of its start, less half a word each for the wrapping.
qreal estimatedHeight(const QString& text, const QFont& font, qreal width) {
  const QFontMetricsF metrics(font);
  const QString sample = text.left(400);
  // The sample must not be empty; layOut() gets here only with text above the at-once limit.
  const qreal advance = std::max<qreal>(1, metrics.horizontalAdvance(sample) / qreal(sample.size()));
  // With a width of 400 and an average advance of 8, this gives 50 - 4 = 46 characters, so a
  // paragraph of 100 counts as 3 lines and an empty one as 1.
  const qreal perLine = std::max<qreal>(1, std::floor(width / advance) - 4);
  qreal lines = 0;
  qsizetype from = 0;
  while (from <= text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), from);
    if (end < 0) end = text.size();
    lines += std::max<qreal>(1, std::ceil(qreal(end - from) / perLine));
    from = end + 1;
  }
  return lines * metrics.height();
}

}  // namespace

QVariant BodyPieceRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _count) return {};
  const qsizetype i = _first + index.row();
  if (role == PieceTextRole) return _text.mid(_pieces.at(i).start, _pieces.at(i).length);
  if (role == PieceTopRole) return _tops.at(i);
  return {};
}

QHash<int, QByteArray> BodyPieceRows::roleNames() const {
  return {{PieceTextRole, "pieceText"}, {PieceTopRole, "pieceTop"}};
}

void BodyPieceRows::setLayout(const QString& text, const QList<BodyText::Piece>& pieces, const QList<qreal>& tops) {
  // The rows go while the old lists are still in place, so a view reacting to the removal never
  // meets indexes that don't fit the data.
  show(0, -1);
  _text = text;
  _pieces = pieces;
  _tops = tops;
}

void BodyPieceRows::show(qsizetype first, qsizetype last) {
  const qsizetype shownLast = _first + _count - 1;
  if (last < first || _count == 0 || first > shownLast || last < _first) {
    if (_count > 0) {
      beginRemoveRows({}, 0, int(_count - 1));
      _count = 0;
      endRemoveRows();
    }
    _first = first;
    if (last >= first) {
      beginInsertRows({}, 0, int(last - first));
      _count = last - first + 1;
      endInsertRows();
    }
    return;
  }
  if (first > _first) {
    beginRemoveRows({}, 0, int(first - _first - 1));
    _count -= first - _first;
    _first = first;
    endRemoveRows();
  }
  if (last < shownLast) {
    beginRemoveRows({}, int(last - _first + 1), int(_count - 1));
    _count = last - _first + 1;
    endRemoveRows();
  }
  if (first < _first) {
    beginInsertRows({}, 0, int(_first - first - 1));
    _count += _first - first;
    _first = first;
    endInsertRows();
  }
  if (last > _first + _count - 1) {
    beginInsertRows({}, int(_count), int(last - _first));
    _count = last - _first + 1;
    endInsertRows();
  }
}

BodyChunks::BodyChunks(QQuickItem* parent) : QQuickItem(parent), _rows(this) {}

BodyChunks::~BodyChunks() = default;

QFont BodyChunks::drawnFont(const QFont& font) {
  QFont drawn = font;
  // 10.3 becomes 10.5. A font sized in pixels reports a point size of -1 and stays as it is.
  if (drawn.pointSizeF() > 0) drawn.setPointSizeF(std::round(drawn.pointSizeF() * 2) / 2);
  return drawn;
}

void BodyChunks::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  emit textChanged();
  layOut();
}

void BodyChunks::setFont(const QFont& font) {
  if (font == _font) return;
  _font = font;
  emit fontChanged();
  layOut();
}

void BodyChunks::setWrapWidth(qreal width) {
  // qFuzzyCompare is unreliable when a value is 0, the initial width, hence the + 1 on both sides.
  if (qFuzzyCompare(width + 1, _wrapWidth + 1)) return;
  _wrapWidth = width;
  emit wrapWidthChanged();
  layOut();
}

void BodyChunks::componentComplete() {
  QQuickItem::componentComplete();
  layOut();
}

void BodyChunks::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // A new scene or parent changes the chain of ancestors to listen to; a change of visibility
  // leaves it alone and only needs the rows updated.
  if (change == ItemSceneChange || change == ItemParentHasChanged) watchView();
  if (change == ItemSceneChange || change == ItemParentHasChanged || change == ItemVisibleHasChanged) updateShown();
}

void BodyChunks::layOut() {
  // Counted before any early return, so even a cleared text or a cache hit makes a layout still
  // running on the pool out of date.
  const int generation = ++_generation;
  // While QML is still assigning the initial properties nothing is laid out; componentComplete()
  // does it once for all of them.
  if (!isComponentComplete()) return;
  if (_text.isEmpty() || _wrapWidth <= 0) {
    apply({});
    return;
  }
  const QFont font = drawnFont(_font);
  LayoutKey key{_text, font.toString(), _wrapWidth};
  if (const QList<BodyText::Piece>* known = layouts().object(key)) {
    apply(*known);
    return;
  }
  if (_text.size() <= kLayOutAtOnceUpTo) {
    const QList<BodyText::Piece> pieces = BodyText::layOut(_text, font, _wrapWidth);
    layouts().insert(key, new QList<BodyText::Piece>(pieces));
    apply(pieces);
    return;
  }
  // Laying out a long body takes longer than a frame: it runs on the pool,
  // the height estimated meanwhile, and only the newest request's result is
  // applied.
  _pieces.clear();
  _tops.clear();
  _rows.setLayout({}, {}, {});
  setImplicitHeight(estimatedHeight(_text, font, _wrapWidth));
  if (_ready) {
    _ready = false;
    emit readyChanged();
  }
  // The item may be destroyed while the pool works, so the guarded pointer is checked only back on
  // the UI thread.
  QPointer<BodyChunks> self(this);
  const QStringList families = font.families();
  QThreadPool::globalInstance()->start([self, key, families, generation] {
    // A font of its own: one shared with the UI thread would share its
    // cached engines too.
    QFont own;
    own.fromString(key.font);
    own.setFamilies(families);
    const QList<BodyText::Piece> pieces = BodyText::layOut(key.text, own, key.width);
    QMetaObject::invokeMethod(
        qApp,
        [self, key, pieces, generation] {
          // Cached even if the item is gone or has moved on, since the result still holds for its
          // key.
          layouts().insert(key, new QList<BodyText::Piece>(pieces));
          if (self && generation == self->_generation) self->apply(pieces);
        },
        Qt::QueuedConnection);
  });
}

// Tops are running sums: heights 30, 50 and 20 give tops 0, 30 and 80 and an implicit height of
// 100.
void BodyChunks::apply(const QList<BodyText::Piece>& pieces) {
  _pieces = pieces;
  _tops.clear();
  _tops.reserve(pieces.size());
  qreal top = 0;
  for (const BodyText::Piece& piece : pieces) {
    _tops.append(top);
    top += piece.height;
  }
  _rows.setLayout(_text, _pieces, _tops);
  setImplicitHeight(top);
  const bool ready = !pieces.isEmpty();
  if (ready != _ready) {
    _ready = ready;
    emit readyChanged();
  }
  watchView();
  updateShown();
}

void BodyChunks::watchView() {
  for (const QMetaObject::Connection& c : std::as_const(_watching)) disconnect(c);
  _watching.clear();
  _view = nullptr;
  if (_pieces.isEmpty() || !window()) return;
  // Any move of an ancestor (a scroll moves the view's content) can bring
  // another piece into view; the view's or window's height changes too.
  for (QQuickItem* item = this; item; item = item->parentItem()) {
    _watching.append(connect(item, &QQuickItem::yChanged, this, &BodyChunks::updateShown));
    if (!_view && item != this && item->inherits("QQuickFlickable")) {
      _view = item;
      _watching.append(connect(item, &QQuickItem::heightChanged, this, &BodyChunks::updateShown));
    }
  }
  _watching.append(connect(window(), &QWindow::heightChanged, this, &BodyChunks::updateShown));
}

void BodyChunks::updateShown() {
  // Hidden (its row shows something else): nothing to make.
  if (_pieces.isEmpty() || !window() || !isVisible()) return _rows.show(0, -1);
  const QRectF view = _view ? _view->mapRectToScene(QRectF(0, 0, _view->width(), _view->height()))
                            : QRectF(QPointF(0, 0), QSizeF(window()->size()));
  // The view is mapped into this item's coordinates, the ones the tops are in.
  const QRectF here = mapRectFromScene(view);
  // Pieces are made half a view ahead and kept until a whole view behind,
  // so a scroll back and forth does not make them again.
  auto range = [&](qreal margin) {
    const qreal top = here.top() - margin;
    const qreal bottom = here.bottom() + margin;
    // Finds the last piece starting at or before top; the check below skips it if it also ends
    // there. With four pieces 100 tall, a view over 150..250 and a margin of 50, the span is
    // 100..300 and the result 1..2. A view wholly above or below the body gives last < first, so
    // no rows.
    qsizetype first = std::upper_bound(_tops.cbegin(), _tops.cend(), top) - _tops.cbegin() - 1;
    first = std::max<qsizetype>(0, first);
    if (_tops.at(first) + _pieces.at(first).height <= top) ++first;
    const qsizetype last = std::lower_bound(_tops.cbegin(), _tops.cend(), bottom) - _tops.cbegin() - 1;
    return std::pair(first, last);
  };
  const auto [needFirst, needLast] = range(view.height() / 2);
  const auto [keepFirst, keepLast] = range(view.height());
  qsizetype first = needFirst;
  qsizetype last = needLast;
  if (_rows.count() > 0 && needFirst <= needLast) {
    // Rows already shown stay if inside the keep range, while the outer min and max guarantee the
    // needed range. If 0..1 is shown, 1..2 needed and 0..3 kept, the result is 0..2, and only
    // piece 2 is created.
    first = std::min(std::max(_rows.first(), keepFirst), needFirst);
    last = std::max(std::min(_rows.first() + _rows.count() - 1, keepLast), needLast);
  }
  _rows.show(first, last);
}

}  // namespace zelvo
