/*
 * Turns text the user entered into a token or a slug, joins the chat it names and opens it.
 * JoinLink::parse() sorts the text without any request. JoinLinkState::submit() answers at once:
 * bad text becomes the field's error, while a usable target starts runJoin(). That coroutine ends
 * later, in an opened conversation or a snack bar, so its failures do not reach the field.
 */
#include "features/chats/presentation/sidebar/join_link.h"

#include <QPointer>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/open_conversation.h"
#include "features/chats/data/chats_repository.h"

namespace zelvo {

namespace {

bool isWebLink(const QString& text) {
  return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

JoinTarget target(JoinTarget::Kind kind, const QString& value = {}) { return JoinTarget{kind, value}; }

// The leading @ alone decides the kind: "@my_chat" is the slug "my_chat", while "my_chat" is a
// token. "@ab" is invalid, being shorter than a slug may be, and is not tried as a token.
JoinTarget fromPiece(const QString& piece) {
  if (piece.startsWith(QLatin1Char('@'))) {
    const QString slug = piece.mid(1);
    return JoinLink::validSlug(slug) ? target(JoinTarget::Kind::Slug, slug) : target(JoinTarget::Kind::Invalid);
  }
  return JoinLink::validToken(piece) ? target(JoinTarget::Kind::Token, piece) : target(JoinTarget::Kind::Invalid);
}

// The width that decides how a conversation opens: the overlays' window.
double windowWidth() {
  Overlays* overlays = Overlays::instance();
  QQuickItem* host = overlays ? overlays->host() : nullptr;
  // The width is 0 when there are no overlays, no host or no window yet.
  return host && host->window() ? host->window()->width() : 0;
}

void snack(const QString& text) {
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
}

bool signedIn(ProviderContainer& container) {
  const AuthState& state = container.read(authControllerProvider).state();
  return state.status == AuthStatus::Authenticated && state.user.has_value();
}

// Both parameters are taken by value because the coroutine's frame must own them: the caller's
// target may be gone by the time the request is answered.
QCoro::Task<void> runJoin(ProviderContainer::Ref ref, JoinTarget target) {
  try {
    // The task starts running at once, so this line is reached while the caller's container still
    // exists. After the await that no longer holds, and ref.get() is asked again.
    auto chats = ref.get()->readShared(chatsRepositoryProvider);
    Conversation joined;
    if (target.kind == JoinTarget::Kind::Slug) joined = co_await chats->joinBySlug(target.value);
    else joined = co_await chats->joinByToken(target.value);
    // Signed out or gone meanwhile: nothing of that session is opened.
    ProviderContainer* container = ref.get();
    if (!container || !signedIn(*container)) co_return;
    // The refresh is not awaited here; the joined conversation opens by its id without the new
    // list.
    container->read(chatsControllerProvider).startRefresh();
    openConversationById(*container, joined.id, windowWidth());
  } catch (const ApiException& e) {
    snack(e.message());
  } catch (...) {
    // The task is dropped by its caller, so an exception that got past here would be reported to
    // nobody.
    snack(JoinLink::failedText());
  }
}

}  // namespace

// The + needs at least one character, so an empty token fails as well. The pattern is static and
// is built once.
bool JoinLink::validToken(const QString& token) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return token.size() <= kMaxTokenLength && pattern.match(token).hasMatch();
}

// Slugs are 3 to 32 characters long and, unlike tokens, may not contain a hyphen.
bool JoinLink::validSlug(const QString& slug) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
  return pattern.match(slug).hasMatch();
}

QString JoinLink::invalidText() {
  return QStringLiteral("Ссылка недействительна: вставьте ссылку-приглашение, @адрес или токен");
}

QString JoinLink::failedText() { return QStringLiteral("Ссылка недействительна"); }

// The last non-empty piece of the path counts: "/join/abc/" splits into "join" and "abc" and
// yields the token "abc". In a full web link a query or fragment is ignored, since only the path
// is read.
JoinTarget JoinLink::parse(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return target(JoinTarget::Kind::Nothing);
  if (isWebLink(trimmed)) {
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return target(JoinTarget::Kind::Invalid);
    // Encoded, so an escape in the link stays visible and fails the check.
    const QStringList pieces = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return target(JoinTarget::Kind::Invalid);
    return fromPiece(pieces.last());
  }
  // Without a scheme nothing tells a query from the path: refused whole.
  if (trimmed.contains(QLatin1Char('?')) || trimmed.contains(QLatin1Char('#'))) return target(JoinTarget::Kind::Invalid);
  if (!trimmed.contains(QLatin1Char('/'))) return fromPiece(trimmed);
  const QStringList pieces = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Only slashes were entered. This counts as nothing typed, whereas a web link without a path is
  // invalid.
  if (pieces.isEmpty()) return target(JoinTarget::Kind::Nothing);
  return fromPiece(pieces.last());
}

JoinLinkState::JoinLinkState(QObject* parent) : QObject(parent) {}

QString JoinLinkState::hint() const {
  QString base;
  if (ProviderContainer* container = appContainer()) base = container->read(apiClientProvider).baseUrl();
  return base + QStringLiteral("/join/… или токен");
}

// Signals only a real change, so edited() can run on every keystroke at no cost.
void JoinLinkState::setError(const QString& text) {
  if (_errorText == text) return;
  _errorText = text;
  emit errorTextChanged();
}

void JoinLinkState::edited() { setError({}); }

// Returns "none" when there is nothing to do, "invalid" once the error is set, and "joining" when
// the request has started. "joining" does not mean that the join succeeded. An empty text leaves
// an earlier error standing.
QString JoinLinkState::submit(const QString& text) {
  const JoinTarget parsed = JoinLink::parse(text);
  switch (parsed.kind) {
    case JoinTarget::Kind::Nothing: return QStringLiteral("none");
    case JoinTarget::Kind::Invalid: setError(JoinLink::invalidText()); return QStringLiteral("invalid");
    case JoinTarget::Kind::Token:
    case JoinTarget::Kind::Slug: break;
  }
  ProviderContainer* container = appContainer();
  if (!container) return QStringLiteral("none");
  setError({});
  join(*container, parsed);
  return QStringLiteral("joining");
}

void JoinLinkState::join(ProviderContainer& container, const JoinTarget& target) {
  // runJoin() treats everything but a slug as a token, so the other kinds have to be stopped here.
  // submit() has already sorted them out.
  if (target.kind != JoinTarget::Kind::Token && target.kind != JoinTarget::Kind::Slug) return;
  runJoin(container.ref(), target);
}

}  // namespace zelvo
