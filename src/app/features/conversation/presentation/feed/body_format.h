#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "features/conversation/presentation/feed/body_text.h"

namespace zelvo {

// The body helpers for QML, as the singleton "BodyFormat".
class BodyFormat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int pieceLength READ pieceLength CONSTANT)
 public:
  int pieceLength() const { return BodyText::kPieceLength; }
  using QObject::QObject;
  // Whether the body needs the styled form (it has at least one handle).
  Q_INVOKABLE bool hasHandles(const QString& text) const { return BodyText::hasHandles(text); }
  Q_INVOKABLE QString styled(const QString& text, const QColor& mentionColor) const {
    return BodyText::styled(text, mentionColor.name(QColor::HexRgb));
  }
  Q_INVOKABLE QString handleOfLink(const QString& link) const { return BodyText::handleOfLink(link); }
};

}  // namespace zelvo
