#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace local_service {

class LocalService;
class State;

struct DemoContact {
  qint64 id = 0;
  QString displayName;
  QString source = QStringLiteral("manual");
  std::optional<QString> phone;
  qint64 userId = 0;  // 0: not on the service
  bool hideUsername = false;  // shows a registered contact without a user name
};

// Every user's contact list, the address-book imports and the controls the
// tests use to shape it.
class ContactsStore : public QObject {
 public:
  ContactsStore(State& state, LocalService& service);

  static ContactsStore* of(LocalService& service);

  QList<DemoContact>& contactsOf(qint64 userId) { return _contacts[userId]; }
  // Replaces the list with n generated contacts, the first `registered` of
  // them on the service (cycling through the demo users).
  void generate(qint64 userId, int n, int registered);
  // Matches phones against the users' numbers; adds every entry as an
  // imported contact. The number of matches.
  int import(qint64 userId, const QList<QPair<std::optional<QString>, QString>>& entries);
  void forgetImported(qint64 userId);

  QJsonObject contactJson(const DemoContact& c) const;
  // The numbers users registered with, for matching imports.
  QHash<QString, qint64> phones;

 private:
  void seed();

  State& _state;
  QHash<qint64, QList<DemoContact>> _contacts;
  qint64 _lastId = 5000;
};

}  // namespace local_service
