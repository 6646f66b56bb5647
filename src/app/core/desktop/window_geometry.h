#pragma once

// Window placement arithmetic in physical screen pixels. Plain C++ without Qt,
// so the Windows build of the Win32 placement and its tests share it.
#include <optional>
#include <vector>

#include "zelvo/platform/physical_rect.h"

namespace zelvo::desktop {

using PxRect = platform::PhysicalRect;

// The stored "window_bounds": the outer rectangle as left, top, width, height.
struct SavedBounds {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool operator==(const SavedBounds&) const = default;
};

inline constexpr int kMinRestoredWidth = 200;
inline constexpr int kSizeTolerance = 4;
inline constexpr int kMinCenteredSide = 480;
inline constexpr double kMaxCenteredShare = 0.8;
inline constexpr int kFallbackWidth = 1100;
inline constexpr int kFallbackHeight = 760;
inline constexpr int kMinSavedSide = 100;

// Nearest integer, halves away from zero.
int roundHalfAway(double value);

// The four edges, each rounded on its own.
PxRect roundedEdges(const SavedBounds& bounds);

// x, y, width and height rounded on their own (the placement target).
PxRect roundedPlacement(const SavedBounds& bounds);

SavedBounds toSaved(const PxRect& rect);

// Whether a rectangle of this size was placed as asked, give or take the tolerance.
bool sizeAccepted(const PxRect& actual, int width, int height);

// The window centred on the work area: its size clamped between 480 px and 80 %
// of the work area (the fallback size when it is unknown). Where 80 % is less
// than 480 px the window gets 480 px, but never more than the work area.
PxRect centeredOn(const PxRect& workArea, std::optional<PxRect> window);

// How much of the rectangle the work areas cover, from 0 to 1.
double coveredShare(const PxRect& rect, const std::vector<PxRect>& workAreas);

// A rectangle that lies mostly outside every work area, moved (and shrunk when
// it does not fit) into the work area it overlaps most, else the nearest one.
// Nothing when it is mostly visible already or there is no work area.
std::optional<PxRect> keptInside(const PxRect& rect, const std::vector<PxRect>& workAreas);

}  // namespace zelvo::desktop
