#pragma once

#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "core/util/keyed_rows.h"
#include "features/search/data/search_results.h"

namespace zelvo {

// One row of a search result list: a conversation of the section "Чаты" or
// a person of the section "Люди".
struct SearchRow {
  QString key;
  QString kind;     // "conversation" or "user"
  QString section;  // "Чаты" or "Люди"
  qint64 itemId = 0;
  QString title;
  // Conversations: "Канал", "Группа" or "Личный чат"; people: "@username", or
  // empty without one.
  QString subtitle;
  QString initials;
  QString avatarUrl;
  bool firstInSection = false;
  QVariant record;  // the Conversation or the User
};

// Search results as one list: the conversations first, then the people,
// each in the service's order. Rows are applied by key.
class SearchResultsModel : public KeyedListModel<SearchRow> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("provided by the search")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int conversationCount READ conversationCount NOTIFY countChanged)
  Q_PROPERTY(int userCount READ userCount NOTIFY countChanged)
 public:
  enum Role {
    KindRole = Qt::UserRole + 1,
    SectionRole,
    ItemIdRole,
    TitleRole,
    SubtitleRole,
    InitialsRole,
    AvatarUrlRole,
    FirstInSectionRole,
    ConversationRole,
    UserRole,
  };

  explicit SearchResultsModel(QObject* parent = nullptr);

  void setResults(const SearchResults& results);
  void clear() { setResults({}); }

  static QList<SearchRow> rowsFor(const SearchResults& results);
  // What the full-page search shows under a conversation's name.
  static QString conversationLabel(const Conversation& conversation);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }
  int conversationCount() const { return _conversations; }
  int userCount() const { return _users; }

 signals:
  void countChanged();

 protected:
  bool same(const SearchRow&, const SearchRow&) const override { return false; }

 private:
  int _conversations = 0;
  int _users = 0;
};

}  // namespace zelvo
