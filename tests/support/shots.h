#pragma once

// Pictures of a window for a look, kept only when ZELVO_SHOT_DIR names a folder.
#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include "support/deadlines.h"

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

// Whether the window shows anything: a picture of one flat colour (or none)
// is a screen that did not draw.
inline bool drawsSomething(QQuickWindow& window) {
  const QImage image = window.grabWindow();
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

// A look at a screen: it must come to draw something (a page fading in
// starts as flat background), and it is kept as a picture (see keepShot)
// when pictures are asked for.
inline bool look(QQuickWindow& window, const QString& name, int settleMs = 0) {
  return QTest::qWaitFor([&window] { return drawsSomething(window); }, test::deadline(5000)) && keepShot(window, name, settleMs);
}

}  // namespace zelvo::test
