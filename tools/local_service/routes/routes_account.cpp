// The account's phone number and its verification page, deleting the
// account, and reports; the demo people these show off.
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// The throwaway account's sign-in, printed by the run command's list.
constexpr const char* kThrowawayEmail = "throwaway@zelvo.local";

// Keeps the decimal digits in their order and drops the rest, so "900 123-45-67" becomes
// "9001234567". A country code is not treated specially: "+7 900 123-45-67" leaves eleven digits,
// which the PATCH route refuses.
QString digitsOf(const QString& text) {
  QString out;
  for (QChar c : text)
    if (c.isDigit()) out += c;
  return out;
}

// "+7 900 123-45-67" and "900 123-45-67" from ten digits.
QString national(const QString& d) {
  // Cuts the digits at positions 3, 6 and 8. Fewer than ten would give short or empty pieces
  // instead of an error, so the length has to be checked before a number is stored; the PATCH
  // route does that.
  return d.left(3) + QLatin1Char(' ') + d.mid(3, 3) + QLatin1Char('-') + d.mid(6, 2) + QLatin1Char('-') + d.mid(8, 2);
}

// Builds the reply of GET "/phone" from the stored ten digits. The two flags are always present;
// the three number keys appear only when the account may link a number and has one, so a client
// must expect them to be missing.
QJsonObject phoneJson(const DemoUser& u) {
  // "verified" also depends on "available", so an account that may not link a number does not
  // report a verified one, whatever its stored flag says.
  QJsonObject o{{"available", u.phoneAvailable}, {"verified", u.phoneAvailable && u.phoneVerified}};
  if (!u.phoneAvailable || u.phone.isEmpty()) return o;
  o["phone"] = QStringLiteral("+7") + u.phone;
  o["phone_formatted"] = QStringLiteral("+7 ") + national(u.phone);
  o["phone_national"] = national(u.phone);
  return o;
}

// Draws 24 characters from an alphabet of 36. bounded(36) yields 0 to 35, so the index stays
// inside the literal and does not reach its closing zero. Letters and digits need no escaping in
// the link's query.
QString randomCode() {
  QString code;
  for (int i = 0; i < 24; ++i)
    code += QChar(QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)]));
  return code;
}

// Escapes both texts before they enter the markup. The two-argument arg() fills both places in one
// pass, so a "%2" inside the title stays plain text; %1 occurs twice and serves the title and the
// heading.
QByteArray page(const QString& title, const QString& text) {
  return QStringLiteral("<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><title>%1</title>"
                        "<body><h1>%1</h1><p>%2</p></body></html>")
      .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
      .toUtf8();
}

// One reason for a report: value is the key a client sends back, label the UTF-8 text the reasons
// route returns beside it.
struct Reason {
  const char* value;
  const char* label;
};
// Both report routes read this table, one to list it and one to check against it, so a reason
// added here is offered and accepted together.
constexpr Reason kReasons[] = {{"spam", "Спам"},
                               {"abuse", "Оскорбления"},
                               {"scam", "Мошенничество"},
                               {"violence", "Насилие или угрозы"},
                               {"adult", "Непристойные материалы"},
                               {"other", "Другое"}};

// Compares exactly, case included. A missing reason arrives as an empty string and matches no
// entry.
bool knownReason(const QString& value) {
  for (const Reason& r : kReasons)
    if (value == QLatin1String(r.value)) return true;
  return false;
}

// Everything of the user goes: messages, memberships (owned groups pass to
// an admin, else the longest member), private chats lose their partner,
// blocks both ways, every token.
void deleteUser(State& state, qint64 userId) {
  ConversationStore& store = state.conversations;
  for (qint64 id : store.conversationIds()) {
    DemoConversation* c = store.conversation(id);
    if (!c) continue;
    // The ids are collected first, so that the message list is not being walked while messages are
    // removed from it.
    QList<qint64> own;
    for (const auto& m : c->messages)
      if (m->userId == userId) own.append(m->id);
    for (qint64 mid : own) store.removeMessage(mid);
    // Checked only after the messages are gone, so those written in a conversation the user has
    // since left are removed too.
    if (!c->isMember(userId)) continue;
    // Ownership has to be read before removeMember, because the role is stored in the membership
    // itself.
    bool owned = false;
    for (const DemoMember& m : c->members)
      if (m.userId == userId && m.role == QLatin1String("owner")) owned = true;
    store.removeMember(*c, userId);
    if (owned && !c->members.isEmpty()) {
      // The first remaining member inherits unless an admin is found; the first admin in list
      // order wins. With members 3, 5 (admin) and 7 left, 5 becomes the owner; without an admin it
      // is 3. When nobody is left there is no heir.
      DemoMember* heir = &c->members.first();
      for (DemoMember& m : c->members)
        if (m.role == QLatin1String("admin")) {
          heir = &m;
          break;
        }
      heir->role = QStringLiteral("owner");
    }
  }
  state.blocks.remove(userId);
  for (auto it = state.blocks.begin(); it != state.blocks.end(); ++it) it.value().remove(userId);
  // erase() returns the next position, so the iterator advances by hand only when nothing was
  // erased. The loop runs to the end because a user may hold several tokens.
  for (auto it = state.tokens.begin(); it != state.tokens.end();) {
    if (it.value() == userId) it = state.tokens.erase(it);
    else ++it;
  }
  for (qsizetype i = 0; i < state.users.size(); ++i)
    if (state.users[i].id == userId) {
      // Removal shifts the later users, so the loop stops here, and pointers into the list taken
      // earlier must not be used afterwards.
      state.users.removeAt(i);
      break;
    }
}

void seedAccountDemo(State& state) {
  // Users 1 to 9 may link a number; Лена's account is from a country the
  // service does not verify.
  if (DemoUser* lena = state.user(10)) lena->phoneAvailable = false;
  // The first user who shares exactly two groups with Анна counts seven on
  // the card, which lists the two.
  const ConversationStore& store = state.conversations;
  for (DemoUser& u : state.users) {
    // User 1 is the one the others are compared with, so she is left out herself.
    if (u.id == 1) continue;
    int listed = 0;
    for (qint64 id : store.conversationIds()) {
      const DemoConversation* c = store.conversation(id);
      // Private chats and message threads do not count as common groups; both users must be
      // members.
      if (c && !c->isPrivate() && c->threadOfMessageId == 0 && c->isMember(1) && c->isMember(u.id)) ++listed;
    }
    if (listed != 2) continue;
    // Two listed groups plus these 5 make the seven. The break below limits this to a single user.
    u.unlistedCommonGroups = 5;
    break;
  }
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Without a user name, a bio or a last-seen time.
  DemoUser quiet;
  // The ids of the two added users are written out by hand, so they must not collide with another
  // seeded user.
  quiet.id = 11;
  quiet.name = QStringLiteral("Олег Тихонов");
  quiet.email = QStringLiteral("oleg@zelvo.local");
  quiet.password = QString::fromLatin1(State::kDemoPassword);
  state.users.append(quiet);
  // An account to delete.
  DemoUser throwaway;
  throwaway.id = 12;
  throwaway.name = QStringLiteral("Временный аккаунт");
  throwaway.username = QStringLiteral("throwaway");
  throwaway.email = QString::fromLatin1(kThrowawayEmail);
  throwaway.password = QString::fromLatin1(State::kDemoPassword);
  throwaway.lastActiveAt = now.addDays(-3);
  state.users.append(throwaway);
  // A group whose name begins with an emoji, shared by Борис and Вера.
  DemoConversation party;
  party.type = QStringLiteral("group");
  party.name = QStringLiteral("🎉 Вечеринка");
  party.createdAt = now.addDays(-4);
  DemoConversation& added = state.conversations.addConversation(party);
  state.conversations.addMember(added, 2, QStringLiteral("owner"));
  state.conversations.addMember(added, 3);
}

}  // namespace

// Seeds the demo people first, then registers the phone, profile and report handlers. The handlers
// hold service by reference and look the user up anew on each request, so a deleted account is
// noticed at once.
ZELVO_LOCAL_ROUTES(installAccountRoutes) {
  seedAccountDemo(service.state());

  service.route("GET", "/api/v1/phone", [&service](HttpRequest& request) {
    // A request without a valid sign-in and an id whose user is gone both end with a null user,
    // and so get the same 401.
    const auto userId = service.userFor(request);
    DemoUser* user = userId ? service.state().user(*userId) : nullptr;
    if (!user) return unauthenticated();
    return HttpResponse::json(200, phoneJson(*user));
  });

  // The number is stored unverified; any change drops a pending page.
  service.route("PATCH", "/api/v1/phone", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    DemoUser* user = userId ? service.state().user(*userId) : nullptr;
    if (!user) return unauthenticated();
    if (!user->phoneAvailable) return HttpResponse::error(403, QStringLiteral("Привязка номера недоступна."));
    const QJsonValue value = request.json().value("phone");
    const QString digits = digitsOf(value.toString());
    // A value that is not text reads as an empty string and has no digits. Exactly ten must remain
    // after the separators are dropped.
    if (!value.isString() || digits.size() != 10)
      return invalid(QStringLiteral("phone"), QStringLiteral("Введите номер из десяти цифр."));
    // Sending the same number again, even with other separators, keeps its verified state; only a
    // different one has to be verified anew.
    if (digits != user->phone) {
      user->phone = digits;
      user->phoneVerified = false;
    }
    // Cleared even when the number is unchanged, so a link handed out before this request stops
    // working.
    user->phoneCode.clear();
    return HttpResponse::ok();
  });

  service.route("POST", "/api/v1/phone/verify", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    DemoUser* user = userId ? service.state().user(*userId) : nullptr;
    if (!user) return unauthenticated();
    if (!user->phoneAvailable || user->phone.isEmpty())
      return invalid(QStringLiteral("phone"), QStringLiteral("Сначала укажите номер."));
    // A new code replaces the previous one, so only the latest link works.
    user->phoneCode = randomCode();
    const QString link = service.baseUrl() + QStringLiteral("/verify-phone?code=") + user->phoneCode;
    // Where no browser runs, the page is opened by hand.
    fprintf(stdout, "phone verification page: %s\n", qPrintable(link));
    // Output to a pipe or file is buffered; without the flush the link might show up much later.
    fflush(stdout);
    return HttpResponse::json(200, QJsonObject{{"link", link}});
  });

  service.route("DELETE", "/api/v1/phone", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    DemoUser* user = userId ? service.state().user(*userId) : nullptr;
    if (!user) return unauthenticated();
    user->phone.clear();
    user->phoneVerified = false;
    user->phoneCode.clear();
    return HttpResponse::ok();
  });

  // The bot's stand-in: opening the page shares the number.
  service.route("GET", "/verify-phone", [&service](HttpRequest& request) {
    const QString code = request.queryValue(QStringLiteral("code"));
    for (DemoUser& u : service.state().users) {
      // Users without a pending page hold an empty code, so a request without one must match
      // nobody; otherwise it would verify the first such user.
      if (code.isEmpty() || u.phoneCode != code) continue;
      u.phoneVerified = true;
      // The code works once: opening the page again finds no match and answers 404.
      u.phoneCode.clear();
      return HttpResponse::raw(200,
                               page(QStringLiteral("Номер подтверждён"),
                                    QStringLiteral("Вернитесь в Zelvo и нажмите «Я подтвердил».")),
                               "text/html; charset=utf-8");
    }
    return HttpResponse::raw(404, page(QStringLiteral("Ссылка устарела"), QStringLiteral("Начните подтверждение заново.")),
                             "text/html; charset=utf-8");
  });

  // A wrong password is a validation failure, never 401: the session stays.
  service.route("DELETE", "/api/v1/profile", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    DemoUser* user = userId ? service.state().user(*userId) : nullptr;
    if (!user) return unauthenticated();
    const QJsonValue password = request.json().value("password");
    if (!password.isString() || password.toString() != user->password)
      return invalid(QStringLiteral("password"), QStringLiteral("Неверный пароль."));
    // Takes the id, not the pointer: the record leaves the user list here, so user must not be
    // touched after this call.
    deleteUser(service.state(), *userId);
    return HttpResponse::ok();
  });

  service.route("GET", "/api/v1/reports/reasons", [&service](HttpRequest& request) {
    if (!service.userFor(request)) return unauthenticated();
    QJsonArray list;
    for (const Reason& r : kReasons)
      list.append(QJsonObject{{"value", QString::fromUtf8(r.value)}, {"label", QString::fromUtf8(r.label)}});
    return HttpResponse::data(list);
  });

  service.route("POST", "/api/v1/reports", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    State& state = service.state();
    const QJsonObject body = request.json();
    const QJsonValue target = body.value("user_id");
    // The target must be a number and an existing user. The checks run in order and the first
    // failure answers alone.
    if (!target.isDouble() || !state.user(target.toInteger()))
      return invalid(QStringLiteral("user_id"), QStringLiteral("Пользователь не найден."));
    if (target.toInteger() == *userId)
      return invalid(QStringLiteral("user_id"), QStringLiteral("Нельзя пожаловаться на себя."));
    if (!knownReason(body.value("reason").toString()))
      return invalid(QStringLiteral("reason"), QStringLiteral("Выберите причину."));
    if (body.contains("message_id")) {
      const DemoMessage* m = state.conversations.message(body.value("message_id").toInteger());
      // A message can only back a report on its own sender: naming user 3 with a message of user 5
      // fails just like an unknown message id.
      if (!m || m->userId != target.toInteger())
        return invalid(QStringLiteral("message_id"), QStringLiteral("Сообщение не найдено."));
    }
    if (body.contains("comment") && body.value("comment").toString().size() > 1000)
      return invalid(QStringLiteral("comment"), QStringLiteral("Не больше 1000 символов."));
    return HttpResponse::ok();
  });
}

}  // namespace local_service
