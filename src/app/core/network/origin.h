#pragma once

#include <QUrl>

namespace zelvo {

// Same scheme, host and port (default ports filled in): where the bearer token
// may go.
inline bool sameOrigin(const QUrl& a, const QUrl& b) {
  if (!a.isValid() || !b.isValid()) return false;
  const QString scheme = a.scheme().toLower();
  if (scheme.isEmpty() || scheme != b.scheme().toLower()) return false;
  if (a.host().isEmpty() || a.host().compare(b.host(), Qt::CaseInsensitive) != 0) return false;
  const int fallback = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
  return a.port(fallback) == b.port(fallback);
}

}  // namespace zelvo
