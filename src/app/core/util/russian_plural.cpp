#include "core/util/russian_plural.h"

namespace zelvo {

QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many) {
  const qint64 a = n < 0 ? -n : n;
  const qint64 d = a % 10;
  const qint64 h = a % 100;
  if (d == 1 && h != 11) return one;
  if (d >= 2 && d <= 4 && (h < 12 || h > 14)) return few;
  return many;
}

}  // namespace zelvo
