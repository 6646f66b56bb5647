#pragma once

#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace zelvo {

// The formatting helpers for QML, as the singleton "Format".
class Format : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;

  Q_INVOKABLE QString forList(const QDateTime& time) const;
  Q_INVOKABLE QString forMessage(const QDateTime& time) const;
  Q_INVOKABLE QString dayLabel(const QDateTime& time) const;
  Q_INVOKABLE bool sameDay(const QDateTime& a, const QDateTime& b) const;
  // The phone field's text after an edit (the caret goes to its end).
  Q_INVOKABLE QString phone(const QString& text) const;
  Q_INVOKABLE int imageCacheWidth(QQuickItem* item, qreal logicalWidth) const;
  Q_INVOKABLE bool openExternalUrl(const QUrl& url) const;
};

}  // namespace zelvo
