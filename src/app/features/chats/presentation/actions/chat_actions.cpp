/*
 * Builds the chat menu and carries out what was picked in it. A pick goes through choose(), which
 * either asks for a confirmation first or passes on to run(); run() resolves the app's container
 * and calls start(), which launches the coroutine that awaits the chats controller. After a
 * success the archive and the selection are brought in line; a failure ends in a snack bar. Lists
 * and selection live in the container's providers, so the runner object itself holds no state.
 */
#include "features/chats/presentation/actions/chat_actions.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include "core/models/json_fields.h"
#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"

namespace zelvo {

namespace {

// Both parts are needed: the status alone does not prove that a user is set.
bool signedIn(ProviderContainer& container) {
  const AuthState& state = container.read(authControllerProvider).state();
  return state.status == AuthStatus::Authenticated && state.user.has_value();
}

// Value and icon are plain Latin-1 identifiers, while the label comes as a QString because the
// menu texts are Cyrillic.
PopoverItem item(const char* value, QString label, const char* icon, bool destructive = false) {
  PopoverItem out;
  out.value = QString::fromLatin1(value);
  out.label = std::move(label);
  out.iconName = QString::fromLatin1(icon);
  out.destructive = destructive;
  return out;
}

void snack(const QString& text) {
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
}

// What follows a successful action beyond the controller's own reloads.
void afterSuccess(ProviderContainer& container, qint64 id, const QString& action, bool wasArchived) {
  // The archive shows the chat too: it must not keep the old row.
  if (wasArchived && action != QLatin1String("archive") && container.exists(archivedChatsProvider))
    container.read(archivedChatsProvider).invalidate();
  // Without a selection in existence there is nothing to close, and reading it just to find that
  // out is avoided.
  if (!container.exists(selectedConversationProvider)) return;
  SelectedConversation& selection = container.read(selectedConversationProvider);
  // Another chat may have been selected while the request ran; that one must stay open.
  if (selection.value() != id) return;
  // A deleted chat closes; its feed was dropped by the controller.
  if (action == QLatin1String("delete")) selection.set(std::nullopt);
}

// Id, action and callback are by value, as start() returns to its caller at the first suspension
// and the caller's string may be gone by the time the reply arrives.
QCoro::Task<void> runAction(ProviderContainer* container, qint64 id, QString action,
                            std::function<void(bool, QString)> done) {
  bool ok = false;
  QString errorText;
  try {
    // The controller can be destroyed during the wait; the QPointer then turns null, which the
    // check after the action relies on.
    QPointer<ChatsController> controller(&container->read(chatsControllerProvider));
    // Looked up before the action runs, because afterwards the archive may no longer hold the chat
    // and the answer would be lost.
    const bool wasArchived = container->exists(archivedChatsProvider) &&
                             container->read(archivedChatsProvider).state().find(id) != nullptr;
    // An action that matches no branch would fall through and count as a success, so the callers
    // let only names accepted by knownAction() get this far.
    if (action == QLatin1String("pin")) co_await controller->togglePin(id);
    else if (action == QLatin1String("mute")) co_await controller->toggleMute(id);
    else if (action == QLatin1String("archive")) co_await controller->toggleArchive(id);
    else if (action == QLatin1String("clear")) co_await controller->clearHistory(id);
    else if (action == QLatin1String("delete")) co_await controller->removeChat(id);
    // The session went while it ran: nothing of it is touched any more.
    if (!controller || !signedIn(*container)) co_return;
    ok = true;
    afterSuccess(*container, id, action, wasArchived);
  } catch (const ApiException& e) {
    // The service's own message is shown as it is; anything else that was thrown gets the generic
    // text below.
    errorText = e.message();
  } catch (...) {
    errorText = ChatActionsRunner::failedText();
  }
  if (!ok) snack(errorText);
  // The callback is optional, and calling an empty std::function would throw.
  if (done) done(ok, errorText);
}

}  // namespace

ChatActionsRunner::ChatActionsRunner(QObject* parent) : QObject(parent) {}

bool ChatActionsRunner::isSavedMessages(const Conversation& c) {
  // A private chat normally names its other member; the user's chat with themselves has none.
  return c.type == QLatin1String("private") && !c.otherMember.has_value();
}

// Labels and icons name what a tap will do, not the present state: a muted chat offers "Включить
// уведомления" with the "bell" icon. The value is "mute" in both cases, since the service does the
// toggling.
QList<PopoverItem> ChatActionsRunner::menuItems(const Conversation& c) {
  QList<PopoverItem> out;
  out << item("pin", c.pinnedAt ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"), "pin");
  out << item("mute", c.isMuted ? QStringLiteral("Включить уведомления") : QStringLiteral("Отключить уведомления"),
              c.isMuted ? "bell" : "bell-off");
  out << item("archive", c.archivedAt ? QStringLiteral("Из архива") : QStringLiteral("В архив"),
              c.archivedAt ? "unarchive" : "archive");
  out << item("clear", QStringLiteral("Очистить историю"), "eraser");
  // Saved messages have no interlocutor who would keep the chat.
  if (c.type == QLatin1String("private") && !isSavedMessages(c))
    out << item("delete", QStringLiteral("Удалить чат"), "trash", true);
  return out;
}

// Repeats the rows as maps, because QML reads them by key; the key names are what the QML side
// depends on.
QVariantList ChatActionsRunner::menuVariant(const Conversation& c) {
  QVariantList out;
  for (const PopoverItem& i : menuItems(c))
    out.append(QVariantMap{{QStringLiteral("value"), i.value},
                           {QStringLiteral("label"), i.label},
                           {QStringLiteral("icon"), i.iconName},
                           {QStringLiteral("destructive"), i.destructive}});
  return out;
}

// Also decides the flow in choose(): an action given a text here is held back until the user
// agrees, one without starts at once.
std::optional<ChatActionsRunner::Confirmation> ChatActionsRunner::confirmationFor(const QString& action) {
  if (action == QLatin1String("clear"))
    return Confirmation{QStringLiteral("Очистить историю?"), QStringLiteral("Сообщения исчезнут только у вас.")};
  if (action == QLatin1String("delete"))
    return Confirmation{QStringLiteral("Удалить чат?"),
                        QStringLiteral("Чат пропадёт из вашего списка. Собеседник его сохранит.")};
  return std::nullopt;
}

// Must stay in step with the branches in runAction(): a name added only here would do nothing and
// still be reported as done.
bool ChatActionsRunner::knownAction(const QString& action) {
  return action == QLatin1String("pin") || action == QLatin1String("mute") || action == QLatin1String("archive") ||
         action == QLatin1String("clear") || action == QLatin1String("delete");
}

QString ChatActionsRunner::failedText() { return QStringLiteral("Не удалось выполнить действие"); }

std::optional<Conversation> ChatActionsRunner::listed(ProviderContainer& container, qint64 id) {
  if (!signedIn(container)) return std::nullopt;
  // The main list is asked first and the archive only if it exists already. The result is a copy,
  // since find() points into a list that is replaced on every change.
  if (const Conversation* c = container.read(chatsControllerProvider).state().find(id)) return *c;
  if (container.exists(archivedChatsProvider))
    if (const Conversation* c = container.read(archivedChatsProvider).state().find(id)) return *c;
  return std::nullopt;
}

QVariantList ChatActionsRunner::items(double conversationId) const {
  ProviderContainer* container = appContainer();
  const std::optional<qint64> id = json::asId(conversationId);
  // An id that does not convert gives an empty menu, as does a chat found in neither list.
  if (!container || !id) return {};
  const std::optional<Conversation> c = listed(*container, *id);
  return c ? menuVariant(*c) : QVariantList{};
}

QVariantMap ChatActionsRunner::confirmation(const QString& action) const {
  const std::optional<Confirmation> c = confirmationFor(action);
  if (!c) return {};
  return {{QStringLiteral("title"), c->title}, {QStringLiteral("message"), c->message}};
}

QString ChatActionsRunner::choose(double conversationId, const QVariant& value, bool requireListed) {
  // A value that is not a string, such as null, becomes an empty action, which knownAction()
  // refuses, so the answer is "none".
  const QString action = value.typeId() == QMetaType::QString ? value.toString() : QString();
  ProviderContainer* container = appContainer();
  const std::optional<qint64> id = json::asId(conversationId);
  if (!container || !id || !knownAction(action)) return QStringLiteral("none");
  if (requireListed && !listed(*container, *id)) return QStringLiteral("none");
  // Nothing has started at this point: for "delete" the caller gets "confirm" and has to call
  // run() itself once the user agrees.
  if (confirmationFor(action)) return QStringLiteral("confirm");
  run(conversationId, action);
  return QStringLiteral("run");
}

void ChatActionsRunner::run(double conversationId, const QString& action) {
  ProviderContainer* container = appContainer();
  const std::optional<qint64> id = json::asId(conversationId);
  if (!container || !id || !knownAction(action) || !signedIn(*container)) return;
  // The menu's object may be gone before the reply comes. The action still runs to its end; only
  // the signal is left out.
  QPointer<ChatActionsRunner> self(this);
  start(*container, *id, action, [self, action, conversationId](bool ok, const QString& error) {
    if (self) emit self->finished(action, conversationId, ok, error);
  });
}

void ChatActionsRunner::start(ProviderContainer& container, qint64 conversationId, const QString& action,
                        std::function<void(bool, QString)> done) {
  // Checked again here because start() is static and can be called without run(). On refusal the
  // callback is not called.
  if (!knownAction(action) || !signedIn(container)) return;
  // The task is dropped on purpose: a QCoro coroutine starts at once and goes on without being
  // awaited, and failures of the action are caught inside it.
  runAction(&container, conversationId, action, std::move(done));
}

}  // namespace zelvo
