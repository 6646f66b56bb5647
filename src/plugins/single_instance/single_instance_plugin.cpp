#include "single_instance/single_instance_plugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QQuickWindow>
#include <memory>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/single_instance.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr int kConnectWaitMs = 500;
constexpr int kWriteWaitMs = 2000;
// A second instance writes a handful of arguments; anything larger is not one.
constexpr qint64 kMaxMessageBytes = 1 << 20;

QByteArray encodeArguments(const QStringList& arguments) {
  return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

QStringList decodeArguments(const QByteArray& data) {
  QStringList out;
  const QJsonDocument doc = QJsonDocument::fromJson(data);
  if (!doc.isArray()) return out;
  for (const QJsonValue& v : doc.array())
    if (v.isString()) out << v.toString();
  return out;
}

class LocalSocketSingleInstance final : public zelvo::platform::SingleInstance {
 public:
  explicit LocalSocketSingleInstance(QWindow* window) : _window(window) {}

  bool claim(const QString& name, const QStringList& arguments) override {
    if (handOver(name, arguments)) return false;
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(name)) {
      // Someone holds the name: either an instance that started just now, or a
      // stale socket file of one that crashed.
      if (handOver(name, arguments)) return false;
      QLocalServer::removeServer(name);
      if (!_server->listen(name)) return true;  // we run alone anyway; just cannot be found
    }
    QObject::connect(_server.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    return true;
  }

 private:
  static bool handOver(const QString& name, const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectWaitMs)) return false;
#ifdef _WIN32
    // We were started by the user, so we may pass the foreground on to the
    // running instance.
    ::AllowSetForegroundWindow(ASFW_ANY);
#endif
    socket.write(encodeArguments(arguments));
    socket.waitForBytesWritten(kWriteWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteWaitMs);
    return true;
  }

  void accept() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
      // The message is whole once the other side has closed.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > kMaxMessageBytes) socket->abort();
      });
      QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        socket->deleteLater();
        if (buffer->size() > kMaxMessageBytes) return;
        emit secondInstanceStarted(decodeArguments(*buffer));
        raiseWindow();
      });
    }
  }

  void raiseWindow() {
    if (!_window) return;
#ifdef _WIN32
    // The view sits inside the host's window: that one is brought forward.
    if (!_window->handle()) return;
    HWND top = ::GetAncestor(reinterpret_cast<HWND>(_window->winId()), GA_ROOT);
    if (!top || !::IsWindowVisible(top)) return;
    ::BringWindowToTop(top);
    ::SetForegroundWindow(top);
#else
    if (!_window->isVisible()) return;
    _window->raise();
    _window->requestActivate();
#endif
  }

  QPointer<QWindow> _window;
  std::unique_ptr<QLocalServer> _server;
};

}  // namespace

void SingleInstancePluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::SingleInstance>(
      std::make_shared<LocalSocketSingleInstance>(registrar->engine()->window()));
}
