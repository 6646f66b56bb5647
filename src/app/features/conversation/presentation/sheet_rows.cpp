/*
 * Loads a sheet's rows once through the subclass's fetch() and turns the outcome into a status. A
 * failed load is not repeated.
 */
#include "features/conversation/presentation/sheet_rows.h"

#include <QPointer>

#include "core/providers/app_container.h"
#include "features/conversation/data/conversation_repository.h"

namespace zelvo {

SheetRows::SheetRows(std::shared_ptr<ConversationRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {
  if (!_repository)
    if (ProviderContainer* container = appContainer()) _repository = container->readShared(conversationRepositoryProvider);
}

void SheetRows::load() { loadOnce(); }

QCoro::Task<void> SheetRows::loadOnce() {
  if (_started) co_return;
  // Set before the await, so a second call during the fetch returns at once.
  _started = true;
  QPointer<SheetRows> self(this);
  std::optional<QVariantList> rows;
  if (_repository) {
    try {
      rows = co_await fetch(_repository);
    } catch (...) {
    }
  }
  if (!self) co_return;
  if (rows) _rows = std::move(*rows);
  // A throw or a lacking repository leaves rows unset, which differs from an empty list.
  _status = !rows ? QStringLiteral("error") : _rows.isEmpty() ? QStringLiteral("empty") : QStringLiteral("data");
  emit changed();
}

}  // namespace zelvo
