/*
 * Takes a tapped handle to its outcome: a profile overlay, a jump to a conversation, a join
 * dialog, or a snack bar with the reason nothing opened. openFromQml wraps the tapped item in a
 * QuickHandleUi and passes it to openHandle, which checks the handle, awaits run and turns an
 * ApiException into a snack. run and joinAndOpen reach the screen through HandleUi alone, so they
 * hold no item pointer of their own. The item can go away during a wait, so mounted() is asked
 * again before navigation that follows one.
 */
#include "features/conversation/presentation/feed/open_handle.h"

#include <QQmlEngine>
#include <QVariantMap>


#include "core/models/conversation.h"
#include "core/models/handle_resolution.h"
#include "core/navigation/router.h"
#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/display_text.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/data/chats_repository.h"
#include "features/conversation/presentation/feed/body_text.h"
#include "core/util/next_signal.h"

namespace zelvo {

namespace handle_texts {
QString notFound(const QString& handle) { return QStringLiteral("@") + handle + QStringLiteral(" не найден"); }
// An absent name and an empty one are treated alike, so the dialog does not open with an empty
// title.
QString joinTitle(const std::optional<QString>& name) {
  return name && !name->isEmpty() ? *name : QStringLiteral("Вступить?");
}
QString joinText() { return QStringLiteral("Вы не состоите в этой беседе. Вступить?"); }
QString chatPath(qint64 conversationId) { return QStringLiteral("/chats/") + QString::number(conversationId); }
}  // namespace handle_texts

namespace {

// Builds a link and lets BodyText read it back, so the rule for a well-formed handle stays with
// the body text's links. An empty result means the handle was refused.
bool validHandle(const QString& handle) {
  return !BodyText::handleOfLink(QStringLiteral("handle:") + handle).isEmpty();
}

QString typeUser() { return QStringLiteral("user"); }
QString typeConversation() { return QStringLiteral("conversation"); }

// Asks, joins, reloads the chat list and opens the joined conversation.
QCoro::Task<void> joinAndOpen(ProviderContainer::Ref ref, std::shared_ptr<ChatsRepository> repo, QString handle,
                              HandleResolution resolution, std::shared_ptr<HandleUi> ui) {
  const std::optional<bool> answer =
      co_await ui->confirmJoin(handle_texts::joinTitle(resolution.name), handle_texts::joinText());
  // Stops on a dismissed dialog, on an explicit refusal, and when the item left the screen while
  // the dialog was open. Nothing has been joined yet at this point.
  if (!answer || !*answer || !ui->mounted()) co_return;
  const Conversation joined = co_await repo->joinBySlug(handle);
  // The session's container may have gone with the join.
  ProviderContainer* container = ref.get();
  if (!container) co_return;
  // The list reload is awaited before navigating, so the new conversation's route opens after the
  // list has been refreshed. The raw container pointer is not used after this wait, since it could
  // be gone by then.
  co_await container->read(chatsControllerProvider).refresh();
  if (ui->mounted()) ui->go(handle_texts::chatPath(joined.id));
}

// Parameters are taken by value so that the coroutine frame owns them across each wait; references
// to the caller's objects could dangle after the first suspension.
QCoro::Task<void> run(ProviderContainer::Ref ref, QString handle, std::shared_ptr<HandleUi> ui) {
  // Read before the first suspension and held as a shared pointer, so the repository outlives the
  // requests even if the container goes meanwhile.
  std::shared_ptr<ChatsRepository> repo = ref.get()->readShared(chatsRepositoryProvider);
  const HandleResolution resolution = co_await repo->resolveHandle(handle);
  // Covers every outcome below: once the item is gone the reply is dropped, without even a "not
  // found" snack.
  if (!ui->mounted()) co_return;
  if (resolution.type == typeUser()) {
    // A user resolution without its user names nobody.
    if (resolution.user) co_await ui->openProfile(*resolution.user);
    else ui->showSnack(handle_texts::notFound(handle));
    co_return;
  }
  // A conversation reply that lacks its id skips this branch and ends in the "not found" snack, as
  // an unknown type does.
  if (resolution.type == typeConversation() && resolution.conversationId) {
    if (resolution.isMember) {
      ui->go(handle_texts::chatPath(*resolution.conversationId));
      co_return;
    }
    co_await joinAndOpen(ref, repo, handle, resolution, ui);
    co_return;
  }
  ui->showSnack(handle_texts::notFound(handle));
}

}  // namespace

// A null ui or a malformed handle ends here silently, before any request is made.
QCoro::Task<void> openHandle(ProviderContainer& container, QString handle, std::shared_ptr<HandleUi> ui) {
  if (!ui || !validHandle(handle)) co_return;
  try {
    co_await run(container.ref(), handle, ui);
  } catch (const ApiException& e) {
    ui->showSnack(ServiceText::forDisplay(e.message()));
  } catch (...) {
    // A malformed reply is not reported.
  }
}

namespace {

QVariantMap profileProperties(const User& user) {
  QVariantMap props;
  props.insert(QStringLiteral("user"), QVariant::fromValue(user));
  QVariantMap options;
  options.insert(QStringLiteral("properties"), props);
  options.insert(QStringLiteral("maxWidth"), 520);
  return options;
}

QVariantMap joinProperties(const QString& title, const QString& text) {
  QVariantMap props;
  props.insert(QStringLiteral("title"), title);
  props.insert(QStringLiteral("text"), text);
  QVariantMap options;
  options.insert(QStringLiteral("properties"), props);
  options.insert(QStringLiteral("maxWidth"), 400);
  return options;
}

QString profileScreen() { return QStringLiteral("UserProfileScreen"); }
QString joinDialog() { return QStringLiteral("JoinHandleDialog"); }

class QuickHandleUi final : public HandleUi {
 public:
  explicit QuickHandleUi(QQuickItem* item) : _item(item) {}

  // The QPointer turns null when the item is destroyed, so the window is asked for only on a live
  // item.
  bool mounted() const override { return _item && _item->window(); }
  void showSnack(const QString& text) override {
    // Does not look at _item, so a message can still appear after the tapped text has gone.
    if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
  }
  QCoro::Task<void> openProfile(User user) override {
    Overlays* overlays = Overlays::instance();
    if (!overlays) co_return;
    QPointer<OverlayEntry> entry = overlays->showAppModal(profileScreen(), profileProperties(user));
    // An entry that is already done may have emitted finished before this point, and a wait begun
    // now would miss it and hang.
    if (entry && !entry->done()) co_await nextSignal(entry.data(), &OverlayEntry::finished);
  }
  QCoro::Task<std::optional<bool>> confirmJoin(QString title, QString text) override {
    Overlays* overlays = Overlays::instance();
    if (!overlays) co_return std::nullopt;
    QPointer<OverlayEntry> entry = overlays->showDialog(joinDialog(), joinProperties(title, text));
    if (!entry || entry->done()) co_return std::nullopt;
    // Nothing when the dialog went without an answer (the window closing).
    const auto result = co_await nextSignal(entry.data(), &OverlayEntry::finished);
    // The signal's second value tells whether there was an answer. Without it the result is none,
    // kept apart from an explicit false.
    if (!result || !std::get<1>(*result)) co_return std::nullopt;
    co_return std::get<0>(*result).toBool();
  }
  void go(const QString& path) override {
    if (ProviderContainer* container = appContainer()) container->read(routerProvider).go(path);
  }

 private:
  QPointer<QQuickItem> _item;
};

// open() discards this task, so nobody could receive an exception from it; that is why everything
// is caught here.
QCoro::Task<void> openFromQml(QString handle, QPointer<QQuickItem> item) {
  try {
    ProviderContainer* container = appContainer();
    if (!container || !item) co_return;
    co_await openHandle(*container, handle, std::make_shared<QuickHandleUi>(item));
  } catch (...) {
  }
}

}  // namespace

void HandleOpener::setItem(QQuickItem* item) {
  if (_item == item) return;
  _item = item;
  emit itemChanged();
}

void HandleOpener::open(const QString& handle) { openFromQml(handle, _item); }

}  // namespace zelvo
