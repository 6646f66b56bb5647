#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "core/providers/provider_container.h"

namespace zelvo {

// The user's own group call. Holds no call until group calls are placed:
// join() does nothing yet.
class GroupCallController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The conversation of the call the user is in; none when in no call.
  std::optional<qint64> conversationId() const { return _conversationId; }
  void join(qint64 conversationId, const QString& name) {
    Q_UNUSED(conversationId);
    Q_UNUSED(name);
  }
  // The call's bookkeeping (the call engine, tests).
  void setConversationId(std::optional<qint64> id) {
    if (_conversationId == id) return;
    _conversationId = id;
    emit changed();
  }

 signals:
  void changed();

 private:
  std::optional<qint64> _conversationId;
};

extern const Provider<GroupCallController> groupCallControllerProvider;

}  // namespace zelvo
