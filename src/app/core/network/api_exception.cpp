/*
 * Turns a failed HTTP exchange into an exception carrying text for the user, the status and any
 * messages per field. fromClientError prefers what a JSON body says and otherwise picks a fixed
 * text by status or failure kind. The helpers above it flatten loosely typed JSON into bounded
 * strings. Afterwards messageOf recovers the text from a stored exception, and errorFor looks up a
 * single field.
 */
#include "core/network/api_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/util/display_text.h"

namespace zelvo {

namespace {

// The service's texts are kept only as long as anything could show of them:
// a message of megabytes would otherwise stay in the session's state.
QString kept(const QString& text) {
  return text.size() > ServiceText::kMaxUnits ? ServiceText::forDisplay(text, ServiceText::kMaxUnits) : text;
}

// Objects and arrays become compact JSON, such as {"a":1}; null and undefined become an empty
// string, which still takes a place in a field's list.
QString valueText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return QString::number(value.toDouble());
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default: return {};
  }
}

// Entries that are not lists are left out; none left means no field errors.
std::optional<FieldErrors> fieldErrorsOf(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  FieldErrors errors;
  const QJsonObject object = value.toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // With {"name":["short"],"code":5} only "name" is stored. An empty list is stored too, so a
    // field can be present without a message.
    if (!it.value().isArray()) continue;
    QStringList texts;
    for (const QJsonValue& element : it.value().toArray()) texts << kept(valueText(element));
    errors.insert(it.key(), texts);
  }
  if (errors.isEmpty()) return std::nullopt;
  return errors;
}

}  // namespace

// _what is built from the member, since the parameter has been moved from by then; this relies on
// _message being declared before _what. Holding the bytes keeps the pointer from what() valid as
// long as the object lives.
ApiException::ApiException(QString message, std::optional<int> statusCode, std::optional<FieldErrors> errors)
    : _message(std::move(message)), _statusCode(statusCode), _errors(std::move(errors)), _what(_message.toUtf8()) {}

QString ApiException::connectionText() { return QStringLiteral("Нет соединения с сервером."); }

QString ApiException::genericText() { return QStringLiteral("Что-то пошло не так. Попробуйте ещё раз."); }

QString ApiException::messageOf(std::exception_ptr error, const QString& fallback) {
  if (!error) return fallback;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.message();
  } catch (...) {
  }
  return fallback;
}

QString ApiException::textForStatus(std::optional<int> status) {
  // No status becomes 0, which matches no case and so gets the generic text, as 500 does.
  switch (status.value_or(0)) {
    case 401: return QStringLiteral("Требуется вход.");
    case 403: return QStringLiteral("Недостаточно прав.");
    case 404: return QStringLiteral("Не найдено.");
    case 429: return QStringLiteral("Слишком много запросов. Попробуйте позже.");
    default: return genericText();
  }
}

ApiException ApiException::fromClientError(const ClientFailure& failure) {
  const std::optional<int> status = failure.status;
  if (status) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(failure.body, &parseError);
    if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
      const QJsonObject body = doc.object();
      // An empty or non-text message would show nothing useful: use ours.
      const QJsonValue message = body.value(QStringLiteral("message"));
      const QString text = message.isString() && !message.toString().isEmpty() ? kept(message.toString())
                                                                               : textForStatus(status);
      return ApiException(text, status, fieldErrorsOf(body.value(QStringLiteral("errors"))));
    }
  }
  // Reached without a status, or when the body is not a JSON object: a 404 with an HTML page ends
  // as the 404 text, a receive time-out without a status as the generic one.
  switch (failure.kind) {
    case ClientFailure::Kind::Connection:
    case ClientFailure::Kind::ConnectTimeout:
      return ApiException(connectionText(), status);
    default:
      return ApiException(textForStatus(status), status);
  }
}

std::optional<QString> ApiException::errorFor(const QString& field) const {
  if (!_errors) return std::nullopt;
  auto it = _errors->constFind(field);
  // A field stored with an empty list counts as having no error; first() needs at least one
  // element.
  if (it == _errors->constEnd() || it->isEmpty()) return std::nullopt;
  return it->first();
}

}  // namespace zelvo
