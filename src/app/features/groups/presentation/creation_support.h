#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "core/models/conversation.h"

class QQuickItem;

namespace zelvo {

class ProviderContainer;
class GroupsRepository;

// What the creation and settings pages use beyond their own fields: the
// repository and a way to start a reload of the chat list. Copied into each
// request, so a request outlives the page that started it.
struct GroupPageDeps {
  std::shared_ptr<GroupsRepository> groups;
  std::function<void()> refreshChats;
  std::function<void(const QString&)> snack;

  // From the application's container: the list reload goes to the session's
  // chat list while that session lasts.
  static GroupPageDeps from(ProviderContainer& container);
};

// The state of a page whose requests reach the page only while it is shown:
// the page going (close()) or its modal starting to close (attach()) ends
// that, and a request still running then finishes without touching it.
class PageBoundState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  using QObject::QObject;

  // The page is going away.
  Q_INVOKABLE void close() { _closed = true; }
  // The page's modal closing counts as the page going away.
  Q_INVOKABLE void attach(QQuickItem* page);

 protected:
  bool closed() const { return _closed; }

 private:
  bool _closed = false;
};

// The variant QML receives for a created or changed conversation.
QVariant conversationValue(const Conversation& c);

}  // namespace zelvo
