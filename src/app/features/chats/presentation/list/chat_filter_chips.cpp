/*
 * Builds the chips above the chat list from the chats, the archive and the folders, and hands a
 * tapped chip's filter back to the chats. setChats(), a session change and each state or filter
 * signal end in update(), which gathers an Input, first swaps a dead folder filter for "all", then
 * rebuilds the chips and syncs them in by key. build(), stripShown() and fallbackFilter() are
 * static and work from their arguments alone. The archive is watched from the moment
 * followSession() finds it until it is replaced or the model dies, so each watch() needs its
 * unwatch().
 */
#include "features/chats/presentation/list/chat_filter_chips.h"
#include "core/util/russian_plural.h"

#include <algorithm>
#include <cmath>

#include <QSet>

namespace zelvo {

namespace {

const QString kAll = QStringLiteral("all");
const QString kArchived = QStringLiteral("archived");
const QString kCreateKey = QStringLiteral("+");
// Folder 7 has the value and key "folder:7"; fallbackFilter() cuts the same prefix off to read the
// id back.
constexpr QLatin1String kFolderPrefix("folder:");

struct Kind {
  const char* value;
  const char* label;
};
const Kind kKinds[] = {{"private", "Личные"}, {"group", "Группы"}, {"channel", "Каналы"}};

FilterChip chip(const QString& label, std::optional<QString> value, const QString& icon = {}, qint64 badge = 0,
                std::optional<qint64> folderId = std::nullopt) {
  FilterChip c;
  // Copied before value is moved from below; after that move its string can no longer be relied
  // on.
  c.key = value ? *value : kCreateKey;
  c.label = label;
  c.value = std::move(value);
  c.icon = icon;
  c.badge = badge;
  c.folderId = folderId;
  return c;
}

// Counts of zero or below add nothing, and a null only means the whole list. Unread counts of 3, 0
// and 5 give 8, or 3 when only holds just the first chat's id.
qint64 unreadSum(const QList<Conversation>& list, const QSet<qint64>* only = nullptr) {
  qint64 sum = 0;
  for (const Conversation& c : list)
    if (c.unreadCount > 0 && (!only || only->contains(c.id))) sum += c.unreadCount;
  return sum;
}

bool hasType(const QList<Conversation>& list, const QString& type) {
  for (const Conversation& c : list)
    if (c.type == type) return true;
  return false;
}

bool anyKindChip(const ChatFilterChipsModel::Input& input) {
  // The same test by which build() adds a kind's chip, so that the strip's visibility agrees with
  // its chips; the two must change together.
  for (const Kind& k : kKinds) {
    const QString value = QString::fromUtf8(k.value);
    if (hasType(input.main, value) || input.filter == value) return true;
  }
  return false;
}

}  // namespace

QList<FilterChip> ChatFilterChipsModel::build(const Input& input) {
  QList<FilterChip> out;
  out << chip(QStringLiteral("Все"), kAll);
  for (const Kind& k : kKinds) {
    const QString value = QString::fromUtf8(k.value);
    // A selected kind stays while it is the filter, even with no chat left.
    if (hasType(input.main, value) || input.filter == value) out << chip(QString::fromUtf8(k.label), value);
  }
  for (const ChatFolder& f : input.folders) {
    // A set makes each chat of the sum one quick lookup. Only main is summed, so a folder member
    // found only in archived adds nothing to this badge.
    const QSet<qint64> ids(f.conversationIds.cbegin(), f.conversationIds.cend());
    out << chip(f.name, kFolderPrefix + QString::number(f.id), QStringLiteral("folder"), unreadSum(input.main, &ids),
                f.id);
  }
  out << chip(QStringLiteral("Архив"), kArchived, QStringLiteral("archive"), unreadSum(input.archived));
  out << chip(QStringLiteral("+"), std::nullopt, QStringLiteral("folder"));
  return out;
}

bool ChatFilterChipsModel::stripShown(const Input& input) {
  return anyKindChip(input) || !input.folders.isEmpty() || input.filter != kAll || !input.main.isEmpty() ||
         !input.archived.isEmpty();
}

std::optional<QString> ChatFilterChipsModel::fallbackFilter(const QString& filter, const QList<ChatFolder>& folders,
                                                            bool foldersLoaded) {
  // A list that has not loaded can't prove a folder gone, so the filter stays until then.
  // Afterwards "folder:7" survives only if some folder has id 7, and "folder:x" fails to parse and
  // becomes "all".
  if (!foldersLoaded || !filter.startsWith(kFolderPrefix)) return std::nullopt;
  bool ok = false;
  const qint64 id = filter.mid(kFolderPrefix.size()).toLongLong(&ok);
  if (ok)
    for (const ChatFolder& f : folders)
      if (f.id == id) return std::nullopt;
  return kAll;
}

ChatFilterChipsModel::ChatFilterChipsModel(QObject* parent) : KeyedRowsModel(parent) {}

ChatFilterChipsModel::~ChatFilterChipsModel() {
  // _archive is a QPointer and reads null if the archive died first; then there is no watch left
  // to give back.
  if (_watching && _archive) _archive->unwatch();
}

int ChatFilterChipsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_chips.size());
}

QVariant ChatFilterChipsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= _chips.size()) return {};
  const FilterChip& c = _chips[index.row()];
  switch (role) {
    case KeyRole: return c.key;
    case LabelRole: return c.label;
    case ValueRole: return c.value.value_or(QString());
    case HasValueRole: return c.value.has_value();
    case IconRole: return c.icon;
    case BadgeRole: return double(c.badge);
    case BadgeTextRole: return c.badge > 0 ? countText(c.badge) : QString();
    // Worked out from _filter, not stored in the chip, so a changed filter leaves the chips equal
    // to the old ones and update() has to signal this role itself.
    case SelectedRole: return c.value.has_value() && *c.value == _filter;
    case FolderIdRole: return c.folderId ? double(*c.folderId) : 0.0;
    case IsCreateRole: return !c.value.has_value();
  }
  return {};
}

QHash<int, QByteArray> ChatFilterChipsModel::roleNames() const {
  return {{KeyRole, "key"},         {LabelRole, "label"},         {ValueRole, "value"},
          {HasValueRole, "hasValue"}, {IconRole, "iconName"},         {BadgeRole, "badge"},
          {BadgeTextRole, "badgeText"}, {SelectedRole, "selected"}, {FolderIdRole, "folderId"},
          {IsCreateRole, "isCreate"}};
}

void ChatFilterChipsModel::setChats(ChatsFeature* chats) {
  if (_chats == chats) return;
  if (_chats) disconnect(_chats, nullptr, this, nullptr);
  _chats = chats;
  if (chats) {
    connect(chats, &ChatsFeature::stateChanged, this, &ChatFilterChipsModel::update);
    connect(chats, &ChatsFeature::filterChanged, this, &ChatFilterChipsModel::update);
    connect(chats, &ChatsFeature::sessionChanged, this, &ChatFilterChipsModel::followSession);
  }
  // With null chats this lets go of the archive and the folders, which leaves "Все", "Архив" and
  // "+".
  followSession();
  emit chatsChanged();
}

void ChatFilterChipsModel::followSession() {
  ArchivedChats* archive = _chats ? _chats->archived() : nullptr;
  ChatFolders* folders = _chats ? _chats->folders() : nullptr;
  if (archive != _archive) {
    if (_archive) {
      disconnect(_archive, nullptr, this, nullptr);
      if (_watching) _archive->unwatch();
    }
    _watching = false;
    _archive = archive;
    if (archive) {
      // Connected before watch(), so that a state change reported during that call would reach
      // update() too.
      connect(archive, &ArchivedChats::stateChanged, this, &ChatFilterChipsModel::update);
      // The archive's badge needs its list while the chips are shown.
      archive->watch();
      _watching = true;
    }
  }
  if (folders != _folders) {
    if (_folders) disconnect(_folders, nullptr, this, nullptr);
    _folders = folders;
    if (folders) connect(folders, &ChatFolders::changed, this, &ChatFilterChipsModel::update);
  }
  update();
}

void ChatFilterChipsModel::update() {
  Input input;
  input.filter = _chats ? _chats->filter() : kAll;
  const QList<ChatFolder> folders = _folders ? _folders->list() : QList<ChatFolder>{};
  const bool foldersLoaded = _folders && _folders->status() == QLatin1String("data");
  if (_chats) {
    if (const std::optional<QString> fallback = fallbackFilter(input.filter, folders, foldersLoaded)) {
      // setFilter comes back here through filterChanged.
      _chats->setFilter(*fallback);
      return;
    }
  }
  const ChatsState state = _chats ? _chats->state() : ChatsState();
  if (state.hasLoaded) input.main = state.conversations;
  if (_archive && _archive->state().hasLoaded) input.archived = _archive->state().conversations;
  input.folders = folders;

  const bool filterChangedNow = input.filter != _filter;
  // Set before apply(), because a view may read SelectedRole as soon as a row is inserted.
  _filter = input.filter;
  apply(build(input));
  if (filterChangedNow) {
    if (!_chips.isEmpty()) emit dataChanged(index(0), index(int(_chips.size()) - 1), {SelectedRole});
    emit filterChanged();
  }
  const bool shown = stripShown(input);
  if (shown != _stripVisible) {
    _stripVisible = shown;
    emit stripVisibleChanged();
  }
}

// Row by row, by key: scroll position and pressed chips survive updates.
void ChatFilterChipsModel::apply(const QList<FilterChip>& next) {
  const int before = int(_chips.size());
  syncRows(_chips, next, [](const FilterChip& c) { return c.key; },
           [](const FilterChip& old, const FilterChip& chip) { return !(old == chip); });
  if (int(_chips.size()) != before) emit countChanged();
}

QString ChatFilterChipsModel::tap(int row) {
  if (row < 0 || row >= _chips.size()) return {};
  const FilterChip& c = _chips[row];
  if (!c.value) return QStringLiteral("create");
  if (_chats) _chats->setFilter(*c.value);
  return {};
}

double ChatFilterChipsModel::folderAt(int row) const {
  if (row < 0 || row >= _chips.size() || !_chips[row].folderId) return 0;
  return double(*_chips[row].folderId);
}

int ChatFilterChipsModel::rowOf(const QString& key) const {
  for (int i = 0; i < _chips.size(); ++i)
    if (_chips[i].key == key) return i;
  return -1;
}

double ChatFilterChipsModel::wheelTarget(double contentX, double minX, double maxX, double pixelX, double pixelY,
                                         double angleX, double angleY) {
  // The larger axis wins; a wheel step of 120 moves about three chips' width.
  auto larger = [](double x, double y) { return std::abs(x) >= std::abs(y) ? x : y; };
  // A nonzero pixel delta is used as it is; otherwise 120 angle units become 60. From contentX
  // 100, an angleY of -120 alone gives 160, if maxX allows it.
  const double pixel = larger(pixelX, pixelY);
  const double delta = pixel != 0 ? pixel : larger(angleX, angleY) / 120.0 * 60.0;
  // A NaN or infinite delta leaves the position where it is; if the position itself is not finite,
  // the row goes to minX.
  if (!std::isfinite(delta) || !std::isfinite(contentX)) return std::isfinite(contentX) ? contentX : minX;
  // If maxX lies below minX, both bounds become minX: std::clamp is undefined when its low bound
  // exceeds its high one.
  return std::clamp(contentX - delta, minX, std::max(minX, maxX));
}

}  // namespace zelvo
