/*
 * Keeps the sticker packs for the pickers in one session-wide feed. watch() fetches when nothing
 * usable is there, invalidate() fetches again after a change, and both go through load(), which
 * numbers its requests so that the newest one alone writes the result. The model then turns the
 * new list into row inserts, moves, changes and removals.
 */
#include "features/conversation/presentation/sticker_packs_feed.h"

#include <QPointer>
#include <QVariantMap>

#include "features/conversation/data/stickers_repository.h"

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
    case StickersRole: return stickerMaps(p);
    case StickerCountRole: return int(p.stickers.size());
  }
  return {};
}

QHash<int, QByteArray> StickerPackListModel::roleNames() const {
  return {{NameRole, "name"}, {StickersRole, "stickers"}, {StickerCountRole, "stickerCount"}};
}

QVariantList StickerPackListModel::stickerMaps(const StickerPack& pack) {
  QVariantList list;
  for (const Sticker& s : pack.stickers) {
    QVariantMap m;
    m.insert(QStringLiteral("id"), double(s.id));
    m.insert(QStringLiteral("url"), s.url);
    m.insert(QStringLiteral("mime"), s.mime.value_or(QString()));
    list << m;
  }
  return list;
}

namespace {

// Compares what the rows expose, so an unchanged pack sends no dataChanged and its view is left
// alone.
bool samePack(const StickerPack& a, const StickerPack& b) {
  if (a.name != b.name || a.stickers.size() != b.stickers.size()) return false;
  for (qsizetype i = 0; i < a.stickers.size(); ++i)
    if (a.stickers.at(i).id != b.stickers.at(i).id || a.stickers.at(i).url != b.stickers.at(i).url ||
        a.stickers.at(i).mime != b.stickers.at(i).mime)
      return false;
  return true;
}

}  // namespace

// Rows before i already match the new list, so the search starts at i, and two packs of the same
// name get a row each. From A, B, C to C, A: C moves from 2 to 0, A is then in place at 1, and B
// is cut off the end.
void StickerPackListModel::setPacks(const QList<StickerPack>& next) {
  const int before = count();
  // Packs keep no id here: they are matched by name, in order.
  for (qsizetype i = 0; i < next.size(); ++i) {
    qsizetype found = -1;
    for (qsizetype j = i; j < _packs.size(); ++j)
      if (_packs.at(j).name == next.at(i).name) {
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
    if (!samePack(_packs.at(i), next.at(i))) {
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

StickerPacksFeed::StickerPacksFeed(std::shared_ptr<StickersRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {}

QString StickerPacksFeed::status() const {
  switch (_status) {
    case Status::Error: return QStringLiteral("error");
    case Status::Data: return QStringLiteral("data");
    default: return QStringLiteral("loading");
  }
}

// Does nothing while a fetch runs or once packs are held; after an error it tries again.
void StickerPacksFeed::watch() {
  if (_status == Status::Idle || _status == Status::Error) load();
}

void StickerPacksFeed::invalidate() {
  // Nothing fetched yet: the next picker fetches anyway.
  if (_status == Status::Idle) return;
  load();
}

QCoro::Task<void> StickerPacksFeed::load() {
  QPointer<StickerPacksFeed> self(this);
  // A call during a running fetch starts another one and makes the earlier reply stale.
  const quint64 generation = ++_generation;
  ++_fetches;
  // A reload over held packs keeps the status "data", so the old rows stay up while it runs.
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
  if (!self || generation != _generation) co_return;
  if (packs) {
    _model.setPacks(*packs);
    _status = Status::Data;
  } else {
    // A failed reload clears the packs that were held before.
    _model.setPacks({});
    _status = Status::Error;
  }
  emit changed();
}

}  // namespace zelvo
