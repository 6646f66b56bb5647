#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace zelvo {

// A picture's bytes decoded straight to the width it is shown at (the JPEG
// decoder then skips most of its work), never larger than stored, turned
// upright by its EXIF orientation, premultiplied. Null when the bytes are no
// picture. Any thread.
QImage decodeScaledImage(const QByteArray& bytes, int width);
// The same in the format the decoder gave (alpha kept as stored).
QImage decodeScaledImageAsStored(const QByteArray& bytes, int width);

// The size of `full` fitted to `width` with its aspect kept; `full` itself
// when it is not wider or no width is asked.
QSize scaledToWidth(QSize full, int width);

}  // namespace zelvo
