#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/models/conversation.h"
#include "core/widgets/overlays/overlays.h"

namespace zelvo {

class ProviderContainer;

// The menu of a chat row (the popover of a secondary click and the sheet of
// a long press) and the runner behind both. The QML side only opens what
// this object names:
//
//   items(id)              the rows for the conversation as listed now
//   choose(id, value, requireListed)
//       "none"     nothing runs (dismissed, unknown, or — with requireListed,
//                  the popover's case — the row left its list meanwhile)
//       "confirm"  ask with confirmation(value), then run() on "Да"
//       "run"      started
//   run(id, action)        the action; a failure shows a snack bar with the
//                          service's message, else "Не удалось выполнить действие"
class ChatActionsRunner : public QObject {
  Q_OBJECT
  QML_ELEMENT
 public:
  struct Confirmation {
    QString title;
    QString message;
  };

  explicit ChatActionsRunner(QObject* parent = nullptr);

  // The rows for a conversation's current fields, in menu order.
  static QList<PopoverItem> menuItems(const Conversation& conversation);
  static QVariantList menuVariant(const Conversation& conversation);
  // The saved-messages conversation: private, without another member.
  static bool isSavedMessages(const Conversation& conversation);
  // The two actions that lose data ask first.
  static std::optional<Confirmation> confirmationFor(const QString& action);
  static bool knownAction(const QString& action);
  static QString failedText();

  Q_INVOKABLE QVariantList items(double conversationId) const;
  // {title, message}, or empty for an action that does not ask.
  Q_INVOKABLE QVariantMap confirmation(const QString& action) const;
  Q_INVOKABLE QString choose(double conversationId, const QVariant& value, bool requireListed);
  Q_INVOKABLE void run(double conversationId, const QString& action);

  // The conversation as the main list or the archive holds it now.
  static std::optional<Conversation> listed(ProviderContainer& container, qint64 conversationId);
  // Runs one action on that container, with its after-effects; never throws.
  // done(ok, errorText) runs at the end unless the session went meanwhile.
  static void start(ProviderContainer& container, qint64 conversationId, const QString& action,
                    std::function<void(bool, QString)> done = {});

 signals:
  // Every run's end (tests; the snack bar is shown already).
  void finished(const QString& action, double conversationId, bool ok, const QString& errorText);
};

}  // namespace zelvo
