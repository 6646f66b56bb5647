#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "core/models/user.h"

namespace zelvo::contact_invite {

// The link an invitation carries: the service's base URL, or the base URL
// followed by "/@" and the user name when the user has one.
QString link(const QString& baseUrl, const std::optional<User>& me);
// The SMS text, with the product name.
QString text(const QString& baseUrl, const std::optional<User>& me);
// The number for the address: its digits, after a "+" when the stored number
// starts with one. None when it holds no digit, so nothing of the stored text
// but digits reaches the address.
std::optional<QString> smsNumber(const std::optional<QString>& phone);
// "sms:<number>?body=<text percent-encoded as a URI component>".
QUrl smsUrl(const QString& number, const QString& body);

inline QString noNumberText() { return QStringLiteral("У контакта нет номера."); }
inline QString openFailedText() { return QStringLiteral("Не удалось открыть сообщения."); }

}  // namespace zelvo::contact_invite
