// Random point location on a perturbed 30 x 30 x 30 lattice of cubes (162,000 tetrahedra):
// the plain walk and the tolerant walk, each started from the previous answer (as vertex
// insertion does) and from a fixed far tetrahedron.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench_meshes.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tolerant_location.hpp"

namespace {

using kyt::kernel::IntList;
using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;

constexpr int kCubes = 30;
constexpr int kPoints = 4096;

// Kuhn lattice: six tetrahedra per cube around its main diagonal, interior lattice points
// jittered by up to 0.25 cube, every tetrahedron stored positive.
std::unique_ptr<Kernel> MakeLattice() {
  auto k = std::make_unique<Kernel>();
  const int m = kCubes + 1;
  kyt::bench::AddLatticeVertices(*k, kCubes, 0.25, 3, kyt::kernel::kKindVolume, kyt::kernel::kKindVolume);
  kyt::bench::AppendKuhnTetras(*k, kCubes, [m](int i, int j, int l) { return 1 + i + m * (j + m * l); }, true);
  KernelMesh::BuildTetraNeighbours(*k);
  KernelMesh::RequestTetraMarks(*k);
  return k;
}

std::vector<double> RandomPoints() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, kCubes);
  std::vector<double> q(3 * kPoints);
  for (double& c : q) c = u(rng);
  return q;
}

Kernel& Lattice() {
  static const std::unique_ptr<Kernel> k = MakeLattice();
  return *k;
}

void BM_LocatePoint(benchmark::State& state) {
  Kernel& k = Lattice();
  const std::vector<double> q = RandomPoints();
  const bool chained = state.range(0) != 0;
  int t = 1;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      const int start = chained ? t : 1;
      KernelMesh::LocatePoint(k, q.data() + 3 * i, start, &t);
    }
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LocatePoint)->Arg(1)->Arg(0)->ArgName("chained");

void BM_LocatePointTetras(benchmark::State& state) {
  Kernel& k = Lattice();
  const std::vector<double> q = RandomPoints();
  const int mode = static_cast<int>(state.range(0));
  IntList* list = IntList::Create(11);
  int t = 1;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      IntList::Clear(list);
      KernelMesh::LocatePointTetras(k, q.data() + 3 * i, t, mode, list);
      if (list->count > 0) t = list->data[0];
    }
    benchmark::DoNotOptimize(t);
  }
  IntList::Free(list);
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LocatePointTetras)->Arg(0)->Arg(1)->ArgName("backtracking");

}  // namespace
