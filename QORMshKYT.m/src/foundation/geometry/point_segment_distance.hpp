#pragma once
// The point-to-segment distance under the name the recovery, boundary-layer and morphing
// steps call it by: the kernel mesh's routine, unchanged.
#include "foundation/geometry/mesh_geometry_ops.hpp"

namespace kyt::kernel {

// Squared distance from p to segment [a, b]; the nearest point is clamped to the segment.
// `t` (when not null) receives the unclamped line parameter (p - a) . (b - a) / |b - a|^2,
// below 0 or above 1 when the nearest point is an end, 0 when a = b; `closest` (when not
// null) the nearest point.
inline double PointSegmentDistance(const double* p, const double* a, const double* b, double* t = nullptr,
                                   double* closest = nullptr) {
  return KernelMesh::PointSegmentSquaredDistance(p, a, b, t, closest);
}

}  // namespace kyt::kernel
