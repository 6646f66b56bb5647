#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

namespace zelvo {

// The size a story's picture is decoded at: fitted inside the page's pixels
// (never enlarged), as the page's image view asks for it.
QSize storyPictureDecodeSize(const QSize& source, const QSize& page);

// Decodes at that size; JPEG scales while it decodes instead of reading the
// whole picture first. Null when the data is not a picture.
QImage decodeStoryPicture(QIODevice* device, const QSize& page);

}  // namespace zelvo
