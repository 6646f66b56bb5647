/*
 * Backs a catalogue screen where packs can be added or removed. start() leads to load(), which
 * replaces the rows with the service's list; toggle() sends the change, tells the installed packs
 * feed and then loads again, so the rows show the service's state and not a local guess. Both need
 * ensureAttached() first, and after each wait they check that the model still exists before
 * touching it.
 */
#include "features/stickers/presentation/sticker_packs_screen.h"

#include <QPointer>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "features/stickers/data/stickers_repository.h"
#include "features/stickers/presentation/sticker_packs_feed.h"
#include "features/stickers/presentation/sticker_rows.h"

namespace zelvo {

namespace {

QString toggleFailedText() { return QStringLiteral("Не удалось изменить набор"); }

}  // namespace

StickerPacksScreenModel::StickerPacksScreenModel(QObject* parent) : KeyedListModel<CatalogueRow>(parent) {}

QVariant StickerPacksScreenModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const QJsonObject& p = rows().at(index.row()).pack;
  switch (role) {
    case SlugRole: return sticker_rows::slug(p);
    case NameRole: return sticker_rows::name(p);
    case CoverUrlRole: return sticker_rows::coverUrl(p);
    case CoverMimeRole: return sticker_rows::coverMime(p);
    case CountTextRole: return sticker_rows::countText(p);
    case InstalledRole: return sticker_rows::installed(p);
    case ActionTextRole: return sticker_rows::actionText(p);
  }
  return {};
}

QHash<int, QByteArray> StickerPacksScreenModel::roleNames() const {
  return {{SlugRole, "slug"},           {NameRole, "name"},           {CoverUrlRole, "coverUrl"},
          {CoverMimeRole, "coverMime"}, {CountTextRole, "countText"}, {InstalledRole, "installed"},
          {ActionTextRole, "actionText"}};
}

void StickerPacksScreenModel::attach(std::shared_ptr<StickersRepository> repository,
                                     std::function<void()> packsChanged) {
  _repository = std::move(repository);
  _packsChanged = std::move(packsChanged);
}

bool StickerPacksScreenModel::ensureAttached() {
  if (_repository) return true;
  ProviderContainer* container = appContainer();
  if (!container) return false;
  _repository = container->readShared(stickersRepositoryProvider);
  // Called after a request, when the container may have gone.
  _packsChanged = [ref = container->ref()] {
    ProviderContainer* live = ref.get();
    // A feed that does not exist yet has nothing to refetch, since its first watch() fetches
    // anyway.
    if (live && live->exists(stickerPacksProvider)) live->read(stickerPacksProvider).invalidate();
  };
  return true;
}

void StickerPacksScreenModel::start() {
  // Only the first call loads, so a repeated start() does not send a second request.
  if (_started) return;
  _started = true;
  load();
}

void StickerPacksScreenModel::toggle(const QString& slug) { toggleAndReload(slug); }

void StickerPacksScreenModel::setLoading(bool on) {
  // _loading begins true, so the first load's setLoading(true) emits nothing.
  if (on == _loading) return;
  _loading = on;
  emit loadingChanged();
}

void StickerPacksScreenModel::setPacks(const QList<QJsonObject>& packs) {
  const int before = count();
  QHash<QString, int> seen;
  QList<CatalogueRow> next;
  next.reserve(packs.size());
  // Row keys are made unique through seen, so entries with the same slug, or with none, still get
  // separate rows.
  for (const QJsonObject& pack : packs) next.append(CatalogueRow{uniqueKey(seen, sticker_rows::slug(pack)), pack});
  applyRows(next);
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
  // A newer load has its own reply coming and will clear the loading flag itself.
  if (!self || generation != _generation) co_return;
  setPacks(packs.value_or(QList<QJsonObject>()));
  setLoading(false);
}

QCoro::Task<void> StickerPacksScreenModel::toggleAndReload(QString slug) {
  QPointer<StickerPacksScreenModel> self(this);
  if (!ensureAttached()) co_return;
  // A slug found in no row counts as not installed and is sent as an install; an installed row
  // turns this to false, which becomes a DELETE.
  bool install = true;
  for (const CatalogueRow& row : rows())
    if (sticker_rows::slug(row.pack) == slug) install = !sticker_rows::installed(row.pack);
  auto repository = _repository;
  // The copies live in the coroutine frame, so the request and the notification still work if the
  // model is destroyed during the wait.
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
    // A failure other than ApiException leaves error empty, and the fixed text stands in for it.
    if (self) emit self->toggleFailed(error.isEmpty() ? toggleFailedText() : error);
    co_return;
  }
  // The pack changed whether or not the screen is still shown.
  if (packsChanged) packsChanged();
  if (!self) co_return;
  co_await self->load();
}

}  // namespace zelvo
