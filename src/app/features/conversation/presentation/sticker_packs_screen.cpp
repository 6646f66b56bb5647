/*
 * Lists the sticker packs on offer and adds or removes them. Rows keep the service's JSON objects,
 * and data() reads the fields out on demand. start() runs the first load; toggle() sends the
 * change, tells the picker's feed that its packs are out of date and loads the list again. The
 * installed mark thus changes through the reply of a reload and not by a local edit.
 */
#include "features/conversation/presentation/sticker_packs_screen.h"

#include <QPointer>

#include "app/app_context.h"
#include "core/network/api_exception.h"
#include "features/conversation/data/stickers_repository.h"
#include "features/conversation/presentation/sticker_packs_feed.h"

namespace zelvo {

namespace {

QString slugOf(const QJsonObject& pack) { return pack.value(QLatin1String("slug")).toString(); }
bool installedOf(const QJsonObject& pack) { return pack.value(QLatin1String("installed")).toBool(false); }
QString toggleFailedText() { return QStringLiteral("Не удалось изменить набор"); }

}  // namespace

StickerPacksScreenModel::StickerPacksScreenModel(QObject* parent) : QAbstractListModel(parent) {}

int StickerPacksScreenModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

// A pack without a count reads as 0; a count of 12 gives "12 стикеров".
QString StickerPacksScreenModel::countText(const QJsonObject& pack) {
  return QString::number(pack.value(QLatin1String("stickers_count")).toInteger(0)) + QStringLiteral(" стикеров");
}

QVariant StickerPacksScreenModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _packs.size()) return {};
  const QJsonObject& p = _packs.at(index.row());
  switch (role) {
    case SlugRole: return slugOf(p);
    case NameRole: return p.value(QLatin1String("name")).toString();
    case CoverUrlRole: return p.value(QLatin1String("cover_url")).toString();
    case CoverMimeRole: return p.value(QLatin1String("cover_mime")).toString();
    case CountTextRole: return countText(p);
    case InstalledRole: return installedOf(p);
    case ActionTextRole: return installedOf(p) ? QStringLiteral("Удалить") : QStringLiteral("Добавить");
  }
  return {};
}

QHash<int, QByteArray> StickerPacksScreenModel::roleNames() const {
  return {{SlugRole, "slug"},           {NameRole, "name"},           {CoverUrlRole, "coverUrl"},
          {CoverMimeRole, "coverMime"}, {CountTextRole, "countText"}, {InstalledRole, "installed"},
          {ActionTextRole, "actionText"}};
}

// Has to come before the first load or toggle to take the place of the application's repository,
// since ensureAttached() keeps whatever is already set.
void StickerPacksScreenModel::attach(std::shared_ptr<StickersRepository> repository,
                                     std::function<void()> packsChanged) {
  _repository = std::move(repository);
  _packsChanged = std::move(packsChanged);
}

bool StickerPacksScreenModel::ensureAttached() {
  if (_repository) return true;
  AppContext* app = AppContext::instance();
  if (!app) return false;
  ProviderContainer* container = &app->container();
  _repository = container->readShared(stickersRepositoryProvider);
  _packsChanged = [container] {
    // A feed that does not exist yet holds nothing out of date, and asking first avoids creating
    // it here.
    if (container->exists(stickerPacksProvider)) container->read(stickerPacksProvider).invalidate();
  };
  return true;
}

void StickerPacksScreenModel::start() {
  if (_started) return;
  _started = true;
  load();
}

// The coroutine takes its own copy of the slug, as the caller's string may be gone once it is
// suspended.
void StickerPacksScreenModel::toggle(const QString& slug) { toggleAndReload(slug); }

void StickerPacksScreenModel::setLoading(bool on) {
  if (on == _loading) return;
  _loading = on;
  emit loadingChanged();
}

// Updates the rows in place, matched by slug, so the view keeps the rows that stay. Rows before i
// are already final; after the loop, whatever lies beyond the new length is no longer listed and
// is removed.
void StickerPacksScreenModel::setPacks(const QList<QJsonObject>& next) {
  const int before = count();
  for (qsizetype i = 0; i < next.size(); ++i) {
    const QString slug = slugOf(next.at(i));
    qsizetype found = -1;
    for (qsizetype j = i; j < _packs.size(); ++j)
      if (slugOf(_packs.at(j)) == slug) {
        found = j;
        break;
      }
    if (found < 0) {
      beginInsertRows({}, int(i), int(i));
      _packs.insert(i, next.at(i));
      endInsertRows();
      continue;
    }
    if (found != i) {
      beginMoveRows({}, int(found), int(found), {}, int(i));
      _packs.move(found, i);
      endMoveRows();
    }
    // The whole object is compared. When just the installed flag of the first of two packs
    // differs, row 0 alone reports a change.
    if (_packs.at(i) != next.at(i)) {
      _packs[i] = next.at(i);
      emit dataChanged(index(int(i)), index(int(i)));
    }
  }
  if (_packs.size() > next.size()) {
    beginRemoveRows({}, int(next.size()), int(_packs.size() - 1));
    _packs.resize(next.size());
    endRemoveRows();
  }
  if (count() != before) emit countChanged();
}

QCoro::Task<void> StickerPacksScreenModel::load() {
  QPointer<StickerPacksScreenModel> self(this);
  if (!ensureAttached()) co_return;
  const quint64 generation = ++_generation;
  setLoading(true);
  auto repository = _repository;
  std::optional<QList<QJsonObject>> packs;
  try {
    packs = co_await repository->allPacks();
  } catch (...) {
  }
  // A stale reply leaves the loading flag on, because the newer load still needs it and will clear
  // it.
  if (!self || generation != _generation) co_return;
  // A failed load shows as an empty list. The rows are set before loading ends, so the view does
  // not see "not loading" together with the old rows.
  setPacks(packs.value_or(QList<QJsonObject>()));
  setLoading(false);
}

QCoro::Task<void> StickerPacksScreenModel::toggleAndReload(QString slug) {
  QPointer<StickerPacksScreenModel> self(this);
  if (!ensureAttached()) co_return;
  // The direction comes from the row as held at the tap: an installed pack is removed, another one
  // is added. A slug not in the list counts as an add.
  bool install = true;
  for (const QJsonObject& p : _packs)
    if (slugOf(p) == slug) install = !installedOf(p);
  // Copied so that the request and the notice to the feed work without the screen.
  auto repository = _repository;
  auto packsChanged = _packsChanged;
  QString error;
  bool ok = false;
  try {
    co_await repository->installPack(slug, install);
    ok = true;
  } catch (const ApiException& e) {
    error = e.message();
  } catch (...) {
  }
  if (!ok) {
    // On failure the rows stay as they are and no reload follows. The fixed text stands in when
    // the error carries no message or is not an ApiException.
    if (self) emit self->toggleFailed(error.isEmpty() ? toggleFailedText() : error);
    co_return;
  }
  // The pack changed whether or not the screen is still shown.
  if (packsChanged) packsChanged();
  if (!self) co_return;
  // Takes a new generation, so a load still running from before the toggle cannot put the old
  // state back.
  co_await self->load();
}

}  // namespace zelvo
