#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The create button's state and its menu. press() answers whether the menu
// opens (a press while it is open is ignored); chosen(value) closes it and
// names what to open: "story", "group", "channel", "join", or "" when the
// menu was dismissed.
class CreateMenu : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
  Q_PROPERTY(QVariantList items READ items CONSTANT)
 public:
  explicit CreateMenu(QObject* parent = nullptr);

  bool isOpen() const { return _open; }
  static QVariantList items();

  Q_INVOKABLE bool press();
  Q_INVOKABLE QString chosen(const QVariant& value);

 signals:
  void openChanged();

 private:
  bool _open = false;
};

}  // namespace zelvo
