/*
 * Backs the sheet that creates, edits or deletes a chat folder. begin() takes a snapshot of the
 * listed chats and of the folder being edited, toggle() changes the set of chosen ids, and save()
 * or remove() starts a coroutine that calls the repository. One busy flag covers both, so a second
 * request cannot start while one is running. After a success the folder list is invalidated and
 * the sheet is asked to close; a failure leaves it open with the choices kept.
 */
#include "features/chats/presentation/actions/folder_editor.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/blank_text.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/chats/data/folders_repository.h"

namespace zelvo {

namespace {

// Null stands for both "no container" and "not signed in", so callers need a single test.
ProviderContainer* signedInContainer() {
  ProviderContainer* container = appContainer();
  if (!container) return nullptr;
  const AuthState& state = container->read(authControllerProvider).state();
  if (state.status != AuthStatus::Authenticated || !state.user) return nullptr;
  return container;
}

void snack(const QString& text) {
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
}

// After a delete: whatever the filter was.
void showAll(ProviderContainer& container) { container.read(chatsFilterProvider).set(QStringLiteral("all")); }

}  // namespace

FolderEditorModel::FolderEditorModel(QObject* parent) : QAbstractListModel(parent) {}

int FolderEditorModel::rowCount(const QModelIndex& parent) const {
  // In a flat list the rows have no children, so a valid parent must report 0, as Qt's item models
  // require.
  return parent.isValid() ? 0 : int(_candidates.size());
}

QVariant FolderEditorModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= _candidates.size()) return {};
  const Conversation& c = _candidates[index.row()];
  switch (role) {
    case ConversationIdRole: return double(c.id);
    case TitleRole: return c.name;
    case CheckedRole: return _chosen.contains(c.id);
  }
  return {};
}

QHash<int, QByteArray> FolderEditorModel::roleNames() const {
  return {{ConversationIdRole, "conversationId"}, {TitleRole, "title"}, {CheckedRole, "isChosen"}};
}

void FolderEditorModel::begin(double folderId) {
  ProviderContainer* container = signedInContainer();
  QList<Conversation> candidates;
  std::optional<ChatFolder> folder;
  if (container) {
    const ChatsState& state = container->read(chatsControllerProvider).state();
    // Before the first load the list is not a value yet, so the sheet opens without rows.
    if (state.hasLoaded) candidates = state.conversations;
    // An id below 1, such as 0, leaves the folder empty, and a later save() then creates a new
    // one.
    if (folderId >= 1) folder = container->read(foldersProvider).find(qint64(folderId));
  }
  begin(std::move(candidates), std::move(folder));
}

void FolderEditorModel::begin(QList<Conversation> candidates, std::optional<ChatFolder> folder) {
  // Rows, folder and choices change together between the two reset calls, so a view never sees new
  // rows with old check marks.
  beginResetModel();
  _candidates = std::move(candidates);
  _folder = std::move(folder);
  // Ids the sheet cannot show (archived or no longer listed) stay and go back unchanged.
  _chosen = _folder ? _folder->conversationIds : QList<qint64>{};
  endResetModel();
  // Sent after the reset, so whoever listens already reads the new folder and choices.
  emit begun();
}

// From [3, 5], toggling 3 gives [5], and toggling it again gives [5, 3]: a chat chosen again moves
// to the end. removeAll also clears an id that occurs twice.
QList<qint64> FolderEditorModel::toggled(QList<qint64> chosen, qint64 id) {
  if (chosen.contains(id)) chosen.removeAll(id);
  else chosen.append(id);
  return chosen;
}

void FolderEditorModel::toggle(int row) {
  if (row < 0 || row >= _candidates.size()) return;
  _chosen = toggled(_chosen, _candidates[row].id);
  // Only this row's check mark has changed, so the view need not rebuild the list or lose its
  // place.
  emit dataChanged(index(row), index(row), {CheckedRole});
}

// Can hold more ids than there are checked rows, as ids without a row are kept.
QVariantList FolderEditorModel::chosenIds() const {
  QVariantList out;
  for (qint64 id : _chosen) out.append(double(id));
  return out;
}

QString FolderEditorModel::saveFailedText() { return QStringLiteral("Не удалось сохранить папку"); }
QString FolderEditorModel::deleteFailedText() { return QStringLiteral("Не удалось удалить папку"); }

void FolderEditorModel::setBusy(bool on) {
  if (_busy == on) return;
  _busy = on;
  emit busyChanged();
}

QString FolderEditorModel::save(const QString& name) {
  const QString trimmed = name.trimmed();
  // Refuses a name that is blank after trimming, a request already running and a missing session;
  // "none" tells the sheet that nothing was sent.
  if (isBlankText(trimmed) || _busy || !signedInContainer()) return QStringLiteral("none");
  // Must come before the coroutine: it runs inside the call until its first suspension and clears
  // the flag when it ends, so setting it afterwards could leave the sheet busy for good.
  setBusy(true);
  runSave(trimmed);
  return QStringLiteral("saving");
}

void FolderEditorModel::remove() {
  // The folder test is also what lets runRemove() dereference it.
  if (!_folder || _busy || !signedInContainer()) return;
  setBusy(true);
  runRemove();
}

QCoro::Task<void> FolderEditorModel::runSave(QString name) {
  // The sheet may be destroyed during the wait, so members are used again only after this pointer
  // has been checked.
  QPointer<FolderEditorModel> self(this);
  ProviderContainer* container = signedInContainer();
  // Folder and choices are copied before the wait, since begin() may load another folder into this
  // model meanwhile.
  const std::optional<qint64> folderId = _folder ? std::optional<qint64>(_folder->id) : std::nullopt;
  const QList<qint64> ids = _chosen;
  QString error;
  bool ok = false;
  try {
    // The container is not null here: save() has just checked the session, and nothing has
    // suspended since.
    auto repository = container->readShared(foldersRepositoryProvider);
    if (folderId) co_await repository->update(*folderId, name, ids);
    else co_await repository->create(name, ids);
    ok = true;
  } catch (const ApiException& e) {
    error = e.message();
  } catch (...) {
    error = saveFailedText();
  }
  if (ok) {
    // Fetched anew, because the user may have signed out during the request; then there is no
    // folder list to refresh.
    if ((container = signedInContainer())) container->read(foldersProvider).invalidate();
  } else {
    // Comes before the check of the model, so the user learns of the failure even when the sheet
    // is already gone.
    snack(error);
  }
  if (!self) co_return;
  // Cleared before the signal, so a handler finds the model ready for another try.
  self->setBusy(false);
  if (ok) emit self->closeRequested();
  else emit self->failed(error);
}

QCoro::Task<void> FolderEditorModel::runRemove() {
  QPointer<FolderEditorModel> self(this);
  ProviderContainer* container = signedInContainer();
  // Read before the wait for the same reason as in runSave().
  const qint64 folderId = _folder->id;
  QString error;
  bool ok = false;
  try {
    auto repository = container->readShared(foldersRepositoryProvider);
    co_await repository->remove(folderId);
    ok = true;
  } catch (const ApiException& e) {
    error = e.message();
  } catch (...) {
    error = deleteFailedText();
  }
  if (ok) {
    if ((container = signedInContainer())) {
      // The filter may still name the deleted folder, so it is reset before the folders load again
      // without it.
      showAll(*container);
      container->read(foldersProvider).invalidate();
    }
  } else {
    snack(error);
  }
  if (!self) co_return;
  self->setBusy(false);
  if (ok) emit self->closeRequested();
  else emit self->failed(error);
}

}  // namespace zelvo
