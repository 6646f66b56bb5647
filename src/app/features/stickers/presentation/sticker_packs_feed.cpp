/*
 * Fetches the installed sticker packs and keeps them as rows for the picker. watch() starts a
 * fetch from Idle or Error, invalidate() from any state but Idle, and both end in load(), where a
 * generation counter lets only the newest fetch write the model and status. Rows change through
 * setPacks(), which compares old and new packs to tell which ones differ.
 */
#include "features/stickers/presentation/sticker_packs_feed.h"

#include <QPointer>

#include "features/stickers/data/stickers_repository.h"
#include "features/stickers/presentation/sticker_rows.h"

namespace zelvo {

const Provider<StickerPacksFeed> stickerPacksProvider{
    "stickerPacksProvider", ProviderScope::Session,
    [](ProviderContainer& c) { return std::make_shared<StickerPacksFeed>(c.readShared(stickersRepositoryProvider)); }};

int StickerPackListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant StickerPackListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _packs.size()) return {};
  const StickerPack& p = _packs.at(index.row());
  switch (role) {
    case NameRole: return p.name;
    case StickersRole: return sticker_rows::cellMaps(p);
    case StickerCountRole: return int(p.stickers.size());
  }
  return {};
}

QHash<int, QByteArray> StickerPackListModel::roleNames() const {
  return {{NameRole, "name"}, {StickersRole, "stickers"}, {StickerCountRole, "stickerCount"}};
}

namespace {

// Compares stickers position by position, so a pack with the same stickers in another order counts
// as changed.
bool samePack(const StickerPack& a, const StickerPack& b) {
  if (a.name != b.name || a.stickers.size() != b.stickers.size()) return false;
  for (qsizetype i = 0; i < a.stickers.size(); ++i)
    if (a.stickers.at(i).id != b.stickers.at(i).id || a.stickers.at(i).url != b.stickers.at(i).url ||
        a.stickers.at(i).mime != b.stickers.at(i).mime)
      return false;
  return true;
}

}  // namespace

void StickerPackListModel::setPacks(const QList<StickerPack>& next) {
  const int before = count();
  // Packs keep no id here: they are matched by name.
  syncRows(_packs, next, [](const StickerPack& p) { return p.name; },
           [](const StickerPack& old, const StickerPack& pack) { return !samePack(old, pack); });
  if (count() != before) emit countChanged();
}

StickerPacksFeed::StickerPacksFeed(std::shared_ptr<StickersRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {}

QString StickerPacksFeed::status() const {
  switch (_status) {
    case Status::Error: return QStringLiteral("error");
    case Status::Data: return QStringLiteral("data");
    default: return QStringLiteral("loading");
  }
}

void StickerPacksFeed::watch() {
  // A fetch under way or held data is enough, so pickers opened together share one request.
  if (_status == Status::Idle || _status == Status::Error) load();
}

void StickerPacksFeed::invalidate() {
  // Nothing fetched yet: the next picker fetches anyway.
  if (_status == Status::Idle) return;
  load();
}

QCoro::Task<void> StickerPacksFeed::load() {
  QPointer<StickerPacksFeed> self(this);
  const quint64 generation = ++_generation;
  ++_fetches;
  // A refresh of held packs keeps the Data status, so status() does not go back to "loading".
  if (_status != Status::Data && _status != Status::Loading) {
    _status = Status::Loading;
    emit changed();
  }
  auto repository = _repository;
  std::optional<QList<StickerPack>> packs;
  try {
    packs = co_await repository->packs();
  } catch (...) {
  }
  // With two fetches running, the first holds 1 while _generation is 2, so its reply is dropped
  // whichever arrives first.
  if (!self || generation != _generation) co_return;
  if (packs) {
    _model.setPacks(*packs);
    _status = Status::Data;
  } else {
    // A failed refresh also drops packs held from an earlier fetch; the Error status lets the next
    // watch() try again.
    _model.setPacks({});
    _status = Status::Error;
  }
  emit changed();
}

}  // namespace zelvo
