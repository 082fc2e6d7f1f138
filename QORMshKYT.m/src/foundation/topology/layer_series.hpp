#pragma once
// The height of a stack of geometric boundary layers, in units of its first layer: what
// the layer heights, the room measure and the proximity sizes size their searches by.
#include <cmath>

namespace kyt::kernel {

// Growth ratios this close to 1 take the limit of the series (r = 1 is a valid ratio).
inline constexpr double kLayerRatioNearOneLow = 0.999999;
inline constexpr double kLayerRatioNearOneHigh = 1.000001;

// 1 + r + ... + r^(n-1) = (1 - r^n) / (1 - r); n for a ratio within the band around 1.
inline double LayerSeriesSum(double r, int n) {
  if (kLayerRatioNearOneLow <= r && r <= kLayerRatioNearOneHigh) return n;
  return (1.0 - std::pow(r, n)) / (1.0 - r);
}

}  // namespace kyt::kernel
