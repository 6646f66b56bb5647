// The own profile: name, user name and bio, the avatar, and the pages the
// settings link to.
#include <QJsonObject>
#include <QRegularExpression>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

// The two-argument arg fills both places in one pass, so a "%1" inside the text would stay as it
// is. The strings enter the markup without escaping; pass fixed text, as the two page routes do.
QByteArray page(const QString& title, const QString& text) {
  return QStringLiteral("<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><title>%1</title>"
                        "<body><h1>%1</h1><p>%2</p></body></html>")
      .arg(title, text)
      .toUtf8();
}

// A known file extension wins over the type the client declared: "photo.JPG" becomes image/jpeg
// whatever was sent. Without one, a declared image type is kept, so "a.gif" sent as image/gif
// stays that, while text/plain becomes application/octet-stream.
QByteArray imageType(const QString& fileName, const QByteArray& given) {
  const QString lower = fileName.toLower();
  if (lower.endsWith(QLatin1String(".png"))) return "image/png";
  if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))) return "image/jpeg";
  if (lower.endsWith(QLatin1String(".webp"))) return "image/webp";
  return given.startsWith("image/") ? given : QByteArray("application/octet-stream");
}

}  // namespace

ZELVO_LOCAL_ROUTES(installProfileRoutes) {
  // A body changes only the keys it carries, but a body with "name" and no
  // "bio" clears the bio (the profile form sends no key for an emptied one).
  service.route("PATCH", "/api/v1/profile", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return messaging::unauthenticated();
    State& state = service.state();
    DemoUser* user = state.user(*userId);
    if (!user) return messaging::unauthenticated();
    const QJsonObject body = request.json();
    QJsonObject errors;
    // The new values are gathered in copies and the user is written only after all checks pass.
    // One bad field therefore leaves the whole profile unchanged, and the reply lists the errors
    // of all fields together.
    QString name = user->name;
    QString username = user->username;
    if (body.contains("name")) {
      name = body.value("name").toString().trimmed();
      if (name.isEmpty()) errors["name"] = QJsonArray{QStringLiteral("Введите имя.")};
    }
    if (body.contains("username")) {
      const QJsonValue v = body.value("username");
      // Null or blank text removes the user name. The empty value skips both the pattern and the
      // uniqueness check, so several users can be without one.
      username = v.isNull() ? QString() : v.toString().trimmed();
      static const QRegularExpression handle(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
      if (!username.isEmpty() && !handle.match(username).hasMatch()) {
        errors["username"] = QJsonArray{QStringLiteral("Имя пользователя: латиница, цифры и _, от 3 до 32 символов.")};
      } else if (!username.isEmpty()) {
        // The comparison ignores case, so "Anna" is refused when another user has "anna". The
        // user's own entry is skipped, which lets them resend their name or change only its case.
        for (const DemoUser& other : state.users)
          if (other.id != user->id && other.username.compare(username, Qt::CaseInsensitive) == 0)
            errors["username"] = QJsonArray{QStringLiteral("Это имя пользователя уже занято.")};
      }
    }
    static const QStringList kPrivacyKeys{"privacy_last_seen", "privacy_photo",  "privacy_bio",
                                          "privacy_messages",  "privacy_groups", "privacy_discovery"};
    static const QStringList kLevels{"everyone", "contacts", "nobody"};
    // Levels are checked here and stored in a second loop after the error return, so a valid key
    // is not saved when another one fails. A value that is not a string reads as empty and is
    // refused.
    for (const QString& key : kPrivacyKeys)
      if (body.contains(key) && !kLevels.contains(body.value(key).toString()))
        errors[key] = QJsonArray{QStringLiteral("Недопустимое значение.")};
    if (!errors.isEmpty()) return HttpResponse::error(422, QStringLiteral("Проверьте поля."), errors);
    for (const QString& key : kPrivacyKeys)
      if (body.contains(key)) user->privacy[key] = body.value(key).toString();
    user->name = name;
    user->username = username;
    // The bio is trimmed first and then cut to 500 characters without an error.
    if (body.contains("bio")) user->bio = body.value("bio").toString().trimmed().left(500);
    else if (body.contains("name")) user->bio.clear();
    QJsonObject reply = state.conversations.userJson(user->id);
    // The privacy levels are added on top of the user's JSON in this reply, and a key present in
    // both takes the value from the privacy map.
    for (auto it = user->privacy.begin(); it != user->privacy.end(); ++it) reply.insert(it.key(), it.value());
    return HttpResponse::data(reply);
  });

  // Every new picture goes to the same address: the client drops its cached
  // copy of the returned URL and fetches it anew.
  service.route("POST", "/api/v1/profile/avatar", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return messaging::unauthenticated();
    State& state = service.state();
    DemoUser* user = state.user(*userId);
    if (!user) return messaging::unauthenticated();
    for (const HttpRequest::Part& part : request.multipart()) {
      // Other form fields and parts without a file name are passed over. The first matching part
      // decides the result: if it is empty the request is refused, even if another avatar part
      // follows.
      if (part.name != QLatin1String("avatar") || part.fileName.isEmpty()) continue;
      if (part.data.isEmpty()) return messaging::invalid(QStringLiteral("avatar"), QStringLiteral("Пустой файл."));
      // The key depends only on the user id, so a new upload replaces the old picture: user 7 gets
      // "avatar-user-7", served under /media/files/avatar-user-7.
      const QString key = QStringLiteral("avatar-user-") + QString::number(user->id);
      state.conversations.files.insert(key, DemoFile{imageType(part.fileName, part.contentType), part.data});
      user->avatarPath = QStringLiteral("/media/files/") + key;
      return HttpResponse::data(state.conversations.userJson(user->id));
    }
    return messaging::invalid(QStringLiteral("avatar"), QStringLiteral("Выберите фото."));
  });

  service.route("DELETE", "/api/v1/profile/avatar", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return messaging::unauthenticated();
    State& state = service.state();
    DemoUser* user = state.user(*userId);
    if (!user) return messaging::unauthenticated();
    // Only the path is cleared, so the call also succeeds when no avatar is set. The stored
    // picture stays under its key until the next upload replaces it.
    user->avatarPath.clear();
    return HttpResponse::data(state.conversations.userJson(user->id));
  });

  // This page and the next do no user lookup, so they open without signing in.
  service.route("GET", "/privacy", [](HttpRequest&) {
    return HttpResponse::raw(200, page(QStringLiteral("Политика конфиденциальности"),
                                       QStringLiteral("Демонстрационная страница локального сервиса.")),
                             "text/html; charset=utf-8");
  });
  service.route("GET", "/terms", [](HttpRequest&) {
    return HttpResponse::raw(200, page(QStringLiteral("Пользовательское соглашение"),
                                       QStringLiteral("Демонстрационная страница локального сервиса.")),
                             "text/html; charset=utf-8");
  });
}

}  // namespace local_service
