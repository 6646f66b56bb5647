#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The colour-scheme tones of the sign-in pages that the shared theme does
// not carry: the error container of the failure banner.
class AuthPalette : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
  Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
 public:
  static AuthPalette* create(QQmlEngine*, QJSEngine*);

  // The tonal error palette's container tones (30 and 90 in dark, 90 and
  // 10 in light).
  static QColor errorContainerFor(bool dark);
  static QColor onErrorContainerFor(bool dark);

  QColor errorContainer() const;
  QColor onErrorContainer() const;

 signals:
  void changed();

 private:
  explicit AuthPalette(QObject* parent = nullptr);
};

}  // namespace zelvo
