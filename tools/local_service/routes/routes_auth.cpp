/*
 * Serves sign-in, registration, sign-out and the password-reset request under "/api/v1/auth".
 * Login and registration read text fields from the JSON body, gather failures in a Validation and
 * answer 422 with them together, so a client learns of several bad fields at once. When nothing
 * failed, both end in authReply, which issues a token and returns it with the user. Logout revokes
 * the token its request carries. Users and tokens live in the service's State, which is changed
 * only after the checks have passed.
 */
#include <QJsonArray>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "local_service/local_service.h"

namespace local_service {

namespace {

// Validation messages per field, in the order the checks ran.
class Validation {
 public:
  // _order notes a field at its first failure. QJsonObject keeps its keys sorted, so it cannot
  // tell which check ran first: if "name" fails before "email", the object still lists "email"
  // first.
  void add(const QString& field, const QString& message) {
    if (!_errors.contains(field)) _order << field;
    // toArray() returns a copy, so the longer list has to be written back below.
    QJsonArray list = _errors.value(field).toArray();
    list.append(message);
    _errors[field] = list;
  }
  bool failed() const { return !_order.isEmpty(); }
  // 422 with the first message as the summary.
  HttpResponse response() const {
    // Call only when failed() is true: first() needs a non-empty list.
    const QString first = _errors.value(_order.first()).toArray().first().toString();
    return HttpResponse::error(422, first, _errors);
  }

 private:
  QJsonObject _errors;
  QStringList _order;
};

// A field that must be text; missing and null count as empty.
QString textField(const QJsonObject& body, const QString& key, bool* wrongType = nullptr) {
  const QJsonValue v = body.value(key);
  if (wrongType) *wrongType = !v.isUndefined() && !v.isNull() && !v.isString();
  // A value of another type reads as empty, so a numeric password is reported as missing.
  return v.isString() ? v.toString() : QString();
}

// Counts graphemes, what a reader sees as one character, where size() counts UTF-16 units: a flag
// emoji is four units but counts as 1. toNextBoundary() returns -1 past the end, which stops the
// loop.
int characters(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (finder.toNextBoundary() > 0) ++n;
  return n;
}

bool looksLikeEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return pattern.match(email).hasMatch();
}

QJsonObject authReply(State& state, const DemoUser& user) {
  return QJsonObject{{"token", state.issueToken(user.id)}, {"user", state.ownUserJson(user)}};
}

}  // namespace

ZELVO_LOCAL_ROUTES(installAuthRoutes) {
  service.route("POST", "/api/v1/auth/login", [&service](HttpRequest& request) {
    const QJsonObject body = request.json();
    const QString email = textField(body, "email").trimmed();
    // Not trimmed, unlike the email: spaces are part of a password.
    const QString password = textField(body, "password");
    Validation v;
    if (email.isEmpty()) v.add("email", "Поле email обязательно.");
    if (password.isEmpty()) v.add("password", "Поле пароль обязательно.");
    if (v.failed()) return v.response();
    DemoUser* user = service.state().userByEmail(email);
    // Wrong credentials are a validation failure of "email", as the service answers them.
    if (!user || user->password != password) {
      // An unknown email and a wrong password give the same answer, so it does not tell which of
      // them was wrong.
      v.add("email", "Неверный email или пароль.");
      return v.response();
    }
    return HttpResponse::json(200, authReply(service.state(), *user));
  });

  service.route("POST", "/api/v1/auth/register", [&service](HttpRequest& request) {
    const QJsonObject body = request.json();
    State& state = service.state();
    const QString name = textField(body, "name").trimmed();
    const QString username = textField(body, "username").trimmed();
    const QString email = textField(body, "email").trimmed();
    const QString password = textField(body, "password");
    Validation v;
    if (name.isEmpty()) v.add("name", "Поле имя обязательно.");
    else if (characters(name) > 255) v.add("name", "Имя не может быть длиннее 255 символов.");

    static const QRegularExpression handle(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
    if (username.isEmpty()) {
      v.add("username", "Поле имя пользователя обязательно.");
    } else if (!handle.match(username).hasMatch()) {
      v.add("username", "Имя пользователя: латиница, цифры и _, от 3 до 32 символов.");
    } else {
      for (const DemoUser& u : state.users) {
        // Case does not make a name free: "Anna" is refused when "anna" exists.
        if (u.username.compare(username, Qt::CaseInsensitive) == 0) {
          v.add("username", "Такое имя пользователя уже занято.");
          break;
        }
      }
    }

    if (email.isEmpty()) v.add("email", "Поле email обязательно.");
    else if (!looksLikeEmail(email)) v.add("email", "Введите корректный email.");
    else if (state.userByEmail(email)) v.add("email", "Такой email уже зарегистрирован.");

    if (characters(password) < 8) v.add("password", "Пароль должен быть не короче 8 символов.");
    // Only a JSON true passes; a missing key, 1 or the text "true" fails.
    if (body.value("accepted") != QJsonValue(true))
      v.add("accepted", "Необходимо принять пользовательское соглашение.");
    if (v.failed()) return v.response();

    DemoUser user;
    user.id = state.nextId();
    user.name = name;
    user.username = username;
    user.email = email;
    user.password = password;
    user.online = true;
    user.lastActiveAt = QDateTime::currentDateTimeUtc();
    // Appending may move the stored users, so the reply below is built from the local copy.
    state.users.append(user);
    return HttpResponse::json(201, authReply(state, user));
  });

  service.route("POST", "/api/v1/auth/logout", [&service](HttpRequest& request) {
    if (!service.userFor(request)) return HttpResponse::error(401, "Unauthenticated.");
    service.state().revokeToken(request.bearerToken());
    return HttpResponse::ok();
  });

  // Always the same answer: it must not tell whether an address is registered.
  service.route("POST", "/api/v1/auth/forgot-password", [](HttpRequest&) { return HttpResponse::ok(); });
}

}  // namespace local_service
