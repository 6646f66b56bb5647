/*
 * Drives a search page from typed text to displayed rows. Each edit cancels the pending timer and
 * takes a new generation; when the timer fires, the search runs as a coroutine and its reply is
 * applied only if that generation is still current. Opening a row pushes a chat page, for a person
 * after resolving the private conversation.
 */
#include "features/search/presentation/search_screen_state.h"

#include <QPointer>

#include "core/models/json_fields.h"
#include "core/navigation/router.h"
#include "core/providers/app_container.h"
#include "core/providers/private_chats.h"
#include "features/search/application/search_timers.h"
#include "features/search/data/search_repository.h"

namespace zelvo {

namespace {

QString chatPath(qint64 id) { return QStringLiteral("/chats/") + QString::number(id); }

}  // namespace

SearchScreenState::SearchScreenState(QObject* parent) : QObject(parent) {
  if (ProviderContainer* c = container()) _debounce = c->read(searchTimersProvider).createTimer();
}

SearchScreenState::~SearchScreenState() {
  if (_debounce) _debounce->cancel();
}

ProviderContainer* SearchScreenState::container() const {
    return appContainer();
}

void SearchScreenState::textChanged(const QString& text) {
  if (_debounce) _debounce->cancel();
  // Cancelling the timer cannot stop a request already sent; the new number makes its reply stale.
  // If "an" went out as 1 and "ann" became 2, the late reply to 1 is dropped.
  const quint64 generation = ++_generation;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    _results.reset();
    _model.clear();
    _loading = false;
    emit changed();
    return;
  }
  // Loading starts with the first edit, before the debounce ends, and later edits while it is set
  // emit nothing more.
  if (!_loading) {
    _loading = true;
    emit changed();
  }
  if (!_debounce) return;
  QPointer<SearchScreenState> self(this);
  _debounce->start(std::chrono::milliseconds(kDebounceMs), [self, trimmed, generation] {
    if (self) self->_search(trimmed, generation);
  });
}

QCoro::Task<void> SearchScreenState::_search(QString text, quint64 generation) {
  QPointer<SearchScreenState> self(this);
  ProviderContainer* c = container();
  if (!c) co_return;
  std::shared_ptr<SearchRepository> repository = c->readShared(searchRepositoryProvider);
  std::optional<SearchResults> results;
  try {
    results = co_await repository->search(text);
  } catch (...) {
    results.reset();
  }
  // The page may be gone after the wait, so self is tested before any member is read.
  if (!self || generation != _generation) co_return;
  if (results) {
    _results = std::move(results);
    _model.setResults(*_results);
  }
  _loading = false;
  emit changed();
}

void SearchScreenState::openConversation(const QVariant& conversationId) {
  const std::optional<qint64> id = json::asId(conversationId);
  ProviderContainer* c = container();
  if (!id || !c) return;
  c->read(routerProvider).push(chatPath(*id));
}

void SearchScreenState::openUser(const QVariant& userId) {
  if (const std::optional<qint64> id = json::asId(userId)) _openUser(*id);
}

QCoro::Task<void> SearchScreenState::_openUser(qint64 userId) {
  QPointer<SearchScreenState> self(this);
  ProviderContainer* c = container();
  if (!c) co_return;
  std::shared_ptr<PrivateChats> chats = c->readShared(privateChatsProvider);
  std::optional<qint64> conversationId;
  try {
    // The route needs a conversation id, so the user id is exchanged for one first.
    conversationId = (co_await chats->openPrivate(userId)).id;
  } catch (...) {
    // Silent on this page.
    conversationId.reset();
  }
  if (!self || !conversationId) co_return;
  c->read(routerProvider).push(chatPath(*conversationId));
}

}  // namespace zelvo
