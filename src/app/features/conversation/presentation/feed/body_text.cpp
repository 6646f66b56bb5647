#include "features/conversation/presentation/feed/body_text.h"

namespace zelvo {

namespace {

bool isHandleChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Length of the handle after the "@" at position at, 0 when none starts there.
// Same matches as mention(), without the regular expression's cost.
qsizetype handleLengthAt(const QString& text, qsizetype at) {
  qsizetype n = 0;
  const qsizetype size = text.size();
  while (at + 1 + n < size && n < BodyText::kMaxHandle && isHandleChar(text.at(at + 1 + n))) ++n;
  return n >= BodyText::kMinHandle ? n : 0;
}

const QLatin1String kLinkPrefix("handle:");

}  // namespace

const QRegularExpression& BodyText::mention() {
  static const QRegularExpression pattern(QStringLiteral("@[A-Za-z0-9_]{3,32}"));
  return pattern;
}

QList<BodySpan> BodyText::split(const QString& text) {
  QList<BodySpan> spans;
  if (text.isEmpty()) return spans;
  qsizetype plainFrom = 0;
  qsizetype at = text.indexOf(QLatin1Char('@'));
  while (at >= 0) {
    const qsizetype n = handleLengthAt(text, at);
    if (n > 0) {
      if (at > plainFrom) spans.append({text.mid(plainFrom, at - plainFrom), false});
      spans.append({text.mid(at, n + 1), true});
      plainFrom = at + n + 1;
      at = text.indexOf(QLatin1Char('@'), plainFrom);
    } else {
      at = text.indexOf(QLatin1Char('@'), at + 1);
    }
  }
  if (plainFrom < text.size()) spans.append({text.mid(plainFrom), false});
  return spans;
}

bool BodyText::hasHandles(const QString& text) {
  for (qsizetype at = text.indexOf(QLatin1Char('@')); at >= 0; at = text.indexOf(QLatin1Char('@'), at + 1)) {
    if (handleLengthAt(text, at) > 0) return true;
  }
  return false;
}

QString BodyText::escape(const QString& text) { return text.toHtmlEscaped(); }

QString BodyText::styled(const QList<BodySpan>& spans, const QString& mentionColor) {
  // pre-wrap keeps the body's blanks and line breaks as typed.
  QString out = QStringLiteral("<span style=\"white-space:pre-wrap\">");
  const QString open = QStringLiteral("<a style=\"color:%1;font-weight:600;text-decoration:none\" href=\"")
                           .arg(escape(mentionColor));
  for (const BodySpan& span : spans) {
    if (span.isHandle) {
      // The handle is only Latin letters, digits and underscores; escaped all the same.
      out += open + kLinkPrefix + escape(span.handle()) + QStringLiteral("\">") + escape(span.text) +
             QStringLiteral("</a>");
    } else {
      out += escape(span.text);
    }
  }
  out += QStringLiteral("</span>");
  return out;
}

QString BodyText::handleOfLink(const QString& link) {
  if (!link.startsWith(kLinkPrefix)) return {};
  const QString handle = link.mid(kLinkPrefix.size());
  if (handle.size() < kMinHandle || handle.size() > kMaxHandle) return {};
  for (QChar c : handle)
    if (!isHandleChar(c)) return {};
  return handle;
}

}  // namespace zelvo
