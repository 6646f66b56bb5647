#pragma once

#include <QList>
#include <QSize>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "zelvo/platform/webrtc.h"

namespace zelvo {

// What can be shared of this computer: screens and windows with a preview
// each. Ids are the capture's own: "screen:<n>" and "window:<id>" (the
// portal's single source is "portal:0").
class DesktopSourceLister {
 public:
  virtual ~DesktopSourceLister() = default;
  // Sources of the kinds asked for, in that order; throws when nothing can be read.
  virtual QCoro::Task<QList<platform::DesktopSource>> list(QList<platform::DesktopSourceKind> kinds,
                                                           QSize thumbnailSize) = 0;
};

// The stack's own list (tests, test sources, platforms without a lister here).
std::shared_ptr<DesktopSourceLister> platformDesktopSources(std::shared_ptr<platform::WebRtc> webRtc);
// Monitors and titled top-level windows of the X server; null without one.
std::shared_ptr<DesktopSourceLister> x11DesktopSources();
// One "Экран": the desktop portal lets the user choose when capture starts.
std::shared_ptr<DesktopSourceLister> portalDesktopSources();
#ifdef _WIN32
// Monitors and visible titled top-level windows.
std::shared_ptr<DesktopSourceLister> windowsDesktopSources();
#endif

// A picture scaled inside size (aspect kept) as PNG bytes; empty for none.
QByteArray thumbnailBytes(const QImage& picture, QSize size);

// The lister for this session: the stack's when it runs test sources,
// otherwise the platform's own (X11, portal, Windows), else the stack's.
extern const Provider<DesktopSourceLister> desktopSourceListerProvider;

}  // namespace zelvo
