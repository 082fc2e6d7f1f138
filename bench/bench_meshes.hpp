#pragma once
// Mesh builders shared by the benchmark programs (which do not link the test support
// library): kernels with debug checks off, lattice vertices with seeded jitter, the Kuhn
// split of a lattice of cubes, and the derived arrays the local operators read.
#include <memory>
#include <random>
#include <utility>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"

namespace kyt::bench {

// A kernel with debug and deep debug checks off, as a production run would have them.
inline std::unique_ptr<kernel::Kernel> NewQuietKernel() {
  auto k = std::make_unique<kernel::Kernel>();
  k->params.debug.Set(false);
  k->params.debugDeep.Set(false);
  return k;
}

// Appends a vertex of `kind` at (x, y, z); returns its id.
inline int AddVertex(kernel::Kernel& k, double x, double y, double z, int kind = kernel::kKindVolume) {
  const int v = kernel::KernelMesh::AppendVertex(k, kind);
  double* p = VertexPoint(k.mesh, v);
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return v;
}

// The (cubes + 1)^3 points of the lattice over [0, cubes]^3, x fastest, so that point
// (i, j, l) gets id 1 + i + (cubes + 1) * (j + (cubes + 1) * l) on an empty kernel.
// Interior points get `interiorKind` and are moved by up to `jitter` per axis (drawn x,
// y, z from a generator seeded with `seed`); boundary points get `boundaryKind`.
inline void AddLatticeVertices(kernel::Kernel& k, int cubes, double jitter, unsigned seed, int interiorKind,
                               int boundaryKind) {
  const int m = cubes + 1;
  kernel::KernelMesh::ReserveVertices(k, m * m * m);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> offset(-jitter, jitter);
  for (int l = 0; l < m; ++l) {
    for (int j = 0; j < m; ++j) {
      for (int i = 0; i < m; ++i) {
        const bool inner = i > 0 && j > 0 && l > 0 && i < cubes && j < cubes && l < cubes;
        const double x = i + (inner ? offset(rng) : 0.0);
        const double y = j + (inner ? offset(rng) : 0.0);
        const double z = l + (inner ? offset(rng) : 0.0);
        AddVertex(k, x, y, z, inner ? interiorKind : boundaryKind);
      }
    }
  }
}

// Appends the six tetrahedra around the main diagonal of every cube of the lattice (a
// conforming Kuhn triangulation); `id(i, j, l)` names the vertex at point (i, j, l).
// With `orientPositive` each tetrahedron is stored positive, else in path order.
template <class Id>
void AppendKuhnTetras(kernel::Kernel& k, int cubes, Id id, bool orientPositive) {
  static const int kPaths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  kernel::KernelMesh::ReserveTetrahedra(k, 6 * cubes * cubes * cubes);
  for (int l = 0; l < cubes; ++l) {
    for (int j = 0; j < cubes; ++j) {
      for (int i = 0; i < cubes; ++i) {
        for (const auto& path : kPaths) {
          int p[3] = {i, j, l};
          int ids[4] = {id(i, j, l), 0, 0, 0};
          for (int s = 0; s < 3; ++s) {
            ++p[path[s]];
            ids[s + 1] = id(p[0], p[1], p[2]);
          }
          const kernel::MeshStore& m = k.mesh;
          if (orientPositive && kernel::OrientedVolume(VertexPoint(m, ids[0]), VertexPoint(m, ids[1]),
                                                       VertexPoint(m, ids[2]), VertexPoint(m, ids[3])) < 0) {
            std::swap(ids[2], ids[3]);
          }
          const int t = kernel::KernelMesh::NewTetra(k);
          for (int s = 0; s < 4; ++s) TetraVertices(k.mesh, t)[s] = ids[s];
        }
      }
    }
  }
}

// Default measure functions, tetra neighbours, vertex links, incident counts, marks and
// emptied volume and quality caches; the first non-zero code, else 0.
inline int PrepareOperatorArrays(kernel::Kernel& k) {
  using kernel::MeshStore;
  namespace KernelMesh = kernel::KernelMesh;
  KernelMesh::UseDefaultMeasures(k);
  int code = KernelMesh::BuildTetraNeighbours(k);
  if (code == 0) code = KernelMesh::BuildVertexToTetra(k);
  if (code == 0) code = KernelMesh::BuildVertexTetraCounts(k);
  if (code == 0) code = KernelMesh::RequestVertexMarks(k);
  if (code == 0) code = KernelMesh::RequestTetraMarks(k);
  if (code == 0) code = KernelMesh::ResetTetraVolumeCache(k);
  if (code == 0) code = KernelMesh::ResetTetraQualityCache(k);
  return code;
}

}  // namespace kyt::bench
