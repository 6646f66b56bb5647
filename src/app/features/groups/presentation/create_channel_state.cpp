/*
 * Turns a typed name and address into one channel creation request at a time and routes the
 * outcome. submit() checks and trims the input and raises the busy flag, then the _submit()
 * coroutine waits for the reply with its own copy of the dependencies. The page hears of the
 * result through signals while it is open; submitDone() goes out whenever the object still exists.
 */
#include "features/groups/presentation/create_channel_state.h"

#include <QPointer>

#include "core/providers/app_container.h"
#include "core/util/blank_text.h"
#include "features/groups/data/groups_repository.h"

namespace zelvo {

CreateChannelState::CreateChannelState(QObject* parent) : PageBoundState(parent) {
  // Without a container _deps stays empty, and submit() then returns at its check of _deps.groups.
  if (ProviderContainer* container = appContainer()) _deps = GroupPageDeps::from(*container);
}

CreateChannelState::CreateChannelState(GroupPageDeps deps, QObject* parent)
    : PageBoundState(parent), _deps(std::move(deps)) {}

QString CreateChannelState::failedText() { return QStringLiteral("Не удалось создать канал"); }

void CreateChannelState::setPublic(bool on) {
  if (_isPublic == on) return;
  _isPublic = on;
  emit isPublicChanged();
}

QString CreateChannelState::fieldError(const QString& field) const {
  return _failure ? _failure->errorFor(field).value_or(QString()) : QString();
}

void CreateChannelState::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  emit busyChanged();
}

void CreateChannelState::submit(const QString& name, const QString& slug) {
  const QString trimmed = name.trimmed();
  if (isBlankText(trimmed) || _busy || closed() || !_deps.groups) return;
  setBusy(true);
  if (_failure) {
    _failure.reset();
    emit errorChanged();
  }
  // An address of spaces only trims to empty and is passed as nullopt, while " @news " goes out as
  // "@news".
  const QString address = slug.trimmed();
  _submit(trimmed, _isPublic, address.isEmpty() ? std::nullopt : std::optional<QString>(address));
}

QCoro::Task<void> CreateChannelState::_submit(QString name, bool isPublic, std::optional<QString> slug) {
  QPointer<CreateChannelState> self(this);
  const GroupPageDeps deps = _deps;
  bool ok = false;
  try {
    const Conversation c = co_await deps.groups->createChannel(name, isPublic, slug);
    ok = true;
    if (deps.refreshChats) deps.refreshChats();
    if (self && !self->closed()) emit self->created(conversationValue(c));
  } catch (const ApiException& e) {
    const bool shown = self && !self->closed();
    const bool onFields = e.errorFor(QStringLiteral("name")) || e.errorFor(QStringLiteral("slug"));
    if (shown) {
      self->_failure = e;
      emit self->errorChanged();
    }
    // Without a field to stand under (a 403, a lost connection), or with no
    // page left to show it on, the message goes to a snack bar.
    if ((!onFields || !shown) && deps.snack) deps.snack(e.message());
  } catch (...) {
    if (deps.snack) deps.snack(failedText());
  }
  // A slot on created() or errorChanged() may have destroyed the object, so the pointer is tested
  // again.
  if (!self) co_return;
  if (!self->closed()) self->setBusy(false);
  emit self->submitDone(ok);
}

}  // namespace zelvo
