#include "single_instance/single_instance_plugin.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/single_instance.h"

namespace {

constexpr int kConnectWaitMs = 500;
constexpr int kWriteWaitMs = 2000;

class LocalSocketSingleInstance final : public zelvo::platform::SingleInstance {
 public:
  bool claim(const QString& name, const QStringList& arguments) override {
    {
      QLocalSocket probe;
      probe.connectToServer(name);
      if (probe.waitForConnected(kConnectWaitMs)) {
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        out << arguments;
        probe.write(payload);
        probe.waitForBytesWritten(kWriteWaitMs);
        probe.disconnectFromServer();
        return false;
      }
    }
    // Nobody answers: a stale socket file of a crashed instance may remain.
    QLocalServer::removeServer(name);
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(name)) return true;  // we run alone anyway; just cannot be found
    QObject::connect(_server.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    return true;
  }

 private:
  void accept() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        QByteArray data = socket->readAll();
        QDataStream in(data);
        QStringList args;
        in >> args;
        emit secondInstanceStarted(args);
      });
    }
  }

  std::unique_ptr<QLocalServer> _server;
};

}  // namespace

void SingleInstancePluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::SingleInstance>(std::make_shared<LocalSocketSingleInstance>());
}
