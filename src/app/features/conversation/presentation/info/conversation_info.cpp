/*
 * Turns one conversation's record, member list and user card into what the info screen shows, and
 * runs the screen's actions as coroutines. Setting the id builds the dependencies and binds to the
 * header; once the header tells the kind of body, attachBody() creates the matching query, and
 * each change of header or query rebuilds the row models before changed() goes out. Actions check
 * the current role and member again, copy what they need out of the state, await one request, then
 * report by snack bar and refetch the data concerned.
 */
#include "features/conversation/presentation/info/conversation_info.h"
#include "core/util/russian_plural.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "core/navigation/router.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/providers/conversation_feeds.h"
#include "core/util/initials.h"
#include "core/util/time_format.h"
#include "features/auth/application/auth_controller.h"
#include "features/calls/application/call_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/groups/data/groups_repository.h"
#include "features/groups/data/members.h"
#include "features/profile/data/profile_repository.h"

namespace zelvo {

namespace {

PopoverItem menuItem(const char* value, const QString& label, const char* icon, bool destructive = false) {
  return PopoverItem{QString::fromLatin1(value), label, QString::fromLatin1(icon), destructive};
}

// An absent role matches no name, so before the conversation is loaded nobody counts as owner or
// admin.
bool isRole(const std::optional<QString>& role, const char* name) { return role && *role == QLatin1String(name); }

void showSnack(const std::function<void(QString)>& snack, const QString& text) {
  if (snack) snack(text);
}

QString failureText(std::exception_ptr error, const QString& fallback) { return ApiException::messageOf(error, fallback); }

// Texts used inside coroutines come from here (string literals in coroutine
// bodies are not safe with every compiler we build with).
QString roleFor(const QString& word) {
  // Every word but "promote" gives "member"; memberCall() asks only for "promote" and "demote".
  return word == QLatin1String("promote") ? QStringLiteral("admin") : QStringLiteral("member");
}
QString memberFailure(std::exception_ptr e) { return failureText(e, QStringLiteral("Не удалось выполнить")); }
QString addFailure(std::exception_ptr e) {
  return failureText(e, QStringLiteral("Не удалось добавить (приватность пользователя?)"));
}
QString inviteFailure(std::exception_ptr e) { return failureText(e, QStringLiteral("Не удалось получить ссылку")); }
QString leaveFailure(std::exception_ptr e) { return failureText(e, QStringLiteral("Не удалось покинуть")); }
QString addedText(const QString& name) { return name + QStringLiteral(" добавлен(а)"); }
QString inviteCopiedText() { return QStringLiteral("Ссылка-приглашение скопирована"); }
QString blockText(const QString& name, bool blocked) {
  return name + (blocked ? QStringLiteral(" заблокирован(а)") : QStringLiteral(" разблокирован(а)"));
}
QString blockFailure() { return QStringLiteral("Не удалось изменить блокировку"); }

// The text of a request's failure, none when it went through.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> request, QString (*describe)(std::exception_ptr)) {
  // Turns a thrown error into a value, so callers can go on after the co_await in one straight
  // line. The text is made inside the handler, where current_exception() still refers to the
  // error.
  std::optional<QString> failure;
  try {
    co_await request;
  } catch (...) {
    failure = describe(std::current_exception());
  }
  co_return failure;
}

// Not a coroutine itself: it picks the request and hands its task back. Words other than
// "promote", "demote" and "title" end in a removal, so callers have to filter them first, as
// memberAction() does. The references point into the frame of _memberRequest(), which stays alive
// while the task is awaited.
QCoro::Task<void> memberCall(GroupsRepository& groups, qint64 conversationId, qint64 userId, const QString& word,
                             const QString& title) {
  if (word == QLatin1String("promote") || word == QLatin1String("demote"))
    return groups.setRole(conversationId, userId, roleFor(word));
  if (word == QLatin1String("title")) return groups.setMemberTitle(conversationId, userId, title);
  return groups.removeMember(conversationId, userId);
}

ConversationInfoState::Deps appDeps(ProviderContainer& c, qint64 id) {
  ConversationInfoState::Deps deps;
  deps.header = c.readShared(conversationHeaderProvider, id);
  deps.groups = c.readShared(groupsRepositoryProvider);
  deps.profile = c.readShared(profileRepositoryProvider);
  // The member list and the card are factories, not objects, because which of them is needed is
  // known only when the header has loaded. attachBody() calls the one that fits.
  deps.members = [&c, id] { return c.readShared(membersProvider, id); };
  deps.card = [&c](qint64 userId) { return c.readShared(userCardProvider, userId); };
  deps.myUserId = [&c]() -> std::optional<qint64> {
    // Read anew at each call, so a sign-out or a change of account shows in the next check of who
    // is the own member.
    const AuthState& auth = c.read(authControllerProvider).state();
    if (!auth.user) return std::nullopt;
    return auth.user->id;
  };
  deps.snack = [](QString text) {
    if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
  };
  deps.copy = [](QString text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  // These two run when a request ends, and the container may be gone by then.
  deps.refreshChats = [ref = c.ref()] {
    if (ProviderContainer* live = ref.get()) live->read(chatsControllerProvider).startRefresh();
  };
  deps.forget = [ref = c.ref(), id] {
    if (ProviderContainer* live = ref.get()) live->read(conversationFeedsProvider).forget(id);
  };
  deps.popToFirst = [ref = c.ref()] {
    ProviderContainer* live = ref.get();
    if (!live) return;
    // Open dialogs and sheets are dismissed before the pages under them are popped.
    if (Overlays* overlays = Overlays::instance()) overlays->dismissAll();
    live->read(routerProvider).popToFirst();
  };
  deps.startCall = [&c](const User& user, bool video) { c.read(callControllerProvider).startCall(user, video); };
  deps.baseUrl = c.read(apiClientProvider).baseUrl();
  return deps;
}

}  // namespace

// ---- rules

namespace info_rules {

// Roles other than "owner" and "admin" are labelled as plain members. An admin with the title
// "Модератор" reads "администратор · Модератор"; with an empty title just "администратор".
QString roleLabel(const ConversationMember& member) {
  QString label = member.role == QLatin1String("owner")   ? QStringLiteral("владелец")
                  : member.role == QLatin1String("admin") ? QStringLiteral("администратор")
                                                          : QStringLiteral("участник");
  if (member.title && !member.title->isEmpty()) label += QStringLiteral(" · ") + *member.title;
  return label;
}

bool isManager(const std::optional<QString>& myRole) { return isRole(myRole, "owner") || isRole(myRole, "admin"); }

// An admin may manage another admin, since only the owner's row and the own row are excluded. With
// myRole "admin", a member of role "admin" gives true and one of role "owner" gives false.
bool manageable(const std::optional<QString>& myRole, bool own, const ConversationMember& member) {
  return isManager(myRole) && !own && member.role != QLatin1String("owner");
}

// The values are the words memberAction() takes back when an entry is chosen, so the two have to
// change together. Only the removal is marked destructive.
QList<PopoverItem> menuItems(const ConversationMember& member) {
  return {member.isAdmin() ? menuItem("demote", QStringLiteral("Снять администратора"), "user")
                           : menuItem("promote", QStringLiteral("Назначить администратором"), "shield"),
          menuItem("title", QStringLiteral("Звание…"), "edit"),
          menuItem("remove", QStringLiteral("Исключить"), "user-minus", true)};
}

QString presence(const User& user) {
  // Being online wins over the last activity time, which is looked at only for users who are
  // offline.
  if (user.isOnline) return QStringLiteral("в сети");
  if (!user.lastActiveAt) return QStringLiteral("не в сети");
  return QStringLiteral("был(а) ") + TimeFormat::forList(*user.lastActiveAt);
}

}  // namespace info_rules

// ---- models

QHash<int, QByteArray> MemberRowsModel::roleNames() const {
  return {{UserIdRole, "userId"},       {NameRole, "name"}, {InitialsRole, "initials"},     {AvatarUrlRole, "avatarUrl"},
          {RoleLabelRole, "roleLabel"}, {OwnRole, "own"},   {ManageableRole, "manageable"}};
}

// An index outside the rows or an unknown role gives an empty QVariant. Ids leave as double, the
// number type of QML, which holds whole numbers exactly up to 2^53.
QVariant MemberRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows().size()) return {};
  const MemberRowData& r = rows().at(index.row());
  switch (role) {
    case UserIdRole: return double(r.userId);
    case NameRole: return r.name;
    case InitialsRole: return r.initials;
    case AvatarUrlRole: return r.avatarUrl;
    case RoleLabelRole: return r.roleLabel;
    case OwnRole: return r.own;
    case ManageableRole: return r.manageable;
    default: return {};
  }
}

// Compares each field the view can read, leaving out the key. A field added to MemberRowData has
// to be added here too, or two rows that differ only in it would count as equal.
bool MemberRowsModel::same(const MemberRowData& a, const MemberRowData& b) const {
  return a.userId == b.userId && a.name == b.name && a.initials == b.initials && a.avatarUrl == b.avatarUrl &&
         a.roleLabel == b.roleLabel && a.own == b.own && a.manageable == b.manageable;
}

QHash<int, QByteArray> CommonGroupsModel::roleNames() const {
  return {{GroupIdRole, "groupId"}, {NameRole, "name"}, {InitialRole, "initial"}, {AvatarUrlRole, "avatarUrl"}};
}

QVariant CommonGroupsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows().size()) return {};
  const CommonGroupRow& r = rows().at(index.row());
  switch (role) {
    case GroupIdRole: return double(r.id);
    case NameRole: return r.name;
    case InitialRole: return r.initial;
    case AvatarUrlRole: return r.avatarUrl;
    default: return {};
  }
}

// The same rule as for member rows: a new visible field belongs in this comparison.
bool CommonGroupsModel::same(const CommonGroupRow& a, const CommonGroupRow& b) const {
  return a.id == b.id && a.name == b.name && a.initial == b.initial && a.avatarUrl == b.avatarUrl;
}

// ---- state

ConversationInfoState::ConversationInfoState(QObject* parent) : QObject(parent) {}

// Binds at once to the dependencies given. Unlike setConversationIdValue() it doesn't ask the
// header to refresh, so the caller decides when the record is loaded.
ConversationInfoState::ConversationInfoState(qint64 conversationId, Deps deps, QObject* parent)
    : QObject(parent), _id(conversationId), _deps(std::move(deps)) {
  bind();
}

ConversationInfoState::~ConversationInfoState() { unbind(); }

QString ConversationInfoState::titleFor(const Conversation& c) {
  if (c.isPrivate()) return QStringLiteral("Профиль");
  if (c.isChannel()) return QStringLiteral("О канале");
  return QStringLiteral("О группе");
}

QString ConversationInfoState::bodyFor(const Conversation& c) {
  // A private conversation without another member is the user's own saved messages. Channels share
  // the "group" body and differ only in texts such as the title and the leave button.
  if (c.isPrivate()) return c.otherMember ? QStringLiteral("private") : QStringLiteral("saved");
  return QStringLiteral("group");
}

QString ConversationInfoState::memberPlural(qint64 n) {
  // Russian plural by the last digits, with 11 to 14 as the exception. 21 has m10 = 1 and m100 =
  // 21, so "участник"; 11 fails the m100 test and falls to "участников". 24 gives "участника",
  // while 112 has m100 = 12 and gives "участников", as does 0.
  const qint64 m10 = n % 10, m100 = n % 100;
  if (m10 == 1 && m100 != 11) return QStringLiteral("участник");
  if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return QStringLiteral("участника");
  return QStringLiteral("участников");
}

void ConversationInfoState::setConversationIdValue(double id) {
  const qint64 value = qint64(id);
  if (value == _id) return;
  unbind();
  _id = value;
  // Dependencies of the former conversation go before new ones are made. Without a container, a
  // positive id or a signed-in user they stay empty, and bind() below then clears the rows and
  // announces the empty state.
  _deps = Deps{};
  ProviderContainer* container = appContainer();
  if (container && _id > 0 && container->read(authControllerProvider).state().user) {
    _deps = appDeps(*container, _id);
    // A loaded header is shown as it is; only an unloaded one is fetched. A change signalled
    // before bind() connects is not lost, because bind() reads the header itself.
    if (!_deps.header->isLoaded()) _deps.header->refresh();
  }
  bind();
}

void ConversationInfoState::bind() {
  if (_deps.header)
    _connections << connect(_deps.header.get(), &ConversationHeader::changed, this, [this] {
      attachBody();
      emit changed();
    });
  // The header may be loaded already and signal nothing more, so the first pass is made by hand.
  // The rows are filled before changed() goes out, here and in the handler above, so a view
  // reacting to it finds them up to date.
  attachBody();
  emit changed();
}

// Drops everything tied to the current conversation. Resetting the queries also rearms
// attachBody(), which creates a query only where none is held. The row models keep their contents
// until the next bind() applies new rows.
void ConversationInfoState::unbind() {
  for (const auto& c : std::as_const(_connections)) disconnect(c);
  _connections.clear();
  _membersQuery.reset();
  _cardWatch.reset();
  _card.reset();
}

// The member list or the card is fetched afresh once per opening, as soon as
// the body is known.
void ConversationInfoState::attachBody() {
  // Runs on every header change, so the checks for a held query are what keep the fetch to one per
  // opening. The kind is an empty string until the header has loaded, and then neither branch is
  // taken.
  const QString kind = body();
  if (kind == QLatin1String("group") && !_membersQuery && _deps.members) {
    _membersQuery = _deps.members();
    if (_membersQuery) {
      // Connected before reload(), so that a change signalled during that call is heard as well.
      _connections << connect(_membersQuery.get(), &MembersQuery::changed, this, [this] {
        applyMembers();
        emit changed();
      });
      _membersQuery->reload();
    }
  }
  if (kind == QLatin1String("private") && !_card && _deps.card && peer()) {
    _card = _deps.card(peer()->id);
    if (_card) {
      // The watch is held for as long as the card is in use; unbind() releases it before it lets
      // go of the card.
      _cardWatch = _card->watch();
      _connections << connect(_card.get(), &UserCardQuery::changed, this, [this] {
        applyCard();
        emit changed();
      });
      _card->reload();
    }
  }
  // Both models are rebuilt even when no query was created. A header change may bring another
  // role, which alters who is manageable, and a body without a query has to end up with no rows.
  applyMembers();
  applyCard();
}

void ConversationInfoState::applyMembers() {
  QList<MemberRowData> rows;
  if (_membersQuery && _membersQuery->items()) {
    const std::optional<qint64> me = myId();
    const std::optional<QString> role = myRole();
    QHash<QString, int> seen;
    for (const ConversationMember& m : *_membersQuery->items()) {
      MemberRowData r;
      // Keys start from the user id, and seen is carried through the whole loop so that
      // uniqueKey() can tell repeated ids apart.
      r.key = MemberRowsModel::uniqueKey(seen, QString::number(m.user.id));
      r.userId = m.user.id;
      // With no signed-in user no row counts as the own one. The result decides both the "(вы)"
      // suffix and whether the row can be managed.
      r.own = me && *me == m.user.id;
      r.name = r.own ? m.user.name + QStringLiteral(" (вы)") : m.user.name;
      r.initials = m.user.initials();
      r.avatarUrl = m.user.avatarUrl.value_or(QString());
      r.roleLabel = info_rules::roleLabel(m);
      r.manageable = info_rules::manageable(role, r.own, m);
      rows.append(std::move(r));
    }
  }
  _rows.applyRows(rows);
}

void ConversationInfoState::applyCard() {
  QList<CommonGroupRow> rows;
  if (_card && _card->value()) {
    QHash<QString, int> seen;
    for (const UserCard::CommonGroup& g : _card->value()->commonGroups) {
      CommonGroupRow r;
      // The same keying as for members, here by group id.
      r.key = CommonGroupsModel::uniqueKey(seen, QString::number(g.id));
      r.id = g.id;
      r.name = g.name;
      r.initial = initials::of(g.name);
      r.avatarUrl = g.avatarUrl.value_or(QString());
      rows.append(std::move(r));
    }
  }
  _groups.applyRows(rows);
}

const Conversation* ConversationInfoState::conversation() const {
  // Points into the value the header holds. Use it at once and don't keep it across a co_await or
  // a refresh, when that value may be replaced.
  return _deps.header && _deps.header->value() ? &*_deps.header->value() : nullptr;
}

// Null before loading and for groups, channels and saved messages, so the peer getters below all
// fall back to empty values there. The pointer has the same short life as the one from
// conversation().
const User* ConversationInfoState::peer() const {
  const Conversation* c = conversation();
  return c && c->isPrivate() && c->otherMember ? &*c->otherMember : nullptr;
}

std::optional<QString> ConversationInfoState::myRole() const {
  const Conversation* c = conversation();
  return c ? c->myRole : std::nullopt;
}

std::optional<qint64> ConversationInfoState::myId() const {
  return _deps.myUserId ? _deps.myUserId() : std::nullopt;
}

// The pointer leads into the query's list, which a reload may replace. Actions therefore look the
// member up afresh from the id and pass the id, not the pointer, to the request.
const ConversationMember* ConversationInfoState::memberById(qint64 userId) const {
  if (!_membersQuery || !_membersQuery->items()) return nullptr;
  for (const ConversationMember& m : *_membersQuery->items())
    if (m.user.id == userId) return &m;
  return nullptr;
}

bool ConversationInfoState::isLoaded() const { return conversation() != nullptr; }
QString ConversationInfoState::title() const { return conversation() ? titleFor(*conversation()) : QStringLiteral("…"); }
QString ConversationInfoState::body() const { return conversation() ? bodyFor(*conversation()) : QString(); }
bool ConversationInfoState::isChannel() const { return conversation() && conversation()->isChannel(); }
QString ConversationInfoState::name() const {
  if (!conversation()) return {};
  if (body() == QLatin1String("saved")) return QStringLiteral("Избранное");
  return conversation()->name;
}
QString ConversationInfoState::initials() const { return conversation() ? conversation()->initials() : QString(); }
QString ConversationInfoState::avatarUrl() const {
  return conversation() ? conversation()->avatarUrl.value_or(QString()) : QString();
}
QString ConversationInfoState::description() const {
  return conversation() ? conversation()->description.value_or(QString()) : QString();
}
QString ConversationInfoState::secondLine() const {
  const Conversation* c = conversation();
  if (!c || c->isPrivate()) return {};
  if (c->isChannel()) return QStringLiteral("канал");
  // The number comes from the member list, not from the conversation record, and is 0 while no
  // query exists.
  const int n = _membersQuery ? _membersQuery->count() : 0;
  return countText(n) + QLatin1Char(' ') + memberPlural(n);
}
bool ConversationInfoState::showsSettings() const {
  return conversation() && body() != QLatin1String("private") && info_rules::isManager(myRole());
}
bool ConversationInfoState::canAddMembers() const { return info_rules::isManager(myRole()); }
QString ConversationInfoState::membersTitle() const {
  const int n = _membersQuery ? _membersQuery->count() : 0;
  return n > 0 ? QStringLiteral("Участники (%1)").arg(countText(n)) : QStringLiteral("Участники");
}
bool ConversationInfoState::membersLoading() const { return _membersQuery && _membersQuery->isLoading(); }
bool ConversationInfoState::membersFailed() const {
  // An error left from an earlier attempt is not reported while a new one is loading, so loading
  // and failed are never both true.
  return _membersQuery && !_membersQuery->isLoading() && _membersQuery->hasError();
}
QString ConversationInfoState::leaveLabel() const {
  return isChannel() ? QStringLiteral("Отписаться") : QStringLiteral("Покинуть группу");
}
QString ConversationInfoState::leaveQuestion() const {
  return isChannel() ? QStringLiteral("Отписаться от канала?") : QStringLiteral("Покинуть группу?");
}
double ConversationInfoState::peerId() const { return peer() ? double(peer()->id) : 0; }
QString ConversationInfoState::peerName() const { return peer() ? peer()->name : QString(); }
QString ConversationInfoState::peerInitials() const { return peer() ? peer()->initials() : QString(); }
QString ConversationInfoState::peerAvatarUrl() const { return peer() ? peer()->avatarUrl.value_or(QString()) : QString(); }
QString ConversationInfoState::peerHandle() const {
  return peer() && peer()->username && !peer()->username->isEmpty() ? QStringLiteral("@") + *peer()->username : QString();
}
QString ConversationInfoState::presence() const { return peer() ? info_rules::presence(*peer()) : QString(); }
bool ConversationInfoState::peerOnline() const { return peer() && peer()->isOnline; }
QString ConversationInfoState::bio() const { return peer() ? peer()->bio.value_or(QString()) : QString(); }
QString ConversationInfoState::commonGroupsTitle() const {
  // The number is the card's own total, not the length of its list; whether the section appears at
  // all depends on the list.
  const qint64 n = _card && _card->value() ? _card->value()->commonGroupsCount : 0;
  return QStringLiteral("Общие группы (%1)").arg(countText(n));
}
bool ConversationInfoState::showsCommonGroups() const {
  return _card && _card->value() && !_card->value()->commonGroups.isEmpty();
}
bool ConversationInfoState::showsBlockedNotice() const {
  return _card && _card->value() && _card->value()->isBlockedByMe;
}
QString ConversationInfoState::blockLabel() const {
  return showsBlockedNotice() ? QStringLiteral("Разблокировать") : QStringLiteral("Заблокировать");
}
// Until the card has arrived the label cannot be trusted: the toggle would
// unblock a user shown as "Заблокировать".
bool ConversationInfoState::blockEnabled() const {
  // A reload under way disables the button too. _toggleBlock() reloads the card after a change,
  // and until that has finished the label could still show the former state.
  return _card && _card->value() && !_card->isLoading();
}

QVariantList ConversationInfoState::memberMenu(double userId) const {
  QVariantList out;
  const ConversationMember* m = memberById(qint64(userId));
  const std::optional<qint64> me = myId();
  // The permission is worked out again from the current role and list, not taken from the row, and
  // an empty list means there is no menu to open.
  if (!m || !info_rules::manageable(myRole(), me && *me == m->user.id, *m)) return out;
  for (const PopoverItem& i : info_rules::menuItems(*m))
    out << QVariantMap{{"value", i.value}, {"label", i.label}, {"icon", i.iconName}, {"destructive", i.destructive}};
  return out;
}

QVariantMap ConversationInfoState::memberProfile(double userId) const {
  const ConversationMember* m = memberById(qint64(userId));
  if (!m) return {};
  return {{"user", QVariant::fromValue(m->user)}};
}

QString ConversationInfoState::memberTitle(double userId) const {
  const ConversationMember* m = memberById(qint64(userId));
  return m ? m->title.value_or(QString()) : QString();
}

// A returned word tells the page to carry on itself. An empty string means there is nothing left
// for it to do, either because a request was started or because the action was refused.
QString ConversationInfoState::memberAction(double userId, const QString& word) {
  const ConversationMember* m = memberById(qint64(userId));
  if (!m || _disposed) return {};
  const std::optional<qint64> me = myId();
  const bool own = me && *me == m->user.id;
  // Comes before the permission check because plain members may open profiles too; only the own
  // row leads nowhere.
  if (word == QLatin1String("profile")) return own ? QString() : word;
  // The role or the member may have changed while the menu was open, so the rule is applied again
  // before anything is sent.
  if (!info_rules::manageable(myRole(), own, *m)) return {};
  if (word == QLatin1String("title")) return word;
  if (word == QLatin1String("promote") || word == QLatin1String("demote") || word == QLatin1String("remove"))
    _memberRequest(m->user.id, word, {});
  return {};
}

void ConversationInfoState::setTitle(double userId, const QString& text) {
  // The dialog may be answered long after it was opened; by then the page or the member may be
  // gone.
  if (_disposed || !memberById(qint64(userId))) return;
  // Trimming makes a title of spaces only the same as an empty one, which removes the title.
  _memberRequest(qint64(userId), QStringLiteral("title"), text.trimmed());
}

// The parameters are taken by value, because the coroutine outlives the call that started it and
// references to the caller's strings would dangle after the first suspension.
QCoro::Task<void> ConversationInfoState::_memberRequest(qint64 userId, QString word, QString title) {
  // Turns null if the state is destroyed during the request. After the co_await only this pointer
  // and the local copies may be used, not the members; the shared pointers also keep the
  // repository and the queries alive until the end.
  QPointer<ConversationInfoState> self(this);
  // Taken before the request: a reply after the page closed still reports.
  const std::function<void(QString)> snack = _deps.snack;
  std::shared_ptr<GroupsRepository> groups = _deps.groups;
  std::shared_ptr<MembersQuery> members = _membersQuery;
  const qint64 conversationId = _id;
  // With no dependencies set there is nothing to ask, and the action ends without a snack bar or
  // requestDone().
  if (!groups) co_return;
  std::shared_ptr<ConversationHeader> header = _deps.header;
  const std::optional<QString> error =
      co_await failureOf(memberCall(*groups, conversationId, userId, word, title), &memberFailure);
  // The list held is refetched, not edited in place, so role, title and order come from the
  // service. After a failure it stays as it was.
  if (!error && members) members->reload();
  // The count in the record goes with the one removed.
  if (!error && header && word == QLatin1String("remove")) header->refresh();
  if (error) showSnack(snack, *error);
  if (self) emit self->requestDone(!error);
}

void ConversationInfoState::addMember(double userId, const QString& name) {
  // A pick that arrives after the page has gone adds nobody.
  if (_disposed || userId <= 0) return;
  _addMember(qint64(userId), name);
}

QCoro::Task<void> ConversationInfoState::_addMember(qint64 userId, QString name) {
  QPointer<ConversationInfoState> self(this);
  const std::function<void(QString)> snack = _deps.snack;
  std::shared_ptr<GroupsRepository> groups = _deps.groups;
  std::shared_ptr<MembersQuery> members = _membersQuery;
  const qint64 conversationId = _id;
  if (!groups) co_return;
  std::shared_ptr<ConversationHeader> header = _deps.header;
  const std::optional<QString> error = co_await failureOf(groups->addMember(conversationId, userId), &addFailure);
  // Both the list and the conversation record are fetched again, since an added member concerns
  // both.
  if (!error && members) members->reload();
  if (!error && header) header->refresh();
  showSnack(snack, error ? *error : addedText(name));
  if (self) emit self->requestDone(!error);
}

void ConversationInfoState::copyInvite() { _copyInvite(); }

QCoro::Task<void> ConversationInfoState::_copyInvite() {
  QPointer<ConversationInfoState> self(this);
  const std::function<void(QString)> snack = _deps.snack;
  const std::function<void(QString)> copy = _deps.copy;
  std::shared_ptr<GroupsRepository> groups = _deps.groups;
  const qint64 conversationId = _id;
  if (!groups) co_return;
  // Needs the reply itself, so it has its own try block in place of failureOf(). An unset link
  // marks the failure, and the error text is then filled.
  std::optional<QString> link;
  QString error;
  try {
    link = co_await groups->inviteLink(conversationId);
  } catch (...) {
    error = inviteFailure(std::current_exception());
  }
  if (link) {
    if (copy) copy(*link);
    showSnack(snack, inviteCopiedText());
  } else {
    showSnack(snack, error);
  }
  if (self) emit self->requestDone(link.has_value());
}

void ConversationInfoState::copyProfileLink() {
  const User* user = peer();
  // Without a username there is no profile link, so nothing is copied and no snack bar appears.
  // For the username "user1" the copied text is the base URL followed by "/@user1".
  if (!user || !user->username || user->username->isEmpty()) return;
  if (_deps.copy) _deps.copy(_deps.baseUrl + QStringLiteral("/@") + *user->username);
  showSnack(_deps.snack, QStringLiteral("Скопировано"));
}

bool ConversationInfoState::canLeave() const { return myId().has_value() && !_disposed; }

void ConversationInfoState::leave() {
  const std::optional<qint64> me = myId();
  // Checked again although canLeave() was asked before the question: the user may have signed out
  // or the page may have closed before the answer.
  if (!me || _disposed) return;
  _leave(*me);
}

QCoro::Task<void> ConversationInfoState::_leave(qint64 myId) {
  QPointer<ConversationInfoState> self(this);
  const std::function<void(QString)> snack = _deps.snack;
  const std::function<void()> refreshChats = _deps.refreshChats;
  const std::function<void()> forget = _deps.forget;
  const std::function<void()> popToFirst = _deps.popToFirst;
  std::shared_ptr<GroupsRepository> groups = _deps.groups;
  const qint64 conversationId = _id;
  if (!groups) co_return;
  // Leaving is removing oneself: the same request as for excluding a member, with the own id.
  const std::optional<QString> error = co_await failureOf(groups->removeMember(conversationId, myId), &leaveFailure);
  if (error) {
    showSnack(snack, *error);
  } else {
    // What is held of the conversation goes first, then the chat list is refreshed, and the pages
    // are popped last. Popping may destroy this state, which is why the calls are local copies and
    // self is tested afterwards.
    if (forget) forget();
    if (refreshChats) refreshChats();
    if (popToFirst) popToFirst();
  }
  if (self) emit self->requestDone(!error);
}

void ConversationInfoState::toggleBlock() {
  const User* user = peer();
  if (!user || !blockEnabled() || _disposed) return;
  // The user is copied into the coroutine, since the header's record may be replaced while the
  // request runs.
  _toggleBlock(*user);
}

QCoro::Task<void> ConversationInfoState::_toggleBlock(User user) {
  QPointer<ConversationInfoState> self(this);
  const std::function<void(QString)> snack = _deps.snack;
  std::shared_ptr<ProfileRepository> profile = _deps.profile;
  std::shared_ptr<UserCardQuery> card = _card;
  if (!profile) co_return;
  // Three outcomes in one value: unset for a failed request, otherwise the new state as the
  // service reports it. The snack bar follows that reply, not the label that was tapped.
  std::optional<bool> blocked;
  try {
    blocked = co_await profile->toggleBlock(user.id);
  } catch (...) {
    blocked.reset();
  }
  if (blocked) {
    // The label and the blocked notice are read from the card, so they change only when this
    // reload has brought the new state.
    if (card) card->reload();
    showSnack(snack, blockText(user.name, *blocked));
  } else {
    showSnack(snack, blockFailure());
  }
  if (self) emit self->requestDone(blocked.has_value());
}

void ConversationInfoState::call(bool video) {
  // Does nothing without another user or a call handler, so groups, channels and saved messages
  // start no call from here.
  if (const User* user = peer(); user && _deps.startCall) _deps.startCall(*user, video);
}

// Only sets a flag. Member changes, leaving and blocking are refused from now on, while a request
// already running goes on to its end and still shows its snack bar.
void ConversationInfoState::dispose() { _disposed = true; }

}  // namespace zelvo
