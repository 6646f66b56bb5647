#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "features/conversation/presentation/feed/body_text.h"

namespace zelvo {

// The pieces of a long body that are near the view, as rows for a Repeater:
// each piece's text and where it starts.
class BodyPieceRows : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  enum Role { PieceTextRole = Qt::UserRole + 1, PieceTopRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_count); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // A new layout: no row shown.
  void setLayout(const QString& text, const QList<BodyText::Piece>& pieces, const QList<qreal>& tops);
  // Shows the pieces first..last (last < first: none), keeping the rows of
  // those already shown.
  void show(qsizetype first, qsizetype last);
  qsizetype first() const { return _first; }
  qsizetype count() const { return _count; }

 private:
  QString _text;
  QList<BodyText::Piece> _pieces;
  QList<qreal> _tops;
  qsizetype _first = 0;
  qsizetype _count = 0;
};

// A long body laid out in pieces, of which only those near the view are
// made. The layout (where the pieces start and how tall each is) is taken
// once for a body, font and width and kept for the next row that shows the
// same body; a long one is taken off the UI thread, the height estimated
// until it comes. The item's implicit height is the body's.
class BodyChunks : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  // The font the pieces are drawn in (as given to a Text).
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
  Q_PROPERTY(qreal wrapWidth READ wrapWidth WRITE setWrapWidth NOTIFY wrapWidthChanged)
  // Whether the layout is there (else the height is an estimate and no piece is shown).
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(int pieceCount READ pieceCount NOTIFY readyChanged)
  Q_PROPERTY(QAbstractItemModel* shown READ shown CONSTANT)

 public:
  // A body up to this long is laid out at once: it costs less than a frame.
  static constexpr int kLayOutAtOnceUpTo = 4 * BodyText::kPieceLength;

  explicit BodyChunks(QQuickItem* parent = nullptr);
  ~BodyChunks() override;

  QString text() const { return _text; }
  void setText(const QString& text);
  QFont font() const { return _font; }
  void setFont(const QFont& font);
  qreal wrapWidth() const { return _wrapWidth; }
  void setWrapWidth(qreal width);
  bool ready() const { return _ready; }
  int pieceCount() const { return int(_pieces.size()); }
  QAbstractItemModel* shown() { return &_rows; }

  // The font a Text draws in for this one: Qt Quick keeps point sizes to
  // half a point.
  static QFont drawnFont(const QFont& font);

 signals:
  void textChanged();
  void fontChanged();
  void wrapWidthChanged();
  void readyChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void layOut();
  void apply(const QList<BodyText::Piece>& pieces);
  void watchView();
  void updateShown();

  QString _text;
  QFont _font;
  qreal _wrapWidth = 0;
  bool _ready = false;
  int _generation = 0;
  QList<BodyText::Piece> _pieces;
  QList<qreal> _tops;
  BodyPieceRows _rows;
  QPointer<QQuickItem> _view;
  QList<QMetaObject::Connection> _watching;
};

}  // namespace zelvo
