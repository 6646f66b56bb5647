#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/models/conversation.h"
#include "core/util/keyed_rows.h"
#include "features/chats/application/chats_feature.h"
#include "features/chats/data/chat_folder.h"

namespace zelvo {

// One chip of the filter strip.
struct FilterChip {
  QString key;                  // the value, or "+" for the chip that creates a folder
  QString label;
  std::optional<QString> value;  // the filter it selects; none for "+"
  QString icon;                 // empty: none
  qint64 badge = 0;
  std::optional<qint64> folderId;  // a folder's chip (long press edits it)

  bool operator==(const FilterChip&) const = default;
};

// The chips above the chat list: "Все", the kinds present in the list (or
// selected), one per folder with its unread sum, "Архив" with the archive's
// unread sum, and "+". While shown it keeps the archive list loaded (its
// badge needs it), and a folder filter whose folder no longer exists falls
// back to "all" once the folders are known.
//
//   ChatFilterChipsModel { chats: Chats }
//   roles: key, label, value, hasValue, iconName, badge, badgeText, selected, folderId, isCreate
//   stripVisible: false when there is nothing to choose from
//   tap(row) → "create" for "+" (the editor opens), else "" (the filter is set)
//   folderAt(row) → the folder id of a folder chip, else 0
class ChatFilterChipsModel : public KeyedRowsModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::ChatsFeature* chats READ chats WRITE setChats NOTIFY chatsChanged)
  Q_PROPERTY(bool stripVisible READ stripVisible NOTIFY stripVisibleChanged)
  Q_PROPERTY(QString filter READ filter NOTIFY filterChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role { KeyRole = Qt::UserRole + 1, LabelRole, ValueRole, HasValueRole, IconRole, BadgeRole, BadgeTextRole,
              SelectedRole, FolderIdRole, IsCreateRole };

  struct Input {
    QList<Conversation> main;
    QList<Conversation> archived;
    QList<ChatFolder> folders;
    QString filter = QStringLiteral("all");
  };

  static QList<FilterChip> build(const Input& input);
  // Hidden only when there is nothing to choose: no kind chip, no folders,
  // filter "all", an empty list — and nothing archived either, so an
  // archive holding every chat stays reachable.
  static bool stripShown(const Input& input);
  // The filter to switch to: "all" for a folder filter that names no folder
  // of a loaded folder list; none otherwise.
  static std::optional<QString> fallbackFilter(const QString& filter, const QList<ChatFolder>& folders,
                                               bool foldersLoaded);

  explicit ChatFilterChipsModel(QObject* parent = nullptr);
  ~ChatFilterChipsModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  ChatsFeature* chats() const { return _chats; }
  void setChats(ChatsFeature* chats);
  bool stripVisible() const { return _stripVisible; }
  QString filter() const { return _filter; }
  int count() const { return int(_chips.size()); }
  const QList<FilterChip>& chips() const { return _chips; }

  Q_INVOKABLE QString tap(int row);
  Q_INVOKABLE double folderAt(int row) const;
  // The row of the chip with that key, or -1.
  Q_INVOKABLE int rowOf(const QString& key) const;
  // Where a wheel turn or a touchpad swipe takes the row's contentX: either
  // axis scrolls it (a vertical wheel too), pixel deltas before angle ones,
  // kept within [minX, maxX].
  Q_INVOKABLE static double wheelTarget(double contentX, double minX, double maxX, double pixelX, double pixelY,
                                        double angleX, double angleY);

 signals:
  void chatsChanged();
  void stripVisibleChanged();
  void filterChanged();
  void countChanged();

 private:
  void followSession();
  void update();
  void apply(const QList<FilterChip>& next);

  QPointer<ChatsFeature> _chats;
  QPointer<ArchivedChats> _archive;
  QPointer<ChatFolders> _folders;
  bool _watching = false;
  QList<FilterChip> _chips;
  QString _filter = QStringLiteral("all");
  bool _stripVisible = false;
};

}  // namespace zelvo
