/*
 * Reads the icons directory on each call and returns its SVG file names, sorted, without the
 * four-character extension.
 */
#include "core/widgets/kit/icon_set.h"

#include <QDir>

#include "core/theme/app_assets.h"

namespace zelvo {

QStringList IconSet::available() {
  QStringList names;
  const QDir dir(AppAssets::path(QStringLiteral("icons")));
  for (const QString& file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
    names.append(file.chopped(4));
  return names;
}

}  // namespace zelvo
