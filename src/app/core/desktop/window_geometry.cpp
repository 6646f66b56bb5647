#include "core/desktop/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo::desktop {

int roundHalfAway(double value) { return int(std::lround(value)); }

PxRect roundedEdges(const SavedBounds& b) {
  return {roundHalfAway(b.left), roundHalfAway(b.top), roundHalfAway(b.left + b.width),
          roundHalfAway(b.top + b.height)};
}

PxRect roundedPlacement(const SavedBounds& b) {
  return PxRect::fromSize(roundHalfAway(b.left), roundHalfAway(b.top), roundHalfAway(b.width),
                          roundHalfAway(b.height));
}

SavedBounds toSaved(const PxRect& r) { return {double(r.left), double(r.top), double(r.width()), double(r.height())}; }

bool sizeAccepted(const PxRect& actual, int width, int height) {
  return std::abs(actual.width() - width) <= kSizeTolerance && std::abs(actual.height() - height) <= kSizeTolerance;
}

namespace {

int clampedSide(int start, int workSide) {
  const int upper = roundHalfAway(kMaxCenteredShare * workSide);
  if (upper < kMinCenteredSide) return std::max(0, std::min(kMinCenteredSide, workSide));
  return std::clamp(start, kMinCenteredSide, upper);
}

long long overlapArea(const PxRect& a, const PxRect& b) {
  const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

long long gapSquared(const PxRect& a, const PxRect& b) {
  const long long dx = std::max({0, b.left - a.right, a.left - b.right});
  const long long dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

PxRect centeredOn(const PxRect& work, std::optional<PxRect> window) {
  const int startW = window ? window->width() : kFallbackWidth;
  const int startH = window ? window->height() : kFallbackHeight;
  const int w = clampedSide(startW, work.width());
  const int h = clampedSide(startH, work.height());
  // Integer division drops the fraction, as the halves should.
  const int x = work.left + (work.width() - w) / 2;
  const int y = work.top + (work.height() - h) / 2;
  return PxRect::fromSize(x, y, w, h);
}

double coveredShare(const PxRect& rect, const std::vector<PxRect>& workAreas) {
  const long long area = (long long)rect.width() * rect.height();
  if (area <= 0) return 0;
  long long covered = 0;
  for (const PxRect& w : workAreas) covered += overlapArea(rect, w);  // work areas do not overlap
  return std::min(1.0, double(covered) / double(area));
}

std::optional<PxRect> keptInside(const PxRect& rect, const std::vector<PxRect>& workAreas) {
  if (workAreas.empty() || coveredShare(rect, workAreas) >= 0.5) return std::nullopt;
  const PxRect* best = nullptr;
  long long bestOverlap = 0;
  long long bestGap = std::numeric_limits<long long>::max();
  for (const PxRect& w : workAreas) {
    const long long overlap = overlapArea(rect, w);
    const long long gap = gapSquared(rect, w);
    if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && gap < bestGap)) {
      best = &w;
      bestOverlap = overlap;
      bestGap = gap;
    }
  }
  const PxRect& w = *best;
  const int width = std::min(rect.width(), w.width());
  const int height = std::min(rect.height(), w.height());
  const int x = std::clamp(rect.left, w.left, w.right - width);
  const int y = std::clamp(rect.top, w.top, w.bottom - height);
  return PxRect::fromSize(x, y, width, height);
}

}  // namespace zelvo::desktop
