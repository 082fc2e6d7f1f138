#pragma once
// Small rules the plain edge and triangle enforcements share: which vertices may move,
// the crossing marks of input entities, how many random-move rounds a repair runs, the
// surface kind given to a Steiner vertex and the shell build of one edge.
#include <cmath>
#include <cstdint>

#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/recovery_params.hpp"

namespace kyt::surface::Insertion {

// Surface vertices are never moved or collapsed; every other kind is free.
inline bool IsFreeVertex(const kernel::Kernel& k, int v) {
  return kernel::KernelMesh::VertexKind(k, v) != kernel::kKindSurface;
}

// Makes v a surface vertex (kind 3), its other flag bits kept.
inline void MakeSurfaceVertex(kernel::Kernel& k, int v) {
  std::uint8_t& flags = VertexFlags(k.mesh, v);
  flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kernel::kKindSurface);
}

// The shell of (u, w) built afresh in `shell` (Reset first), from the tetrahedron `seed`
// (0: looked up from u). built = 1 when the edge has a shell.
inline int BuildShellOf(kernel::ShellSwapper& shell, int u, int w, int seed, int* built) {
  shell.Reset();
  shell.a = u;
  shell.b = w;
  shell.seedTetra = seed;
  return shell.BuildShell(built);
}

// Marks input edge e (triangle t) as crossing another input entity; the kernel's counter
// grows only when the mark was not set yet, so each entity counts once.
inline void MarkIntersectingEdge(kernel::Kernel& k, int e) {
  std::uint8_t& flags = EdgeFlags(k.mesh, e);
  if ((flags & kernel::kEdgeIntersecting) != 0) return;
  flags |= kernel::kEdgeIntersecting;
  ++k.mesh.intersectingEdgeCount;
}
inline void MarkIntersectingTriangle(kernel::Kernel& k, int t) {
  std::uint8_t& flags = TriangleFlags(k.mesh, t);
  if ((flags & kernel::kTriangleIntersecting) != 0) return;
  flags |= kernel::kTriangleIntersecting;
  ++k.mesh.intersectingTriangleCount;
}

// Whether the current recovery pass has marked input entities crossing each other (each
// pass starts the counts at 0): the surface intersects itself.
inline bool SurfaceIntersects(const kernel::Kernel& k) {
  return k.mesh.intersectingEdgeCount > 0 || k.mesh.intersectingTriangleCount > 0;
}

// With either flag set, an enforcement stops at the first crossing of two input entities.
inline bool IntersectionsTolerated(const RecoveryParams& p) {
  return p.intersectionsTolerated != 0 || p.resilientRound != 0;
}

// How many random-move rounds run: ceil(r) rounds when an acceptance test with
// probability r passes (always from 1 up), none for r <= 0.
inline int RandomMoveRounds(kernel::Kernel& k, double r) {
  if (!(r > 0.0) || !kernel::KernelMesh::RandomAccept(k, r)) return 0;
  return static_cast<int>(std::ceil(r));
}

// The weight of a random move: a normal draw of mean 0.75, kept inside (0, 1).
inline double ClampedMoveWeight(double w) {
  if (w >= 1.0) return 0.999999;
  if (w <= 0.0) return 1e-6;
  return w;
}

}  // namespace kyt::surface::Insertion
