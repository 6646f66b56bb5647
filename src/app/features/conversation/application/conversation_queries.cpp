#include "features/conversation/application/conversation_queries.h"

#include <QPointer>

#include "core/models/json_fields.h"
#include "core/network/api_exception.h"
#include "core/util/next_signal.h"
#include "features/conversation/data/conversation_repository.h"

namespace zelvo {

const ProviderFamily<ConversationHeader, qint64> conversationHeaderProvider{
    "conversationHeaderProvider", ProviderScope::Session, [](ProviderContainer& c, const qint64& id) {
      return std::make_shared<ConversationHeader>(c.readShared(conversationRepositoryProvider), id);
    }};

const ProviderFamily<TopicSelection, qint64> selectedTopicProvider{
    "selectedTopicProvider", ProviderScope::Session,
    [](ProviderContainer&, const qint64&) { return std::make_shared<TopicSelection>(); }};

const ProviderFamily<MessageSelection, qint64> editingMessageProvider{
    "editingMessageProvider", ProviderScope::Session,
    [](ProviderContainer&, const qint64&) { return std::make_shared<MessageSelection>(); }};

const ProviderFamily<MessageSelection, qint64> replyToMessageProvider{
    "replyToMessageProvider", ProviderScope::Session,
    [](ProviderContainer&, const qint64&) { return std::make_shared<MessageSelection>(); }};

const ProviderFamily<PinnedMessages, qint64> pinnedMessagesProvider{
    "pinnedMessagesProvider", ProviderScope::Session, [](ProviderContainer& c, const qint64& id) {
      return std::make_shared<PinnedMessages>(c.readShared(conversationRepositoryProvider), id);
    }};

const ProviderFamily<TopicsQuery, qint64> topicsProvider{
    "topicsProvider", ProviderScope::Session, [](ProviderContainer& c, const qint64& id) {
      return std::make_shared<TopicsQuery>(c.readShared(conversationRepositoryProvider), id);
    }};

// ---- ConversationHeader

ConversationHeader::ConversationHeader(std::shared_ptr<ConversationRepository> repository, qint64 conversationId,
                                       QObject* parent)
    : QObject(parent), _repository(std::move(repository)), _id(conversationId) {}

QVariant ConversationHeader::conversationValue() const {
  return _value ? QVariant::fromValue(*_value) : QVariant();
}

void ConversationHeader::setValue(Conversation conversation) {
  ++_generation;  // an older fetch must not overwrite it
  _fetching = false;
  const bool forumChanged = _value && _value->isForum != conversation.isForum;
  _value = std::move(conversation);
  _error.reset();
  emit changed();
  emit fetched(forumChanged);
}

QCoro::Task<Conversation> ConversationHeader::get() {
  QPointer<ConversationHeader> self(this);
  // Copies first: co_return of a member would hand the member itself over.
  if (_value) {
    Conversation held = *_value;
    co_return held;
  }
  if (!_fetching) _fetch();
  while (_fetching) {
    // Either outcome ends the wait; the loop re-checks which. A header that
    // goes meanwhile ends it too, and nothing of it is read after that.
    const bool changed = bool(co_await nextSignal(this, &ConversationHeader::changed));
    if (!changed || !self) throw ApiException(ApiException::genericText());
  }
  if (_value) {
    Conversation held = *_value;
    co_return held;
  }
  throw ApiException(_error.value_or(ApiException::genericText()));
}

void ConversationHeader::refresh() { _fetch(); }

QCoro::Task<void> ConversationHeader::_fetch() {
  QPointer<ConversationHeader> self(this);
  const quint64 generation = ++_generation;
  _fetching = true;
  std::shared_ptr<ConversationRepository> repository = _repository;
  const qint64 id = _id;
  try {
    // A draft saved as the screen closed must be in the record we read.
    co_await repository->draftSavesSettled(id);
    if (!self) co_return;  // the header may go while a save is under way
    Conversation fresh = co_await repository->show(id);
    if (!self || generation != _generation) co_return;
    _fetching = false;
    const bool forumChanged = _value && _value->isForum != fresh.isForum;
    _value = std::move(fresh);
    _error.reset();
    emit changed();
    emit fetched(forumChanged);
  } catch (...) {
    if (!self || generation != _generation) co_return;
    _fetching = false;
    // A failed refresh keeps the record held.
    if (!_value) _error = ApiException::messageOf(std::current_exception());
    emit changed();
    emit failed();
  }
}

// ---- selections

void TopicSelection::set(std::optional<qint64> topicId) {
  if (_value == topicId) return;
  _value = topicId;
  emit changed();
}

void TopicSelection::setTopicIdValue(const QVariant& v) {
  if (!v.isValid() || v.isNull()) {
    set(std::nullopt);
    return;
  }
  // Not a number (or none that fits) leaves the topic as it was.
  if (const std::optional<qint64> id = json::asWholeNumber(v)) set(*id);
}

void MessageSelection::set(std::optional<Message> message) {
  if (!_value && !message) return;
  _value = std::move(message);
  emit changed();
}

// ---- list queries

namespace {

// The fetch captures plain values only: GCC 12 destroys a coroutine
// argument's captures twice, which dropped a reference of a shared pointer.
template <class Q, class T, class Fetch>
QCoro::Task<void> loadList(QPointer<Q> self, quint64& generationRef, ListQueryState<T>& state, Fetch fetch) {
  const quint64 generation = ++generationRef;
  state.loading = true;
  emit self->changed();
  try {
    QList<T> items = co_await fetch();
    if (!self || generation != generationRef) co_return;
    state.items = std::move(items);
    state.failed = false;
  } catch (...) {
    if (!self || generation != generationRef) co_return;
    state.failed = true;
  }
  state.loading = false;
  emit self->changed();
}

}  // namespace

QCoro::Task<void> PinnedMessages::load() {
  std::shared_ptr<ConversationRepository> repository = _repository;
  const qint64 id = _id;
  co_await loadList(QPointer<ConversationListQuery>(this), _generation, _state,
                    [raw = repository.get(), id]() { return raw->pins(id); });
}

QCoro::Task<void> TopicsQuery::load() {
  std::shared_ptr<ConversationRepository> repository = _repository;
  const qint64 id = _id;
  co_await loadList(QPointer<ConversationListQuery>(this), _generation, _state,
                    [raw = repository.get(), id]() { return raw->topics(id); });
}

}  // namespace zelvo
