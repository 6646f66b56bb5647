/*
 * Passes a URL to the desktop only after its scheme matches a fixed list.
 */
#include "core/util/open_external_url.h"

#include <QDesktopServices>

namespace zelvo {

bool isExternalScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
         scheme == QLatin1String("tel") || scheme == QLatin1String("sms");
}

bool openExternalUrl(const QUrl& url) {
  // A relative URL is refused too, since its empty scheme matches nothing.
  if (!url.isValid() || !isExternalScheme(url)) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace zelvo
