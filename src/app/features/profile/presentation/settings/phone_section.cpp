/*
 * Drives the phone-linking block: loads the phone state, formats what is typed, starts
 * verification and unlinks. load() stores the state that decides the mode, while runVerify()
 * touches only the link, error and busy values, so the mode changes after a later reload(). The
 * network work runs in coroutines that copy their dependencies first and hold the model by a
 * QPointer, since it may be destroyed while a request is pending.
 */
#include "features/profile/presentation/settings/phone_section.h"

#include <QPointer>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/open_external_url.h"
#include "core/util/russian_phone_formatter.h"

namespace zelvo {

PhoneSectionModel::PhoneSectionModel(QObject* parent) : QObject(parent) {
  if (ProviderContainer* container = appContainer())
    _deps.repository = container->readShared(profileRepositoryProvider);
  _deps.openUrl = &openExternalUrl;
}

PhoneSectionModel::PhoneSectionModel(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {
  if (!_deps.openUrl) _deps.openUrl = &openExternalUrl;
}

// No state, as before the first load or after a failed one, hides the block just as an unavailable
// state does; verified counts only once available is true.
QString PhoneSectionModel::modeFor(const std::optional<PhoneState>& state) {
  if (!state || !state->available) return QString::fromUtf8("hidden");
  return state->verified ? QString::fromUtf8("verified") : QString::fromUtf8("form");
}

QString PhoneSectionModel::verifiedNumber() const {
  if (!_state) return {};
  return _state->phoneFormatted.value_or(_state->phone.value_or(QString()));
}

void PhoneSectionModel::setNumber(const QString& text) {
  _number = text;
  emit numberChanged();
}

void PhoneSectionModel::setBusy(bool on) {
  if (_busy == on) return;
  _busy = on;
  emit busyChanged();
}

void PhoneSectionModel::setError(const QString& text) {
  if (_error == text) return;
  _error = text;
  emit errorChanged();
}

void PhoneSectionModel::start() {
  if (_started) return;
  _started = true;
  load();
}

void PhoneSectionModel::edit(const QString& text) {
  const RussianPhoneFormatter::Value old{_number, int(_number.size()), int(_number.size())};
  const RussianPhoneFormatter::Value typed{text, int(text.size()), int(text.size())};
  // Always told, so that a field holding a refused character takes the text back.
  setNumber(RussianPhoneFormatter::formatEditUpdate(old, typed).text);
}

QCoro::Task<void> PhoneSectionModel::load() {
  QPointer<PhoneSectionModel> self(this);
  auto repository = _deps.repository;
  if (!repository) co_return;
  // Numbers this load. If load 1 is still waiting when reload() starts load 2, the answer to 1
  // finds _generation at 2 and is dropped without stateChanged or loaded.
  const quint64 generation = ++_generation;
  std::optional<PhoneState> state;
  try {
    state = co_await repository->phone();
  } catch (...) {
    // A failed load hides the block.
  }
  if (!self || generation != self->_generation) co_return;
  // The formatter works only on what the user types: the service's text goes in as sent.
  if (state && self->_number.isEmpty()) self->setNumber(state->phoneNational.value_or(QString()));
  // Moved only now because the number may be read from it above; a failed load stores an empty
  // optional here.
  self->_state = std::move(state);
  emit self->stateChanged();
  emit self->loaded();
}

void PhoneSectionModel::reload() {
  _link.reset();
  emit linkChanged();
  setError({});
  load();
}

void PhoneSectionModel::verify() {
  if (_busy) return;
  runVerify();
}

QCoro::Task<void> PhoneSectionModel::runVerify() {
  QPointer<PhoneSectionModel> self(this);
  auto repository = _deps.repository;
  auto openUrl = _deps.openUrl;
  if (!repository || _busy) co_return;
  // Set before the first await, so a second verify() during the request is refused.
  setBusy(true);
  setError({});
  const QString number = _number;
  std::optional<QString> opened;
  QString failure;
  try {
    co_await repository->setPhone(number);
    const QString link = co_await repository->startPhoneVerification();
    const QUrl url(link, QUrl::StrictMode);
    // A link that nothing opens leaves the user nowhere to share the number.
    if (url.isValid() && openUrl && openUrl(url)) opened = link;
    else failure = verifyFailedText();
  } catch (const ApiException& e) {
    // The message for the phone field wins over the general one.
    failure = e.errorFor(QString::fromUtf8("phone")).value_or(e.message());
  } catch (...) {
    failure = verifyFailedText();
  }
  if (!self) co_return;
  if (opened) {
    self->_link = opened;
    emit self->linkChanged();
  } else {
    self->setError(failure);
  }
  self->setBusy(false);
}

void PhoneSectionModel::unlink() { runUnlink(); }

QCoro::Task<void> PhoneSectionModel::runUnlink() {
  QPointer<PhoneSectionModel> self(this);
  auto repository = _deps.repository;
  if (!repository) co_return;
  try {
    co_await repository->unlinkPhone();
  } catch (...) {
    // Silent: the block stays as it was.
    co_return;
  }
  if (!self) co_return;
  // Cleared before reload(), because load() fills the number only when it is empty; otherwise the
  // unlinked number would stay in the field.
  self->setNumber({});
  self->reload();
}

}  // namespace zelvo
