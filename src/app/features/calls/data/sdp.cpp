/*
 * Gives SDP text uniform line ends and a single closing one; an absent text stays absent.
 */
#include "features/calls/data/sdp.h"

namespace zelvo {

std::optional<QString> normalizeSdp(const std::optional<QString>& sdp) {
  if (!sdp) return std::nullopt;
  QString text = *sdp;
  // CR LF becomes LF first, or the next replacement would make it CR CR LF.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  // Text of nothing but white space ends up as a single CR LF.
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  text += QLatin1String("\r\n");
  return text;
}

}  // namespace zelvo
