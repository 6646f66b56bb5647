#pragma once

#include <QString>
#include <QStringList>

#include "features/auth/application/auth_state.h"

namespace zelvo {

// The client-side checks of the sign-in and registration forms. Each gives
// the message to show, or an empty text when the value passes. They run only
// when a form is submitted.
namespace AuthValidators {
QString email(const QString& text);          // both forms: blank after trimming
QString loginPassword(const QString& text);  // empty, not trimmed
QString name(const QString& text);           // blank after trimming
QString username(const QString& text);       // fewer than 3 characters after trimming
QString registerPassword(const QString& text);  // fewer than 8 characters as typed

// User-perceived characters: an emoji or a letter with its marks is one.
int characterCount(const QString& text);
}  // namespace AuthValidators

// What a form shows of the session's last failure.
namespace AuthFormErrors {
// The service's first message for a field, or empty; cut for display.
QString serviceError(const AuthState& state, const QString& field);
// The banner: any failure but a validation one that names a field of the
// form (fields); such a validation failure shows under the fields instead.
bool bannerShown(const AuthState& state, const QStringList& fields);
QString bannerText(const AuthState& state, const QStringList& fields);  // cut for display
}  // namespace AuthFormErrors

}  // namespace zelvo
