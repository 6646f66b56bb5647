#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace zelvo {

// Validation messages per request field, in the order the service gave them.
using FieldErrors = QMap<QString, QStringList>;

// One failed exchange of the HTTP client, before it becomes user-facing text.
struct ClientFailure {
  enum class Kind {
    BadStatus,       // a reply arrived with a status outside 200 to 299
    Connection,      // refused, host not found, no network
    ConnectTimeout,  // no connection within the connect time-out
    ReceiveTimeout,  // connected, then nothing arrived within the receive time-out
    Tls,             // the certificate or handshake was rejected
    Cancelled,
    Other,
  };
  Kind kind = Kind::Other;
  std::optional<int> status;  // when a reply arrived
  QByteArray body;            // the reply's bytes, when one arrived
};

// The one error of REST calls: a text the user can be shown and, for
// validation failures, the service's messages per field.
class ApiException : public std::exception {
 public:
  explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt,
                        std::optional<FieldErrors> errors = std::nullopt);

  static ApiException fromClientError(const ClientFailure& failure);

  // The text shown when the service gave none.
  static QString textForStatus(std::optional<int> status);
  static QString connectionText();
  static QString genericText();
  // The message of a failure that is an ApiException; fallback for any other.
  static QString messageOf(std::exception_ptr error, const QString& fallback = genericText());

  const QString& message() const { return _message; }
  std::optional<int> statusCode() const { return _statusCode; }
  const std::optional<FieldErrors>& errors() const { return _errors; }

  // The first message for a field, or none.
  std::optional<QString> errorFor(const QString& field) const;

  const char* what() const noexcept override { return _what.constData(); }

 private:
  QString _message;
  std::optional<int> _statusCode;
  std::optional<FieldErrors> _errors;
  QByteArray _what;
};

}  // namespace zelvo
