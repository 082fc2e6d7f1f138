#pragma once
// The small measures and fixed operator settings of the conformity stages, which build
// pyramids on quadrangles: the signed shape of a pyramid, the shortest side of a
// quadrangle, a comparison of vertex sets, and the option records they hand to the
// cavity, shell and ball operators.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "volume/complexes/complex_work.hpp"

namespace kyt::volume {

// The shape of the pyramid over the quadrangle p0 p1 p2 p3 (cycle order) with apex a, in
// [-1, 1]: the smallest volume of the four corner tetrahedra against the sum of the eight
// squared edges, scaled to about 1 for a regular pyramid. Positive only when every corner
// tetrahedron is positive, that is, the apex lies on the side from which the cycle turns
// counter-clockwise; 0 for an apex in the quadrangle's plane or a degenerate pyramid.
inline double PyramidQuality(const double* p0, const double* p1, const double* p2, const double* p3, const double* a) {
  const auto squared = [](const double* x, const double* y) {
    const double d[3] = {y[0] - x[0], y[1] - x[1], y[2] - x[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  };
  const double s = squared(p0, p1) + squared(p1, p2) + squared(p2, p3) + squared(p3, p0) + squared(p0, a) +
                   squared(p1, a) + squared(p2, a) + squared(p3, a);
  const double v = std::min({kernel::OrientedVolume(p0, p1, p3, a), kernel::OrientedVolume(p1, p2, p3, a),
                             kernel::OrientedVolume(p3, p0, p2, a), kernel::OrientedVolume(p0, p1, p2, a)}) /
                   6.0;
  const double s15 = s > 0.0 ? std::pow(s, 1.5) : 0.0;
  if (!(s > 0.0) || !(s15 > 0.0)) return 0.0;
  return std::clamp(187.35294757360376 * v / s15, -1.0, 1.0);
}

// The length of the quadrangle's shortest side.
inline double ShortestQuadSide(const double* p0, const double* p1, const double* p2, const double* p3) {
  const auto length = [](const double* x, const double* y) { return std::hypot(y[0] - x[0], y[1] - x[1], y[2] - x[2]); };
  return std::min({length(p0, p1), length(p1, p2), length(p2, p3), length(p3, p0)});
}

// Both lists hold the same number of ids and each id of either occurs in the other; an
// absent list is an empty one.
inline bool SameVertexSet(const kernel::IntList* a, const kernel::IntList* b) {
  const int na = a != nullptr ? a->count : 0;
  const int nb = b != nullptr ? b->count : 0;
  if (na != nb) return false;
  const auto holds = [](const kernel::IntList* list, int v) {
    for (int i = 1; i <= list->count; ++i) {
      if (kernel::IntList::At(list, i) == v) return true;
    }
    return false;
  };
  for (int i = 1; i <= na; ++i) {
    if (!holds(b, kernel::IntList::At(a, i)) || !holds(a, kernel::IntList::At(b, i))) return false;
  }
  return true;
}

// --- the operator settings of the conformity stages
// Option word of their cavity builds; bit 0 is added where a stage asks for it.
inline constexpr std::uint32_t kConformityCavityBits = 0x303F8;

// Cavity: volume floor 1e-8, growth below quality 0.001, no limit on removals and
// additions. `seedOnly` 1 keeps the cavity to the given seed tetrahedra (a first try with
// a seed list), 0 lets it grow (a retry).
inline kernel::BallOperatorCriteria ConformityCavityOptions(int seedOnly, bool bit0 = false) {
  return kernel::BallOperatorCriteria{.minVolume = 1e-8,
                                      .growthQualityBound = 0.001,
                                      .maxCavitySize = seedOnly,
                                      .unused10 = INT_MAX,
                                      .maxRemovals = INT_MAX,
                                      .maxAdditions = INT_MAX,
                                      .options = kConformityCavityBits | (bit0 ? 0x1u : 0u)};
}
// Shell swaps of the face and pyramid repairs: any valid re-triangulation.
inline kernel::ShellSwapOptions ConformityShellOptions() { return ComplexShellOptions(0.0, 0.0, kComplexShellBits); }
// Shell swaps of the optimize stage: improvement by 1 %, shells of quality 0.5 left alone.
inline kernel::ShellSwapOptions ConformityOptimizeShellOptions() {
  return ComplexShellOptions(1.01, 0.5, kComplexShellBits);
}
// Ball operators: those of the complex insertion engine.
inline kernel::BallOperatorCriteria ConformityBallOptions() { return ComplexBallOptions(); }

}  // namespace kyt::volume
