#pragma once
// Kernels for the point-size and vertex-search tests: a kernel with its messages quiet,
// a scattered cloud of vertices in a vertex grid with split cells, and a located lattice
// mesh carrying sizes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel::point_size_test {

inline std::unique_ptr<Kernel> QuietKernel() {
  auto k = test::NewKernel();
  k->params.debug.Set(false);
  k->params.debugDeep.Set(false);
  return k;
}

// A tetrahedron on vertices 1..4, then `spread` vertices uniform over [0, 10]^3 and
// `cluster` vertices in [2, 2.3]^3 (so that the vertex grid splits those cells into
// child nodes), every `auxEvery`-th of them of kind 2. Every vertex counts as linked to
// a tetrahedron; the kernel box is [-0.5, 10.5]^3. The vertex grid is built.
inline void BuildVertexCloud(Kernel& k, int spread, int cluster, int auxEvery, unsigned seed) {
  test::AddVertex(k, 0, 0, 0);
  test::AddVertex(k, 1, 0, 0);
  test::AddVertex(k, 0, 1, 0);
  test::AddVertex(k, 0, 0, 1);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> wide(0.0, 10.0), narrow(2.0, 2.3);
  for (int i = 0; i < spread + cluster; ++i) {
    auto& d = i < spread ? wide : narrow;
    const double x = d(rng), y = d(rng), z = d(rng);
    test::AddVertex(k, x, y, z, auxEvery > 0 && i % auxEvery == 0 ? kKindAuxiliary : kKindVolume);
  }
  test::AddTetra(k, 1, 2, 3, 4);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.vertexTetra[v - 1] = 1;
  for (int a = 0; a < 3; ++a) {
    k.mesh.boxMin[a] = -0.5;
    k.mesh.boxMax[a] = 10.5;
  }
  ASSERT_EQ(KernelMesh::CreateVertexGrid(k), 0);
  ASSERT_GT(k.mesh.vertexGrid->nodeCount, 2) << "the cluster must split cells";
}

// The vertices the grid holds: linked, not of kind 2.
inline std::vector<int> GridVertices(const Kernel& k) {
  std::vector<int> out;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (k.mesh.vertexTetra[v - 1] != 0 && KernelMesh::VertexKind(k, v) != kKindAuxiliary) out.push_back(v);
  }
  return out;
}

// Neighbours, vertex -> tetra links and the marks the point location reads, and a
// metric array (one double per vertex on an isotropic kernel, six otherwise).
inline void PrepareForSizes(Kernel& k, int metricSize) {
  k.mesh.options.metricSize = metricSize;
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
}

}  // namespace kyt::kernel::point_size_test
