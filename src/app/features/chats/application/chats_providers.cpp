/*
 * Defines the session's archive, folder, filter and selection objects and the providers that
 * create them. The archive and the folders load through coroutines that follow one pattern: each
 * request carries a generation number, and its reply is applied only if the object still lives and
 * no newer number has been given out. Listeners are signalled after the new state is in place.
 */
#include "features/chats/application/chats_providers.h"

#include <QPointer>

#include "features/chats/data/chats_repository.h"
#include "features/chats/data/folders_repository.h"

namespace zelvo {

const Provider<ArchivedChats> archivedChatsProvider{
    "archivedChatsProvider", ProviderScope::Session,
    [](ProviderContainer& c) { return std::make_shared<ArchivedChats>(c.readShared(chatsRepositoryProvider)); }};

const Provider<ChatFolders> foldersProvider{
    "foldersProvider", ProviderScope::Session,
    [](ProviderContainer& c) { return std::make_shared<ChatFolders>(c.readShared(foldersRepositoryProvider)); }};

const Provider<ChatsFilter> chatsFilterProvider{"chatsFilterProvider", ProviderScope::Session,
                                                [](ProviderContainer&) { return std::make_shared<ChatsFilter>(); }};

const Provider<SelectedConversation> selectedConversationProvider{
    "selectedConversationProvider", ProviderScope::Session,
    [](ProviderContainer&) { return std::make_shared<SelectedConversation>(); }};

// ArchivedChats

ArchivedChats::ArchivedChats(std::shared_ptr<ChatsRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {}

ArchivedChats::~ArchivedChats() = default;

void ArchivedChats::watch() {
  ++_watchers;
  emit watchersChanged();
  // Only the step from 0 to 1 loads; a second watcher shares the list already held or on its way.
  if (_watchers == 1) load(++_generation);
}

void ArchivedChats::unwatch() {
  // A surplus call must not take the count below zero: from -1 the next watch() would reach 0, not
  // 1, and load nothing.
  if (_watchers == 0) return;
  --_watchers;
  emit watchersChanged();
  if (_watchers > 0) return;
  // Released: the next watcher loads afresh.
  ++_generation;
  // The raised generation also makes a reply still under way stale, so it can't refill the
  // released list.
  _state = ChatsState();
  emit stateChanged();
}

void ArchivedChats::invalidate() {
  // The present list stays visible until the reply comes, as the state is not set back to loading.
  if (_watchers > 0) load(++_generation);
}

void ArchivedChats::markReadLocally(qint64 conversationId) {
  if (!_state.hasLoaded || !_state.find(conversationId)) return;
  ChatsState next = _state;
  for (Conversation& c : next.conversations)
    if (c.id == conversationId) c.unreadCount = 0;
  _state = std::move(next);
  emit stateChanged();
}

QCoro::Task<void> ArchivedChats::load(quint64 generation) {
  // The object may be destroyed while the request is awaited, so self is tested before any member
  // is touched. The local repository pointer keeps the repository alive for the call.
  QPointer<ArchivedChats> self(this);
  auto repository = _repository;
  std::optional<QList<Conversation>> list;
  std::optional<ApiException> apiError;
  try {
    list = co_await repository->list(true);
  } catch (const ApiException& e) {
    apiError = e;
  } catch (...) {
  }
  // If load 1 is still waiting when invalidate() starts load 2, reply 1 finds 1 != 2 and is
  // dropped, whichever arrives first.
  if (!self || self->_generation != generation) co_return;
  // A failure changes only the status and error fields of this copy, so conversations loaded
  // earlier remain. Success starts from a fresh state, which clears an old error.
  ChatsState next = _state;
  if (list) {
    next = ChatsState();
    next.status = ChatsStatus::Data;
    next.conversations = std::move(*list);
    next.hasLoaded = true;
  } else {
    next.status = ChatsStatus::Error;
    next.apiError = apiError;
    next.errorText = apiError ? apiError->message() : ApiException::genericText();
  }
  _state = std::move(next);
  emit stateChanged();
}

// ChatFolders

ChatFolders::ChatFolders(std::shared_ptr<FoldersRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {
  load(++_generation);
}

ChatFolders::~ChatFolders() = default;

QString ChatFolders::status() const {
  switch (_status) {
    case ChatsStatus::Loading: return QStringLiteral("loading");
    case ChatsStatus::Data: return QStringLiteral("data");
    case ChatsStatus::Error: return QStringLiteral("error");
  }
  return {};
}

QVariantList ChatFolders::folderList() const {
  QVariantList out;
  out.reserve(_folders.size());
  for (const ChatFolder& f : _folders) out.append(QVariant::fromValue(f));
  return out;
}

std::optional<ChatFolder> ChatFolders::find(qint64 folderId) const {
  // Returns a copy, which stays valid when a reload replaces the list.
  for (const ChatFolder& f : _folders)
    if (f.id == folderId) return f;
  return std::nullopt;
}

void ChatFolders::invalidate() { load(++_generation); }

QCoro::Task<void> ChatFolders::load(quint64 generation) {
  QPointer<ChatFolders> self(this);
  auto repository = _repository;
  std::optional<QList<ChatFolder>> list;
  try {
    list = co_await repository->list();
  } catch (...) {
    // No folder chips; nothing else shows.
  }
  if (!self || self->_generation != generation) co_return;
  // Unlike the archive, a failed reload empties the list held before.
  _status = list ? ChatsStatus::Data : ChatsStatus::Error;
  _folders = list ? std::move(*list) : QList<ChatFolder>();
  emit changed();
}

// ChatsFilter

std::optional<qint64> ChatsFilter::folderId() const {
  if (!_value.startsWith(QLatin1String("folder:"))) return std::nullopt;
  bool ok = false;
  // The prefix has 7 characters: "folder:12" leaves "12" and gives 12, while "folder:" or
  // "folder:abc" fails to parse and gives none.
  const qint64 id = _value.mid(7).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

}  // namespace zelvo
