#pragma once
// Small helpers shared by the ball operators' translation units.
#include <cstdint>
#include <limits>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel::balls {


inline void ClearUntouched(Kernel& k, int v) { VertexFlags(k.mesh, v) &= static_cast<std::uint8_t>(~kVertexUntouched); }

// The volume complex of t, 0 for none or without complexes.
inline int ComplexOf(const Kernel& k, int t) { return KernelMesh::HasComplexes(k) ? KernelMesh::GetTetraComplex(k, t) : 0; }

// The ball's cached quality of t: a complex tetrahedron answers with its complex.
inline double BallTetraQuality(Kernel& k, int t) {
  const int c = ComplexOf(k, t);
  if (c != 0) return KernelMesh::GetComplexQuality(k, c);
  return KernelMesh::CachedTetraQualityFromVertices(k, t);
}

// Largest violation of the squared-length window [lower, upper] by the distances from
// point p to the listed vertices (0 when none violates it).
inline double EdgeLengthViolation(const Kernel& k, const double* p, const IntList* vertices, double lower,
                                  double upper) {
  double worst = 0.0;
  for (int i = 1; i <= vertices->count; ++i) {
    const double* q = VertexPoint(k.mesh, IntList::At(vertices, i));
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    const double d = dx * dx + dy * dy + dz * dz;
    if (d < lower && lower - d > worst) worst = lower - d;
    if (d > upper && d - upper > worst) worst = d - upper;
  }
  return worst;
}

// The kernel's squared edge-length window as the option bits select it.
inline void EdgeLengthWindow(const Kernel& k, bool useUpper, bool useLower, double* lower, double* upper) {
  const double u = k.mesh.options.volumeMaxEdgeLength2;
  const double l = k.mesh.options.volumeMinEdgeLength2;
  *upper = useUpper && u > 0.0 ? u : std::numeric_limits<double>::infinity();
  *lower = useLower && l > 0.0 ? l : 0.0;
}

}  // namespace kyt::kernel::balls
