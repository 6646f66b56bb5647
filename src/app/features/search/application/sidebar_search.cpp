/*
 * Turns the text committed in the sidebar into a running search. A change of SidebarSearchText
 * reaches SidebarSearch::follow(), which decides whether the text searches and swaps the current
 * SearchQuery for one from the provider family. Each query starts its own request on construction
 * and reports the outcome through changed().
 */
#include "features/search/application/sidebar_search.h"

#include "core/network/api_exception.h"
#include "features/search/data/search_repository.h"

namespace zelvo {

const Provider<SidebarSearchText> sidebarSearchProvider{
    "sidebarSearchProvider", ProviderScope::Session,
    [](ProviderContainer&) { return std::make_shared<SidebarSearchText>(); }};

const Provider<SidebarContactsMode> sidebarContactsProvider{
    "sidebarContactsProvider", ProviderScope::Session,
    [](ProviderContainer&) { return std::make_shared<SidebarContactsMode>(); }};

const ProviderFamily<SearchQuery, QString> searchQueryProvider{
    "searchQueryProvider", ProviderScope::Session, [](ProviderContainer& c, const QString& query) {
      return std::make_shared<SearchQuery>(c.readShared(searchRepositoryProvider), query);
    }};

const Provider<SidebarSearch> sidebarSearchResultsProvider{
    "sidebarSearchResultsProvider", ProviderScope::Session,
    [](ProviderContainer& c) { return std::make_shared<SidebarSearch>(c); }};

void SidebarSearchText::set(const QString& text) {
  if (_text == text) return;
  _text = text;
  emit changed();
}

void SidebarContactsMode::set(bool active) {
  if (_active == active) return;
  _active = active;
  emit changed();
}

SearchQuery::SearchQuery(std::shared_ptr<SearchRepository> repository, QString query, QObject* parent)
    : QObject(parent), _repository(std::move(repository)), _query(std::move(query)) {
  // Runs inside the constructor up to the first suspension, so a load that ends without suspending
  // emits changed() before anyone can connect. Read the status after creating a query.
  load();
}

QString SearchQuery::status() const {
  switch (_status) {
    case Status::Loading: return QStringLiteral("loading");
    case Status::Ready: return QStringLiteral("ready");
    case Status::Error: return QStringLiteral("error");
  }
  return {};
}

QString SearchQuery::connectionHint() { return QStringLiteral("Проверьте соединение и попробуйте ещё раз"); }

QString SearchQuery::refusedHint() { return QStringLiteral("Сервис не выполнил поиск. Попробуйте изменить запрос"); }

QCoro::Task<void> SearchQuery::load() {
  QPointer<SearchQuery> self(this);
  auto repository = _repository;
  const QString query = _query;
  std::optional<SearchResults> results;
  // A reply came (an error status or a body that is no result): the
  // connection is fine.
  bool answered = true;
  try {
    results = co_await repository->search(query);
  } catch (const ApiException& e) {
    // An ApiException with a status code, such as 500, gives the refused hint; one without gives
    // the connection hint. Other exceptions leave the flag true.
    answered = e.statusCode().has_value();
  } catch (...) {
  }
  // Released while the reply was on its way: nobody shows it any more.
  if (!self) co_return;
  if (results) {
    _results = std::move(*results);
    // Rows and status are both in place before changed() goes out, so a view that sees "ready"
    // finds the rows.
    _model.setResults(_results);
    _status = Status::Ready;
  } else {
    _status = Status::Error;
    _errorText = answered ? refusedHint() : connectionHint();
  }
  emit changed();
}

SidebarSearch::SidebarSearch(ProviderContainer& container, QObject* parent)
    : QObject(parent), _container(container), _text(container.readShared(sidebarSearchProvider)) {
  connect(_text.get(), &SidebarSearchText::changed, this, &SidebarSearch::follow);
  // Picks up a text committed before this object existed, for which no signal will come.
  follow();
}

SidebarSearch::~SidebarSearch() = default;

// Counts code points, not UTF-16 units: one emoji can take two QChars but is still a single
// character and doesn't search.
bool SidebarSearch::searches(const QString& text) { return text.toUcs4().size() >= 2; }

QString SidebarSearch::text() const { return _text->text(); }

void SidebarSearch::follow() {
  const QString text = _text->text();
  const bool wanted = searches(text);
  // Committing the same text again keeps the query, even a failed one, so it is no retry.
  if (_current && wanted && _current->query() == text) return;
  if (!_current && !wanted) return;
  ++_generation;
  // _current is emptied first, so code reacting to the invalidation doesn't find the old query
  // there. The local reference keeps that query alive until after changed(), giving listeners time
  // to move to the new one.
  std::shared_ptr<SearchQuery> previous = std::exchange(_current, nullptr);
  if (previous) _container.invalidate(searchQueryProvider, previous->query());
  if (wanted) _current = _container.readShared(searchQueryProvider, text);
  emit changed();
}

}  // namespace zelvo
