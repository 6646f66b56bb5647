#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/models/conversation.h"
#include "core/network/api_exception.h"

namespace zelvo {

enum class ChatsStatus { Loading, Data, Error };

// The chat list's state, replaced whole on every change.
//   loading: nothing arrived yet (or a retry is running);
//   data:    `conversations` is the newest list, in the service's order;
//   error:   the newest load failed; `hasLoaded` tells whether
//            `conversations` still holds the last good list, which stays on
//            screen. The error view is only for error without hasLoaded.
struct ChatsState {
  Q_GADGET
  Q_PROPERTY(QString status READ statusName CONSTANT)
  Q_PROPERTY(bool isLoading READ isLoading CONSTANT)
  Q_PROPERTY(bool hasError READ hasError CONSTANT)
  Q_PROPERTY(bool hasLoaded MEMBER hasLoaded CONSTANT)
  Q_PROPERTY(QString errorText MEMBER errorText CONSTANT)
  Q_PROPERTY(int count READ count CONSTANT)
 public:
  ChatsStatus status = ChatsStatus::Loading;
  QList<Conversation> conversations;
  // A list was loaded at least once in this session: `conversations` is a value.
  bool hasLoaded = false;
  // The failure of the newest load, when it was an ApiException.
  std::optional<ApiException> apiError;
  // What to show for the failure: the ApiException's message, or the generic
  // text for anything else. Empty without an error.
  QString errorText;

  bool isLoading() const { return status == ChatsStatus::Loading; }
  bool hasError() const { return status == ChatsStatus::Error; }
  int count() const { return int(conversations.size()); }
  QString statusName() const {
    switch (status) {
      case ChatsStatus::Loading: return QStringLiteral("loading");
      case ChatsStatus::Data: return QStringLiteral("data");
      case ChatsStatus::Error: return QStringLiteral("error");
    }
    return {};
  }
  // The conversation with that id, or none.
  const Conversation* find(qint64 id) const {
    for (const Conversation& c : conversations)
      if (c.id == id) return &c;
    return nullptr;
  }
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::ChatsState)
