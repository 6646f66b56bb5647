#include "features/calls/data/call_repository.h"



namespace zelvo {

QCoro::Task<QJsonValue> CallRepository::room(qint64 conversationId) {
  const QString path = QStringLiteral("/calls/") + QString::number(conversationId) + QStringLiteral("/room");
  const QJsonObject reply = co_await _api->get(path);
  co_return reply.value(QLatin1String("participants"));
}

const Provider<CallRepository> callRepositoryProvider{
    "callRepositoryProvider", ProviderScope::Session,
    [](ProviderContainer& c) { return std::make_shared<CallRepository>(c.readShared(apiClientProvider)); }};

}  // namespace zelvo
