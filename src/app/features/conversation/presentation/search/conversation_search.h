#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/util/keyed_rows.h"
#include "core/models/message.h"

namespace zelvo {

class ConversationRepository;

// The hits of one search, row by row by id.
class SearchHitsModel : public KeyedRowsModel {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  enum Role { MessageIdRole = Qt::UserRole + 1, InitialsRole, AuthorIdRole, AvatarUrlRole, AuthorRole, PreviewRole, TimeRole };
  using KeyedRowsModel::KeyedRowsModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void sync(const QList<Message>& hits);
  const QList<Message>& hits() const { return _rows; }

 private:
  QList<Message> _rows;
};

// Searching one conversation: the field's text after a 400 ms pause, the
// type chips at once. Each search has a number; closing, a cleared query and
// every newer search void the older replies, so a late reply never shows.
class ConversationSearch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY changed)
  Q_PROPERTY(bool searching READ searching NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool done READ done NOTIFY changed)
  Q_PROPERTY(QString type READ type NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(zelvo::SearchHitsModel* hits READ hits CONSTANT)
  Q_PROPERTY(QVariantList filters READ filters CONSTANT)
 public:
  explicit ConversationSearch(QObject* parent = nullptr);
  ConversationSearch(std::shared_ptr<ConversationRepository> repository, qint64 conversationId,
                     std::function<void(QString)> snack, QObject* parent = nullptr);

  static constexpr int kDebounceMs = 400;

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  bool searching() const { return _searching; }
  bool loading() const { return _loading; }
  bool done() const { return _done; }
  QString type() const { return _type; }
  QString text() const { return _text; }
  bool empty() const { return _hits.rowCount() == 0; }
  SearchHitsModel* hits() { return &_hits; }
  // [{value, label}] in the chips' order.
  QVariantList filters() const;

  Q_INVOKABLE void open();
  Q_INVOKABLE void close();
  // The field changed: searches after the pause.
  Q_INVOKABLE void setQuery(const QString& text);
  // A chip: searches at once, a pending pause still runs.
  Q_INVOKABLE void setType(const QString& type);
  Q_INVOKABLE void runSearch();
  // The id a tap on a row jumps to, after closing.
  Q_INVOKABLE double pick(int row);

  bool debouncePending() const { return _debounce.isActive(); }
  // Tests: the pause ends now.
  void fireDebounce();

 signals:
  void changed();
  // Each search's end (tests).
  void settled();

 private:
  QCoro::Task<void> _run(quint64 number, QString query, QString type);

  std::shared_ptr<ConversationRepository> _repository;
  std::function<void(QString)> _snack;
  qint64 _id = 0;
  QTimer _debounce;
  bool _searching = false;
  bool _loading = false;
  bool _done = false;
  QString _type = QStringLiteral("all");
  QString _text;
  SearchHitsModel _hits;
  quint64 _number = 0;
};

}  // namespace zelvo
