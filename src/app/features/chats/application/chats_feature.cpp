/*
 * Gives QML one lasting object that forwards to the objects of the current session. The hub is
 * follow(): while a user is signed in it takes the session's controller, filter and selection from
 * the container, moves the signal connections over to them and emits the change signals so that
 * bindings read again. Getters and setters go through guarded pointers and fall back to neutral
 * values when those are null. The archive and the folders are not held here but read from the
 * container on request.
 */
#include "features/chats/application/chats_feature.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "core/models/json_fields.h"
#include "core/providers/app_container.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/open_conversation.h"

namespace zelvo {

namespace {

// The container's shared pointers own these objects. Explicit C++ ownership keeps the QML garbage
// collector from deleting one that has no parent.
template <class T>
T* keepInCpp(T* object) {
  if (object) QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

// The width that decides the layout: the window of the given item, else the
// window the overlays live in, else the first window of the application.
double windowWidthFor(QQuickItem* context) {
  if (context && context->window()) return context->window()->width();
  if (Overlays* overlays = Overlays::instance())
    if (QQuickItem* host = overlays->host(); host && host->window()) return host->window()->width();
  // Top-level windows can be of other kinds too, so the cast picks the first Qt Quick one.
  const auto windows = QGuiApplication::topLevelWindows();
  for (QWindow* w : windows)
    if (qobject_cast<QQuickWindow*>(w)) return w->width();
  return 0;
}

}  // namespace

ChatsFeature::ChatsFeature(ProviderContainer& container, QObject* parent)
    : QObject(parent), _container(container), _auth(&container.read(authControllerProvider)) {
  // Queued: a new user's session objects exist only once the old ones are dropped.
  connect(_auth, &AuthController::stateChanged, this, &ChatsFeature::follow, Qt::QueuedConnection);
  // The connection reports only later changes; this call picks up a session that is already signed
  // in.
  follow();
}

ChatsFeature* ChatsFeature::create(QQmlEngine*, QJSEngine*) {
  ProviderContainer* container = appContainer();
  if (!container) return nullptr;
  return new ChatsFeature(*container);
}

bool ChatsFeature::signedIn() const {
  // The session controller goes last of all with the container: without it
  // the container is being torn down (or gone) and is not touched again.
  if (!_auth) return false;
  const AuthState& state = _auth->state();
  return state.status == AuthStatus::Authenticated && state.user.has_value();
}

void ChatsFeature::follow() {
  // All three are null while signed out, so the session providers are read only for a signed-in
  // user.
  ChatsController* controller = signedIn() ? &_container.read(chatsControllerProvider) : nullptr;
  ChatsFilter* filter = signedIn() ? &_container.read(chatsFilterProvider) : nullptr;
  SelectedConversation* selection = signedIn() ? &_container.read(selectedConversationProvider) : nullptr;
  const bool changed = controller != _controller || filter != _filter || selection != _selection;
  // The pointers clear themselves when their objects die. After a sign-out the old and new values
  // can thus all be null and look unchanged; _dropped still lets the signals through.
  if (!changed && !_dropped) return;
  _dropped = false;
  // This also removes the destroyed handlers below, since their context is this object.
  if (_controller) disconnect(_controller, nullptr, this, nullptr);
  if (_filter) disconnect(_filter, nullptr, this, nullptr);
  if (_selection) disconnect(_selection, nullptr, this, nullptr);
  _controller = controller;
  _filter = filter;
  _selection = selection;
  if (controller) {
    connect(controller, &ChatsController::stateChanged, this, &ChatsFeature::stateChanged);
    connect(controller, &ChatsController::actionFinished, this, &ChatsFeature::actionFinished);
  }
  // Dropped with the session: look again once the drop is over.
  for (QObject* o : {static_cast<QObject*>(controller), static_cast<QObject*>(filter), static_cast<QObject*>(selection)}) {
    if (!o) continue;
    // The flag is set at once, while follow() is queued. Three objects dying queue three calls;
    // the first clears the flag and the rest return early if nothing else changed.
    connect(o, &QObject::destroyed, this, [this] { _dropped = true; });
    connect(o, &QObject::destroyed, this, &ChatsFeature::follow, Qt::QueuedConnection);
  }
  if (filter) connect(filter, &ChatsFilter::changed, this, &ChatsFeature::filterChanged);
  if (selection) connect(selection, &SelectedConversation::changed, this, &ChatsFeature::selectionChanged);
  emit sessionChanged();
  emit stateChanged();
  emit filterChanged();
  emit selectionChanged();
}

ChatsController* ChatsFeature::controller() { return keepInCpp(_controller.data()); }

ChatsState ChatsFeature::state() { return _controller ? _controller->state() : ChatsState(); }

QString ChatsFeature::filter() { return _filter ? _filter->value() : QStringLiteral("all"); }

void ChatsFeature::setFilter(const QString& value) {
  if (_filter) _filter->set(value);
}

double ChatsFeature::selectedConversationId() {
  // QML numbers are doubles, which hold whole numbers exactly up to 2^53.
  return _selection && _selection->value() ? double(*_selection->value()) : 0;
}

void ChatsFeature::setSelectedConversationId(double id) {
  if (!_selection) return;
  // A value that json::asId rejects arrives as an empty optional and clears the selection.
  _selection->set(json::asId(id));
}

ArchivedChats* ChatsFeature::archived() {
  // Sign-in can show in signedIn() before the queued follow() has set _controller, and _controller
  // can briefly outlast a sign-out. Asking for both gives null in either gap.
  return signedIn() && _controller ? keepInCpp(&_container.read(archivedChatsProvider)) : nullptr;
}

ChatFolders* ChatsFeature::folders() {
  return signedIn() && _controller ? keepInCpp(&_container.read(foldersProvider)) : nullptr;
}

double ChatsFeature::twoColumnMinWidth() const { return kTwoColumnMinWidth; }
double ChatsFeature::listColumnWidth() const { return kListColumnWidth; }

void ChatsFeature::refresh() {
  if (_controller) _controller->startRefresh();
}

void ChatsFeature::retry() {
  if (_controller) _controller->retry();
}

void ChatsFeature::markReadLocally(const QVariant& conversationId) {
  if (_controller) _controller->markRead(conversationId);
}

int ChatsFeature::startAction(const QString& action, const QVariant& conversationId) {
  // Without a session the answer is 0, the same ticket the controller gives when nothing runs, so
  // no actionFinished follows.
  return _controller ? _controller->startAction(action, conversationId) : 0;
}

void ChatsFeature::openConversationById(const QVariant& conversationId, QQuickItem* context) {
  const std::optional<qint64> id = json::asId(conversationId);
  if (!id || !signedIn()) return;
  // The qualifier is needed: the member of the same name hides the free function.
  zelvo::openConversationById(_container, *id, windowWidthFor(context));
}

bool ChatsFeature::isTwoColumn(double windowWidth) const { return isTwoColumnWidth(windowWidth); }

void ChatsFeature::settleForWidth(double windowWidth) {
  if (signedIn()) zelvo::settleForWidth(_container, windowWidth);
}

}  // namespace zelvo
