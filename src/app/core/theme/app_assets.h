#pragma once

#include <QString>
#include <QUrl>

namespace zelvo {

// The assets folder beside app.so ("data/assets"). The entry point sets it
// from the engine's project description; tools and tests that load app.so
// without the engine find it beside the library itself.
class AppAssets {
 public:
  static void setRoot(const QString& path);
  static QString root();
  static QString path(const QString& relative);
  static QUrl url(const QString& relative);
};

}  // namespace zelvo
