/*
 * Searches a conversation's messages by text and type and shows the hits as a list. Typing goes
 * through setQuery() and a debounce timer, a change of type searches at once, and both meet in
 * runSearch(), which hands a numbered request to _run(). A reply is used if its number still
 * equals _number, so new searches and close() void older ones. changed() refreshes the bound
 * properties; settled() marks that the current search has ended.
 */
#include "features/conversation/presentation/search/conversation_search.h"

#include <QPointer>
#include <QSet>

#include "core/providers/app_container.h"
#include "core/util/time_format.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/conversation/data/conversation_repository.h"

namespace zelvo {

namespace {

struct Filter {
  const char* value;
  const char* label;
};

// setType() accepts just these values; the labels are UTF-8 and are decoded as such in filters().
const Filter kFilters[] = {{"all", "Все"},        {"photo", "Фото"},          {"video", "Видео"},
                           {"file", "Файлы"},     {"voice", "Голосовые"},     {"link", "Ссылки"}};

}  // namespace

// ---- hits

int SearchHitsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QHash<int, QByteArray> SearchHitsModel::roleNames() const {
  return {{MessageIdRole, "messageId"}, {InitialsRole, "initials"}, {AuthorIdRole, "authorId"},
          {AvatarUrlRole, "avatarUrl"}, {AuthorRole, "author"},     {PreviewRole, "preview"},
          {TimeRole, "time"}};
}

QVariant SearchHitsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size()) return {};
  const Message& m = _rows.at(index.row());
  switch (role) {
    case MessageIdRole: return double(m.id);
    // A message without a user gets placeholders: "?" as initials, 0 as author id and a dash as
    // name.
    case InitialsRole: return m.user ? m.user->initials() : QStringLiteral("?");
    case AuthorIdRole: return m.user ? double(m.user->id) : 0.0;
    case AvatarUrlRole: return m.user ? m.user->avatarUrl.value_or(QString()) : QString();
    case AuthorRole: return m.user ? m.user->name : QStringLiteral("—");
    case PreviewRole: return m.previewText();
    case TimeRole: return TimeFormat::forList(m.createdAt);
    default: return {};
  }
}

void SearchHitsModel::sync(const QList<Message>& hits) {
  // Rows are matched by message id, and two hits with one id count as equal, so a hit that stays
  // isn't compared by content.
  syncRows(_rows, hits, [](const Message& m) { return m.id; }, [](const Message&, const Message&) { return true; });
}

// ---- search

ConversationSearch::ConversationSearch(QObject* parent) : QObject(parent) {
  _debounce.setSingleShot(true);
  _debounce.setInterval(kDebounceMs);
  connect(&_debounce, &QTimer::timeout, this, &ConversationSearch::runSearch);
}

ConversationSearch::ConversationSearch(std::shared_ptr<ConversationRepository> repository, qint64 conversationId,
                                       std::function<void(QString)> snack, QObject* parent)
    : ConversationSearch(parent) {
  _repository = std::move(repository);
  _id = conversationId;
  _snack = std::move(snack);
}

void ConversationSearch::setConversationIdValue(double id) {
  const qint64 value = qint64(id);
  if (value == _id) return;
  // Runs before _id changes so that hits, text and pending replies of the old conversation are
  // dropped.
  close();
  _id = value;
  ProviderContainer* container = appContainer();
  if (container && _id > 0 && container->read(authControllerProvider).state().user)
    _repository = container->readShared(conversationRepositoryProvider);
  emit changed();
}

QVariantList ConversationSearch::filters() const {
  QVariantList out;
  for (const Filter& f : kFilters)
    out << QVariantMap{{"value", QString::fromLatin1(f.value)}, {"label", QString::fromUtf8(f.label)}};
  return out;
}

void ConversationSearch::open() {
  if (_searching) return;
  _searching = true;
  emit changed();
}

void ConversationSearch::close() {
  _debounce.stop();
  ++_number;  // replies still on their way are void
  _searching = false;
  _loading = false;
  _done = false;
  _type = QStringLiteral("all");
  _text.clear();
  _hits.sync({});
  emit changed();
}

void ConversationSearch::setQuery(const QString& text) {
  if (text == _text) return;
  _text = text;
  // Starting a running timer restarts it, so the search waits for kDebounceMs without typing.
  _debounce.start();
  emit changed();
}

void ConversationSearch::setType(const QString& type) {
  bool known = false;
  for (const Filter& f : kFilters) known = known || type == QLatin1String(f.value);
  if (!known) return;
  _type = type;
  emit changed();
  runSearch();
}

void ConversationSearch::fireDebounce() {
  if (!_debounce.isActive()) return;
  _debounce.stop();
  runSearch();
}

void ConversationSearch::runSearch() {
  const QString query = _text.trimmed();
  // Raised before the empty check: if search 4 is waiting and the text is cleared, this becomes 5
  // and the reply to 4 finds no match.
  const quint64 number = ++_number;
  // Empty text with another type, such as "photo", still searches.
  if (query.isEmpty() && _type == QLatin1String("all")) {
    _hits.sync({});
    _done = false;
    _loading = false;
    emit changed();
    emit settled();
    return;
  }
  _loading = true;
  emit changed();
  _run(number, query, _type);
}

QCoro::Task<void> ConversationSearch::_run(quint64 number, QString query, QString type) {
  QPointer<ConversationSearch> self(this);
  std::shared_ptr<ConversationRepository> repository = _repository;
  std::function<void(QString)> snack = _snack;
  if (!repository) co_return;
  try {
    QList<Message> found = co_await repository->searchMessages(_id, query, type);
    // self comes first, since _number is a member and can't be read once the object is gone. A
    // failure that arrives after a newer search has begun is dropped in the same way.
    if (!self || number != _number) co_return;
    _hits.sync(found);
    _done = true;
  } catch (...) {
    if (!self || number != _number) co_return;
    const QString text = QStringLiteral("Не удалось выполнить поиск");
    // The callback from the constructor takes the place of the overlay's snack bar. Hits from the
    // previous search stay in the list.
    if (snack)
      snack(text);
    else if (Overlays* overlays = Overlays::instance())
      overlays->showSnackBar(text);
  }
  _loading = false;
  emit changed();
  emit settled();
}

double ConversationSearch::pick(int row) {
  if (row < 0 || row >= _hits.hits().size()) return 0;
  // Read before close(), which empties the hits.
  const qint64 id = _hits.hits().at(row).id;
  close();
  return double(id);
}

}  // namespace zelvo
