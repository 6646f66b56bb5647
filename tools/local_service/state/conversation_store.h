#pragma once

// The service's conversations and messages, held in memory.
//
// How an area adds a message and tells the clients:
//
//   ConversationStore& store = service.state().conversations;
//   DemoMessage m;
//   m.conversationId = cid;
//   m.userId = author;                    // 0: no author (system)
//   m.body = text;                        // or attachments, poll, event…
//   DemoMessage& saved = store.addMessage(std::move(m));   // id and created_at filled in
//   messageCreated(service, saved);       // MessageSent on the conversation and every member
//   return HttpResponse::data(store.messageJson(saved, viewerId));
//
// (messaging::post in messaging.h does the middle two in one.) The
// conversation must exist; check canRead / canPost first.
//
// After changing a message in place, call messageChanged(service, m); after
// store.removeMessage(id), messageRemoved(service, id, cid). Every JSON view is
// built for one viewer (unread counts, "reacted", "my_role", the other member
// of a private chat…). Ids of every kind come from State::nextId, so message
// ids rise service-wide. Membership changes go through addMember/removeMember,
// which keep State::conversationMembers (the channel authorisation) in step.
//
// Conversations and messages keep their addresses for the store's lifetime
// (a removed message lives on while someone holds it).
//
// Media of the demo data is addressed as "/media/…" paths; the views turn them
// into absolute addresses on the service's own origin.

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace local_service {

class State;
class LocalService;

struct DemoAttachment {
  qint64 id = 0;
  QString kind;          // "image", "file", "video", "voice", "video_note", "sticker"
  QString url;           // "/media/…" or absolute
  QString thumbUrl;      // images
  QString originalName;
  QString mime;
  qint64 size = -1;      // < 0: unknown
  int duration = -1;     // seconds; < 0: unknown
};

struct DemoLinkPreview {
  QString url;
  QString title;
  QString description;
  QString image;
};

struct DemoPollOption {
  qint64 id = 0;
  QString text;
  QList<qint64> voters;  // in voting order
};

struct DemoPoll {
  qint64 id = 0;
  QString question;
  bool allowsMultiple = false;
  bool isQuiz = false;
  bool closed = false;
  int correctOption = -1;  // quiz: index into options
  QList<DemoPollOption> options;

  bool hasVoted(qint64 userId) const;
};

struct DemoReaction {
  QString emoji;
  QList<qint64> users;  // in order of reacting
};

struct DemoMessage {
  qint64 id = 0;
  qint64 conversationId = 0;
  qint64 userId = 0;  // 0: no author
  std::optional<QString> body;
  std::optional<QString> quote;
  QDateTime createdAt;
  QDateTime editedAt;
  QString event;  // system event name; empty for an ordinary message
  QJsonObject eventPayload;
  bool isForwarded = false;
  std::optional<DemoPoll> poll;
  QDateTime pinnedAt;
  std::optional<DemoLinkPreview> linkPreview;
  qint64 contactUserId = 0;
  qint64 parentId = 0;
  qint64 topicId = 0;
  qint64 stickerId = 0;
  // Channel posts and the like carry a comments button; its thread is made on first use.
  bool hasComments = false;
  qint64 threadId = 0;
  QList<DemoAttachment> attachments;
  QList<DemoReaction> reactions;

  bool isSystem() const { return !event.isEmpty(); }
};

struct DemoMember {
  qint64 userId = 0;
  QString role = QStringLiteral("member");  // "owner", "admin", "member"
  QString title;
};

// One member's own view of a conversation.
struct MemberState {
  bool muted = false;
  QDateTime pinnedAt;
  QDateTime archivedAt;
  bool hidden = false;     // deleted from this user's list (private chats)
  qint64 clearedUpTo = 0;  // messages up to this id are hidden for this user
  QString draft;
  qint64 lastReadId = 0;
};

struct DemoTopic {
  qint64 id = 0;
  QString name;
  QString emoji;
  int color = 0;
  bool isGeneral = false;
  bool isClosed = false;
};

struct DemoAdminLogEntry {
  QString action;
  qint64 actorId = 0;
  qint64 targetId = 0;  // 0: none
  QDateTime createdAt;
};

struct DemoConversation {
  qint64 id = 0;
  QString type = QStringLiteral("group");  // "private", "group", "channel"
  QString name;                            // groups and channels; private chats show the other member
  QString slug;
  QString description;
  bool isPublic = false;
  QString avatarUrl;
  bool isForum = false;
  int slowModeSeconds = 0;
  int autoDeleteSeconds = 0;
  bool hasActiveCall = false;
  QDateTime createdAt;             // last activity while it has no messages
  bool isSaved = false;            // a user's "Избранное": private, one member, no other_member
  qint64 threadOfMessageId = 0;    // the comment thread of that message
  QString inviteToken;             // for POST /join/{token}
  QList<DemoMember> members;
  QHash<qint64, MemberState> states;  // per member (and former member)
  // Ascending ids. Shared pointers: a message stays where it is while others
  // come and go, so a handler may hold one across addMessage.
  QList<std::shared_ptr<DemoMessage>> messages;
  QList<DemoTopic> topics;            // forums: the general topic first
  QList<DemoAdminLogEntry> adminLog;  // oldest first

  bool isPrivate() const { return type == QLatin1String("private"); }
  bool isMember(qint64 userId) const;
  const DemoMember* member(qint64 userId) const;
  // Private chats: the member who is not userId (0 for saved messages).
  qint64 otherMemberOf(qint64 userId) const;
  qint64 lastMessageId() const { return messages.isEmpty() ? 0 : messages.last()->id; }
  QDateTime lastActivity() const;
  qint64 generalTopicId() const;
  const DemoTopic* topic(qint64 topicId) const;
  DemoTopic* topic(qint64 topicId);
  bool isAdmin(qint64 userId) const;  // owner or admin
};

struct DemoFolder {
  qint64 id = 0;
  qint64 ownerId = 0;
  QString name;
  QList<qint64> conversationIds;
};

// A file served under "/media/files/<key>".
struct DemoFile {
  QByteArray contentType;
  QByteArray data;
};

struct DemoScheduled {
  qint64 id = 0;
  qint64 conversationId = 0;
  qint64 userId = 0;
  QString body;
  QDateTime scheduledAt;
};

class ConversationStore {
 public:
  explicit ConversationStore(State& state);
  const State& state() const { return _state; }

  // The origin media paths are made absolute with ("http://127.0.0.1:<port>").
  void setOrigin(std::function<QString()> origin) { _origin = std::move(origin); }
  QString absoluteUrl(const QString& url) const;

  // --- lookup ---
  DemoConversation* conversation(qint64 id);
  const DemoConversation* conversation(qint64 id) const;
  DemoMessage* message(qint64 id);
  const DemoMessage* message(qint64 id) const;
  DemoConversation* bySlug(const QString& slug);  // case-insensitive, public ones only
  DemoConversation* byInviteToken(const QString& token);
  DemoConversation* privateBetween(qint64 a, qint64 b);
  DemoConversation* savedOf(qint64 userId);
  DemoTopic* topic(qint64 topicId, DemoConversation** owner = nullptr);
  QList<qint64> conversationIds() const { return _order; }

  // The user's list: not hidden; archived ones only with archived = true.
  // Pinned first (newest pin first), then by last activity, newest first.
  QList<const DemoConversation*> listFor(qint64 userId, bool archived) const;

  // Members, and readers of public groups and channels.
  bool canRead(const DemoConversation& c, qint64 userId) const;
  // Channels: owners and admins only; closed topics likewise.
  bool canPost(const DemoConversation& c, qint64 userId, qint64 topicId) const;

  // --- changes ---
  // Takes an id when it has none; keeps the channel authorisation in step.
  DemoConversation& addConversation(DemoConversation c);
  DemoConversation& ensureSaved(qint64 userId);
  DemoConversation& ensurePrivate(qint64 a, qint64 b);
  void addMember(DemoConversation& c, qint64 userId, const QString& role = QStringLiteral("member"));
  void removeMember(DemoConversation& c, qint64 userId);
  // Takes the next id; created_at now unless set; in a forum without a topic,
  // the general one. A new message of a user shows the conversation again in
  // the lists of members who deleted it, and the author has read it.
  DemoMessage& addMessage(DemoMessage m);
  // A system message by actor (0: none) with that event.
  DemoMessage& addSystemMessage(qint64 conversationId, qint64 actorId, const QString& event,
                                const QJsonObject& payload = {});
  bool removeMessage(qint64 messageId);
  // Adds the user's reaction, or takes it away. False when nothing changed.
  bool setReaction(DemoMessage& m, qint64 userId, const QString& emoji, bool on);
  // Raises the read mark (never lowers it); returns the mark now held.
  qint64 markRead(DemoConversation& c, qint64 userId, qint64 messageId);
  // The comment thread of a message, made on first use.
  DemoConversation& ensureThread(DemoMessage& m);
  void logAdmin(DemoConversation& c, const QString& action, qint64 actorId, qint64 targetId = 0);

  // --- per-viewer views (service-api.md section 18) ---
  QJsonObject userJson(qint64 userId) const;  // null members get a stand-in
  QJsonObject conversationJson(const DemoConversation& c, qint64 viewerId) const;
  QJsonObject messageJson(const DemoMessage& m, qint64 viewerId) const;
  QJsonObject attachmentJson(const DemoAttachment& a) const;
  QJsonObject pollJson(const DemoPoll& p, qint64 viewerId) const;
  QJsonObject memberJson(const DemoConversation& c, const DemoMember& m) const;
  QJsonObject topicJson(const DemoConversation& c, const DemoTopic& t, qint64 viewerId) const;
  QJsonObject folderJson(const DemoFolder& f, int position) const;
  QJsonObject adminLogJson(const DemoAdminLogEntry& e) const;
  QJsonArray messagesJson(const QList<const DemoMessage*>& list, qint64 viewerId) const;

  // Messages the viewer sees (not cleared by them), in ascending ids.
  QList<const DemoMessage*> visibleMessages(const DemoConversation& c, qint64 viewerId, qint64 topicId = 0) const;
  const DemoMessage* lastVisible(const DemoConversation& c, qint64 viewerId, qint64 topicId = 0) const;
  int unreadCount(const DemoConversation& c, qint64 viewerId, qint64 topicId = 0) const;
  // Messages of the thread of m (0 when it has none yet).
  int commentsCount(const DemoMessage& m) const;

  // --- folders and scheduled posts ---
  QList<DemoFolder> folders;  // every user's, in creation order
  QList<DemoFolder*> foldersOf(qint64 userId);
  DemoFolder* folder(qint64 id);
  QList<DemoScheduled> scheduled;
  QHash<QString, DemoFile> files;  // key → file
  // Stores the bytes; returns the "/media/files/<key>" path.
  QString storeFile(const QString& fileName, const QByteArray& contentType, const QByteArray& data);

  // The one-line text of a message, as the chat list words it.
  QString previewText(const DemoMessage& m) const;

  // --- demo data ---
  void seedDemo();
  // Extra private and group chats for the main demo user (benchmarks); each
  // gets a few messages. Returns the ids made.
  QList<qint64> seedExtraConversations(int count, qint64 userId = 1);

  // A tiny generated PNG (a coloured square) for demo pictures and avatars.
  static QByteArray demoPng(quint32 rgb, int size = 48);

 private:
  int indexOfMessage(const DemoConversation& c, qint64 messageId) const;

  State& _state;
  std::function<QString()> _origin;
  std::map<qint64, std::unique_ptr<DemoConversation>> _conversations;  // stable addresses
  QList<qint64> _order;                      // creation order
  QHash<qint64, qint64> _messageConversation;  // message id → conversation id
};

// --- broadcasting (service-api.md section 17), through the realtime server ---
// "<name>" on "private-conversation.<id>".
void broadcastToConversation(LocalService& service, qint64 conversationId, const QString& name,
                             const QJsonObject& data = {});
// "<name>" on "private-user.<id>".
void broadcastToUser(LocalService& service, qint64 userId, const QString& name, const QJsonObject& data = {});
// MessageSent / MessageUpdated on the conversation and each member's user
// channel; extraUsers also get it (a member just removed).
void messageCreated(LocalService& service, const DemoMessage& m, const QList<qint64>& extraUsers = {});
void messageChanged(LocalService& service, const DemoMessage& m);
void messageRemoved(LocalService& service, qint64 messageId, qint64 conversationId);

}  // namespace local_service
