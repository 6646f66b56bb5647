/*
 * Builds a ConversationScreen from a short piece of QML inside a bare window, so a test can look
 * up its items by name and reach its state object. If the QML can't be created, the window still
 * shows but root stays null and state() returns null.
 */
#pragma once

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "features/conversation/presentation/feed/conversation_screen_state.h"
#include "support/quick_find.h"

namespace zelvo::test {

// One conversation's screen alone in a window, over the overlay layer.
class ConversationScreenWindow {
 public:
  ConversationScreenWindow(qint64 conversationId, QSize size) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(size);
    QQmlComponent component(&engine);
    component.setData(QByteArray("import Zelvo\nConversationScreen { conversationId: ") +
                          QByteArray::number(conversationId) + "}\n",
                      QUrl());
    root = qobject_cast<QQuickItem*>(component.create());
    if (!root) qWarning("%s", qPrintable(component.errorString()));
    else {
      // Sets the visual parent only and passes no ownership, which is why the destructor deletes
      // root itself.
      root->setParentItem(window.contentItem());
      root->setSize(size);
    }
    window.show();
  }
  ~ConversationScreenWindow() {
    delete root;
    // Objects queued with deleteLater go now, while the engine and window members still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickItem* find(const QString& name) { return findItem(window.contentItem(), name); }
  ConversationScreenState* state() { return root ? root->findChild<ConversationScreenState*>() : nullptr; }

  QQmlEngine engine;
  QQuickWindow window;
  QQuickItem* root = nullptr;
};

}  // namespace zelvo::test
