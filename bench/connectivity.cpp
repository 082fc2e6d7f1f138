// Throughput of the kernel's connectivity tables on a lattice surface of 2 x 300^2
// triangles: building the edge and triangle hashes (with the implicit side edges),
// lookups of stored and absent keys, triangle churn with the edge -> triangle lists kept
// current, and the neighbours of a tetrahedral lattice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "bench_meshes.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;

constexpr int kSide = 301;  // vertices per lattice row

int Id(int i, int j) { return i * kSide + j + 1; }

// Surface vertices on the lattice and its triangles, not yet hashed.
std::unique_ptr<Kernel> MakeSurface() {
  auto k = kyt::bench::NewQuietKernel();
  k->params.verbose.Set(0);
  KernelMesh::ReserveVertices(*k, kSide * kSide);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const int v = KernelMesh::AppendVertex(*k, kyt::kernel::kKindSurface);
      double* p = VertexPoint(k->mesh, v);
      p[0] = i;
      p[1] = j;
      p[2] = 0;
    }
  }
  KernelMesh::ReserveFaces(*k, 2 * (kSide - 1) * (kSide - 1));
  for (int i = 0; i + 1 < kSide; ++i) {
    for (int j = 0; j + 1 < kSide; ++j) {
      const int quads[2][3] = {{Id(i, j), Id(i + 1, j), Id(i + 1, j + 1)}, {Id(i, j), Id(i + 1, j + 1), Id(i, j + 1)}};
      for (const auto& q : quads) {
        const int t = KernelMesh::AppendTriangle(*k);
        std::copy(q, q + 3, TriangleVertices(k->mesh, t));
      }
    }
  }
  return k;
}

void BM_BuildEdgeFaceHashes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto k = MakeSurface();
    state.ResumeTiming();
    KernelMesh::BuildEdgeFaceHashes(*k);
    benchmark::DoNotOptimize(k->mesh.edgeCount);
  }
}
BENCHMARK(BM_BuildEdgeFaceHashes)->Unit(benchmark::kMillisecond);

void BM_FindEdgeAndTriangle(benchmark::State& state) {
  auto k = MakeSurface();
  KernelMesh::BuildEdgeFaceHashes(*k);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(0, kSide - 2);
  for (auto _ : state) {
    const int i = cell(rng), j = cell(rng);
    benchmark::DoNotOptimize(KernelMesh::FindEdgeByIds(*k, Id(i + 1, j + 1), Id(i, j)));
    benchmark::DoNotOptimize(KernelMesh::FindEdgeByIds(*k, Id(i, j + 1), Id(i + 1, j)));  // absent
    const int triple[3] = {Id(i, j + 1), Id(i, j), Id(i + 1, j + 1)};
    benchmark::DoNotOptimize(KernelMesh::FindTriangle(*k, triple));
  }
}
BENCHMARK(BM_FindEdgeAndTriangle);

// One creation and one removal per iteration, with the hashes, the vertex -> edge and the
// edge -> triangle lists all kept current; the free lists recycle the entries.
void BM_TriangleChurn(benchmark::State& state) {
  auto k = MakeSurface();
  KernelMesh::BuildEdgeFaceHashes(*k);
  KernelMesh::BuildVertexEdgeLists(*k);
  KernelMesh::BuildEdgeTriangleLists(*k);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> cell(0, kSide - 2);
  for (auto _ : state) {
    const int i = cell(rng), j = cell(rng);
    int t = KernelMesh::FindTriangleOfSurfaceVertices(*k, Id(i, j), Id(i + 1, j), Id(i + 1, j + 1));
    if (t != 0) {
      KernelMesh::RemoveTriangle(*k, t);
    } else {
      KernelMesh::NewTriangleFromIds(*k, Id(i, j), Id(i + 1, j), Id(i + 1, j + 1), &t);
    }
  }
}
BENCHMARK(BM_TriangleChurn);

// Six tetrahedra per lattice cube over 40^3 cubes.
void BM_FillTetraNeighbours(benchmark::State& state) {
  constexpr int n = 41;
  auto k = std::make_unique<Kernel>();
  auto id = [](int i, int j, int l) { return (i * n + j) * n + l + 1; };
  KernelMesh::ReserveVertices(*k, n * n * n);
  for (int v = 0; v < n * n * n; ++v) KernelMesh::AppendVertex(*k, kyt::kernel::kKindVolume);
  kyt::bench::AppendKuhnTetras(*k, n - 1, id, false);
  KernelMesh::BuildTetraNeighbours(*k);
  for (auto _ : state) benchmark::DoNotOptimize(KernelMesh::FillTetraNeighbours(*k));
}
BENCHMARK(BM_FillTetraNeighbours)->Unit(benchmark::kMillisecond);

}  // namespace
