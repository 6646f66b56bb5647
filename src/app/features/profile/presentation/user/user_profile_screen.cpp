/*
 * Joins two sources for another user's profile: the User given by the opener, accepted once, and a
 * shared card query that setUser() reloads. Name, status and info rows come from the User at once;
 * groups, block state and menu come from the query and read as empty or not blocked until it has a
 * value. _fresh marks that a finished value arrived through the query's signal since opening.
 * runSetBlocked() depends on it, because the service can only toggle, and it works on local copies
 * so that it can finish after the screen closes.
 */
#include "features/profile/presentation/user/user_profile_screen.h"
#include "core/util/russian_plural.h"

#include <QVariantMap>

#include "core/providers/app_container.h"
#include "core/util/initials.h"
#include "core/util/time_format.h"
#include "core/widgets/overlays/overlays.h"
#include "features/calls/application/call_controller.h"
#include "features/chats/application/open_conversation.h"
#include "core/util/next_signal.h"


namespace zelvo {

namespace {

QString blockText(const QString& name, bool blocked) {
  return name + (blocked ? QString::fromUtf8(" заблокирован(а)") : QString::fromUtf8(" разблокирован(а)"));
}

// Binds to the Overlays that exist when this is called; if they are destroyed before a text is
// shown, the text is dropped.
std::function<void(const QString&)> currentMessenger() {
  QPointer<Overlays> overlays(Overlays::instance());
  return [overlays](const QString& text) {
    if (overlays) overlays->showSnackBar(text);
  };
}

}  // namespace

UserProfileModel::UserProfileModel(QObject* parent) : QObject(parent) {
  ProviderContainer* c = appContainer();
  if (!c) return;
  // These callbacks keep the plain container pointer, so it must outlive their use. snack and now
  // stay unset; the code that needs them falls back to the current overlays and the system clock.
  _deps.card = [c](qint64 id) { return c->readShared(userCardProvider, id); };
  _deps.repository = c->readShared(profileRepositoryProvider);
  _deps.startCall = [c](const User& user, bool video) { c->read(callControllerProvider).startCall(user, video); };
  _deps.openConversation = [c](qint64 id, double width) { openConversationById(*c, id, width); };
}

UserProfileModel::UserProfileModel(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {}

UserProfileModel::~UserProfileModel() {
  // Letting the card go tells its other watchers; not this half-gone screen.
  disconnect(_cardConnection);
  _cardWatch.reset();
}

// Online wins over any last activity time; a missing or invalid time reads as plain offline.
QString UserProfileModel::statusFor(const User& user, const QDateTime& now) {
  if (user.isOnline) return QString::fromUtf8("в сети");
  if (user.lastActiveAt && user.lastActiveAt->isValid())
    return QString::fromUtf8("был(а) в сети ") + TimeFormat::forList(*user.lastActiveAt, now);
  return QString::fromUtf8("не в сети");
}

QString UserProfileModel::groupLetter(const QString& name) { return initials::of(name); }

void UserProfileModel::setUserValue(const QVariant& value) {
  if (value.canConvert<User>()) setUser(value.value<User>());
}

void UserProfileModel::setUser(const User& user) {
  if (_user) return;  // the opener's user, once
  _user = user;
  emit userChanged();
  if (!_deps.card) return;
  _card = _deps.card(user.id);
  if (!_card) return;
  _cardWatch = _card->watch();
  // Connected before reload(), so no answer is missed. The shared query may hold an older value
  // while loading or after an error, so a value alone does not set _fresh.
  _cardConnection = connect(_card.get(), &UserCardQuery::changed, this, [this] {
    if (_card && !_card->isLoading() && !_card->hasError() && _card->value()) _fresh = true;
    emit cardChanged();
  });
  // What another screen or an earlier opening fetched may be out of date
  // (a group made since, a block from another device).
  _card->reload();
  emit cardChanged();
}

const std::optional<UserCard>& UserProfileModel::card() const {
  static const std::optional<UserCard> none;
  return _card ? _card->value() : none;
}

QString UserProfileModel::statusText() const {
  if (!_user) return {};
  return statusFor(*_user, _deps.now ? _deps.now() : QDateTime::currentDateTime());
}

QVariantList UserProfileModel::infoRows() const {
  QVariantList rows;
  if (!_user) return rows;
  if (_user->username && !_user->username->isEmpty())
    rows.append(QVariantMap{{"icon", QString::fromUtf8("at-sign")},
                            {"value", QString::fromUtf8("@") + *_user->username},
                            {"caption", QString::fromUtf8("Имя пользователя")}});
  if (_user->bio && !_user->bio->isEmpty())
    rows.append(QVariantMap{{"icon", QString::fromUtf8("info")}, {"value", *_user->bio}, {"caption", QString::fromUtf8("О себе")}});
  return rows;
}

// The number is commonGroupsCount, not the length of the list, so the heading may count more
// groups than are listed.
QString UserProfileModel::groupsHeading() const {
  const std::optional<UserCard>& c = card();
  if (!c || c->commonGroups.isEmpty()) return {};
  return QString::fromUtf8("Общие группы (") + countText(c->commonGroupsCount) + QLatin1Char(')');
}

QVariantList UserProfileModel::commonGroups() const {
  QVariantList out;
  const std::optional<UserCard>& c = card();
  if (!c) return out;
  for (const UserCard::CommonGroup& g : c->commonGroups)
    out.append(QVariantMap{{"id", double(g.id)},
                           {"name", g.name},
                           {"letter", groupLetter(g.name)},
                           {"avatarUrl", g.avatarUrl.value_or(QString())}});
  return out;
}

bool UserProfileModel::blocked() const {
  const std::optional<UserCard>& c = card();
  return c && c->isBlockedByMe;
}

QVariantList UserProfileModel::menuItems() const {
  // The value says what the label says: the service only toggles.
  return {QVariantMap{{"value", blocked() ? QString::fromUtf8("unblock") : QString::fromUtf8("block")},
                      {"label", blocked() ? QString::fromUtf8("Разблокировать") : QString::fromUtf8("Заблокировать")},
                      {"icon", QString::fromUtf8("lock")}},
          QVariantMap{{"value", QString::fromUtf8("report")}, {"label", QString::fromUtf8("Пожаловаться")}, {"icon", QString::fromUtf8("flag")}}};
}

void UserProfileModel::call(bool video) {
  if (_user && _deps.startCall) _deps.startCall(*_user, video);
}

void UserProfileModel::openGroup(double conversationId, double windowWidth) {
  if (_deps.openConversation && conversationId > 0) _deps.openConversation(qint64(conversationId), windowWidth);
}

// The wanted state is fixed at the press, so a card arriving later cannot turn the request round.
void UserProfileModel::toggleBlock() { setBlocked(!blocked()); }

void UserProfileModel::setBlocked(bool blocked) { runSetBlocked(blocked); }

QCoro::Task<void> UserProfileModel::runSetBlocked(bool wanted) {
  if (!_user || !_deps.repository) co_return;
  QPointer<UserProfileModel> self(this);
  const User user = *_user;
  auto repository = _deps.repository;
  std::shared_ptr<UserCardQuery> card = _card;
  auto snack = _deps.snack ? _deps.snack : currentMessenger();
  const QString failed = QString::fromUtf8("Не удалось изменить блокировку");
  // A reload already running, such as the one from setUser(), is waited for rather than doubled.
  if (card && !_fresh) {
    // Which way the toggle goes depends on the state it starts from.
    if (!card->isLoading()) card->reload();
    while (card->isLoading()) co_await nextSignal(card.get(), &UserCardQuery::changed);
    if (card->hasError() || !card->value()) {
      snack(failed);
      co_return;
    }
    // If blocking was wanted and the card says already blocked, a toggle would unblock, so only
    // the message is shown.
    if (card->value()->isBlockedByMe == wanted) {
      snack(blockText(user.name, wanted));
      co_return;
    }
  }
  // Empty means the request failed; false is a real answer, now unblocked.
  std::optional<bool> blocked;
  try {
    blocked = co_await repository->toggleBlock(user.id);
  } catch (...) {
  }
  if (!blocked) {
    snack(failed);
    co_return;
  }
  if (card) {
    // Lowered before reload(), so a further block request waits for the new state instead of
    // relying on the old one.
    if (self) self->_fresh = false;
    card->reload();
  }
  // Says what the service answered, which need not be what was wanted.
  snack(blockText(user.name, *blocked));
}

}  // namespace zelvo
