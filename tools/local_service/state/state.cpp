/*
 * Builds the in-memory demo data and answers the basic questions about it: who a user is, who may
 * read a conversation and which token belongs to whom. The constructor fills the users first and
 * then has the conversation store seed itself. Lookups are linear scans that return pointers into
 * the user list, or null when nothing matches.
 */
#include "local_service/state/state.h"

#include <QRandomGenerator>

namespace local_service {

// Unset username, bio and last activity become JSON null, so the keys are present for every user.
// Email, password and phone are left out, as this record is also shown to others.
QJsonObject DemoUser::toJson() const {
  QJsonObject o{{"id", id}, {"name", name}, {"is_online", online}};
  o["username"] = username.isEmpty() ? QJsonValue() : QJsonValue(username);
  o["bio"] = bio.isEmpty() ? QJsonValue() : QJsonValue(bio);
  o["avatar_url"] = QJsonValue();
  o["last_active_at"] = lastActiveAt.isValid() ? QJsonValue(lastActiveAt.toUTC().toString(Qt::ISODate)) : QJsonValue();
  return o;
}

QJsonObject DemoUser::ownJson() const {
  QJsonObject o = toJson();
  // insert() replaces a key that toJson() has already set.
  for (auto it = privacy.begin(); it != privacy.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

State::State() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  users = {
      {1, "Анна Смирнова", "anna", "anna@zelvo.local", kDemoPassword, "Дизайнер", true, now},
      {2, "Борис Петров", "boris", "boris@zelvo.local", kDemoPassword, {}, false, now.addSecs(-3600)},
      {3, "Вера Кузнецова", "vera", "vera@zelvo.local", kDemoPassword, {}, false, now.addDays(-2)},
      {4, "Григорий Соколов", "grisha", "grisha@zelvo.local", kDemoPassword, "Бэкенд, C++", true, now},
      {5, "Дарья Морозова", "dasha", "dasha@zelvo.local", kDemoPassword, {}, false, now.addSecs(-600)},
      {6, "Евгений Лебедев", "evgeny", "evgeny@zelvo.local", kDemoPassword, {}, true, now},
      {7, "Жанна Новикова", "zhanna", "zhanna@zelvo.local", kDemoPassword, "Фотограф", false, now.addDays(-7)},
      {8, "Илья Волков", "ilya", "ilya@zelvo.local", kDemoPassword, {}, false, now.addSecs(-5 * 3600)},
      {9, "Ксения Орлова", "ksenia", "ksenia@zelvo.local", kDemoPassword, {}, true, now},
      {10, "Lena Fischer", "lena_f", "lena@zelvo.local", kDemoPassword, "Berlin", false, now.addDays(-1)},
  };
  // The store member is constructed before this body runs, when the user list is still empty, so
  // seeding has to wait until the list is filled.
  conversations.seedDemo();
}

QJsonObject State::ownUserJson(const DemoUser& user) const {
  QJsonObject o = user.ownJson();
  // toJson() leaves the avatar null; the value comes from the conversation store's view of the
  // user.
  o["avatar_url"] = conversations.userJson(user.id).value(QStringLiteral("avatar_url"));
  return o;
}

// The pointer goes into the list, so adding or removing users can invalidate it.
DemoUser* State::user(qint64 id) {
  for (auto& u : users)
    if (u.id == id) return &u;
  return nullptr;
}

const DemoUser* State::user(qint64 id) const {
  for (const auto& u : users)
    if (u.id == id) return &u;
  return nullptr;
}

// An unknown conversation gives an empty member set and then a null lookup, hence false.
bool State::isMember(qint64 conversationId, qint64 userId) const {
  if (conversationMembers.value(conversationId).contains(userId)) return true;
  const DemoConversation* c = conversations.conversation(conversationId);
  return c && conversations.canRead(*c, userId);
}

DemoUser* State::userByEmail(const QString& email) {
  for (auto& u : users)
    if (u.email.compare(email, Qt::CaseInsensitive) == 0) return &u;
  return nullptr;
}

// User 7 gets "7|" followed by 40 random letters or digits, 42 characters in all. Earlier tokens
// stay valid, so one user can hold several.
QString State::issueToken(qint64 userId) {
  QString token = QString::number(userId) + QLatin1Char('|');
  for (int i = 0; i < 40; ++i) token += QChar(QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)]));
  tokens.insert(token, userId);
  return token;
}

void State::revokeToken(const QString& token) { tokens.remove(token); }

}  // namespace local_service
