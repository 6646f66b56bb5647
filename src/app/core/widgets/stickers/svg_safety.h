#pragma once

#include <QByteArray>

namespace zelvo {

// Sticker texts come from other users. Before any of it reaches QtSvg we make
// sure it cannot make the renderer read files, expand entities, recurse
// without end or multiply its work through <use> chains.
struct SvgLimits {
  qsizetype maxBytes = 2 * 1024 * 1024;
  int maxDepth = 256;
  // Elements drawn once every reference is expanded.
  qint64 maxExpandedElements = 100'000;
  int maxReferenceChain = 32;
};

// True when the UTF-8 text is well-formed and within the limits: no entity
// declarations, no processing instructions (QtSvg reads local style sheets
// named in xml-stylesheet), no href other than a "#id" reference or, on an
// image, inline raster data.
bool isSafeSvg(const QByteArray& utf8, const SvgLimits& limits = {});

}  // namespace zelvo
