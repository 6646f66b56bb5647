#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The icon names present in assets/icons, as the QML singleton "IconSet"
// (the kit gallery lists them).
class IconSet : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QStringList names READ names CONSTANT)
 public:
  using QObject::QObject;
  static QStringList available();
  QStringList names() const { return available(); }
};

}  // namespace zelvo
