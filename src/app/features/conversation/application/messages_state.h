#pragma once

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <optional>

#include "core/models/message.h"

namespace zelvo {

// One conversation's feed: an immutable value, replaced whole on every change.
struct MessagesState {
  Q_GADGET
  Q_PROPERTY(int count READ count)
  Q_PROPERTY(bool hasMore MEMBER hasMore)
  Q_PROPERTY(bool isLoadingMore MEMBER isLoadingMore)
  Q_PROPERTY(bool someoneTyping MEMBER someoneTyping)
  Q_PROPERTY(QVariant peerLastReadId READ peerLastReadIdValue)
  Q_PROPERTY(QVariant highlightId READ highlightIdValue)
  Q_PROPERTY(bool missingNewest MEMBER missingNewest)
 public:
  QList<Message> messages;  // newest first
  bool hasMore = false;     // older messages exist beyond the last one
  std::optional<qint64> nextBefore;
  bool isLoadingMore = false;
  bool someoneTyping = false;  // another member typed within the last 4 s
  std::optional<qint64> peerLastReadId;
  std::optional<qint64> highlightId;  // set only by a jump
  // The feed does not reach the conversation's newest message (after a jump,
  // or when more arrived than one page holds): the scroll-to-latest button
  // shows and reloads the newest page.
  bool missingNewest = false;

  struct Changes {
    std::optional<QList<Message>> messages;
    std::optional<bool> hasMore;
    std::optional<qint64> nextBefore;
    std::optional<bool> isLoadingMore;
    std::optional<bool> someoneTyping;
    std::optional<qint64> peerLastReadId;
    bool clearHighlight = false;
  };
  // The given fields changed; nextBefore and peerLastReadId can be changed
  // but never cleared, and a copy never gains a highlight.
  MessagesState copyWith(Changes changes) const {
    MessagesState next = *this;
    if (changes.messages) next.messages = std::move(*changes.messages);
    if (changes.hasMore) next.hasMore = *changes.hasMore;
    if (changes.nextBefore) next.nextBefore = changes.nextBefore;
    if (changes.isLoadingMore) next.isLoadingMore = *changes.isLoadingMore;
    if (changes.someoneTyping) next.someoneTyping = *changes.someoneTyping;
    if (changes.peerLastReadId) next.peerLastReadId = changes.peerLastReadId;
    if (changes.clearHighlight) next.highlightId.reset();
    return next;
  }

  int count() const { return int(messages.size()); }
  QVariant peerLastReadIdValue() const { return peerLastReadId ? QVariant(double(*peerLastReadId)) : QVariant(); }
  QVariant highlightIdValue() const { return highlightId ? QVariant(double(*highlightId)) : QVariant(); }
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::MessagesState)
