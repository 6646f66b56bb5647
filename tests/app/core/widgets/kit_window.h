#pragma once

// A window with the overlay layer for the kit's tests: QML text in, items
// found by objectName.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>

#include "support/quick_find.h"

namespace zelvo::test {

class KitWindow {
 public:
  // qml: the body of an Item that also holds an OverlayHost; prepare runs
  // on the engine before anything loads (a network factory for pictures).
  explicit KitWindow(QSize size, const QByteArray& body = {},
                     const std::function<void(QQmlEngine&)>& prepare = {}) {
    static const bool styled = [] {
      QQuickStyle::setStyle(QStringLiteral("Basic"));
      return true;
    }();
    Q_UNUSED(styled);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (prepare) prepare(engine);
    window.resize(size);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zelvo\nItem {\n    anchors.fill: parent\n" + body +
                          "\n    OverlayHost { objectName: \"host\"; anchors.fill: parent; z: 900 }\n}\n",
                      QUrl(QStringLiteral("qrc:/kit_window.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) qFatal("%s", qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, test::deadline(5000))) qWarning("window not exposed");
  }

  // Searches the visual tree: items made by Repeaters and Loaders are not
  // always QObject children of what shows them.
  template <class T = QQuickItem>
  T* find(const char* name) const {
    return qobject_cast<T*>(findItem(root.get(), QString::fromLatin1(name)));
  }

  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
};

}  // namespace zelvo::test
