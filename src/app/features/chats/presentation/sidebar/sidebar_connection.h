/*
 * Turns the realtime status into three read-only QML properties. One flag backs them all, and the
 * colour and tooltip are computed from it on each read, so a single signal covers the three.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

class RealtimeStatusStream;

// The connection dot's state: the realtime status stream's latest value
// (no value yet counts as not connected).
class SidebarConnectionState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
  Q_PROPERTY(QColor color READ color NOTIFY connectedChanged)
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY connectedChanged)
 public:
  explicit SidebarConnectionState(QObject* parent = nullptr);

  bool connected() const { return _connected; }
  QColor color() const { return colorFor(_connected); }
  QString tooltip() const { return tooltipFor(_connected); }

  // Before the first status arrives the optional is empty, which gives false and so the connecting
  // text.
  static bool isConnected(std::optional<bool> latest) { return latest.value_or(false); }
  static QColor colorFor(bool connected) { return connected ? QColor(0xFF34D399u) : QColor(0xFFF59E0Bu); }
  static QString tooltipFor(bool connected) {
    return connected ? QStringLiteral("Подключено") : QStringLiteral("Подключение…");
  }

 signals:
  void connectedChanged();

 private:
  void set(bool connected);

  // Not owned: the pointer turns null by itself if the stream is destroyed first.
  QPointer<RealtimeStatusStream> _stream;
  bool _connected = false;
};

}  // namespace zelvo
