#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/util/keyed_rows.h"

namespace zelvo {

class StickersRepository;

// One entry of the catalogue as it came, keyed by its slug.
struct CatalogueRow {
  QString key;
  QJsonObject pack;
};

// The public packs of StickerPacksScreen, one row per pack by slug, and the
// screen's loading flag (set from the start). start() loads when the screen
// is shown; toggle() adds or removes a pack, invalidates the installed packs
// and loads again. A failed load shows no packs; a failed toggle reports
// toggleFailed() and keeps the list. Replies after the screen is gone change
// nothing.
class StickerPacksScreenModel : public KeyedListModel<CatalogueRow> {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role {
    SlugRole = Qt::UserRole + 1,
    NameRole,
    CoverUrlRole,
    CoverMimeRole,
    CountTextRole,
    InstalledRole,
    ActionTextRole,
  };

  explicit StickerPacksScreenModel(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  bool loading() const { return _loading; }
  int count() const { return int(rows().size()); }

  // Tests: the repository and what a change invalidates; else both come
  // from the application's container.
  void attach(std::shared_ptr<StickersRepository> repository, std::function<void()> packsChanged);

  Q_INVOKABLE void start();
  Q_INVOKABLE void toggle(const QString& slug);
  QCoro::Task<void> load();
  QCoro::Task<void> toggleAndReload(QString slug);

 signals:
  void loadingChanged();
  void countChanged();
  void toggleFailed(const QString& message);

 private:
  void setLoading(bool on);
  void setPacks(const QList<QJsonObject>& packs);
  bool same(const CatalogueRow& a, const CatalogueRow& b) const override { return a.pack == b.pack; }
  bool ensureAttached();

  std::shared_ptr<StickersRepository> _repository;
  std::function<void()> _packsChanged;
  bool _loading = true;
  bool _started = false;
  quint64 _generation = 0;
};

}  // namespace zelvo
