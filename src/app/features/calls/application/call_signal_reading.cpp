// Reading the payloads of call signals: nested or flat descriptions and
// candidates, and the diagnostic texts of ones that cannot be used.
#include <QJsonArray>
#include <QStringList>
#include <climits>

#include "core/models/json_fields.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/data/sdp.h"

namespace zelvo {

namespace {

// Nothing is converted: the number 5 gives no text rather than "5", while an empty string still
// counts as text.
std::optional<QString> textOf(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

QString orNull(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

QString keysOf(const QJsonObject& o) { return QLatin1Char('[') + o.keys().join(QLatin1String(", ")) + QLatin1Char(']'); }

// The default case takes both an explicit null and the undefined value Qt returns for a missing
// key, so the two look alike in the diagnostics.
QString kindOf(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String: return QStringLiteral("String");
    case QJsonValue::Double: return QStringLiteral("Number");
    case QJsonValue::Bool: return QStringLiteral("Bool");
    case QJsonValue::Array: return QStringLiteral("List");
    case QJsonValue::Object: return QStringLiteral("Map");
    default: return QStringLiteral("null");
  }
}

// Counts UTF-16 units for a string and elements for an array; other kinds have no length and read
// "null".
QString lengthOf(const QJsonValue& value) {
  if (value.isString()) return QString::number(value.toString().size());
  if (value.isArray()) return QString::number(value.toArray().size());
  return QStringLiteral("null");
}

}  // namespace

// An object under "sdp" is the nested form, and then the type is read from inside it too; an outer
// "type" is ignored. Otherwise both fields come from the payload itself. Fields that are not
// strings stay empty.
SessionDescription CallController::_readDescription(const QJsonObject& payload) {
  const QJsonValue sdp = payload.value(QLatin1String("sdp"));
  std::optional<QString> text;
  std::optional<QString> type;
  if (sdp.isObject()) {
    const QJsonObject nested = sdp.toObject();
    text = textOf(nested.value(QLatin1String("sdp")));
    type = textOf(nested.value(QLatin1String("type")));
  } else {
    text = textOf(sdp);
    type = textOf(payload.value(QLatin1String("type")));
  }
  // Makes later comparisons exact: " Offer " becomes "offer".
  if (type) type = type->trimmed().toLower();
  return SessionDescription{normalizeSdp(text), type};
}

// Returns the object that holds the candidate's fields. A string under "candidate" means the
// payload itself is that object, so candidateOf can read both forms with the same keys.
std::optional<QJsonObject> CallController::_readCandidate(const QJsonObject& payload) {
  const QJsonValue candidate = payload.value(QLatin1String("candidate"));
  if (candidate.isObject()) return candidate.toObject();
  if (candidate.isString()) return payload;
  return std::nullopt;
}

std::optional<IceCandidate> CallController::candidateOf(const QJsonObject& payload) {
  const std::optional<QJsonObject> o = _readCandidate(payload);
  if (!o) return std::nullopt;
  const std::optional<QString> text = textOf(o->value(QLatin1String("candidate")));
  if (!text) return std::nullopt;
  // The index is taken as a whole number, a fraction cut off.
  const std::optional<qint64> index =
      json::asWholeNumber(o->value(QLatin1String("sdpMLineIndex")), INT_MIN, INT_MAX);
  // The bounds passed above are those of int, which is what lets this cast keep the value. A
  // missing index stays empty instead of turning into 0, which would name the first media line.
  return IceCandidate{*text, textOf(o->value(QLatin1String("sdpMid"))),
                      index ? std::optional<int>(int(*index)) : std::nullopt};
}

// Describes the payload by keys, kinds and lengths, leaving out the SDP text. For
// {"type":"offer","sdp":"v=0"} it gives "keys=[sdp, type]; sdp=String len=3; type=offer"; the keys
// are sorted, as QJsonObject keeps them.
QString CallController::_describeShape(const QJsonObject& payload) {
  QString out = QStringLiteral("keys=") + keysOf(payload) + QStringLiteral("; ");
  const QJsonValue sdp = payload.value(QLatin1String("sdp"));
  if (sdp.isObject()) {
    const QJsonObject nested = sdp.toObject();
    out += QStringLiteral("sdp=Map") + keysOf(nested) + QStringLiteral(" .sdp.len=") +
           lengthOf(nested.value(QLatin1String("sdp"))) + QStringLiteral(" .type=") +
           orNull(textOf(nested.value(QLatin1String("type"))));
  } else {
    out += QStringLiteral("sdp=") + kindOf(sdp) + QStringLiteral(" len=") + lengthOf(sdp);
  }
  const QJsonValue type = payload.value(QLatin1String("type"));
  out += QStringLiteral("; type=") + (type.isString() ? type.toString() : kindOf(type) == QLatin1String("null")
                                                                             ? QStringLiteral("null")
                                                                             : kindOf(type));
  return out;
}

QString CallController::_sdpDiag(const SessionDescription& description) {
  QString out = QStringLiteral("type=") + orNull(description.type) + QStringLiteral(" len=") +
                (description.sdp ? QString::number(description.sdp->size()) : QStringLiteral("null"));
  // At most the first 90 characters are shown; a shorter description appears whole.
  out += QStringLiteral("\nhead: ") + (description.sdp ? description.sdp->left(90) : QStringLiteral("null"));
  return out;
}

}  // namespace zelvo
