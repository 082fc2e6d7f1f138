// Compression of a 30 x 30 x 30 lattice of cubes (162000 tetrahedra) in which half of
// the slots are holes: every other tetrahedron freed, and a removed vertex after every
// lattice vertex. The mesh is rebuilt outside the timed region for each iteration.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_meshes.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;

constexpr int kCubes = 30;

std::unique_ptr<Kernel> HoledLattice(bool neighbours) {
  auto k = kyt::bench::NewQuietKernel();
  const int n = kCubes, m = n + 1;
  // Two vertices per lattice point, the kept one and the removed one: 2 * 31^3 = 59582.
  KernelMesh::ReserveVertices(*k, 2 * m * m * m);
  for (int l = 0; l <= n; ++l) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        kyt::bench::AddVertex(*k, i, j, l);
        const int removed = kyt::bench::AddVertex(*k, i + 0.5, j, l);
        // The flag is set directly on the mesh, so the deleted count has to be raised by hand to
        // match it.
        VertexFlags(k->mesh, removed) |= kyt::kernel::kVertexDeleted;
        ++k->mesh.deletedVertexCount;
      }
    }
  }
  // Kept vertices hold the odd ids, since a removed one follows each: (0, 0, 0) gives 1, (1, 0, 0)
  // gives 3 and (0, 1, 0) gives 63.
  auto id = [m](int i, int j, int l) { return 1 + 2 * (i + m * (j + m * l)); };
  kyt::bench::AppendKuhnTetras(*k, n, id, false);
  if (neighbours) KernelMesh::BuildTetraNeighbours(*k);
  // Ids start at 1, so this frees the even ones, 81000 of 162000; a first vertex of 0 marks the
  // slot as free.
  for (int t = 2; t <= k->mesh.tetraCount; t += 2) {
    TetraVertices(k->mesh, t)[0] = 0;
    ++k->mesh.deletedTetraCount;
  }
  // Runs after the freeing, as does the vertex table below, so both are computed from the mesh
  // with its holes.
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
    // Destroyed while the clock is stopped; left to the end of the loop body, the kernel would be
    // freed inside the timed region.
    k.reset();
    state.ResumeTiming();
  }
  // Counts slots, holes included: 6 * 30^3 = 162000 per iteration.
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
  // Removed vertices count too, 59582 per iteration.
  state.SetItemsProcessed(state.iterations() * 2L * (kCubes + 1) * (kCubes + 1) * (kCubes + 1));
}
BENCHMARK(BM_CompressVertices)->Unit(benchmark::kMillisecond);

}  // namespace
