#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "core/realtime/realtime_timers.h"
#include "core/util/keyed_rows.h"

namespace zelvo {

class SearchRepository;

struct UserSearchRow {
  QString key;
  User user;
};

class UserSearchModel : public KeyedListModel<UserSearchRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  enum Role { UserIdRole = Qt::UserRole + 1, NameRole, InitialsRole, AvatarUrlRole, HandleRole };
  using KeyedListModel::KeyedListModel;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void setUsers(const QList<User>& users);

 protected:
  bool same(const UserSearchRow& a, const UserSearchRow& b) const override;
};

// The person picker of the add-member sheet: a debounced search over people.
// Every search is numbered; closing the sheet, a query too short to search
// and each newer search void the replies of older ones, so no stale result
// shows. A failed search keeps what was shown.
class UserSearchSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::UserSearchModel* model READ model CONSTANT)
  Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
 public:
  static constexpr int kDebounceMs = 350;
  static constexpr int kMinChars = 2;

  struct Deps {
    std::shared_ptr<SearchRepository> repository;
    std::shared_ptr<TimerFactory> timers;
  };

  explicit UserSearchSheetState(QObject* parent = nullptr);
  explicit UserSearchSheetState(Deps deps, QObject* parent = nullptr);
  ~UserSearchSheetState() override;

  UserSearchModel* model() { return &_model; }
  bool closed() const { return _closed; }

  // Every change of the field.
  Q_INVOKABLE void textChanged(const QString& text);
  // The user of a row as the sheet's result ({id, name}); empty once the
  // sheet has closed, so a late tap adds nobody.
  Q_INVOKABLE QVariantMap pick(int row) const;
  // The sheet is going away.
  Q_INVOKABLE void close();

 signals:
  void closedChanged();
  // Each finished search (tests).
  void searchDone(bool applied);

 private:
  void init(Deps deps);
  QCoro::Task<void> _search(QString text, quint64 generation);

  Deps _deps;
  std::unique_ptr<OneShotTimer> _debounce;
  UserSearchModel _model;
  quint64 _generation = 0;
  bool _closed = false;
};

}  // namespace zelvo
