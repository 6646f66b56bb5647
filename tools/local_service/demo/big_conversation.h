#pragma once

// A long conversation for measuring the client's feed: a group of the main
// demo user with count messages of every everyday kind.
#include <QtGlobal>

namespace local_service {

class ConversationStore;

// Texts of varied length (a few lines long now and then), replies, reactions,
// edits, forwards, pictures, documents, voice messages and the odd system
// message, oldest first, one every few minutes up to a minute ago, so day
// separators come and go. Deterministic. Returns the conversation's id.
qint64 seedBigConversation(ConversationStore& store, int count, qint64 userId = 1);

}  // namespace local_service
