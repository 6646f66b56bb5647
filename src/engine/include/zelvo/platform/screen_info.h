#pragma once

#include <QList>
#include <QRect>

namespace zelvo::platform {

struct ScreenDescription {
  QRect geometry;   // logical pixels, virtual-desktop coordinates
  QRect workArea;   // the part not covered by task bars and docks
  double scaleFactor = 1.0;
  bool primary = false;
  QRect physicalGeometry;  // the same two in physical screen pixels
  QRect physicalWorkArea;
};

class ScreenInfo {
 public:
  static constexpr const char* kServiceId = "zelvo.screen_info";
  virtual ~ScreenInfo() = default;

  virtual QList<ScreenDescription> screens() const = 0;
};

}  // namespace zelvo::platform
