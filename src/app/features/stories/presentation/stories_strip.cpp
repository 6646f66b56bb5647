/*
 * Turns the stories feed and the signed-in user into rows of avatars for two list models, a short
 * overlapping cluster and a full overlay. A change of either source runs rebuild(), which splits
 * the feed into the own group and the others, builds both row lists afresh and applies them to the
 * models. Rows carry indexes into the unsplit feed, so they are valid only with the groups of the
 * same rebuild.
 */
#include "features/stories/presentation/stories_strip.h"

#include "core/util/display_text.h"
#include "features/auth/application/auth_controller.h"
#include "features/stories/domain/story_feed_split.h"

namespace zelvo {

void StoryRingModel::apply(QList<StoryRingRow> rows) {
  // The count is taken before the rows change, so replacing three rows by three others emits no
  // countChanged.
  const int before = rowCount();
  applyRows(std::move(rows));
  if (before != rowCount()) emit countChanged();
}

QVariant StoryRingModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const StoryRingRow& row = rows().at(index.row());
  switch (role) {
    case KindRole: return row.kind;
    case ActiveRole: return row.active;
    case OwnRole: return row.own;
    case InitialsRole: return row.initials;
    // QML numbers are doubles; an id stays exact up to 2^53.
    case AvatarIdRole: return double(row.avatarId);
    case AvatarUrlRole: return row.avatarUrl;
    case NameRole: return row.name;
    case GroupIndexRole: return row.groupIndex;
    case TextRole: return row.text;
    case XRole: return row.x;
    default: return {};
  }
}

QHash<int, QByteArray> StoryRingModel::roleNames() const {
  return {{KindRole, "kind"},         {ActiveRole, "active"},       {OwnRole, "own"},
          {InitialsRole, "initials"}, {AvatarIdRole, "avatarId"},   {AvatarUrlRole, "avatarUrl"},
          {NameRole, "name"},         {GroupIndexRole, "groupIndex"}, {TextRole, "text"},
          {XRole, "offset"}};
}

namespace {

// The own row exists even without a user or own stories: it then shows "?" with id 0, or an
// inactive ring with groupIndex -1.
StoryRingRow ownRow(const std::optional<User>& user, const StoryFeedSplit& split) {
  StoryRingRow row;
  row.key = QStringLiteral("own");
  row.kind = QStringLiteral("own");
  row.active = split.hasOwn();
  row.own = true;
  row.initials = user ? user->initials() : QStringLiteral("?");
  row.avatarId = user ? user->id : 0;
  row.avatarUrl = user ? user->avatarUrl.value_or(QString()) : QString();
  row.name = user ? user->name : QString();
  row.groupIndex = split.ownIndex.value_or(-1);
  return row;
}

StoryRingRow authorRow(const StoryGroup& group, int index, QHash<QString, int>& seen) {
  StoryRingRow row;
  row.key = StoryRingModel::uniqueKey(seen, QStringLiteral("author:") + QString::number(group.user.id));
  row.kind = QStringLiteral("author");
  row.active = group.hasUnseen;
  row.initials = group.user.initials();
  row.avatarId = group.user.id;
  row.avatarUrl = group.user.avatarUrl.value_or(QString());
  row.name = ServiceText::forDisplay(group.user.name);
  row.groupIndex = index;
  return row;
}

}  // namespace

QList<StoryRingRow> StoriesStripState::clusterRows(const QList<StoryGroup>& feed, const std::optional<User>& user) {
  const StoryFeedSplit split = StoryFeedSplit::of(feed, user ? std::optional(user->id) : std::nullopt);
  QList<StoryRingRow> rows{ownRow(user, split)};
  const int shown = std::min<int>(kClusterOthers, int(split.others.size()));
  QHash<QString, int> seen;
  // split.others holds positions in the feed, and that position, not i, becomes the row's
  // groupIndex.
  for (int i = 0; i < shown; ++i) rows << authorRow(feed[split.others[i]], split.others[i], seen);
  // With five other authors two are shown and the bubble reads "+3"; with two or fewer there is no
  // bubble.
  const int rest = int(split.others.size()) - shown;
  if (rest > 0) {
    StoryRingRow more;
    more.key = QStringLiteral("more");
    more.kind = QStringLiteral("more");
    more.text = QStringLiteral("+") + QString::number(rest);
    rows << more;
  }
  // Set last so the bubble gets a place too: four rows lie at 0, 21, 42 and 63, each 32 wide
  // avatar overlapping the next by 11, and clusterWidthFor(4) gives 63 + 32 = 95.
  for (int i = 0; i < rows.size(); ++i) rows[i].x = i * kClusterStep;
  return rows;
}

QList<StoryRingRow> StoriesStripState::overlayRows(const QList<StoryGroup>& feed, const std::optional<User>& user) {
  const StoryFeedSplit split = StoryFeedSplit::of(feed, user ? std::optional(user->id) : std::nullopt);
  QList<StoryRingRow> rows{ownRow(user, split)};
  QHash<QString, int> seen;
  for (int index : split.others) rows << authorRow(feed[index], index, seen);
  return rows;
}

StoriesStripState::StoriesStripState(QObject* parent)
    : QObject(parent),
      _feed(
          this, storiesProvider,
          [this](StoriesFeed* f) { connect(f, &StoriesFeed::changed, this, &StoriesStripState::rebuild); },
          [this] { rebuild(); }) {
  // Without a container _auth stays null, which rebuild() treats as signed out, leaving just the
  // own "?" row.
  if (ProviderContainer* container = appContainer()) {
    _auth = &container->read(authControllerProvider);
    connect(_auth, &AuthController::stateChanged, this, &StoriesStripState::rebuild);
  }
  rebuild();
}

std::optional<User> StoriesStripState::user() const {
  if (!_auth) return std::nullopt;
  return _auth->state().user;
}

void StoriesStripState::rebuild() {
  // Signed out (the header is on its way out): no feed is fetched for nobody.
  const bool signedIn = _auth && _auth->state().status == AuthStatus::Authenticated;
  StoriesFeed* feed = signedIn ? _feed.get() : nullptr;
  const QList<StoryGroup> groups = feed ? feed->groups() : QList<StoryGroup>();
  const std::optional<User> me = user();
  // The index and the groups are replaced before the models, because apply() can emit countChanged
  // and a handler may then look up a new row's groupIndex in groups.
  _ownIndex = StoryFeedSplit::of(groups, me ? std::optional(me->id) : std::nullopt).ownIndex;
  _groups = feed ? feed->groupsValue() : QVariantList();
  _cluster.apply(clusterRows(groups, me));
  _overlay.apply(overlayRows(groups, me));
  // Emitted last: clusterWidth is computed from the cluster's row count, so bindings must read it
  // after the rows are in.
  emit changed();
}

QVariantMap StoriesStripState::ownAction() const {
  // Tests for presence, not value: an own group at index 0 still opens the viewer.
  if (_ownIndex) return {{QStringLiteral("screen"), QStringLiteral("viewer")}, {QStringLiteral("index"), *_ownIndex}};
  return {{QStringLiteral("screen"), QStringLiteral("editor")}};
}

}  // namespace zelvo
