#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace zelvo {

// One application event from the realtime connection.
struct PusherEvent {
  Q_GADGET
  Q_PROPERTY(QString event MEMBER event)
  Q_PROPERTY(QString channel MEMBER channel)
  Q_PROPERTY(QJsonObject data MEMBER data)
 public:
  QString event;    // short name: "MessageSent", "signal", …
  QString channel;  // full channel name, empty when the frame had none
  QJsonObject data; // never absent: empty when there was nothing to decode

  bool operator==(const PusherEvent&) const = default;
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::PusherEvent)
