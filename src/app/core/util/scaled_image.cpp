#include "core/util/scaled_image.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvo {

QSize scaledToWidth(QSize full, int width) {
  if (!full.isValid() || width <= 0 || full.width() <= width) return full;
  return {width, std::max(1, int(std::lround(double(full.height()) * width / full.width())))};
}

QImage decodeScaledImageAsStored(const QByteArray& bytes, int width) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // The decoder scales the stored picture and turns it afterwards: a photo
  // stored on its side (most portrait shots) is fitted by its shown width.
  const QSize stored = reader.size();
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  QSize size = scaledToWidth(turned ? stored.transposed() : stored, width);
  if (turned) size.transpose();
  if (size.isValid() && size != stored) reader.setScaledSize(size);
  return reader.read();
}

QImage decodeScaledImage(const QByteArray& bytes, int width) {
  QImage image = decodeScaledImageAsStored(bytes, width);
  // In place where the depth allows (a JPEG decodes to RGB32): no second buffer.
  if (!image.isNull()) image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

}  // namespace zelvo
