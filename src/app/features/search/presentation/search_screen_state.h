#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/realtime/realtime_timers.h"
#include "features/search/application/search_results_model.h"

namespace zelvo {

class ProviderContainer;

// The full-page search on "/search": its debounce, the results it shows and
// the loading flag. Each opening starts empty; nothing outlives the page.
// Failures are silent: the spinner stops and what was shown before returns.
class SearchScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  // Whether any results were received (else the hint shows).
  Q_PROPERTY(bool hasResults READ hasResults NOTIFY changed)
  // Results were received and hold nobody and nothing.
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(zelvo::SearchResultsModel* model READ model CONSTANT)
 public:
  static constexpr int kDebounceMs = 350;

  explicit SearchScreenState(QObject* parent = nullptr);
  ~SearchScreenState() override;

  bool loading() const { return _loading; }
  bool hasResults() const { return _results.has_value(); }
  bool empty() const { return _results && _results->isEmpty(); }
  SearchResultsModel* model() { return &_model; }

  // Every change of the field.
  Q_INVOKABLE void textChanged(const QString& text);
  // A conversation row: the conversation as a page of its own.
  Q_INVOKABLE void openConversation(const QVariant& conversationId);
  // A person row: the private chat with them, as a page of its own.
  Q_INVOKABLE void openUser(const QVariant& userId);

 signals:
  void changed();

 private:
  ProviderContainer* container() const;
  QCoro::Task<void> _search(QString text, quint64 generation);
  QCoro::Task<void> _openUser(qint64 userId);

  std::unique_ptr<OneShotTimer> _debounce;
  std::optional<SearchResults> _results;
  SearchResultsModel _model;
  bool _loading = false;
  // Bumped by every change of the field: only the newest search applies.
  quint64 _generation = 0;
};

}  // namespace zelvo
