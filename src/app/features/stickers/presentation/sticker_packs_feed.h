#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/models/sticker.h"
#include "core/providers/provider_container.h"
#include "core/util/keyed_rows.h"

namespace zelvo {

class StickersRepository;

// The installed packs as the picker's tabs: one row per pack, by name.
class StickerPackListModel : public KeyedRowsModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the installed packs")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role { NameRole = Qt::UserRole + 1, StickersRole, StickerCountRole };
  using KeyedRowsModel::KeyedRowsModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(_packs.size()); }
  void setPacks(const QList<StickerPack>& packs);
  const QList<StickerPack>& packs() const { return _packs; }

 signals:
  void countChanged();

 private:
  QList<StickerPack> _packs;
};

// The user's installed sticker packs (GET "/stickers"), fetched the first
// time a picker asks and then kept for the session; invalidate() after a
// pack was added or removed fetches them again. A failed fetch is not kept:
// the next picker that asks (watch()) fetches again, so one failure does not
// hide the stickers for the rest of the run.
class StickerPacksFeed : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the provider container")
  // "loading", "error" or "data".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(zelvo::StickerPackListModel* packs READ packsModel CONSTANT)
 public:
  explicit StickerPacksFeed(std::shared_ptr<StickersRepository> repository, QObject* parent = nullptr);

  QString status() const;
  bool loading() const { return _status == Status::Loading; }
  bool failed() const { return _status == Status::Error; }
  const QList<StickerPack>& packs() const { return _model.packs(); }
  StickerPackListModel* packsModel() { return &_model; }
  int fetches() const { return _fetches; }

  // A picker opens: fetches when nothing is held or the last fetch failed.
  Q_INVOKABLE void watch();
  // The packs changed: fetches again (the held list stays until it ends).
  Q_INVOKABLE void invalidate();

 signals:
  void changed();

 private:
  enum class Status { Idle, Loading, Error, Data };
  QCoro::Task<void> load();

  std::shared_ptr<StickersRepository> _repository;
  Status _status = Status::Idle;
  StickerPackListModel _model;
  quint64 _generation = 0;
  int _fetches = 0;
};

// Per user, kept for the session.
extern const Provider<StickerPacksFeed> stickerPacksProvider;

}  // namespace zelvo
