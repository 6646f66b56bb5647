/*
 * Sends the password with the request that deletes the account, then either signs out or turns the
 * failure into a text for the dialog. submit() starts a coroutine that marks the model busy,
 * awaits the repository and afterwards touches members only while the model still exists.
 */
#include "features/profile/presentation/settings/delete_account_dialog.h"

#include <QPointer>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "features/auth/application/auth_controller.h"

namespace zelvo {

DeleteAccountModel::DeleteAccountModel(QObject* parent) : QObject(parent) {
  ProviderContainer* container = appContainer();
  if (!container) return;
  ProviderContainer& c = *container;
  _deps.repository = c.readShared(profileRepositoryProvider);
  QPointer<AuthController> auth(&c.read(authControllerProvider));
  _deps.signOut = [auth] {
    if (auth) auth->onUnauthorized();
  };
}

DeleteAccountModel::DeleteAccountModel(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {}

QString DeleteAccountModel::errorText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    // For status 422 the message for the password field shows alone, or the general message when
    // there is none. Other ApiExceptions get a prefix, and any other exception type falls through
    // to the connection text.
    if (e.statusCode() == 422) return e.errorFor(QString::fromUtf8("password")).value_or(e.message());
    return QString::fromUtf8("Не удалось удалить аккаунт: ") + e.message();
  } catch (...) {
  }
  return QString::fromUtf8("Нет связи с сервером. Попробуйте позже.");
}

void DeleteAccountModel::submit(const QString& password) {
  if (_busy) return;
  runSubmit(password);
}

QCoro::Task<void> DeleteAccountModel::runSubmit(QString password) {
  QPointer<DeleteAccountModel> self(this);
  auto repository = _deps.repository;
  auto signOut = _deps.signOut;
  if (!repository || _busy) co_return;
  _busy = true;
  emit busyChanged();
  if (!_error.isEmpty()) {
    _error.clear();
    emit errorChanged();
  }
  std::exception_ptr failure;
  try {
    co_await repository->deleteAccount(password);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // Signing out does not depend on the dialog still being open. _busy stays true after a
    // success, so a further submit() is refused.
    if (signOut) signOut();
    if (self) emit self->deleted();
    co_return;
  }
  if (!self) co_return;
  self->_busy = false;
  self->_error = errorText(failure);
  emit self->busyChanged();
  emit self->errorChanged();
}

}  // namespace zelvo
