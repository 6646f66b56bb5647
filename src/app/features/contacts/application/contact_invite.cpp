/*
 * Builds an SMS invitation in steps: link() feeds text(), and smsUrl() joins that text with the
 * number from smsNumber(). Nothing is stored between calls.
 */
#include "features/contacts/application/contact_invite.h"

namespace zelvo::contact_invite {

namespace {

const QString kProduct = QStringLiteral("Zelvo");

// An empty user name counts as none, so the link does not end in a bare "/@".
bool hasUsername(const std::optional<User>& me) { return me && me->username && !me->username->isEmpty(); }

}  // namespace

QString link(const QString& baseUrl, const std::optional<User>& me) {
  if (!hasUsername(me)) return baseUrl;
  return baseUrl + QStringLiteral("/@") + *me->username;
}

QString text(const QString& baseUrl, const std::optional<User>& me) {
  const QString url = link(baseUrl, me);
  if (!hasUsername(me)) return QStringLiteral("Привет! Я в ") + kProduct + QStringLiteral(" — заходи: ") + url;
  return QStringLiteral("Привет! Это ") + me->name + QStringLiteral(" — я в ") + kProduct +
         QStringLiteral(". Пиши мне сюда: ") + url;
}

std::optional<QString> smsNumber(const std::optional<QString>& phone) {
  if (!phone) return std::nullopt;
  QString digits;
  // Only ASCII digits pass: "+7 (12) 3" becomes "+7123", while a "+" further inside is dropped.
  for (const QChar c : *phone)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  if (digits.isEmpty()) return std::nullopt;
  if (phone->trimmed().startsWith(QLatin1Char('+'))) digits.prepend(QLatin1Char('+'));
  return digits;
}

QUrl smsUrl(const QString& number, const QString& body) {
  // encodeURIComponent keeps these marks unescaped as well.
  const QByteArray encoded = QUrl::toPercentEncoding(body, "!~*'()");
  // The body is already escaped, so the URL is read as encoded; otherwise its "%" signs could be
  // escaped twice.
  return QUrl::fromEncoded("sms:" + number.toLatin1() + "?body=" + encoded, QUrl::StrictMode);
}

}  // namespace zelvo::contact_invite
