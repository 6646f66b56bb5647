#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/util/keyed_rows.h"
#include "features/contacts/data/contact.h"

namespace zelvo {

class AddressBook;
class ContactsRepository;

// One row of the contacts list: a registered contact, the section header
// before the others, or a contact to invite.
struct ContactRow {
  enum Kind { Registered, Header, Invite };
  QString key;
  Kind kind = Registered;
  Contact contact;
  QString headerText;
  bool operator==(const ContactRow& other) const;
};

// What ContactsScreen shows and does: the list load (once, then on reload),
// the rows in their order, invitations by SMS, and the address-book import
// and forget where the platform has an address book. Messages go out as
// snack(); a reply after the screen is gone changes nothing and says nothing.
class ContactsScreenModel : public KeyedRowsModel {
  Q_OBJECT
  QML_ELEMENT
  // "loading", "error", "empty" or "list"; "loading" also while importing.
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(int count READ count NOTIFY stateChanged)
  Q_PROPERTY(bool importAvailable READ importAvailable CONSTANT)
  // Set by the screen when it was given an open-chat action.
  Q_PROPERTY(bool canOpenChat READ canOpenChat WRITE setCanOpenChat NOTIFY canOpenChatChanged)
 public:
  enum Role {
    KindRole = Qt::UserRole + 1,
    TitleRole,
    SubtitleRole,
    InitialsRole,
    AvatarIdRole,
    AvatarUrlRole,
    UserIdRole,
    TappableRole,
  };

  struct Deps {
    std::shared_ptr<ContactsRepository> repository;
    std::shared_ptr<AddressBook> addressBook;
    QString baseUrl;
    std::function<std::optional<User>()> me;
    std::function<bool(const QUrl&)> open;
  };

  explicit ContactsScreenModel(QObject* parent = nullptr);
  // Tests: everything given; else it comes from the application's container.
  ContactsScreenModel(Deps deps, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  const QList<ContactRow>& rows() const { return _rows; }

  QString state() const;
  int count() const { return int(_rows.size()); }
  bool importAvailable() const;
  bool canOpenChat() const { return _canOpenChat; }
  void setCanOpenChat(bool on);
  bool busy() const { return _busy; }
  const QList<Contact>& contacts() const { return _contacts; }

  // The rows for a list in reply order.
  static QList<ContactRow> rowsFor(const QList<Contact>& contacts);
  static QString headerText(int unregistered);
  static QString subtitleOf(const Contact& contact);

  // First showing: loads once.
  Q_INVOKABLE void start();
  Q_INVOKABLE void reload();
  Q_INVOKABLE void invite(int row);
  // The user said yes to the import dialog.
  Q_INVOKABLE void importConfirmed();
  Q_INVOKABLE void forgetImported();

  QCoro::Task<void> load();
  QCoro::Task<void> runImport();
  QCoro::Task<void> runForget();
  // The invitation of one contact; the message shown, none when handed on.
  std::optional<QString> inviteContact(const Contact& contact);

 signals:
  void stateChanged();
  void canOpenChatChanged();
  void snack(const QString& text);

 private:
  bool ensureDeps();
  void setRows(const QList<ContactRow>& next);
  void setBusy(bool on);

  Deps _deps;
  bool _attached = false;
  QList<Contact> _contacts;
  QList<ContactRow> _rows;
  bool _loading = true;
  bool _failed = false;
  bool _busy = false;
  bool _started = false;
  bool _canOpenChat = false;
  quint64 _generation = 0;
};

}  // namespace zelvo
