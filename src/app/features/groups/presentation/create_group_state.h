#pragma once

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "core/util/keyed_rows.h"
#include "features/groups/presentation/creation_support.h"
#include "features/groups/presentation/user_search_sheet.h"

namespace zelvo {

struct PickedMemberRow {
  QString key;
  User user;
};

// The picked members of a new group, in picking order: one chip each.
class PickedMembersModel : public KeyedListModel<PickedMemberRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  enum Role { UserIdRole = Qt::UserRole + 1, LabelRole, InitialsRole, AvatarUrlRole };
  using KeyedListModel::KeyedListModel;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // A chip's label: the name up to its first space ("" when it starts with one).
  static QString chipLabel(const QString& name);

 protected:
  bool same(const PickedMemberRow& a, const PickedMemberRow& b) const override;
};

// "Новая группа": the picked members and the creation request. The page's
// search is a UserSearchSheetState of its own. Everything the request does
// to the page happens only while the page is shown (close() ends that); the
// chat list is reloaded and a failure told in any case.
class CreateGroupState : public PageBoundState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(zelvo::PickedMembersModel* picked READ picked CONSTANT)
  // Changes with every pick, so bindings on isPicked() are read again.
  Q_PROPERTY(int pickedRevision READ pickedRevision NOTIFY pickedChanged)
 public:
  explicit CreateGroupState(QObject* parent = nullptr);
  explicit CreateGroupState(GroupPageDeps deps, QObject* parent = nullptr);

  bool busy() const { return _busy; }
  PickedMembersModel* picked() { return &_picked; }
  int pickedRevision() const { return _revision; }
  QList<qint64> pickedIds() const;

  Q_INVOKABLE bool isPicked(double userId) const;
  // A result row's checkbox was set or cleared.
  Q_INVOKABLE void setPicked(zelvo::UserSearchModel* results, int row, bool on);
  void pick(const User& user, bool on);
  // A chip's delete mark.
  Q_INVOKABLE void remove(double userId);
  // "Создать": nothing for a blank name or while a request runs.
  Q_INVOKABLE void submit(const QString& name);

  static QString failedText();

 signals:
  void busyChanged();
  void pickedChanged();
  // Only while the page is shown; the page closes itself, then hands it on.
  void created(const QVariant& conversation);
  // Each finished request (tests).
  void submitDone(bool ok);

 private:
  QCoro::Task<void> _submit(QString name, QList<qint64> ids);
  void setBusy(bool busy);

  GroupPageDeps _deps;
  PickedMembersModel _picked;
  int _revision = 0;
  bool _busy = false;
};

}  // namespace zelvo
