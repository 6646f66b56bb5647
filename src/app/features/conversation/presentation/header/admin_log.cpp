#include "features/conversation/presentation/header/admin_log.h"

#include "features/conversation/presentation/header/admin_log_entry.h"

#include <QPointer>

#include "app/app_context.h"
#include "features/conversation/data/conversation_repository.h"

namespace zelvo {


AdminLog::AdminLog(QObject* parent) : QObject(parent) {
  if (AppContext* app = AppContext::instance()) _repository = app->container().readShared(conversationRepositoryProvider);
}

AdminLog::AdminLog(std::shared_ptr<ConversationRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {}

void AdminLog::load() { loadOnce(); }

QCoro::Task<void> AdminLog::loadOnce() {
  if (_started) co_return;
  _started = true;
  QPointer<AdminLog> self(this);
  const std::shared_ptr<ConversationRepository> repository = _repository;
  const double cid = _conversationId;
  std::optional<QList<QJsonObject>> entries;
  if (repository && cid >= 1 && cid == double(qint64(cid))) {
    try {
      entries = co_await repository->adminLog(qint64(cid));
    } catch (...) {
    }
  }
  if (!self) co_return;
  if (!entries) {
    _status = QStringLiteral("error");
  } else {
    for (const QJsonObject& e : *entries) {
      QVariantMap row;
      row.insert(QStringLiteral("title"), admin_log::actionLabel(e.value(QLatin1String("action"))));
      row.insert(QStringLiteral("subtitle"), admin_log::subtitle(e));
      row.insert(QStringLiteral("time"), admin_log::timeText(e));
      _rows.append(row);
    }
    _status = _rows.isEmpty() ? QStringLiteral("empty") : QStringLiteral("data");
  }
  emit changed();
}

}  // namespace zelvo
