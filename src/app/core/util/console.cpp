/*
 * Sends a line to stdout as one fwrite, newline included, then flushes it.
 */
#include "core/util/console.h"

#include <cstdio>

namespace zelvo {

void printLine(const QString& text) {
  const QByteArray line = (text + QLatin1Char('\n')).toUtf8();
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fflush(stdout);
}

}  // namespace zelvo
