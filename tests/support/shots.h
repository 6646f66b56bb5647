#pragma once

// Pictures of a window for a look, kept only when ZELVO_SHOT_DIR names a folder.
#include <QDir>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace zelvo::test {

// The folder pictures go to, made; empty when none was asked for.
inline QString shotDir() {
  const QString dir = qEnvironmentVariable("ZELVO_SHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  return dir;
}

// Saves the window as <folder>/<name>.png, after settleMs for what is still
// moving. False only when a picture was asked for and could not be written.
inline bool keepShot(QQuickWindow& window, const QString& name, int settleMs = 0) {
  const QString dir = shotDir();
  if (dir.isEmpty()) return true;
  if (settleMs > 0) QTest::qWait(settleMs);
  return window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace zelvo::test
