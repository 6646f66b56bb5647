/*
 * Flattens search results into one keyed row list and serves it to views by role. setResults()
 * builds fresh rows with rowsFor() and passes them to applyRows(), which changes the existing list
 * step by step instead of resetting it.
 */
#include "features/search/application/search_results_model.h"

namespace zelvo {

SearchResultsModel::SearchResultsModel(QObject* parent) : KeyedListModel<SearchRow>(parent) {}

QString SearchResultsModel::conversationLabel(const Conversation& conversation) {
  if (conversation.isChannel()) return QStringLiteral("Канал");
  if (conversation.isGroup()) return QStringLiteral("Группа");
  return QStringLiteral("Личный чат");
}

QList<SearchRow> SearchResultsModel::rowsFor(const SearchResults& results) {
  QList<SearchRow> rows;
  QHash<QString, int> seen;
  bool first = true;
  for (const Conversation& c : results.conversations) {
    SearchRow row;
    // The prefix keeps a conversation and a user with the same id apart, "c:5" and "u:5". A
    // repeated conversation 5 becomes "c:5#2", since applyRows() needs unique keys.
    row.key = uniqueKey(seen, QStringLiteral("c:") + QString::number(c.id));
    row.kind = QStringLiteral("conversation");
    row.section = QStringLiteral("Чаты");
    row.itemId = c.id;
    row.title = c.name;
    row.subtitle = conversationLabel(c);
    row.initials = c.initials();
    row.avatarUrl = c.avatarUrl.value_or(QString());
    // Yields true for the first row and leaves false for the rest; the flag is set again before
    // the people so that their section gets its own first row.
    row.firstInSection = std::exchange(first, false);
    row.record = QVariant::fromValue(c);
    rows << row;
  }
  first = true;
  for (const User& u : results.users) {
    SearchRow row;
    row.key = uniqueKey(seen, QStringLiteral("u:") + QString::number(u.id));
    row.kind = QStringLiteral("user");
    row.section = QStringLiteral("Люди");
    row.itemId = u.id;
    row.title = u.name;
    row.subtitle = u.username && !u.username->isEmpty() ? QStringLiteral("@") + *u.username : QString();
    row.initials = u.initials();
    row.avatarUrl = u.avatarUrl.value_or(QString());
    row.firstInSection = std::exchange(first, false);
    row.record = QVariant::fromValue(u);
    rows << row;
  }
  return rows;
}

void SearchResultsModel::setResults(const SearchResults& results) {
  const int before = count();
  const int conversations = _conversations;
  const int users = _users;
  // The section counts are updated before the rows, so a handler of the row signals already reads
  // the new ones.
  _conversations = int(results.conversations.size());
  _users = int(results.users.size());
  // same() returns false in this model, so each kept row is replaced and reported as changed, even
  // with equal content.
  applyRows(rowsFor(results));
  // One signal serves three properties, so the total alone isn't enough: going from 2
  // conversations and 1 user to 1 and 2 keeps count at 3 but must still notify.
  if (before != count() || conversations != _conversations || users != _users) emit countChanged();
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SearchRow& row = rows().at(index.row());
  switch (role) {
    case KindRole: return row.kind;
    case SectionRole: return row.section;
    // Given as a double, the number type of QML; whole numbers are exact up to 2^53.
    case ItemIdRole: return double(row.itemId);
    case TitleRole: return row.title;
    case SubtitleRole: return row.subtitle;
    case InitialsRole: return row.initials;
    case AvatarUrlRole: return row.avatarUrl;
    case FirstInSectionRole: return row.firstInSection;
    // A row of the other kind gives an invalid QVariant, which QML sees as undefined.
    case ConversationRole: return row.kind == QLatin1String("conversation") ? row.record : QVariant();
    case UserRole: return row.kind == QLatin1String("user") ? row.record : QVariant();
    default: return {};
  }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const {
  return {{KindRole, "kind"},
          {SectionRole, "section"},
          {ItemIdRole, "itemId"},
          {TitleRole, "title"},
          {SubtitleRole, "subtitle"},
          {InitialsRole, "initials"},
          {AvatarUrlRole, "avatarUrl"},
          {FirstInSectionRole, "firstInSection"},
          {ConversationRole, "conversation"},
          {UserRole, "user"}};
}

}  // namespace zelvo
