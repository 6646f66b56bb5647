// The local service as a program: for running the client against demo data.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "local_service/demo/big_conversation.h"
#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"

// Extra data is seeded before the port opens, so the first request already sees it. A REST port
// that cannot be bound ends the program with 1, while a realtime port that cannot be bound only
// leaves out its line of output.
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
  QCommandLineOption extraOption("extra-conversations", "Add that many generated conversations for the main demo user.",
                                 "count", "0");
  parser.addOption(extraOption);
  QCommandLineOption bigOption("big-conversation", "Add a group of that many messages for the main demo user.",
                               "count", "0");
  parser.addOption(bigOption);
  parser.process(app);

  local_service::LocalService service;
  // Text that is not a number reads as 0 and so adds nothing, as does a negative count. Larger
  // values are capped: 250000 seeds 100000 conversations.
  if (const int extra = parser.value(extraOption).toInt(); extra > 0)
    service.state().conversations.seedExtraConversations(qMin(extra, 100000));
  if (const int big = parser.value(bigOption).toInt(); big > 0)
    local_service::seedBigConversation(service.state().conversations, qMin(big, 1000000));
  if (!service.start(quint16(parser.value(portOption).toUInt()))) {
    std::fprintf(stderr, "local_service: cannot listen on port %s\n", qPrintable(parser.value(portOption)));
    return 1;
  }
  std::printf("local_service: listening on %s\n", qPrintable(service.baseUrl()));
  if (auto* realtime = local_service::RealtimeServer::of(service)) {
    // Credentials go in before url() is printed, because the URL contains the key; options left
    // empty keep the values already set. The close() is needed because listen() returns true at
    // once on a server that is already listening, which would ignore the port asked for here.
    realtime->setCredentials(parser.value(pusherKeyOption), parser.value(pusherSecretOption));
    realtime->close();
    if (realtime->listen(quint16(parser.value(realtimePortOption).toUInt())))
      std::printf("local_service: realtime on %s\n", qPrintable(realtime->url()));
  }
  std::printf("local_service: demo accounts (password %s):\n", local_service::State::kDemoPassword);
  for (const auto& u : service.state().users) std::printf("  %s\n", qPrintable(u.email));
  std::printf("local_service: %d conversations; act as a demo user with e.g.\n"
              "  curl -X POST %s/api/v1/testing/conversations/<id>/messages -H 'Content-Type: application/json' "
              "-d '{\"user_id\": 2, \"body\": \"Привет\"}'\n"
              "  (GET %s/api/v1/testing/conversations lists the ids)\n",
              int(service.state().conversations.conversationIds().size()), qPrintable(service.baseUrl()),
              qPrintable(service.baseUrl()));
  // When stdout is a pipe or a file its output is buffered, and exec() blocks from here on.
  // Without the flush, a script waiting to read the chosen port would see nothing.
  std::fflush(stdout);
  return app.exec();
}
