#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/models/message.h"
#include "features/conversation/presentation/feed/feed_rules.h"

namespace zelvo {

// The conversation feed for the list view: one row per loaded message,
// newest first (row 0 is drawn at the bottom), and one loading row at the end
// while an older page loads. Updates go row by row by message id, so rows
// keep their views; the rows whose separator, avatar or marks depend on a
// changed neighbour are told too.
class MessageListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the conversation screen")
  Q_PROPERTY(int messageCount READ messageCount NOTIFY countChanged)
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY countChanged)
  Q_PROPERTY(QVariantMap blank READ blank CONSTANT)
 public:
  enum Role {
    KindRole = Qt::UserRole + 1,  // "message", "system" or "loading"
    MessageIdRole,
    ShowSeparatorRole,
    DayLabelRole,
    IsMineRole,
    ShowAuthorRole,
    LeadingRole,  // "none", "avatar", "empty"
    AuthorNameRole,
    AuthorInitialsRole,
    AuthorIdRole,
    AuthorAvatarRole,
    ReadMarkRole,  // -1 none, 0 sent, 1 read
    HighlightedRole,
    HasThreadRole,
    CommentsLabelRole,
    IsStickerRole,
    BodyRole,
    QuoteRole,
    ForwardedRole,
    EditedRole,
    TimeRole,
    AttachmentsRole,
    PollQuestionRole,
    ContactRole,
    LinkPreviewRole,
    ReactionsRole,
    SystemTextRole,
    SystemIconRole,
    SystemMissedRole,
    SystemTurnedRole,
    PinnedTargetRole,  // message id, or -1
    HasContactRole,
    HasLinkPreviewRole,
    ReactionsMoreRole,    // "ещё N" for the reactions left out, or ""
    AttachmentsMoreRole,  // the same for attachments
    // Every role above in one map, for a view to take in one step.
    EntryRole,
  };
  Q_ENUM(Role)

  explicit MessageListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // What a row shows when it shows nothing: every role defined ("" for no
  // text, an empty list or map for no part), so that a view kept aside for
  // reuse never reads an undefined value.
  static QVariantMap blankEntry();
  QVariantMap blank() const { return blankEntry(); }

  // Brings the rows to these messages (newest first) by id: removes, inserts
  // and moves rows and refreshes the ones whose content or neighbours changed.
  void setMessages(const QList<Message>& messages, bool loadingMore);
  void setContext(const FeedContext& context);

  const QList<Message>& messages() const { return _messages; }
  const FeedContext& context() const { return _ctx; }
  int messageCount() const { return int(_messages.size()); }
  bool loadingMore() const { return _loadingMore; }
  // The row of a message id, -1 when it is not loaded.
  Q_INVOKABLE int indexOfId(double id) const;

  // Whether two copies of a message draw the same.
  static bool sameContent(const Message& a, const Message& b);

 signals:
  void countChanged();

 private:
  QVariant value(int row, int role) const;
  void applySorted(const QList<Message>& next, QSet<int>& touched);
  void applyGeneral(const QList<Message>& next, QSet<int>& touched);
  void refreshRows(const QSet<int>& rows);

  QList<Message> _messages;
  bool _loadingMore = false;
  bool _sorted = true;  // the held rows are newest first by id
  FeedContext _ctx;
};

}  // namespace zelvo
