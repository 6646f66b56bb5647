/*
 * Sends the requests about the user's own profile, privacy and phone and about other users' cards
 * and blocks, and holds one user's card for the screens that show it. Each request method sends
 * one request and throws MalformedReplyError when a reply it needs cannot be read; errors of the
 * request itself pass through to the caller. UserCardQuery loads through userCard(), keeps the
 * last good card until the last token from watch() is released, and drops replies that a newer
 * load or that release has overtaken.
 */
#include "features/profile/data/profile_repository.h"

#include <QPointer>

#include "core/models/json_fields.h"
#include "core/network/api_client.h"
#include "features/chats/data/chats_repository.h"

namespace zelvo {

const Provider<ProfileRepository> profileRepositoryProvider{
    "profileRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<ProfileRepository>(c.readShared(apiClientProvider)); }};

const ProviderFamily<UserCardQuery, qint64> userCardProvider{
    "userCardProvider", ProviderScope::Session, [](ProviderContainer& c, const qint64& id) {
      return std::make_shared<UserCardQuery>(c.readShared(profileRepositoryProvider), id);
    }};

namespace {

QString userPath(qint64 userId) { return QStringLiteral("/users/") + QString::number(userId); }
QString blockPath(qint64 userId) { return userPath(userId) + QStringLiteral("/block"); }

std::optional<UserCard> cardFromReply(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isObject()) return std::nullopt;
  return UserCard::fromJson(data.toObject());
}

std::optional<bool> blockedFromReply(const QJsonObject& reply) {
  // The switch is the whole answer: one of another type is no answer.
  const QJsonValue blocked = reply.value(QLatin1String("blocked"));
  // An absent or null switch reads as not blocked; a string such as "true" gives none and makes
  // toggleBlock() throw.
  if (blocked.isUndefined() || blocked.isNull()) return false;
  if (!blocked.isBool()) return std::nullopt;
  return blocked.toBool();
}

}  // namespace

std::optional<UserCard::CommonGroup> UserCard::CommonGroup::fromJson(const QJsonObject& json) {
  json::FieldReader r(json);
  CommonGroup group;
  group.id = r.requiredInt("id");
  // Only the id is indispensable: ok() is asked before the other fields are read, so a bad name or
  // picture does not lose the group.
  if (!r.ok()) return std::nullopt;
  group.name = r.stringOr("name");
  group.avatarUrl = r.optionalString("avatar_url");
  return group;
}

std::optional<UserCard> UserCard::fromJson(const QJsonObject& json) {
  const std::optional<User> user = User::fromJson(json);
  // The user's fields and the card's own lie side by side in one object, so both are read from the
  // same json. No readable user means no card.
  if (!user) return std::nullopt;
  json::FieldReader r(json);
  UserCard card;
  card.user = *user;
  card.commonGroupsCount = r.countOr("common_groups_count");
  card.commonGroups = r.recordList<CommonGroup>("common_groups");
  card.isBlockedByMe = r.boolOr("is_blocked_by_me", false);
  return card;
}

ProfileRepository::ProfileRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

namespace {

User userFromReply(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  std::optional<User> user = data.isObject() ? User::fromJson(data.toObject()) : std::nullopt;
  if (!user) throw MalformedReplyError("profile reply without a readable user");
  return std::move(*user);
}

}  // namespace

QJsonObject ProfileRepository::updateBody(const QString& name, const QString& username,
                                          const std::optional<QString>& bio) {
  QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("username"), username}};
  // Without a value the key is left out of the body; an empty bio is still sent, as "".
  if (bio) body.insert(QStringLiteral("bio"), *bio);
  return body;
}

QCoro::Task<User> ProfileRepository::update(const QString& name, const QString& username,
                                            const std::optional<QString>& bio) {
  // The body is built here, outside the coroutine: its frame then holds only
  // plain values.
  return patchProfile(_api, updateBody(name, username, bio));
}

// Takes its parameters by value so that the coroutine's frame owns them; the api pointer keeps the
// client alive even if the repository goes during the wait.
QCoro::Task<User> ProfileRepository::patchProfile(std::shared_ptr<ApiClient> api, QJsonObject body) {
  const QJsonObject reply = co_await api->patch(QStringLiteral("/profile"), std::move(body));
  co_return userFromReply(reply);
}

QCoro::Task<User> ProfileRepository::uploadAvatar(QByteArray bytes, QString fileName) {
  // The local pointer keeps the client alive across the wait, and nothing after co_await reads a
  // member of the repository. The waiting methods below do the same.
  auto api = _api;
  MultipartForm form;
  form.addBytes(QStringLiteral("avatar"), bytes, fileName);
  const QJsonObject reply = co_await api->post(QStringLiteral("/profile/avatar"), std::move(form));
  co_return userFromReply(reply);
}

QCoro::Task<User> ProfileRepository::removeAvatar() {
  auto api = _api;
  const QJsonObject reply = co_await api->del(QStringLiteral("/profile/avatar"));
  co_return userFromReply(reply);
}

QCoro::Task<UserCard> ProfileRepository::userCard(qint64 userId) {
  auto api = _api;
  const QString path = userPath(userId);
  const QJsonObject reply = co_await api->get(path);
  std::optional<UserCard> card = cardFromReply(reply);
  if (!card) throw MalformedReplyError("user card without a readable record");
  co_return *card;
}

// The request carries no wanted state, so the result is the service's answer and not a flip worked
// out here.
QCoro::Task<bool> ProfileRepository::toggleBlock(qint64 userId) {
  auto api = _api;
  const QString path = blockPath(userId);
  const QJsonObject reply = co_await api->post(path);
  const std::optional<bool> blocked = blockedFromReply(reply);
  if (!blocked) throw MalformedReplyError("block reply with an unreadable state");
  co_return *blocked;
}

// All six settings go out together, so p must also hold the current values of those that are not
// to change.
QJsonObject ProfileRepository::privacyBody(const Privacy& p) {
  return QJsonObject{{QStringLiteral("privacy_last_seen"), p.lastSeen}, {QStringLiteral("privacy_photo"), p.photo},
                     {QStringLiteral("privacy_bio"), p.bio},           {QStringLiteral("privacy_messages"), p.messages},
                     {QStringLiteral("privacy_groups"), p.groups},     {QStringLiteral("privacy_discovery"), p.discovery}};
}

QCoro::Task<User> ProfileRepository::updatePrivacy(const Privacy& privacy) {
  return patchProfile(_api, privacyBody(privacy));
}

QCoro::Task<void> ProfileRepository::deleteAccount(QString password) {
  auto api = _api;
  QJsonObject body;
  body.insert(QString::fromUtf8("password"), password);
  co_await api->del(QString::fromUtf8("/profile"), std::move(body));
}

QCoro::Task<PhoneState> ProfileRepository::phone() {
  auto api = _api;
  const QJsonObject reply = co_await api->get(QString::fromUtf8("/phone"));
  std::optional<PhoneState> state = PhoneState::fromJson(reply);
  if (!state) throw MalformedReplyError("phone state with a wrong-typed key");
  co_return *state;
}

QCoro::Task<void> ProfileRepository::setPhone(QString phone) {
  auto api = _api;
  QJsonObject body;
  body.insert(QString::fromUtf8("phone"), phone);
  co_await api->patch(QString::fromUtf8("/phone"), std::move(body));
}

QCoro::Task<QString> ProfileRepository::startPhoneVerification() {
  auto api = _api;
  const QJsonObject reply = co_await api->post(QString::fromUtf8("/phone/verify"));
  const QJsonValue link = reply.value(QLatin1String("link"));
  if (!link.isString()) throw MalformedReplyError("verification reply without a link");
  co_return link.toString();
}

QCoro::Task<void> ProfileRepository::unlinkPhone() {
  auto api = _api;
  co_await api->del(QString::fromUtf8("/phone"));
}

UserCardQuery::UserCardQuery(std::shared_ptr<ProfileRepository> repository, qint64 userId, QObject* parent)
    : QObject(parent), _repository(std::move(repository)), _userId(userId) {}

void UserCardQuery::reload() { _load(); }

// Hands out a token that stands for one watching screen. The shared pointer holds null and exists
// for its deleter, which runs once when the last copy goes. Two tokens make _watchers 2; the first
// release leaves 1 and returns, the second reaches 0 and clears the card.
std::shared_ptr<void> UserCardQuery::watch() {
  ++_watchers;
  QPointer<UserCardQuery> self(this);
  return std::shared_ptr<void>(nullptr, [self](void*) {
    if (!self || --self->_watchers > 0) return;
    // No screen shows it: the card goes, and a request still out is dropped.
    ++self->_generation;
    // Taken before the reset, so that changed() goes out only if there was something to clear.
    const bool had = self->_value || self->_loading || self->_failed;
    self->_value.reset();
    self->_loading = false;
    self->_failed = false;
    if (had) emit self->changed();
  });
}

QCoro::Task<void> UserCardQuery::_load() {
  QPointer<UserCardQuery> self(this);
  const quint64 generation = ++_generation;
  std::shared_ptr<ProfileRepository> repository = _repository;
  const qint64 userId = _userId;
  _loading = true;
  emit changed();
  std::optional<UserCard> card;
  try {
    card = co_await repository->userCard(userId);
  } catch (...) {
    // The screen shows itself without the card.
  }
  // A reload during load 1 raises the number to 2; the reply to load 1 then returns here without
  // touching the flags, which belong to load 2.
  if (!self || generation != self->_generation) co_return;
  self->_loading = false;
  // A failure keeps the previous card, so _failed and a filled _value can hold together.
  self->_failed = !card.has_value();
  if (card) self->_value = std::move(card);
  emit self->changed();
}

}  // namespace zelvo
