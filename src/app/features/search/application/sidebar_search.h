#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/search/application/search_results_model.h"

namespace zelvo {

class SearchRepository;

// The trimmed text the sidebar header last committed (empty at first).
class SidebarSearchText : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY changed)
 public:
  using QObject::QObject;
  QString text() const { return _text; }
  void set(const QString& text);

 signals:
  void changed();

 private:
  QString _text;
};

// True while the chat list's pane shows the contacts list.
class SidebarContactsMode : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ active NOTIFY changed)
 public:
  using QObject::QObject;
  bool active() const { return _active; }
  void set(bool active);

 signals:
  void changed();

 private:
  bool _active = false;
};

// The results of one query text: fetched once when created; loading, then
// ready (with its rows) or failed.
class SearchQuery : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("provided by the search")
  Q_PROPERTY(QString query READ query CONSTANT)
  // "loading", "ready" or "error".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  // Ready with neither people nor conversations.
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  // Failed: what to try. Only a search that never reached the service
  // points at the connection; one the service refused says so.
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(zelvo::SearchResultsModel* model READ model CONSTANT)
 public:
  enum class Status { Loading, Ready, Error };

  SearchQuery(std::shared_ptr<SearchRepository> repository, QString query, QObject* parent = nullptr);

  QString query() const { return _query; }
  Status state() const { return _status; }
  QString status() const;
  bool loading() const { return _status == Status::Loading; }
  bool failed() const { return _status == Status::Error; }
  bool empty() const { return _status == Status::Ready && _results.isEmpty(); }
  QString errorText() const { return _errorText; }
  static QString connectionHint();
  static QString refusedHint();
  const SearchResults& results() const { return _results; }
  SearchResultsModel* model() { return &_model; }

 signals:
  void changed();

 private:
  QCoro::Task<void> load();

  std::shared_ptr<SearchRepository> _repository;
  QString _query;
  Status _status = Status::Loading;
  QString _errorText;
  SearchResults _results;
  SearchResultsModel _model;
};

// The sidebar search: follows the committed text and holds the results of
// its query while it searches (at least 2 characters). The results of a
// query that is no longer shown are released, so a slow reply to an older
// query can never stand in for the newer one.
class SidebarSearch : public QObject {
  Q_OBJECT
 public:
  explicit SidebarSearch(ProviderContainer& container, QObject* parent = nullptr);
  ~SidebarSearch() override;

  // Whether a committed text searches: at least 2 characters.
  static bool searches(const QString& text);

  QString text() const;
  bool searching() const { return _current != nullptr; }
  // The current query's results; null while not searching.
  SearchQuery* current() const { return _current.get(); }
  // Bumped whenever the shown query changes.
  quint64 generation() const { return _generation; }

 signals:
  void changed();

 private:
  void follow();

  ProviderContainer& _container;
  std::shared_ptr<SidebarSearchText> _text;
  std::shared_ptr<SearchQuery> _current;
  quint64 _generation = 0;
};

extern const Provider<SidebarSearchText> sidebarSearchProvider;
extern const Provider<SidebarContactsMode> sidebarContactsProvider;
// The results per query text; a member lives while the sidebar shows it.
extern const ProviderFamily<SearchQuery, QString> searchQueryProvider;
extern const Provider<SidebarSearch> sidebarSearchResultsProvider;

}  // namespace zelvo
