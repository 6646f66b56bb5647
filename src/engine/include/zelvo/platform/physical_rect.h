#pragma once

namespace zelvo::platform {

// A rectangle in physical screen pixels, edges as Win32 has them: right and
// bottom lie just outside it. Plain C++, so Win32 units without Qt share it.
struct PhysicalRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const PhysicalRect&) const = default;

  static PhysicalRect fromSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
};

}  // namespace zelvo::platform
