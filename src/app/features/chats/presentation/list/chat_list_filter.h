#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "core/models/conversation.h"
#include "features/chats/data/chat_folder.h"

namespace zelvo {

// Which conversations of the main list a filter of the chips lets through.
// Filters: "all", "private", "group", "channel", "folder:<id>" ("archived"
// shows the archive list instead and never reaches this).
class ChatListFilter {
 public:
  // The conversations that pass, in the list's order. folders: the current
  // folders, empty while they load or failed.
  static QList<Conversation> visible(const QList<Conversation>& list, const QString& filter,
                                     const QList<ChatFolder>& folders);
  // The ids of the folder a filter names: none when it names no folder; an
  // empty set for an unknown folder or an id that is no number.
  static std::optional<QSet<qint64>> activeFolderIds(const QString& filter, const QList<ChatFolder>& folders);
};

}  // namespace zelvo
