/*
 * Reads and rewrites session descriptions as plain lines of text, without a full SDP parser.
 * inspectSdp walks a description once and fills one SdpMedia for each m= line, with attributes
 * going to the section opened last. withMsids collects a section's lines first and writes them out
 * when the next section starts, because what it does with them depends on a direction that may
 * stand anywhere in the section. Both treat a direction given before the first m= line as the
 * default for the sections.
 */
#include "webrtc/sdp_offer.h"

#include <QStringView>

namespace zelvo::webrtc {
namespace {

constexpr qsizetype kMaxSdp = 256 * 1024;
constexpr int kMaxSections = 64;

bool isDirection(QStringView a) {
  return a == u"sendrecv" || a == u"sendonly" || a == u"recvonly" || a == u"inactive";
}

}  // namespace

SdpInspection inspectSdp(const QString& sdp) {
  SdpInspection out;
  // Counted in UTF-16 units, and checked before the text is split.
  if (sdp.size() > kMaxSdp) {
    out.error = QStringLiteral("description too long");
    return out;
  }
  QString sessionDirection = QStringLiteral("sendrecv");
  bool sawVersion = false;
  const auto lines = QStringView(sdp).split(u'\n');
  for (QStringView line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.size() < 2 || line[1] != u'=') continue;
    const QChar key = line[0];
    const QStringView value = line.mid(2);
    if (key == u'v') {
      // The last v= line decides, so a later one with another value makes the description invalid
      // again.
      sawVersion = value == u"0";
      continue;
    }
    if (key == u'm') {
      if (out.media.size() >= kMaxSections) {
        out.error = QStringLiteral("too many sections");
        // Callers get no half-read list along with an error.
        out.media.clear();
        return out;
      }
      const auto parts = value.split(u' ', Qt::SkipEmptyParts);
      SdpMedia m;
      m.kind = parts.isEmpty() ? QString() : parts[0].toString();
      // The port may carry a count, as in "9/2", so the part before the slash is compared. An m=
      // line without a port counts as rejected too.
      m.rejected = parts.size() < 2 || parts[1].split(u'/').first() == u"0";
      // A starting value: a direction line inside the section replaces it.
      m.direction = sessionDirection;
      out.media << m;
      continue;
    }
    if (key != u'a') continue;
    const qsizetype colon = value.indexOf(u':');
    const QStringView name = colon < 0 ? value : value.left(colon);
    const QStringView arg = colon < 0 ? QStringView() : value.mid(colon + 1);
    // Still at session level, where the direction is the one attribute used.
    if (out.media.isEmpty()) {
      if (isDirection(name)) sessionDirection = name.toString();
      continue;
    }
    SdpMedia& m = out.media.last();
    if (name == u"bundle-only") {
      // Port 0 with bundle-only is a section carried on the bundle, not a rejected one.
      m.bundleOnly = true;
    } else if (isDirection(name)) {
      m.direction = name.toString();
    } else if (name == u"mid") {
      m.mid = arg.trimmed().left(64).toString();
    } else if (name == u"msid") {
      if (m.msids.size() < 8) m.msids << arg.trimmed().left(256).toString();
    } else if (name == u"rtpmap") {
      // "96 VP8/90000" or "111 opus/48000/2"
      const qsizetype space = arg.indexOf(u' ');
      if (space <= 0) continue;
      bool ok = false;
      const int pt = arg.left(space).toInt(&ok);
      if (!ok || pt < 0 || pt > 127) continue;
      const auto codec = arg.mid(space + 1).split(u'/');
      if (codec.size() < 2) continue;
      // The first match stays, since a payload already set is no longer negative: after "96
      // VP8/90000", a later "97 VP8/90000" changes nothing.
      if (m.kind == u"video" && m.vp8Payload < 0 && codec[0].compare(u"VP8", Qt::CaseInsensitive) == 0 &&
          codec[1] == u"90000")
        m.vp8Payload = pt;
      if (m.kind == u"audio" && m.opusPayload < 0 && codec[0].compare(u"opus", Qt::CaseInsensitive) == 0 &&
          codec[1] == u"48000")
        m.opusPayload = pt;
    }
  }
  // Done after the loop because bundle-only comes after the m= line that set rejected from port 0.
  for (auto& m : out.media)
    if (m.bundleOnly) m.rejected = false;
  if (!sawVersion) {
    out.error = QStringLiteral("no version line");
    out.media.clear();
    return out;
  }
  out.valid = true;
  return out;
}

QString withMsids(const QString& sdp, const QList<std::optional<SdpMsid>>& names) {
  const bool crlf = sdp.contains(QLatin1String("\r\n"));
  QStringList lines = sdp.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  // Text ending in a line break splits into a last, empty element. It is taken off here so that it
  // doesn't end up inside the last section, and the break is put back at the end.
  const bool endsInBreak = !lines.isEmpty() && lines.last().isEmpty();
  if (endsInBreak) lines.removeLast();

  QString sessionDirection = QStringLiteral("sendrecv");
  QStringList out;
  QStringList section;  // the current m-section's lines, its m= line first
  int index = -1;
  // Writes the collected section to out. Before the first m= line there is none, and it returns at
  // once.
  const auto flush = [&] {
    if (index < 0) return;
    const std::optional<SdpMsid> name = index < names.size() ? names[index] : std::nullopt;
    QString direction = sessionDirection;
    // A pass of its own, since the direction may come after the msid lines it decides about. The
    // last one found counts.
    for (const QString& l : section) {
      const QStringView a = QStringView(l).mid(2);
      if (l.startsWith(QLatin1String("a=")) && isDirection(a)) direction = a.toString();
    }
    if (!name) {
      out << section;
      return;
    }
    const bool sends = direction == QLatin1String("sendrecv") || direction == QLatin1String("sendonly");
    const QString pair = name->stream + QLatin1Char(' ') + name->track;
    qsizetype after = -1;  // the line the a=msid goes after
    QStringList kept;
    for (const QString& l : section) {
      // Old names go in any case; a sending section gets its new one below, so running this twice
      // doesn't double the line.
      if (l.startsWith(QLatin1String("a=msid:"))) continue;
      if (l.startsWith(QLatin1String("a=ssrc:"))) {
        // "a=ssrc:<n> msid:<stream> <track>"
        const qsizetype space = l.indexOf(QLatin1Char(' '));
        if (space > 0 && QStringView(l).mid(space + 1).startsWith(u"msid:")) {
          // With the pair "s t", "a=ssrc:5 msid:x y" becomes "a=ssrc:5 msid:s t". Other ssrc
          // attributes, such as cname, fall through and are kept.
          if (sends) kept << l.left(space + 1) + QStringLiteral("msid:") + pair;
          continue;
        }
      }
      kept << l;
      if (l.startsWith(QLatin1String("a=mid:"))) after = kept.size() - 1;
    }
    if (sends) {
      // Without an a=mid the new line goes to the section's end. The m= line is always kept, so
      // the index is never negative here.
      if (after < 0) after = kept.size() - 1;
      kept.insert(after + 1, QStringLiteral("a=msid:") + pair);
    }
    out << kept;
  };
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("m="))) {
      flush();
      section = {line};
      ++index;
      continue;
    }
    if (index < 0) {
      if (line.startsWith(QLatin1String("a=")) && isDirection(QStringView(line).mid(2)))
        sessionDirection = line.mid(2);
      out << line;
    } else {
      section << line;
    }
  }
  // No further m= line follows the last section to trigger its output.
  flush();
  const QString sep = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString text = out.join(sep);
  if (endsInBreak) text += sep;
  return text;
}

}  // namespace zelvo::webrtc
