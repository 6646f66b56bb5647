/*
 * Feeds the strip of pinned messages: it follows one shared list of pins, passes that list's
 * changes on as its own, and works out title, preview and rows on each read. Setting a
 * conversation id swaps the list through follow(). These reads go through shown() first, which is
 * why they may dereference the list and its items.
 */
#include "features/conversation/presentation/header/pinned_banner.h"
#include "core/util/russian_plural.h"

#include "core/models/json_fields.h"
#include "core/providers/app_container.h"
#include "features/conversation/application/conversation_queries.h"

namespace zelvo {

namespace pinned_banner {

QString title(int count) {
  if (count == 1) return QStringLiteral("Закреплённое сообщение");
  return QStringLiteral("Закреплённые (") + countText(count) + QStringLiteral(")");
}

QVariantList rows(const QList<Message>& pins) {
  QVariantList out;
  for (const Message& m : pins) {
    QVariantMap row;
    row.insert(QStringLiteral("id"), double(m.id));
    // A pin without a user, or with an empty user name, gets a dash as its author.
    row.insert(QStringLiteral("author"), m.user && !m.user->name.isEmpty() ? m.user->name : QStringLiteral("—"));
    row.insert(QStringLiteral("preview"), m.previewText());
    out.append(row);
  }
  return out;
}

}  // namespace pinned_banner

PinnedBannerState::PinnedBannerState(QObject* parent) : QObject(parent) {}

PinnedBannerState::PinnedBannerState(std::shared_ptr<PinnedMessages> pins, QObject* parent) : QObject(parent) {
  follow(std::move(pins));
}

void PinnedBannerState::follow(std::shared_ptr<PinnedMessages> pins) {
  // The old list is cut off first, so its later changes no longer reach this strip.
  QObject::disconnect(_connection);
  _pins = std::move(pins);
  if (_pins) {
    _connection = connect(_pins.get(), &PinnedMessages::changed, this, &PinnedBannerState::changed);
    _pins->reload();
  }
  emit changed();
}

void PinnedBannerState::setConversationIdValue(double value) {
  const std::optional<qint64> id = json::asId(value);
  // A value that gives no id, or the id already held, starts no second reload.
  if (!id || *id == _id) return;
  _id = *id;
  if (ProviderContainer* container = appContainer()) follow(container->readShared(pinnedMessagesProvider, _id));
}

bool PinnedBannerState::shown() const {
  // Loading, failed (with nothing held) and empty take no space.
  return _pins && !_pins->hasError() && _pins->items() && !_pins->items()->isEmpty();
}

QString PinnedBannerState::title() const { return shown() ? pinned_banner::title(_pins->count()) : QString(); }

QString PinnedBannerState::preview() const { return shown() ? _pins->items()->first().previewText() : QString(); }

QVariantList PinnedBannerState::snapshot() const {
  return shown() ? pinned_banner::rows(*_pins->items()) : QVariantList();
}

}  // namespace zelvo
