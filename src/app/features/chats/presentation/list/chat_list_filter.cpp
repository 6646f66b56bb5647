/*
 * Picks the conversations a filter lets through, by folder membership or by type; visible() asks
 * activeFolderIds() which of the two applies.
 */
#include "features/chats/presentation/list/chat_list_filter.h"

namespace zelvo {

namespace {
constexpr QLatin1String kFolderPrefix("folder:");
}

std::optional<QSet<qint64>> ChatListFilter::activeFolderIds(const QString& filter, const QList<ChatFolder>& folders) {
  if (!filter.startsWith(kFolderPrefix)) return std::nullopt;
  bool ok = false;
  const qint64 id = filter.mid(kFolderPrefix.size()).toLongLong(&ok);
  QSet<qint64> ids;
  if (!ok) return ids;
  for (const ChatFolder& folder : folders) {
    if (folder.id != id) continue;
    for (qint64 c : folder.conversationIds) ids.insert(c);
    break;
  }
  return ids;
}

QList<Conversation> ChatListFilter::visible(const QList<Conversation>& list, const QString& filter,
                                            const QList<ChatFolder>& folders) {
  if (filter == QLatin1String("all")) return list;
  QList<Conversation> out;
  const std::optional<QSet<qint64>> folder = activeFolderIds(filter, folders);
  for (const Conversation& c : list) {
    // This tests whether a set exists, not whether it holds ids: "folder:9" without a folder 9
    // gives an empty set and nothing passes, while "group" gives no set and compares types.
    if (folder ? folder->contains(c.id) : c.type == filter) out.append(c);
  }
  return out;
}

}  // namespace zelvo
