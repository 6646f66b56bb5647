#pragma once

#include <QObject>
#include <QString>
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

// Runs closed once the modal or sheet that page lies in starts closing: from
// then on the page counts as no longer shown, though its closing transition
// still draws it. Nothing when page lies in none.
void whenPageCloses(QQuickItem* page, QObject* receiver, std::function<void()> closed);

// The variant QML receives for a created or changed conversation.
QVariant conversationValue(const Conversation& c);

}  // namespace zelvo
