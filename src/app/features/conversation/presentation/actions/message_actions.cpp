/*
 * Builds the menu for a chat message and carries out what is chosen from it. Setting the
 * conversation id fills a set of dependencies from the provider container; the calls from QML then
 * turn their double ids into integers and start coroutines that work through the repository or the
 * messages controller. Since the QML side can drop the object or move it to another conversation
 * while a request runs, the coroutines copy what they need from the dependencies, the snack-bar
 * host included, before they first wait. Navigation after opening a thread is the exception and
 * checks that the object still exists.
 */
#include "features/conversation/presentation/actions/message_actions.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/models/json_fields.h"
#include "core/navigation/router.h"
#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/data/conversation_repository.h"

namespace zelvo {

QVariantMap MessageAction::toVariant() const {
  QVariantMap m;
  m.insert(QStringLiteral("value"), id);
  m.insert(QStringLiteral("label"), label);
  m.insert(QStringLiteral("icon"), icon);
  m.insert(QStringLiteral("destructive"), destructive);
  return m;
}

namespace message_actions {

QStringList quickReactions() {
  return {QStringLiteral("👍"), QString::fromUtf8("\u2764\uFE0F"), QStringLiteral("😂"),
          QStringLiteral("🔥"), QStringLiteral("😮"),               QStringLiteral("😢")};
}

// The order of the appends is the order of the menu. An own text message in a private chat gives
// reply, copy, forward, pin, edit, delete; another user's picture without a caption in a group
// gives reply, forward, pin, readers, report. The ids must match the strings tested in
// MessageActions::run, where an unknown one does nothing.
QList<MessageAction> actionsFor(const Message& message, bool own, const std::optional<QString>& conversationType) {
  const bool isPrivate = !conversationType || *conversationType == QLatin1String("private");
  const bool hasText = message.body && !message.body->isEmpty();
  QList<MessageAction> out;
  out.append({QStringLiteral("reply"), QStringLiteral("Ответить"), QStringLiteral("reply"), false});
  if (hasText) out.append({QStringLiteral("copy"), QStringLiteral("Копировать"), QStringLiteral("copy"), false});
  out.append({QStringLiteral("forward"), QStringLiteral("Переслать"), QStringLiteral("forward"), false});
  out.append({QStringLiteral("pin"), message.pinnedAt ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"),
              QStringLiteral("pin"), false});
  if (!isPrivate)
    out.append({QStringLiteral("readers"), QStringLiteral("Кто прочитал"), QStringLiteral("check-check"), false});
  // Editing needs text to start from, so an own message with no body can be deleted but not
  // edited.
  if (own && hasText) out.append({QStringLiteral("edit"), QStringLiteral("Изменить"), QStringLiteral("edit"), false});
  // The report entry hangs on this test as its else branch, so an own message never offers it.
  if (own) out.append({QStringLiteral("delete"), QStringLiteral("Удалить"), QStringLiteral("trash"), true});
  // A report names the author: without one there is nobody to report.
  else if (message.user) out.append({QStringLiteral("report"), QStringLiteral("Пожаловаться"), QStringLiteral("flag"), true});
  return out;
}

}  // namespace message_actions

namespace {

// The overlay object is looked up now but used when the text is shown, possibly after a request.
// The QPointer turns null if it has been destroyed by then, and the text is dropped.
std::function<void(const QString&)> applicationSnackHost() {
  QPointer<Overlays> overlays(Overlays::instance());
  return [overlays](const QString& text) {
    if (overlays) overlays->showSnackBar(text);
  };
}

QString pinFailedText() { return QStringLiteral("Не удалось изменить закрепление"); }
QString unpinFailedText() { return QStringLiteral("Не удалось открепить"); }
QString deleteFailedText() { return QStringLiteral("Не удалось удалить сообщение"); }
QString forwardFailedText() { return QStringLiteral("Не удалось переслать"); }
QString threadFailedText() { return QStringLiteral("Комментарии недоступны"); }

}  // namespace

MessageActions::MessageActions(QObject* parent) : QObject(parent) {}

// Takes ready-made dependencies and leaves the container alone, so a caller can supply its own
// parts.
MessageActions::MessageActions(qint64 conversationId, Deps deps, QObject* parent)
    : QObject(parent), _id(conversationId), _deps(std::move(deps)) {}

MessageActions::~MessageActions() = default;

// An unreadable id or the current one changes nothing and emits nothing. For a new id the whole
// dependency set is rebuilt, because the controller, header, reply and edit selections all belong
// to one conversation.
void MessageActions::setConversationIdValue(double value) {
  const std::optional<qint64> id = json::asId(value);
  if (!id || *id == _id) return;
  _id = *id;
  if (ProviderContainer* c = appContainer()) {
    const qint64 cid = _id;
    Deps d;
    d.repository = c->readShared(conversationRepositoryProvider);
    d.controller = c->readShared(messagesControllerProvider, cid);
    d.header = c->readShared(conversationHeaderProvider, cid);
    d.replyTo = c->readShared(replyToMessageProvider, cid);
    d.editing = c->readShared(editingMessageProvider, cid);
    // A request still under way keeps these beyond the container.
    const ProviderContainer::Ref ref = c->ref();
    // Captures the id by value rather than reading _id later, so a pin request begun in one
    // conversation still reloads that conversation's pins after the object has moved to another.
    d.pinsChanged = [ref, cid] {
      if (ProviderContainer* live = ref.get()) live->read(pinnedMessagesProvider, cid).reload();
    };
    d.refreshChats = [ref] {
      if (ProviderContainer* live = ref.get()) live->read(chatsControllerProvider).startRefresh();
    };
    d.openConversation = [ref](qint64 id) {
      if (ProviderContainer* live = ref.get())
        live->read(routerProvider).push(QStringLiteral("/chats/") + QString::number(id));
    };
    d.chatList = [ref]() -> QList<Conversation> {
      ProviderContainer* live = ref.get();
      if (!live) return {};
      const ChatsState& state = live->read(chatsControllerProvider).state();
      // An error hides the list only if nothing was ever loaded; after a failed refresh the
      // conversations loaded earlier are still offered.
      if (state.status == ChatsStatus::Loading || (state.status == ChatsStatus::Error && !state.hasLoaded)) return {};
      return state.conversations;
    };
    _deps = std::move(d);
  }
  emit conversationChanged();
}

// Searches only the messages the controller holds at the moment. The result is a copy, so it stays
// valid across a wait even if the list changes.
std::optional<Message> MessageActions::messageOf(qint64 messageId) const {
  if (!_deps.controller) return std::nullopt;
  for (const Message& m : _deps.controller->state().messages)
    if (m.id == messageId) return m;
  return std::nullopt;
}

std::function<void(const QString&)> MessageActions::takeSnackHost() const {
  return _deps.snackHost ? _deps.snackHost() : applicationSnackHost();
}

QVariantList MessageActions::actionsFor(double messageId, bool own) const {
  const std::optional<qint64> id = json::asId(messageId);
  const std::optional<Message> message = id ? messageOf(*id) : std::nullopt;
  if (!message) return {};
  std::optional<QString> type;
  // The type stays empty until the header has a value, and the menu then leaves out the readers
  // entry.
  if (_deps.header && _deps.header->value()) type = _deps.header->value()->type;
  QVariantList out;
  for (const MessageAction& a : message_actions::actionsFor(*message, own, type)) out.append(a.toVariant());
  return out;
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle. That is why run takes its arguments by value, as references would dangle after the first
// wait.
void MessageActions::runAction(const QString& action, double messageId) {
  const std::optional<qint64> id = json::asId(messageId);
  const std::optional<Message> message = id ? messageOf(*id) : std::nullopt;
  if (!message) return;
  run(action, *message);
}

// The request behind the pin is a toggle, so posting it blindly could do the opposite of what was
// asked. If the user chose to pin and someone else has pinned the message meanwhile, wanted and
// pinned are both true and no toggle is sent.
QCoro::Task<void> MessageActions::setPinned(qint64 messageId, bool wanted) {
  QPointer<MessageActions> self(this);
  // Local copies keep these objects alive through the waits. No member is read after the first
  // one, so the action can finish even if this object is gone.
  std::shared_ptr<ConversationRepository> repository = _deps.repository;
  std::shared_ptr<MessagesController> controller = _deps.controller;
  std::function<void()> pinsChanged = _deps.pinsChanged;
  const QList<Message> pins = co_await repository->pins(_id);
  bool pinned = false;
  for (const Message& p : pins)
    if (p.id == messageId) pinned = true;
  if (pinned != wanted) {
    co_await controller->togglePinMessage(messageId);
    co_return;
  }
  // Already as wanted (changed elsewhere): only bring the copies up to date.
  if (pinsChanged) pinsChanged();
  controller->pinsReloadedFor(messageId);
  co_await controller->syncLatest();
}

QCoro::Task<void> MessageActions::run(QString action, Message message) {
  const std::function<void(const QString&)> snack = takeSnackHost();
  QPointer<MessageActions> self(this);
  const std::shared_ptr<MessagesController> controller = _deps.controller;
  if (!controller) co_return;
  if (action.startsWith(QLatin1String("react:"))) {
    // The prefix "react:" is six characters long, so "react:🔥" passes on "🔥".
    co_await controller->toggleReaction(message, action.mid(6));
  } else if (action == QLatin1String("reply")) {
    if (_deps.replyTo) _deps.replyTo->set(message);
  } else if (action == QLatin1String("edit")) {
    if (_deps.editing) _deps.editing->set(message);
  } else if (action == QLatin1String("copy")) {
    // The clipboard exists only in a GUI application; under a plain QCoreApplication copying does
    // nothing.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QGuiApplication::clipboard()->setText(message.body.value_or(QString()));
  } else if (action == QLatin1String("forward")) {
    // Ids cross to QML as doubles, which hold integers exactly up to 2^53.
    emit forwardRequested(double(message.id));
  } else if (action == QLatin1String("readers")) {
    emit readersRequested(double(message.id));
  } else if (action == QLatin1String("report")) {
    if (message.user) emit reportRequested(double(message.user->id), message.user->name, double(message.id));
  } else if (action == QLatin1String("pin")) {
    bool failed = false;
    try {
      // The wish is the opposite of pinnedAt in the message passed in: with no pin date, wanted is
      // true. setPinned then checks it against the service's list.
      co_await setPinned(message.id, !message.pinnedAt.has_value());
    } catch (...) {
      failed = true;
    }
    if (failed && snack) snack(pinFailedText());
  } else if (action == QLatin1String("delete")) {
    bool failed = false;
    try {
      co_await controller->deleteMessage(message.id);
    } catch (...) {
      failed = true;
    }
    if (failed && snack) snack(deleteFailedText());
  }
}

// Works from the id alone, without messageOf, so a pinned message older than the loaded pages can
// be unpinned too.
void MessageActions::unpin(double messageId) {
  if (const std::optional<qint64> id = json::asId(messageId)) unpinMessage(*id);
}

// A message that is already unpinned counts as success: setPinned sends no toggle and no snack bar
// appears.
QCoro::Task<void> MessageActions::unpinMessage(qint64 messageId) {
  const std::function<void(const QString&)> snack = takeSnackHost();
  if (!_deps.controller || !_deps.repository) co_return;
  bool failed = false;
  try {
    co_await setPinned(messageId, false);
  } catch (...) {
    failed = true;
  }
  if (failed && snack) snack(unpinFailedText());
}

QString MessageActions::forwardedText(const QString& name) {
  return QStringLiteral("Переслано в «") + name + QStringLiteral("»");
}

// If either id is unreadable, nothing is sent and nothing is shown.
void MessageActions::forward(double messageId, double targetId, const QString& targetName) {
  const std::optional<qint64> id = json::asId(messageId);
  const std::optional<qint64> target = json::asId(targetId);
  if (id && target) forwardTo(*id, *target, targetName);
}

// The chat list is refreshed only after the service has accepted the forward; a failure returns
// before that.
QCoro::Task<void> MessageActions::forwardTo(qint64 messageId, qint64 targetId, QString targetName) {
  const std::function<void(const QString&)> snack = takeSnackHost();
  const std::shared_ptr<ConversationRepository> repository = _deps.repository;
  const std::function<void()> refreshChats = _deps.refreshChats;
  if (!repository) co_return;
  bool failed = false;
  try {
    co_await repository->forward(messageId, targetId);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    if (snack) snack(forwardFailedText());
    co_return;
  }
  if (snack) snack(forwardedText(targetName));
  if (refreshChats) refreshChats();
}

// The list is not filtered, so the open conversation is offered as well if the chat list contains
// it. A missing avatar becomes an empty string, which gives QML the same type in every row.
QVariantList MessageActions::forwardTargets() const {
  QVariantList out;
  if (!_deps.chatList) return out;
  for (const Conversation& c : _deps.chatList()) {
    QVariantMap m;
    m.insert(QStringLiteral("id"), double(c.id));
    m.insert(QStringLiteral("name"), c.name);
    m.insert(QStringLiteral("initials"), c.initials());
    m.insert(QStringLiteral("avatarUrl"), c.avatarUrl.value_or(QString()));
    out.append(m);
  }
  return out;
}

void MessageActions::openThread(double messageId) {
  if (const std::optional<qint64> id = json::asId(messageId)) openThreadOf(*id);
}

// The try block only records the outcome, either a thread id or a failure text. An ApiException
// supplies its own message, other exceptions the general text.
QCoro::Task<void> MessageActions::openThreadOf(qint64 messageId) {
  const std::function<void(const QString&)> snack = takeSnackHost();
  QPointer<MessageActions> self(this);
  const std::shared_ptr<ConversationRepository> repository = _deps.repository;
  if (!repository) co_return;
  std::optional<qint64> threadId;
  QString failure;
  try {
    const Conversation thread = co_await repository->openThread(messageId);
    threadId = thread.id;
  } catch (const ApiException& e) {
    failure = e.message();
  } catch (...) {
    failure = threadFailedText();
  }
  // _deps is read again below, after the wait, so the object must still exist. If it is gone,
  // neither the page nor a failure text is shown.
  if (!self) co_return;
  if (threadId) {
    if (_deps.openConversation) _deps.openConversation(*threadId);
    co_return;
  }
  // An exception may carry an empty message; the general text then takes its place, so the snack
  // bar is never blank.
  if (snack) snack(failure.isEmpty() ? threadFailedText() : failure);
}

// Unreadable ids give nullopt without a request, which differs from the empty list of a message
// nobody has read. Both ids are read before the wait, and a failed request throws to the caller.
QCoro::Task<std::optional<QVariantList>> MessageReaders::fetch(std::shared_ptr<ConversationRepository> repository) {
  const std::optional<qint64> cid = json::asId(_conversationId);
  const std::optional<qint64> mid = json::asId(_messageId);
  if (!cid || !mid) co_return std::nullopt;
  const QList<User> users = co_await repository->readers(*cid, *mid);
  QVariantList rows;
  for (const User& u : users) {
    QVariantMap row;
    row.insert(QStringLiteral("id"), double(u.id));
    row.insert(QStringLiteral("name"), u.name);
    row.insert(QStringLiteral("initials"), u.initials());
    row.insert(QStringLiteral("avatarUrl"), u.avatarUrl.value_or(QString()));
    rows.append(row);
  }
  co_return rows;
}

}  // namespace zelvo
