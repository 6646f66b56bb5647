// The local service as a program: for running the client against demo data.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "local_service/local_service.h"
#include "local_service/realtime_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption portOption("port", "Port on 127.0.0.1 (0 picks a free one).", "port", "0");
  parser.addOption(portOption);
  QCommandLineOption realtimePortOption("realtime-port", "WebSocket port on 127.0.0.1 (0 picks a free one).", "port",
                                        qEnvironmentVariable("ZELVO_REALTIME_PORT", "0"));
  QCommandLineOption pusherKeyOption("pusher-key", "Realtime app key (or ZELVO_PUSHER_APP_KEY).", "key");
  QCommandLineOption pusherSecretOption("pusher-secret", "Realtime app secret (or ZELVO_PUSHER_APP_SECRET).", "secret");
  parser.addOption(realtimePortOption);
  parser.addOption(pusherKeyOption);
  parser.addOption(pusherSecretOption);
  parser.process(app);

  local_service::LocalService service;
  if (!service.start(quint16(parser.value(portOption).toUInt()))) {
    std::fprintf(stderr, "local_service: cannot listen on port %s\n", qPrintable(parser.value(portOption)));
    return 1;
  }
  std::printf("local_service: listening on %s\n", qPrintable(service.baseUrl()));
  if (auto* realtime = local_service::RealtimeServer::of(service)) {
    realtime->setCredentials(parser.value(pusherKeyOption), parser.value(pusherSecretOption));
    realtime->close();
    if (realtime->listen(quint16(parser.value(realtimePortOption).toUInt())))
      std::printf("local_service: realtime on %s\n", qPrintable(realtime->url()));
  }
  std::printf("local_service: demo accounts (password %s):\n", local_service::State::kDemoPassword);
  for (const auto& u : service.state().users) std::printf("  %s\n", qPrintable(u.email));
  std::fflush(stdout);
  return app.exec();
}
