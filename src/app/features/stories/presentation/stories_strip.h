#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/models/user.h"
#include "core/util/keyed_rows.h"
#include "core/providers/session_ref.h"
#include "features/stories/data/stories_feed.h"

namespace zelvo {

class AuthController;

// One avatar of the stories strip: the user's own, another author's, or the
// "+N" bubble of the compact cluster.
struct StoryRingRow {
  QString key;
  QString kind;  // "own", "author" or "more"
  bool active = false;  // the coloured ring
  bool own = false;     // the own palette and the thicker ring
  QString initials;
  qint64 avatarId = 0;
  QString avatarUrl;
  QString name;          // the author's name (tooltip in the overlay)
  int groupIndex = -1;   // the group in the feed, -1 for none
  QString text;          // the bubble's "+N"
  qreal x = 0;           // left edge inside the cluster

  bool operator==(const StoryRingRow&) const = default;
};

class StoryRingModel : public KeyedListModel<StoryRingRow> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("provided by the stories strip")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role {
    KindRole = Qt::UserRole + 1,
    ActiveRole,
    OwnRole,
    InitialsRole,
    AvatarIdRole,
    AvatarUrlRole,
    NameRole,
    GroupIndexRole,
    TextRole,
    XRole,
  };
  using KeyedListModel<StoryRingRow>::KeyedListModel;

  void apply(QList<StoryRingRow> rows);
  int count() const { return rowCount(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 protected:
  bool same(const StoryRingRow& a, const StoryRingRow& b) const override { return a == b; }
};

// The stories strip of the sidebar header, compact cluster and overlay,
// built from the feed and the signed-in user; rebuilt whenever either
// changes. It keeps no state of its own.
class StoriesStripState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::StoryRingModel* cluster READ cluster CONSTANT)
  Q_PROPERTY(zelvo::StoryRingModel* overlay READ overlay CONSTANT)
  Q_PROPERTY(qreal clusterWidth READ clusterWidth NOTIFY changed)
  Q_PROPERTY(bool hasOwn READ hasOwn NOTIFY changed)
  // The feed as it is (own group included), for the viewer.
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
 public:
  static constexpr qreal kClusterStep = 21;
  static constexpr qreal kClusterAvatar = 32;
  static constexpr int kClusterOthers = 2;

  explicit StoriesStripState(QObject* parent = nullptr);

  StoryRingModel* cluster() { return &_cluster; }
  StoryRingModel* overlay() { return &_overlay; }
  qreal clusterWidth() const { return clusterWidthFor(int(_cluster.rowCount())); }
  bool hasOwn() const { return _ownIndex.has_value(); }
  QVariantList groups() const { return _groups; }

  // What a click on the own avatar of the overlay opens: {"screen":
  // "viewer", "index": i} at the own group, else {"screen": "editor"}.
  Q_INVOKABLE QVariantMap ownAction() const;

  static QList<StoryRingRow> clusterRows(const QList<StoryGroup>& feed, const std::optional<User>& user);
  static QList<StoryRingRow> overlayRows(const QList<StoryGroup>& feed, const std::optional<User>& user);
  static qreal clusterWidthFor(int items) { return items <= 0 ? kClusterAvatar : (items - 1) * kClusterStep + kClusterAvatar; }
  // The first user-perceived character of the trimmed name, "?" when blank.
  static QString initialsOf(const QString& name);

 signals:
  void changed();

 private:
  void rebuild();
  std::optional<User> user() const;

  SessionRef<StoriesFeed> _feed;
  QPointer<AuthController> _auth;
  StoryRingModel _cluster;
  StoryRingModel _overlay;
  std::optional<int> _ownIndex;
  QVariantList _groups;
};

}  // namespace zelvo
