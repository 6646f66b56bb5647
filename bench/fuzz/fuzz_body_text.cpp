// libFuzzer target: arbitrary text through the message body's splitter and
// escaper. The spans must rejoin to the text, every handle span must be a
// handle, the styled form must carry only its own markup around escaped
// pieces and read back as the text. Built by scripts/fuzz.sh.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "features/conversation/presentation/feed/body_text.h"

using namespace zelvo;

namespace {

void fail(int line) {
  std::fprintf(stderr, "fuzz_body_text: check failed at line %d\n", line);
  std::abort();
}
#define check(ok) \
  do {                 \
    if (!(ok)) fail(__LINE__); \
  } while (0)

bool isHandleChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The styled form's text with its own tags taken out and entities read back;
// aborts on any other tag or entity.
QString readBack(const QString& html, int* links) {
  static const QString open = QStringLiteral("<span style=\"white-space:pre-wrap\">");
  static const QString close = QStringLiteral("</span>");
  static const QString link =
      QStringLiteral("<a style=\"color:#123456;font-weight:600;text-decoration:none\" href=\"handle:");
  check(html.startsWith(open) && html.endsWith(close));
  const QString body = html.mid(open.size(), html.size() - open.size() - close.size());
  QString out;
  *links = 0;
  for (qsizetype i = 0; i < body.size();) {
    const QChar c = body.at(i);
    if (c == QLatin1Char('<')) {
      if (body.mid(i, 4) == QLatin1String("</a>")) {
        i += 4;
        continue;
      }
      check(body.mid(i, link.size()) == link);
      i += link.size();
      qsizetype n = 0;
      while (i + n < body.size() && isHandleChar(body.at(i + n))) ++n;
      check(n >= 3 && n <= 32 && body.mid(i + n, 2) == QLatin1String("\">"));
      i += n + 2;
      ++*links;
      continue;
    }
    if (c == QLatin1Char('&')) {
      static const std::pair<const char*, QChar> entities[] = {
          {"&lt;", u'<'}, {"&gt;", u'>'}, {"&amp;", u'&'}, {"&quot;", u'"'}};
      bool known = false;
      for (const auto& [name, ch] : entities) {
        const QLatin1String n(name);
        if (body.mid(i, n.size()) == n) {
          out += ch;
          i += n.size();
          known = true;
          break;
        }
      }
      check(known);
      continue;
    }
    check(c != QLatin1Char('>') && c != QLatin1Char('"'));
    out += c;
    ++i;
  }
  return out;
}

void run(const QString& text) {
  const QList<BodySpan> spans = BodyText::split(text);
  QString joined;
  int handles = 0;
  bool lastPlain = false;
  for (const BodySpan& s : spans) {
    check(!s.text.isEmpty());
    if (s.isHandle) {
      check(s.text.size() >= 4 && s.text.size() <= 33 && s.text.at(0) == QLatin1Char('@'));
      for (qsizetype k = 1; k < s.text.size(); ++k) check(isHandleChar(s.text.at(k)));
      ++handles;
      lastPlain = false;
    } else {
      check(!lastPlain);  // plain pieces are never split in two
      lastPlain = true;
    }
    joined += s.text;
  }
  check(joined == text);
  check(BodyText::hasHandles(text) == (handles > 0));

  // The same handles as the declared pattern finds (which matches nothing
  // in text that is not valid UTF-16).
  if (text.isValidUtf16()) {
    int byPattern = 0;
    auto it = BodyText::mention().globalMatch(text);
    while (it.hasNext()) {
      it.next();
      ++byPattern;
    }
    check(byPattern == handles);
  }

  int links = 0;
  check(readBack(BodyText::styled(spans, QStringLiteral("#123456")), &links) == text);
  check(links == handles);
  for (const BodySpan& s : spans)
    if (s.isHandle) check(BodyText::handleOfLink(QStringLiteral("handle:") + s.handle()) == s.handle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  run(QString::fromUtf8(bytes));
  // Raw UTF-16 too, lone surrogates and all.
  run(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
  return 0;
}
