#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "core/models/conversation_member.h"
#include "core/providers/provider_container.h"

namespace zelvo {

class GroupsRepository;

// The members of one conversation (GET "/conversations/{id}/members"). Each
// fetch() asks the service afresh; the list of the last success is kept, and
// only the newest fetch decides the loading and failed flags.
class MembersQuery : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
 public:
  MembersQuery(std::shared_ptr<GroupsRepository> repository, qint64 conversationId, QObject* parent = nullptr);

  const std::optional<QList<ConversationMember>>& items() const { return _items; }
  bool isLoaded() const { return _items.has_value(); }
  int count() const { return _items ? int(_items->size()) : 0; }
  bool isLoading() const { return _loading; }
  bool hasError() const { return _failed; }

  // Throws the request's ApiException (or MalformedReplyError).
  QCoro::Task<QList<ConversationMember>> fetch();
  // fetch() without waiting; a failure shows in hasError().
  void reload();

 signals:
  void changed();

 private:
  std::shared_ptr<GroupsRepository> _repository;
  qint64 _id;
  QCoro::Task<void> _reload();

  std::optional<QList<ConversationMember>> _items;
  quint64 _generation = 0;
  bool _loading = false;
  bool _failed = false;
};

// Per conversation, in the session scope.
extern const ProviderFamily<MembersQuery, qint64> membersProvider;

}  // namespace zelvo
