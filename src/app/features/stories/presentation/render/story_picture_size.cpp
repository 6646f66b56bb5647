/*
 * Fits a story picture into the page's pixels before decoding it, so a large source is reduced by
 * the reader.
 */
#include "features/stories/presentation/render/story_picture_size.h"

#include <QImageReader>
#include <algorithm>

namespace zelvo {

QSize storyPictureDecodeSize(const QSize& source, const QSize& page) {
  if (source.isEmpty() || page.isEmpty()) return source;
  if (source.width() <= page.width() && source.height() <= page.height()) return source;
  // A 10000x2 source in a 1080x1920 page scales to 1080x0; expandedTo keeps the height at 1.
  return source.scaled(page, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage decodeStoryPicture(QIODevice* device, const QSize& page) {
  QImageReader reader(device);
  reader.setAutoTransform(true);
  const QSize source = reader.size();
  if (source.isValid()) reader.setScaledSize(storyPictureDecodeSize(source, page));
  return reader.read();
}

}  // namespace zelvo
