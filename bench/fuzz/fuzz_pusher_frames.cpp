// libFuzzer target over the realtime frame handler: whatever arrives on the
// socket must parse to one of the frame kinds without crashing, and what is
// published must carry a short name and never a protocol event.
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "core/realtime/pusher_frame.h"

using namespace zelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // The socket hands over text: go through QString as the client does.
  const QString text = QString::fromUtf8(bytes);
  const pusher::IncomingFrame frame = pusher::parseFrame(text);
  switch (frame.kind) {
    case pusher::IncomingFrame::Kind::Event:
      if (frame.event.event.contains(QLatin1Char('\\')) || frame.event.event.contains(QLatin1Char('.'))) std::abort();
      break;
    case pusher::IncomingFrame::Kind::ConnectionEstablished:
      if (frame.socketId.isEmpty()) std::abort();
      if (frame.activityTimeoutSeconds && *frame.activityTimeoutSeconds <= 0) std::abort();
      // The answer to it: a subscribe frame carrying whatever the socket id was.
      if (pusher::parseFrame(pusher::subscribeFrame(text, frame.socketId)).kind != pusher::IncomingFrame::Kind::Protocol)
        std::abort();
      break;
    default:
      break;
  }
  // The same bytes as a "data" text, and as an event name.
  (void)pusher::decodeData(QJsonValue(text));
  (void)pusher::shortName(text);
  return 0;
}
