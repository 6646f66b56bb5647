/*
 * Computes eased values from linear animation progress, without keeping any state.
 */
#include "core/theme/motion.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// A cubic Bézier from (0, 0) to (1, 1) through (a, b) and (c, d), evaluated
// for x by bisection to within 0.001.
double cubicBezier(double a, double b, double c, double d, double t) {
  auto at = [](double p1, double p2, double m) {
    return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
  };
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  double lo = 0, hi = 1;
  // x rises with m for the control points used here, so halving closes in on t. For easeOut(0.5),
  // mid 0.5 gives x = 0.3425, so lo becomes 0.5; mid 0.75 gives about 0.667, so hi becomes 0.75.
  while (true) {
    const double mid = (lo + hi) / 2;
    const double x = at(a, c, mid);
    if (std::abs(t - x) < 0.001) return at(b, d, mid);
    if (x < t) lo = mid;
    else hi = mid;
  }
}

}  // namespace

double Motion::easeOutCubic(double t) {
  t = std::clamp(t, 0.0, 1.0);
  const double u = 1 - t;
  return 1 - u * u * u;
}

double Motion::easeInCubic(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * t;
}

double Motion::easeOut(double t) { return cubicBezier(0.0, 0.0, 0.58, 1.0, t); }

double Motion::popoverOpacity(double t, bool closing) {
  t = std::clamp(t, 0.0, 1.0);
  if (closing) return easeOut(t);
  // Fully opaque from t = 0.4 on; t = 0.2 gives 0.5.
  return std::min(1.0, t / 0.4);
}

double Motion::popoverScale(double t, bool closing) {
  if (closing) return 1.0;
  return 0.96 + 0.04 * easeOutCubic(t);
}

double Motion::typingLift(int index, double v) {
  double p = std::fmod(v - 0.15 * index, 1.0);
  // fmod keeps the sign: dot 2 at v = 0.1 gives -0.2, wrapped to 0.8, which is in the resting
  // half.
  if (p < 0) p += 1.0;
  if (p > 0.5) return 0;
  const double b = std::abs(p / 0.5 - 0.5);
  // Peaks at p = 0.25, where b is 0 and the lift is 3.6 px.
  return 4.0 * easeOut(1 - 2 * b) * 0.9;
}

}  // namespace zelvo
