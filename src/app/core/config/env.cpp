/*
 * Takes the service address from the environment unless that is blank, otherwise from the build,
 * and strips its trailing slashes.
 */
#include "core/config/env.h"

#include <QtGlobal>

#ifndef ZELVO_API_BASE_URL
#define ZELVO_API_BASE_URL "http://127.0.0.1:8080"
#endif

namespace zelvo {

QString Env::apiBaseUrl() {
  QString url = qEnvironmentVariable("ZELVO_API_BASE_URL").trimmed();
  if (url.isEmpty()) url = QStringLiteral(ZELVO_API_BASE_URL);
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

}  // namespace zelvo
