// Compression of a 30 x 30 x 30 lattice of cubes (162000 tetrahedra) in which half of
// the slots are holes: every other tetrahedron freed, and a removed vertex after every
// lattice vertex. The mesh is rebuilt outside the timed region for each iteration.
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/kernel/single_kernel.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::KernelMesh;

constexpr int kCubes = 30;

int AddPoint(Kernel& k, double x, double y, double z) {
  const int v = KernelMesh::AppendVertex(k, kyt::kernel::kKindVolume);
  double* p = k.mesh.coordinates + 3 * (v - 1);
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return v;
}

std::unique_ptr<Kernel> HoledLattice(bool neighbours) {
  auto k = std::make_unique<Kernel>();
  k->params.debug.Set(false);
  k->params.debugDeep.Set(false);
  const int n = kCubes, m = n + 1;
  KernelMesh::ReserveVertices(*k, 2 * m * m * m);
  KernelMesh::ReserveTetrahedra(*k, 6 * n * n * n);
  for (int l = 0; l <= n; ++l) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        AddPoint(*k, i, j, l);
        const int removed = AddPoint(*k, i + 0.5, j, l);
        k->mesh.vertexFlags[removed - 1] |= kyt::kernel::kVertexDeleted;
        ++k->mesh.deletedVertexCount;
      }
    }
  }
  auto id = [m](int i, int j, int l) { return 1 + 2 * (i + m * (j + m * l)); };
  static const int kPaths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int l = 0; l < n; ++l) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        for (const auto& path : kPaths) {
          int p[3] = {i, j, l};
          const int t = KernelMesh::NewTetra(*k);
          int* tv = k->mesh.tetraVertices + 4 * (t - 1);
          tv[0] = id(p[0], p[1], p[2]);
          for (int s = 0; s < 3; ++s) {
            ++p[path[s]];
            tv[s + 1] = id(p[0], p[1], p[2]);
          }
        }
      }
    }
  }
  if (neighbours) KernelMesh::BuildTetraNeighbours(*k);
  for (int t = 2; t <= k->mesh.tetraCount; t += 2) {
    k->mesh.tetraVertices[4 * (t - 1)] = 0;
    ++k->mesh.deletedTetraCount;
  }
  if (neighbours) KernelMesh::FillTetraNeighbours(*k);
  KernelMesh::BuildVertexToTetra(*k);
  return k;
}

void BM_CompressTetrahedra(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto k = HoledLattice(state.range(0) != 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(KernelMesh::CompressTetrahedra(*k));
    state.PauseTiming();
    k.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 6L * kCubes * kCubes * kCubes);
}
BENCHMARK(BM_CompressTetrahedra)->Arg(0)->Arg(1)->ArgName("neighbours")->Unit(benchmark::kMillisecond);

void BM_CompressVertices(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto k = HoledLattice(false);
    state.ResumeTiming();
    benchmark::DoNotOptimize(KernelMesh::CompressVertices(*k));
    state.PauseTiming();
    k.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2L * (kCubes + 1) * (kCubes + 1) * (kCubes + 1));
}
BENCHMARK(BM_CompressVertices)->Unit(benchmark::kMillisecond);

}  // namespace
