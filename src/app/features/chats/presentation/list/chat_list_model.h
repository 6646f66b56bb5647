#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/models/conversation.h"
#include "features/chats/presentation/list/conversation_tile_data.h"

namespace zelvo {

// The rows of a conversation list, one ConversationTile each. A new list is
// applied row by row, matched by conversation id: rows that left are removed,
// new ones inserted, the fewest rows moved to reach the new order, and only
// rows whose drawing changed report a change. A reload therefore keeps the
// view's scroll position, its delegates and an open menu.
class ChatListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the chat list")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // The highlighted conversation; 0 for none. A double for QML.
  Q_PROPERTY(double selectedId READ selectedIdNumber WRITE setSelectedIdNumber NOTIFY selectedIdChanged)
 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    TitleRole,
    InitialsRole,
    AvatarUrlRole,
    TypeIconRole,
    OnlineRole,
    ActiveCallRole,
    MutedRole,
    PreviewRole,
    PreviewTextRole,
    TimeLabelRole,
    UnreadRole,
    BadgeTextRole,
    ShowBadgeRole,
    ShowPinRole,
    SelectedRole,
    DividerRole,
  };

  explicit ChatListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(_rows.size()); }
  const ConversationTileData& row(int index) const { return _rows.at(index); }
  QList<qint64> ids() const;
  Q_INVOKABLE int indexOf(double id) const;

  // The list to show, in its order. The tiles are computed with the user id
  // and the clock as they are now; a conversation that draws as it did keeps
  // its tile, so opening or reordering one chat rebuilds only its own.
  void setConversations(const QList<Conversation>& conversations);
  void setRows(const QList<ConversationTileData>& rows);
  // How many tiles were computed since the model was made.
  qint64 tilesBuilt() const { return _tilesBuilt; }
  // The signed-in user's id (previews say "you" for own messages).
  void setMyId(std::optional<qint64> myId);
  // Divider under every row but the last (search results draw none).
  void setDividers(bool on);

  qint64 selectedId() const { return _selectedId; }
  void setSelectedId(qint64 id);
  double selectedIdNumber() const { return double(_selectedId); }
  void setSelectedIdNumber(double id) { setSelectedId(qint64(id)); }

 signals:
  void countChanged();
  void selectedIdChanged();

 private:
  void applyRows(const QList<ConversationTileData>& rows);
  void applyOrder(const QList<ConversationTileData>& rows);
  void notifyRow(int index, const QList<int>& roles = {});

  QList<ConversationTileData> _rows;
  TileTimeLabels _timeLabels;
  QDate _labelsDay;
  // What the rows were computed from; stale after setRows() or a new user id.
  QList<Conversation> _conversations;
  bool _rebuildAll = true;
  qint64 _tilesBuilt = 0;
  std::optional<qint64> _myId;
  qint64 _selectedId = 0;
  bool _dividers = true;
};

}  // namespace zelvo
