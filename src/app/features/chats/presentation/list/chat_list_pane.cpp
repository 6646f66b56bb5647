/*
 * Decides which view the chat list's pane shows and fills the three row models behind it. Signals
 * of the sign-in state, the chats, the archive, the folders and the search lead to update(), which
 * reads the whole state afresh and announces a different outcome with one viewChanged.
 * followSession() first swaps the session's archive and folders and empties the models. Taps go
 * back to ChatsFeature by conversation id; for a person, runOpenUser() gets the private chat
 * first.
 */
#include "features/chats/presentation/list/chat_list_pane.h"

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/display_text.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/data/chats_repository.h"
#include "features/chats/presentation/list/chat_list_filter.h"

namespace zelvo {

namespace {

// Empty unless the state is authenticated and also holds a user; update() then hands the models no
// id.
std::optional<qint64> signedInUserId() {
  ProviderContainer* container = appContainer();
  if (!container) return std::nullopt;
  const AuthState& state = container->read(authControllerProvider).state();
  if (state.status != AuthStatus::Authenticated || !state.user) return std::nullopt;
  return state.user->id;
}

QString archivedFilter() { return QStringLiteral("archived"); }

}  // namespace

ChatListPane::ChatListPane(QObject* parent) : QObject(parent) {
  _searchModel.setDividers(false);
  if (ProviderContainer* container = appContainer())
    connect(&container->read(authControllerProvider), &AuthController::stateChanged, this, &ChatListPane::update);
}

ChatListPane::~ChatListPane() { watchArchive(false); }

void ChatListPane::setChats(ChatsFeature* chats) {
  if (_chats == chats) return;
  // Cuts every connection from the old object to this pane, or its later signals would still run
  // update() here.
  if (_chats) disconnect(_chats, nullptr, this, nullptr);
  _chats = chats;
  if (chats) {
    connect(chats, &ChatsFeature::stateChanged, this, &ChatListPane::update);
    connect(chats, &ChatsFeature::filterChanged, this, &ChatListPane::update);
    connect(chats, &ChatsFeature::selectionChanged, this, &ChatListPane::update);
    connect(chats, &ChatsFeature::sessionChanged, this, &ChatListPane::followSession);
  }
  followSession();
  emit chatsChanged();
}

void ChatListPane::setSearch(SearchModule* search) {
  if (_search == search) return;
  if (_search) disconnect(_search, nullptr, this, nullptr);
  _search = search;
  if (search) connect(search, &SearchModule::resultsChanged, this, &ChatListPane::update);
  update();
  emit searchChanged();
}

void ChatListPane::setContext(QQuickItem* item) {
  if (_context == item) return;
  _context = item;
  emit contextChanged();
}

void ChatListPane::setTwoColumn(bool on) {
  if (_twoColumn == on) return;
  _twoColumn = on;
  update();
  emit twoColumnChanged();
}

// The session's archive and folders are new objects after a sign-in.
void ChatListPane::followSession() {
  // Has to come before _archive is replaced: unwatch() must reach the archive that was watched,
  // and the cleared flag lets update() watch the new one.
  watchArchive(false);
  if (_archive) disconnect(_archive, nullptr, this, nullptr);
  if (_folders) disconnect(_folders, nullptr, this, nullptr);
  _archive = _chats ? _chats->archived() : nullptr;
  _folders = _chats ? _chats->folders() : nullptr;
  if (_archive) connect(_archive, &ArchivedChats::stateChanged, this, &ChatListPane::update);
  if (_folders) connect(_folders, &ChatFolders::changed, this, &ChatListPane::update);
  // Nothing of the last user's lists stays.
  _model.setConversations({});
  _archiveModel.setConversations({});
  _searchModel.setConversations({});
  // Back to the state before a first result: an error view of the last session is not carried over
  // by the retry rule in update(), and a reload failure is told anew.
  _resolved = false;
  _failureShown = false;
  update();
}

// Keeps watch() and unwatch() paired. update() calls this on every run, so the early return stops
// a second watch(). Without an archive the flag stays false, and a later call can still start the
// watch.
void ChatListPane::watchArchive(bool on) {
  if (on == _archiveWatched) return;
  _archiveWatched = on && _archive;
  if (!_archive) return;
  if (_archiveWatched) _archive->watch();
  else _archive->unwatch();
}

void ChatListPane::update() {
  const std::optional<qint64> me = signedInUserId();
  // The id goes in before any setConversations() below, because the models compute their tiles
  // with it.
  _model.setMyId(me);
  _archiveModel.setMyId(me);
  _searchModel.setMyId(me);

  const QString filter = _chats ? _chats->filter() : QStringLiteral("all");
  const ChatsState state = _chats ? _chats->state() : ChatsState();
  const bool searching = _search && _search->searching();

  QString view;
  // The error text and the search view start from their present values, so a path that decides
  // nothing about them leaves them unchanged.
  QString error = _errorText;
  QString searchView = _searchView;

  // The search's rows follow its query object, which is replaced per text.
  SearchQuery* query = searching ? _search->results() : nullptr;
  if (query != _query) {
    // An answer that still arrives for the earlier text no longer triggers update().
    if (_query) disconnect(_query, nullptr, this, nullptr);
    _query = query;
    if (query) connect(query, &SearchQuery::changed, this, &ChatListPane::update);
  }

  if (state.hasLoaded) {
    _resolved = true;
    // While the failure stays in the state, further runs find _failureShown set and keep quiet. A
    // state without an error arms the signal again, so the next failed reload is told too.
    if (state.hasError() && !_failureShown) {
      _failureShown = true;
      emit reloadFailed(ServiceText::forDisplay(state.errorText));
    } else if (!state.hasError()) {
      _failureShown = false;
    }
  }

  if (searching) {
    view = QStringLiteral("search");
    if (!query || query->loading()) searchView = QStringLiteral("loading");
    else if (query->failed()) searchView = QStringLiteral("error");
    else if (query->empty()) searchView = QStringLiteral("empty");
    else searchView = QStringLiteral("results");
    // The rows are emptied while the query loads or has failed, so results of an earlier text do
    // not linger in the model.
    _searchModel.setConversations(query && !query->loading() && !query->failed() ? query->results().conversations
                                                                                  : QList<Conversation>{});
  }

  if (!state.hasLoaded) {
    if (state.hasError()) {
      // A failed first load counts as a result. That is what lets the retry branch below recognise
      // the error view and keep it.
      _resolved = true;
      error = ServiceText::forDisplay(state.errorText);
      if (!searching) view = QStringLiteral("error");
    } else if (!searching) {
      // A retry keeps the error on screen until its result arrives.
      view = _resolved && _view == QLatin1String("error") ? QStringLiteral("error") : QStringLiteral("loading");
    }
    watchArchive(false);
  } else {
    error.clear();
    const bool archive = filter == archivedFilter();
    // The watch lasts only while the archive itself is on screen; a search on top of it ends the
    // watch, though the rows are still taken from its state below.
    watchArchive(archive && !searching);
    if (archive && _archive) {
      const ChatsState a = _archive->state();
      _archiveModel.setConversations(a.conversations);
      if (!searching) {
        // hasLoaded is asked before hasError, so an archive that has loaded once keeps its rows
        // when a reload fails.
        if (a.hasLoaded) view = a.conversations.isEmpty() ? QStringLiteral("archiveEmpty") : QStringLiteral("archive");
        else view = a.hasError() ? QStringLiteral("archiveError") : QStringLiteral("archiveLoading");
      }
    } else if (!archive) {
      const QList<ChatFolder> folders = _folders ? _folders->list() : QList<ChatFolder>{};
      const QList<Conversation> visible = ChatListFilter::visible(state.conversations, filter, folders);
      // Filled during a search as well, so the list is ready when the search ends. Under the
      // archived filter this branch is skipped and the model keeps its last rows.
      _model.setConversations(visible);
      if (!searching) view = visible.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
    } else if (!searching) {
      view = QStringLiteral("archiveLoading");
    }
  }

  const qint64 selected = _twoColumn && _chats ? qint64(_chats->selectedConversationId()) : 0;
  _model.setSelectedId(selected);

  const QString key = searching ? QStringLiteral("search") : QStringLiteral("filter:") + filter;
  // All four values are stored before their shared signal, so a handler never reads a mix of old
  // and new. With the filter "archived" the key is "filter:archived"; during a search it is
  // "search" whatever the filter.
  if (view != _view || error != _errorText || key != _contentKey || searchView != _searchView) {
    _view = view;
    _errorText = error;
    _contentKey = key;
    _searchView = searchView;
    emit viewChanged();
  }
}

void ChatListPane::open(qint64 id) {
  if (_chats) _chats->openConversationById(QVariant(double(id)), _context);
}

void ChatListPane::openRow(double conversationId) {
  if (!_chats) return;
  _chats->markReadLocally(QVariant(conversationId));
  open(qint64(conversationId));
}

void ChatListPane::openSearchRow(double conversationId) { open(qint64(conversationId)); }

void ChatListPane::openUser(double userId) { runOpenUser(qint64(userId), false); }

void ChatListPane::openChatWith(double userId) { runOpenUser(qint64(userId), true); }

// The callers drop the returned task, so failures are caught here and reported through openFailed.
// The pane can be destroyed while openPrivate() is awaited, hence the QPointer taken beforehand
// and tested before any member is touched again.
QCoro::Task<void> ChatListPane::runOpenUser(qint64 userId, bool leaveContacts) {
  QPointer<ChatListPane> self(this);
  ProviderContainer* container = appContainer();
  if (!container) co_return;
  try {
    auto repository = container->readShared(chatsRepositoryProvider);
    const Conversation conversation = co_await repository->openPrivate(userId);
    if (!self) co_return;
    if (leaveContacts && _search) _search->setContactsMode(false);
    open(conversation.id);
  } catch (const ApiException& e) {
    if (self) emit self->openFailed(ServiceText::forDisplay(e.message()));
  } catch (...) {
    if (self) emit self->openFailed(QString::fromUtf8(kOpenChatFailed));
  }
}

void ChatListPane::refresh() {
  if (_chats) _chats->refresh();
  // Pulled in the archive: the archive reloads too.
  if (_archiveWatched && _archive) _archive->invalidate();
}

void ChatListPane::retry() {
  if (_chats) _chats->retry();
}

}  // namespace zelvo
