/*
 * Keeps the conversations in memory, answers lookups and access checks, applies changes and builds
 * the JSON for a given viewer. _order holds the listing order, and _messageConversation leads from
 * a message id to its conversation, where a binary search finds the message. Adding or removing
 * conversations, members and messages through the store's methods keeps these indexes and
 * _state.conversationMembers in step. The store itself broadcasts nothing: the free functions at
 * the end announce ids over the realtime server, so the store has to be changed before they are
 * called.
 */
#include "local_service/state/conversation_store.h"

#include <QUrl>
#include <algorithm>

#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"
#include "local_service/state/state.h"

namespace local_service {

namespace {

// An unset time becomes JSON null; a set one is converted to UTC with milliseconds.
QJsonValue timeOrNull(const QDateTime& t) {
  return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

}  // namespace

// --- records ---

bool DemoPoll::hasVoted(qint64 userId) const {
  for (const auto& o : options)
    if (o.voters.contains(userId)) return true;
  return false;
}

bool DemoConversation::isMember(qint64 userId) const { return member(userId) != nullptr; }

// The pointer leads into the members list, so it must not be kept across an append or a removal.
const DemoMember* DemoConversation::member(qint64 userId) const {
  for (const auto& m : members)
    if (m.userId == userId) return &m;
  return nullptr;
}

// 0 stands for nobody: a saved chat, or one whose sole member is the user. In a group this would
// be merely the first other member, so conversationJson asks only for private chats.
qint64 DemoConversation::otherMemberOf(qint64 userId) const {
  if (isSaved) return 0;
  for (const auto& m : members)
    if (m.userId != userId) return m.userId;
  return 0;
}

// Messages are kept in ascending id order, so the last one is the newest. Removing it moves the
// activity back to the message before, or to the creation time once the list is empty.
QDateTime DemoConversation::lastActivity() const {
  return messages.isEmpty() ? createdAt : messages.last()->createdAt;
}

// Prefers the topic marked general, then the first topic, then 0 when there are none.
qint64 DemoConversation::generalTopicId() const {
  for (const auto& t : topics)
    if (t.isGeneral) return t.id;
  return topics.isEmpty() ? 0 : topics.first().id;
}

const DemoTopic* DemoConversation::topic(qint64 topicId) const {
  for (const auto& t : topics)
    if (t.id == topicId) return &t;
  return nullptr;
}

DemoTopic* DemoConversation::topic(qint64 topicId) {
  for (auto& t : topics)
    if (t.id == topicId) return &t;
  return nullptr;
}

bool DemoConversation::isAdmin(qint64 userId) const {
  const DemoMember* m = member(userId);
  return m && (m->role == QLatin1String("owner") || m->role == QLatin1String("admin"));
}

// --- store ---

ConversationStore::ConversationStore(State& state) : _state(state) {}

// Only paths that begin with a slash get the origin in front. Complete addresses, empty strings
// and calls made before setOrigin come back unchanged.
QString ConversationStore::absoluteUrl(const QString& url) const {
  if (url.startsWith(QLatin1Char('/')) && _origin) return _origin() + url;
  return url;
}

// Each conversation is a separate heap object, so the pointer survives the adding of others. It
// dies when addConversation replaces the same id.
DemoConversation* ConversationStore::conversation(qint64 id) {
  auto it = _conversations.find(id);
  return it == _conversations.end() ? nullptr : it->second.get();
}

const DemoConversation* ConversationStore::conversation(qint64 id) const {
  auto it = _conversations.find(id);
  return it == _conversations.end() ? nullptr : it->second.get();
}

// The binary search relies on ascending message ids. With ids 3, 5 and 9, a search for 7 stops at
// 9, sees a different id and returns -1.
int ConversationStore::indexOfMessage(const DemoConversation& c, qint64 messageId) const {
  auto it = std::lower_bound(c.messages.cbegin(), c.messages.cend(), messageId,
                             [](const std::shared_ptr<DemoMessage>& m, qint64 id) { return m->id < id; });
  if (it == c.messages.cend() || (*it)->id != messageId) return -1;
  return int(it - c.messages.cbegin());
}

DemoMessage* ConversationStore::message(qint64 id) {
  // An unknown message id yields conversation id 0. addConversation swaps a 0 for a fresh id, so
  // that lookup finds nothing and the result is null.
  DemoConversation* c = conversation(_messageConversation.value(id));
  if (!c) return nullptr;
  const int i = indexOfMessage(*c, id);
  return i < 0 ? nullptr : c->messages[i].get();
}

const DemoMessage* ConversationStore::message(qint64 id) const {
  const DemoConversation* c = conversation(_messageConversation.value(id));
  if (!c) return nullptr;
  const int i = indexOfMessage(*c, id);
  return i < 0 ? nullptr : c->messages[i].get();
}

DemoConversation* ConversationStore::bySlug(const QString& slug) {
  // Conversations without a slug hold an empty one, so an empty search is turned away before the
  // loop. The comparison ignores case.
  if (slug.isEmpty()) return nullptr;
  for (qint64 id : _order) {
    DemoConversation& c = *_conversations.at(id);
    if (!c.slug.isEmpty() && c.slug.compare(slug, Qt::CaseInsensitive) == 0) return &c;
  }
  return nullptr;
}

DemoConversation* ConversationStore::byInviteToken(const QString& token) {
  // Without this check an empty token would match the first conversation that has none. Unlike
  // slugs, tokens are compared exactly.
  if (token.isEmpty()) return nullptr;
  for (qint64 id : _order) {
    DemoConversation& c = *_conversations.at(id);
    if (c.inviteToken == token) return &c;
  }
  return nullptr;
}

// a and b must differ: with equal ids both membership tests would ask the same question, and any
// private chat of that user would match. The route for private chats sends that case to
// ensureSaved.
DemoConversation* ConversationStore::privateBetween(qint64 a, qint64 b) {
  for (qint64 id : _order) {
    DemoConversation& c = *_conversations.at(id);
    if (!c.isPrivate() || c.isSaved || c.members.size() != 2) continue;
    if (c.isMember(a) && c.isMember(b)) return &c;
  }
  return nullptr;
}

DemoConversation* ConversationStore::savedOf(qint64 userId) {
  for (qint64 id : _order) {
    DemoConversation& c = *_conversations.at(id);
    if (c.isSaved && c.isMember(userId)) return &c;
  }
  return nullptr;
}

DemoTopic* ConversationStore::topic(qint64 topicId, DemoConversation** owner) {
  for (qint64 id : _order) {
    DemoConversation& c = *_conversations.at(id);
    if (DemoTopic* t = c.topic(topicId)) {
      // *owner is written only when the topic is found; the caller's value stays as it was
      // otherwise.
      if (owner) *owner = &c;
      return t;
    }
  }
  return nullptr;
}

QList<const DemoConversation*> ConversationStore::listFor(qint64 userId, bool archived) const {
  QList<const DemoConversation*> list;
  for (qint64 id : _order) {
    const DemoConversation& c = *_conversations.at(id);
    if (!c.isMember(userId) || c.threadOfMessageId) continue;
    // value() gives a default state to a member without a stored one and, unlike operator[], adds
    // nothing to the const conversation.
    const MemberState st = c.states.value(userId);
    if (st.hidden || st.archivedAt.isValid() != archived) continue;
    list.append(&c);
  }
  // Pinned chats come first, the latest pin on top, then the rest by activity, with the last
  // message id as tie-breaker. Chats pinned at 10:00 and 12:00 and an unpinned one active at 13:00
  // come out as 12:00, 10:00, 13:00.
  std::stable_sort(list.begin(), list.end(), [userId](const DemoConversation* a, const DemoConversation* b) {
    const QDateTime pa = a->states.value(userId).pinnedAt;
    const QDateTime pb = b->states.value(userId).pinnedAt;
    if (pa.isValid() != pb.isValid()) return pa.isValid();
    if (pa.isValid() && pa != pb) return pa > pb;
    const QDateTime la = a->lastActivity();
    const QDateTime lb = b->lastActivity();
    if (la != lb) return la > lb;
    return a->lastMessageId() > b->lastMessageId();
  });
  return list;
}

bool ConversationStore::canRead(const DemoConversation& c, qint64 userId) const {
  if (c.isMember(userId)) return true;
  // A comment thread is open to whoever can read the conversation of its parent message. If that
  // message has been removed, the lookup gives null and only the thread's own members can still
  // read it.
  if (c.threadOfMessageId) {
    const DemoConversation* parent = conversation(_messageConversation.value(c.threadOfMessageId));
    return parent && canRead(*parent, userId);
  }
  // The type outweighs the flag: a private chat stays closed to outsiders even with isPublic set.
  return c.isPublic && !c.isPrivate();
}

bool ConversationStore::canPost(const DemoConversation& c, qint64 userId, qint64 topicId) const {
  // The order of the checks matters. Threads come first, so readers who are not members can
  // comment, even below a channel where only admins post.
  if (c.threadOfMessageId) return canRead(c, userId);
  if (!c.isMember(userId)) return false;
  if (c.type == QLatin1String("channel")) return c.isAdmin(userId);
  if (c.isForum && topicId) {
    // Only a topic that exists and is closed narrows posting to admins; an unknown topic id counts
    // as open here.
    const DemoTopic* t = c.topic(topicId);
    if (t && t->isClosed) return c.isAdmin(userId);
  }
  return true;
}

// Takes a complete record, fills in a missing id, creation time and member states, and registers
// its messages and members. An id already in use is replaced, which destroys the former object and
// leaves pointers to it dangling.
DemoConversation& ConversationStore::addConversation(DemoConversation c) {
  if (c.id == 0) c.id = _state.nextId();
  if (!c.createdAt.isValid()) c.createdAt = QDateTime::currentDateTimeUtc();
  for (const auto& m : c.members)
    if (!c.states.contains(m.userId)) c.states.insert(m.userId, MemberState{});
  for (const auto& m : c.messages) _messageConversation.insert(m->id, c.id);
  // Copied now because c is moved from before the function ends.
  const qint64 id = c.id;
  // Tested before operator[] below creates the slot; afterwards the id would seem present and
  // never reach _order. A replaced conversation keeps its place and is not listed twice.
  if (!_conversations.count(id)) _order.append(id);
  QSet<qint64> members;
  for (const auto& m : c.members) members.insert(m.userId);
  // This second record of membership has to match c.members. addMember and removeMember update
  // both, so code that edits members directly must do the same.
  _state.conversationMembers.insert(id, members);
  auto& slot = _conversations[id];
  slot = std::make_unique<DemoConversation>(std::move(c));
  return *slot;
}

DemoConversation& ConversationStore::ensureSaved(qint64 userId) {
  // Looking first makes repeated calls return the same chat, so a user ends up with one.
  if (DemoConversation* c = savedOf(userId)) return *c;
  DemoConversation c;
  c.type = QStringLiteral("private");
  c.isSaved = true;
  c.name = QStringLiteral("Избранное");
  c.members = {DemoMember{userId, QStringLiteral("owner"), {}}};
  return addConversation(std::move(c));
}

DemoConversation& ConversationStore::ensurePrivate(qint64 a, qint64 b) {
  if (DemoConversation* c = privateBetween(a, b)) {
    // Reopening unhides the chat for a, the user who asked, and leaves b's flag alone.
    c->states[a].hidden = false;
    return *c;
  }
  DemoConversation c;
  c.type = QStringLiteral("private");
  c.members = {DemoMember{a, QStringLiteral("member"), {}}, DemoMember{b, QStringLiteral("member"), {}}};
  return addConversation(std::move(c));
}

void ConversationStore::addMember(DemoConversation& c, qint64 userId, const QString& role) {
  // The role applies only to a new member; someone already in the conversation keeps the present
  // role.
  if (!c.isMember(userId)) c.members.append(DemoMember{userId, role, {}});
  MemberState& st = c.states[userId];
  st.hidden = false;
  // A returning member starts from what is there now.
  st.lastReadId = qMax(st.lastReadId, c.lastMessageId());
  _state.conversationMembers[c.id].insert(userId);
}

void ConversationStore::removeMember(DemoConversation& c, qint64 userId) {
  // The entry in c.states stays behind, so someone who returns through addMember finds the former
  // mute, draft and cleared mark.
  c.members.removeIf([userId](const DemoMember& m) { return m.userId == userId; });
  _state.conversationMembers[c.id].remove(userId);
}

// Stores the message, fills in missing ids and the time, and returns the stored object. The
// conversation must exist, and a preset id must be above those already in the list, because
// indexOfMessage searches by ascending id.
DemoMessage& ConversationStore::addMessage(DemoMessage m) {
  DemoConversation* target = conversation(m.conversationId);
  Q_ASSERT_X(target, "ConversationStore::addMessage", "the conversation must exist");
  DemoConversation& c = *target;
  if (m.id == 0) m.id = _state.nextId();
  if (!m.createdAt.isValid()) m.createdAt = QDateTime::currentDateTimeUtc();
  // A forum message without a topic goes to the general one, so topic views and counts include it.
  // In a forum without topics it stays 0.
  if (c.isForum && m.topicId == 0) m.topicId = c.generalTopicId();
  for (auto& a : m.attachments)
    if (a.id == 0) a.id = _state.nextId();
  if (m.poll) {
    if (m.poll->id == 0) m.poll->id = _state.nextId();
    for (auto& o : m.poll->options)
      if (o.id == 0) o.id = _state.nextId();
  }
  _messageConversation.insert(m.id, c.id);
  // Author and kind are read before the move below empties m.
  const qint64 author = m.userId;
  const bool system = m.isSystem();
  // The message lives behind a shared pointer, so the returned reference stays good while the list
  // grows, until the message is removed.
  c.messages.append(std::make_shared<DemoMessage>(std::move(m)));
  DemoMessage& saved = *c.messages.last();
  // Writing counts as reading: with a mark of 40, the author's new message 52 lifts it to 52. The
  // maximum keeps the mark from going back.
  if (author && c.isMember(author)) {
    MemberState& st = c.states[author];
    st.lastReadId = qMax(st.lastReadId, saved.id);
  }
  // Someone writing into a chat a member deleted brings it back for them.
  if (!system)
    for (auto& member : c.members) c.states[member.userId].hidden = false;
  return saved;
}

// Passing through addMessage gives the event an id, a time and an index entry like any other
// message. With actorId 0, messageJson leaves out "user".
DemoMessage& ConversationStore::addSystemMessage(qint64 conversationId, qint64 actorId, const QString& event,
                                                 const QJsonObject& payload) {
  DemoMessage m;
  m.conversationId = conversationId;
  m.userId = actorId;
  m.event = event;
  m.eventPayload = payload;
  return addMessage(std::move(m));
}

bool ConversationStore::removeMessage(qint64 messageId) {
  DemoConversation* c = conversation(_messageConversation.value(messageId));
  if (!c) return false;
  const int i = indexOfMessage(*c, messageId);
  if (i < 0) return false;
  c->messages.removeAt(i);
  // The index entry goes together with the message, so a later lookup ends at once. The
  // conversation id can no longer be found from the message after this, so a caller who will
  // announce the removal has to note it earlier.
  _messageConversation.remove(messageId);
  return true;
}

// Returns whether anything changed: adding a reaction twice or removing an absent one gives false.
// Users are grouped per emoji, and each appears once in a group.
bool ConversationStore::setReaction(DemoMessage& m, qint64 userId, const QString& emoji, bool on) {
  for (int i = 0; i < m.reactions.size(); ++i) {
    DemoReaction& r = m.reactions[i];
    if (r.emoji != emoji) continue;
    if (on) {
      if (r.users.contains(userId)) return false;
      r.users.append(userId);
      return true;
    }
    if (!r.users.removeOne(userId)) return false;
    // The last user's withdrawal drops the whole group, so no reaction with a zero count remains.
    // r is invalid after this, and the function returns without touching the list again.
    if (r.users.isEmpty()) m.reactions.removeAt(i);
    return true;
  }
  if (!on) return false;
  m.reactions.append(DemoReaction{emoji, {userId}});
  return true;
}

qint64 ConversationStore::markRead(DemoConversation& c, qint64 userId, qint64 messageId) {
  MemberState& st = c.states[userId];
  // A mark past the newest message would swallow messages not sent yet.
  const qint64 mark = qMin(messageId, c.lastMessageId());
  // The mark only moves forward. With 50 as the newest message, a request for 80 gives 50, and a
  // later request for 30 leaves it there.
  st.lastReadId = qMax(st.lastReadId, mark);
  return st.lastReadId;
}

DemoConversation& ConversationStore::ensureThread(DemoMessage& m) {
  // A message that already has a thread gets the same one back. threadId 0 finds no conversation
  // and falls through to creation.
  if (DemoConversation* t = conversation(m.threadId)) return *t;
  const DemoConversation* parent = conversation(m.conversationId);
  DemoConversation t;
  t.type = QStringLiteral("group");
  t.name = QStringLiteral("Комментарии");
  if (parent && !parent->name.isEmpty()) t.name += QStringLiteral(" · ") + parent->name;
  t.threadOfMessageId = m.id;
  if (parent) {
    t.avatarUrl = parent->avatarUrl;
    // The members are copied as they are at this moment, without titles. Those who join the parent
    // later are not added here, but canRead still admits them through the parent.
    for (const auto& member : parent->members) t.members.append(DemoMember{member.userId, member.role, {}});
  }
  DemoConversation& made = addConversation(std::move(t));
  // The link is written into m, so m has to be the stored message and not a copy; otherwise the
  // next call would create a second thread.
  m.threadId = made.id;
  m.hasComments = true;
  return made;
}

void ConversationStore::logAdmin(DemoConversation& c, const QString& action, qint64 actorId, qint64 targetId) {
  c.adminLog.append(DemoAdminLogEntry{action, actorId, targetId, QDateTime::currentDateTimeUtc()});
}

// --- views ---

QJsonObject ConversationStore::userJson(qint64 userId) const {
  const DemoUser* u = _state.user(userId);
  // An unknown id still gives a usable object, so views can embed authors without checking that
  // the account exists.
  if (!u) return QJsonObject{{"id", userId}, {"name", QStringLiteral("Удалённый аккаунт")}};
  QJsonObject o = u->toJson();
  if (!u->avatarPath.isEmpty()) o["avatar_url"] = absoluteUrl(u->avatarPath);
  return o;
}

QList<const DemoMessage*> ConversationStore::visibleMessages(const DemoConversation& c, qint64 viewerId,
                                                             qint64 topicId) const {
  // Clearing is per viewer: with a cleared mark of 55, messages up to 55 are left out for this
  // user and remain for the others. A topicId of 0 means all topics.
  const qint64 cleared = c.states.value(viewerId).clearedUpTo;
  QList<const DemoMessage*> list;
  list.reserve(c.messages.size());
  for (const auto& m : c.messages) {
    if (m->id <= cleared) continue;
    if (topicId && m->topicId != topicId) continue;
    list.append(m.get());
  }
  return list;
}

const DemoMessage* ConversationStore::lastVisible(const DemoConversation& c, qint64 viewerId, qint64 topicId) const {
  const qint64 cleared = c.states.value(viewerId).clearedUpTo;
  for (auto it = c.messages.crbegin(); it != c.messages.crend(); ++it) {
    // Ids fall on the way back, so the first cleared message means that every earlier one is
    // cleared too, and the search can end.
    if ((*it)->id <= cleared) return nullptr;
    if (topicId && (*it)->topicId != topicId) continue;
    return it->get();
  }
  return nullptr;
}

int ConversationStore::unreadCount(const DemoConversation& c, qint64 viewerId, qint64 topicId) const {
  const MemberState st = c.states.value(viewerId);
  // Whichever mark is further along counts: with 40 read and 55 cleared, counting starts after 55.
  // The loop runs from the newest message and stops at this floor, skipping the viewer's own
  // messages on the way.
  const qint64 floor = qMax(st.lastReadId, st.clearedUpTo);
  int n = 0;
  for (auto it = c.messages.crbegin(); it != c.messages.crend() && (*it)->id > floor; ++it) {
    if ((*it)->userId == viewerId) continue;
    if (topicId && (*it)->topicId != topicId) continue;
    ++n;
  }
  return n;
}

int ConversationStore::commentsCount(const DemoMessage& m) const {
  const DemoConversation* t = conversation(m.threadId);
  if (!t) return 0;
  int n = 0;
  // System messages in the thread are not comments and do not raise the number.
  for (const auto& x : t->messages)
    if (!x->isSystem()) ++n;
  return n;
}

QJsonObject ConversationStore::attachmentJson(const DemoAttachment& a) const {
  QJsonObject o{{"id", a.id}, {"kind", a.kind}, {"url", absoluteUrl(a.url)}};
  if (!a.thumbUrl.isEmpty()) o["thumb_url"] = absoluteUrl(a.thumbUrl);
  if (!a.originalName.isEmpty()) o["original_name"] = a.originalName;
  if (!a.mime.isEmpty()) o["mime"] = a.mime;
  // A negative size or duration leaves the key out, while 0 is a real value and is sent.
  if (a.size >= 0) o["size"] = a.size;
  if (a.duration >= 0) o["duration"] = a.duration;
  return o;
}

QJsonObject ConversationStore::pollJson(const DemoPoll& p, qint64 viewerId) const {
  QSet<qint64> voters;
  QJsonArray mine;
  QJsonArray options;
  const bool voted = p.hasVoted(viewerId);
  for (int i = 0; i < p.options.size(); ++i) {
    const DemoPollOption& opt = p.options[i];
    // The set counts people, not votes. If one user picks two options and another picks one, the
    // options show three votes in all and total_voters is 2.
    for (qint64 v : opt.voters) voters.insert(v);
    if (opt.voters.contains(viewerId)) mine.append(opt.id);
    QJsonObject o{{"id", opt.id}, {"text", opt.text}, {"votes", int(opt.voters.size())}};
    // Absent means unknown: revealed once the viewer voted or the poll closed.
    if (p.isQuiz && (voted || p.closed)) o["is_correct"] = i == p.correctOption;
    options.append(o);
  }
  return QJsonObject{{"id", p.id},
                     {"question", p.question},
                     {"allows_multiple", p.allowsMultiple},
                     {"is_quiz", p.isQuiz},
                     {"closed", p.closed},
                     {"total_voters", int(voters.size())},
                     {"voted", voted},
                     {"my_option_ids", mine},
                     {"options", options}};
}

// Builds the message as one viewer sees it: poll votes and "reacted" depend on viewerId. Most
// unset fields are left out, whereas parent_id and topic_id are present in every message and null
// when unset.
QJsonObject ConversationStore::messageJson(const DemoMessage& m, qint64 viewerId) const {
  QJsonObject o{{"id", m.id}, {"conversation_id", m.conversationId}, {"created_at", timeOrNull(m.createdAt)}};
  if (m.userId) o["user"] = userJson(m.userId);
  if (m.body) o["body"] = *m.body;
  if (m.quote) o["quote"] = *m.quote;
  if (m.editedAt.isValid()) o["edited_at"] = timeOrNull(m.editedAt);
  if (!m.event.isEmpty()) {
    o["event"] = m.event;
    o["event_payload"] = m.eventPayload;
  }
  o["is_forwarded"] = m.isForwarded;
  if (m.poll) o["poll"] = pollJson(*m.poll, viewerId);
  if (m.pinnedAt.isValid()) o["pinned_at"] = timeOrNull(m.pinnedAt);
  if (m.linkPreview) {
    QJsonObject p{{"url", m.linkPreview->url}, {"title", m.linkPreview->title}};
    if (!m.linkPreview->description.isEmpty()) p["description"] = m.linkPreview->description;
    if (!m.linkPreview->image.isEmpty()) p["image"] = absoluteUrl(m.linkPreview->image);
    o["link_preview"] = p;
  }
  if (m.contactUserId) o["contact"] = userJson(m.contactUserId);
  // The flag decides whether the key appears, so a message with an empty thread reports 0 and one
  // without comments has no key at all.
  if (m.hasComments) o["comments_count"] = commentsCount(m);
  QJsonArray attachments;
  for (const auto& a : m.attachments) attachments.append(attachmentJson(a));
  o["attachments"] = attachments;
  QJsonArray reactions;
  for (const auto& r : m.reactions) {
    if (r.users.isEmpty()) continue;
    reactions.append(QJsonObject{{"emoji", r.emoji}, {"count", int(r.users.size())}, {"reacted", r.users.contains(viewerId)}});
  }
  o["reactions"] = reactions;
  o["parent_id"] = m.parentId ? QJsonValue(m.parentId) : QJsonValue();
  o["topic_id"] = m.topicId ? QJsonValue(m.topicId) : QJsonValue();
  o["seq"] = m.id;
  return o;
}

QJsonArray ConversationStore::messagesJson(const QList<const DemoMessage*>& list, qint64 viewerId) const {
  QJsonArray a;
  for (const DemoMessage* m : list) a.append(messageJson(*m, viewerId));
  return a;
}

QJsonObject ConversationStore::conversationJson(const DemoConversation& c, qint64 viewerId) const {
  const MemberState st = c.states.value(viewerId);
  // 0 for groups, channels and saved messages. A nonzero value switches the name, avatar, read
  // mark and "other_member" below to the other person.
  const qint64 other = c.isPrivate() ? c.otherMemberOf(viewerId) : 0;
  QJsonObject o{{"id", c.id}, {"type", c.type}};
  if (c.isSaved) {
    o["name"] = QStringLiteral("Избранное");
  } else if (other) {
    const DemoUser* u = _state.user(other);
    o["name"] = u ? u->name : QStringLiteral("Удалённый аккаунт");
    if (u && !u->avatarPath.isEmpty()) o["avatar_url"] = absoluteUrl(u->avatarPath);
  } else {
    o["name"] = c.name;
    if (!c.avatarUrl.isEmpty()) o["avatar_url"] = absoluteUrl(c.avatarUrl);
  }
  if (!c.slug.isEmpty()) o["slug"] = c.slug;
  if (!c.description.isEmpty()) o["description"] = c.description;
  o["is_public"] = c.isPublic;
  // A non-member reading a public conversation has no meaningful read mark, so 0 is given instead
  // of counting the whole history.
  o["unread_count"] = c.isMember(viewerId) ? unreadCount(c, viewerId) : 0;
  o["is_muted"] = st.muted;
  o["pinned_at"] = timeOrNull(st.pinnedAt);
  o["archived_at"] = timeOrNull(st.archivedAt);
  // A draft of nothing but whitespace is left out; any other is sent untrimmed.
  if (!st.draft.trimmed().isEmpty()) o["draft"] = st.draft;
  if (other) {
    // The other member's read mark lets the viewer's side tell which messages have been read. It
    // is left out until it is above 0.
    const qint64 peerMark = c.states.value(other).lastReadId;
    if (peerMark > 0) o["peer_last_read_message_id"] = peerMark;
  }
  o["slow_mode_seconds"] = c.slowModeSeconds;
  o["auto_delete_seconds"] = c.autoDeleteSeconds;
  o["is_forum"] = c.isForum;
  if (const DemoMember* me = c.member(viewerId)) o["my_role"] = me->role;
  // Respects the viewer's cleared mark, so the key is missing after the history has been cleared,
  // even though others still have a last message.
  if (const DemoMessage* last = lastVisible(c, viewerId)) o["last_message"] = messageJson(*last, viewerId);
  if (other) o["other_member"] = userJson(other);
  o["has_active_call"] = c.hasActiveCall;
  return o;
}

QJsonObject ConversationStore::memberJson(const DemoConversation&, const DemoMember& m) const {
  QJsonObject o = userJson(m.userId);
  o["role"] = m.role;
  if (!m.title.isEmpty()) o["title"] = m.title;
  return o;
}

// The first match wins, in the order system, poll, text, contact, first attachment. A photo with a
// caption therefore shows the caption, while a blank body falls through to the photo label. A
// message with none of these gives an empty string.
QString ConversationStore::previewText(const DemoMessage& m) const {
  if (m.isSystem()) return QStringLiteral("Системное сообщение");
  if (m.poll) return QStringLiteral("📊 ") + m.poll->question;
  if (m.body && !m.body->trimmed().isEmpty()) return m.body->trimmed();
  if (m.contactUserId) return QStringLiteral("👤 Контакт");
  if (m.attachments.isEmpty()) return QString();
  const DemoAttachment& a = m.attachments.first();
  if (a.mime.startsWith(QLatin1String("video/"))) return QStringLiteral("📹 Видео");
  if (a.kind == QLatin1String("image")) return QStringLiteral("📷 Фото");
  if (a.kind == QLatin1String("voice")) return QStringLiteral("🎤 Голосовое сообщение");
  if (a.kind == QLatin1String("video_note")) return QStringLiteral("📹 Видеосообщение");
  if (a.kind == QLatin1String("sticker")) return QStringLiteral("🩵 Стикер");
  return QStringLiteral("📎 Файл");
}

QJsonObject ConversationStore::topicJson(const DemoConversation& c, const DemoTopic& t, qint64 viewerId) const {
  QJsonObject o{{"id", t.id},
                {"name", t.name},
                {"color", t.color},
                {"is_general", t.isGeneral},
                {"is_closed", t.isClosed},
                {"unread_count", unreadCount(c, viewerId, t.id)}};
  if (!t.emoji.isEmpty()) o["emoji"] = t.emoji;
  // A topic without visible messages gets none of the "last_" keys. The author is also left out
  // when the user is unknown.
  if (const DemoMessage* last = lastVisible(c, viewerId, t.id)) {
    o["last_posted_at"] = timeOrNull(last->createdAt);
    if (const DemoUser* u = _state.user(last->userId)) o["last_author"] = u->name;
    o["last_preview"] = previewText(*last);
  }
  return o;
}

// The folder does not know its own place, so the caller passes the position.
QJsonObject ConversationStore::folderJson(const DemoFolder& f, int position) const {
  QJsonArray ids;
  for (qint64 id : f.conversationIds) ids.append(id);
  return QJsonObject{{"id", f.id}, {"name", f.name}, {"conversation_ids", ids}, {"position", position}};
}

QJsonObject ConversationStore::adminLogJson(const DemoAdminLogEntry& e) const {
  QJsonObject o{{"action", e.action}, {"created_at", timeOrNull(e.createdAt)}};
  // An id of 0 means there is no such person, and the key is left out.
  if (e.actorId) o["actor"] = userJson(e.actorId);
  if (e.targetId) o["target"] = userJson(e.targetId);
  return o;
}

// The pointers lead into folders, so they must not be kept across changes to that container.
QList<DemoFolder*> ConversationStore::foldersOf(qint64 userId) {
  QList<DemoFolder*> list;
  for (auto& f : folders)
    if (f.ownerId == userId) list.append(&f);
  return list;
}

DemoFolder* ConversationStore::folder(qint64 id) {
  for (auto& f : folders)
    if (f.id == id) return &f;
  return nullptr;
}

QString ConversationStore::storeFile(const QString& fileName, const QByteArray& contentType, const QByteArray& data) {
  // The key is ours; the name after it only makes the address readable.
  QString safe;
  // Letters of any alphabet stay, other signs become underscores: "мой отчёт (1).pdf" turns into
  // "мой_отчёт__1_.pdf". The loop after this removes double dots until none are left.
  for (QChar ch : fileName) safe += (ch.isLetterOrNumber() || ch == u'.' || ch == u'-' || ch == u'_') ? ch : u'_';
  while (safe.contains(QLatin1String(".."))) safe.replace(QLatin1String(".."), QLatin1String("_"));
  // Keeps the name from being empty or starting with a dot: ".env" becomes "file.env".
  if (safe.isEmpty() || safe.startsWith(u'.')) safe.prepend(QStringLiteral("file"));
  // The fresh number keeps two uploads with the same name apart, and the name is cut to 80
  // characters.
  const QString key = QString::number(_state.nextId()) + u'-' + safe.left(80);
  files.insert(key, DemoFile{contentType, data});
  // The map holds the plain key while the address carries the percent-encoded one, so a lookup has
  // to use the decoded form.
  return QStringLiteral("/media/files/") + QString::fromLatin1(QUrl::toPercentEncoding(key));
}

// --- broadcasting ---

void broadcastToConversation(LocalService& service, qint64 conversationId, const QString& name,
                             const QJsonObject& data) {
  // Without a realtime server the event is dropped silently and the caller carries on. The channel
  // name has to match the prefix that mayJoin in the realtime routes accepts.
  if (RealtimeServer* r = RealtimeServer::of(service))
    r->broadcastEvent(QStringLiteral("private-conversation.%1").arg(conversationId), name, data);
}

void broadcastToUser(LocalService& service, qint64 userId, const QString& name, const QJsonObject& data) {
  if (RealtimeServer* r = RealtimeServer::of(service))
    r->broadcastEvent(QStringLiteral("private-user.%1").arg(userId), name, data);
}

namespace {

// Sends the event to the conversation's channel and then to each member's own channel, which
// reaches members who do not have the conversation open. A client listening on both receives it
// twice.
void toMembers(LocalService& service, qint64 conversationId, const QString& name, const QJsonObject& data,
               const QList<qint64>& extraUsers) {
  broadcastToConversation(service, conversationId, name, data);
  QSet<qint64> sent;
  if (const DemoConversation* c = service.state().conversations.conversation(conversationId)) {
    for (const auto& m : c->members) {
      sent.insert(m.userId);
      broadcastToUser(service, m.userId, name, data);
    }
  }
  // Extra users are people outside the member list; the set keeps one who is also a member from
  // being sent the event again. If the conversation is gone, they are the only users addressed
  // directly.
  for (qint64 u : extraUsers)
    if (!sent.contains(u)) broadcastToUser(service, u, name, data);
}

// Events carry ids without content, because messageJson gives a different result for each viewer.
QJsonObject idData(qint64 id, qint64 conversationId) {
  return QJsonObject{{"id", id}, {"conversation_id", conversationId}};
}

}  // namespace

// Call this after addMessage, so that the comment count is already up to date when the parent's
// update goes out. The new message is announced first.
void messageCreated(LocalService& service, const DemoMessage& m, const QList<qint64>& extraUsers) {
  toMembers(service, m.conversationId, QStringLiteral("MessageSent"), idData(m.id, m.conversationId), extraUsers);
  // A comment changes its parent's count.
  ConversationStore& store = service.state().conversations;
  if (const DemoConversation* c = store.conversation(m.conversationId); c && c->threadOfMessageId) {
    // messageChanged announces only this parent and does not climb any further.
    if (const DemoMessage* parent = store.message(c->threadOfMessageId)) messageChanged(service, *parent);
  }
}

void messageChanged(LocalService& service, const DemoMessage& m) {
  toMembers(service, m.conversationId, QStringLiteral("MessageUpdated"), idData(m.id, m.conversationId), {});
}

// Takes ids instead of a message, so it can be called once removeMessage has destroyed the record.
void messageRemoved(LocalService& service, qint64 messageId, qint64 conversationId) {
  toMembers(service, conversationId, QStringLiteral("MessageDeleted"), idData(messageId, conversationId), {});
}

}  // namespace local_service
