#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace zelvo {

class CallKitActionNs {
  Q_GADGET
 public:
  // The user's answer on the system incoming-call screen; only accept is told
  // apart, everything else counts as a refusal.
  enum class CallKitAction { Accept, Decline, Ended, Timeout };
  Q_ENUM(CallKitAction)
};
using CallKitAction = CallKitActionNs::CallKitAction;

// One answer of the user on the system incoming-call screen.
struct CallKitEvent {
  CallKitAction action = CallKitAction::Decline;
  QString callId;
  std::optional<qint64> fromId;
  std::optional<qint64> conversationId;
};

// What the system incoming-call screen is asked to show.
struct IncomingCall {
  QString id;
  QString callerName;
  QString appName;
  bool video = false;
  // Handed back with the user's answer: "call_id", "from_id" and "conversation_id" (null when absent).
  QVariantMap extra;
  // Only other systems look at these.
  QString ringtone;
  QString backgroundColor;
  QString accentColor;
  QString handle;
};

// The system's incoming-call screen. Windows and the desktops this client
// runs on have none.
class IncomingCallScreen {
 public:
  virtual ~IncomingCallScreen() = default;
  virtual QCoro::Task<void> show(IncomingCall call) = 0;
  virtual QCoro::Task<void> connected(QString callId) = 0;
  virtual QCoro::Task<void> end(QString callId) = 0;
};

// The hooks of the system incoming-call screen: operations only. Where there
// is no such screen they do nothing and report nothing.
class CallKitService {
 public:
  static QCoro::Task<void> showIncoming(QVariantMap data);
  static QCoro::Task<void> connected(QString callId);
  static QCoro::Task<void> end(QString callId);

  // What showIncoming would ask for; nothing without a call id.
  static std::optional<IncomingCall> incomingCallFor(const QVariantMap& data);

  // The screen in use; none unless a platform (or a test) provides one.
  static void setScreen(std::shared_ptr<IncomingCallScreen> screen);
};

}  // namespace zelvo
