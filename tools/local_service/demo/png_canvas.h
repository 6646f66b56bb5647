#pragma once

#include <QByteArray>
#include <functional>

namespace local_service {

// Small generated pictures for the demo media. The service links no image
// library, so it writes the PNG itself: 8-bit RGB, no interlace.
// pixel(x, y) answers 0xRRGGBB.
QByteArray encodePng(int width, int height, const std::function<quint32(int x, int y)>& pixel);
// The same with transparency: pixel(x, y) answers 0xAARRGGBB.
QByteArray encodePngWithAlpha(int width, int height, const std::function<quint32(int x, int y)>& pixel);

// A vertical blend from top to bottom, with an optional light disc on it.
QByteArray gradientPng(int width, int height, quint32 top, quint32 bottom, bool disc = false);

}  // namespace local_service
