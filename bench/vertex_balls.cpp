// Throughput of the ball operators on a perturbed 16^3 lattice of cubes (six tetrahedra
// each, 24 576 tetrahedra): building the ball of every interior vertex, one smoothing
// sweep over them, and collapsing them one after another.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench_meshes.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"

namespace {

using kyt::kernel::BallOperatorCriteria;
using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;
using kyt::kernel::KernelWorkLists;

constexpr int kCubes = 16;
constexpr int kSide = kCubes + 1;

int Id(int i, int j, int l) { return 1 + i + kSide * (j + kSide * l); }

// Kuhn lattice with interior points moved by up to 0.2 per axis, ready for the ball
// operators (neighbours, links, counts, marks, caches, default measures).
std::unique_ptr<Kernel> MakeLattice() {
  auto k = kyt::bench::NewQuietKernel();
  kyt::bench::AddLatticeVertices(*k, kCubes, 0.2, 7, kyt::kernel::kKindVolume, kyt::kernel::kKindSurface);
  kyt::bench::AppendKuhnTetras(*k, kCubes, Id, true);
  kyt::bench::PrepareOperatorArrays(*k);
  return k;
}

// Runs `op` on the ball of every interior vertex; returns how many it reported done.
template <class Op>
int Sweep(Kernel& k, KernelWorkLists& bundle, Op op) {
  int done = 0;
  for (int l = 1; l < kCubes; ++l) {
    for (int j = 1; j < kCubes; ++j) {
      for (int i = 1; i < kCubes; ++i) {
        bundle.vertex = Id(i, j, l);
        if (VertexTetra(k.mesh, bundle.vertex) == 0) continue;
        int built = 0;
        KernelMesh::BuildBall(bundle, nullptr, &built);
        if (built) done += op(bundle);
      }
    }
  }
  return done;
}

// One Sweep per iteration on a fresh lattice, built and freed outside the timed region;
// returns the last sweep's count.
template <class Op>
int FreshSweeps(benchmark::State& state, Op op) {
  int done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto k = MakeLattice();
    KernelWorkLists bundle{};
    KernelWorkLists::Create(bundle, k.get(), 64);
    state.ResumeTiming();
    done = Sweep(*k, bundle, op);
    state.PauseTiming();
    KernelWorkLists::Free(bundle);
    state.ResumeTiming();
  }
  return done;
}

void BM_BuildBalls(benchmark::State& state) {
  auto k = MakeLattice();
  KernelWorkLists bundle{};
  KernelWorkLists::Create(bundle, k.get(), 64);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Sweep(*k, bundle, [](KernelWorkLists&) { return 1; }));
  }
  state.SetItemsProcessed(state.iterations() * (kCubes - 1) * (kCubes - 1) * (kCubes - 1));
  KernelWorkLists::Free(bundle);
}
BENCHMARK(BM_BuildBalls)->Unit(benchmark::kMillisecond);

void BM_OptimizeSweep(benchmark::State& state) {
  const BallOperatorCriteria criteria{.minVolume = 1e-9, .qualityFactor = 1.0};
  state.counters["optimized"] = FreshSweeps(state, [&](KernelWorkLists& b) {
    int moved = 0;
    KernelMesh::OptimizeBallDefault(b, &criteria, &moved);
    return moved;
  });
}
BENCHMARK(BM_OptimizeSweep)->Unit(benchmark::kMillisecond);

void BM_CollapseSweep(benchmark::State& state) {
  const BallOperatorCriteria criteria{.minVolume = 1e-6, .qualityFloor = 0.15,
                                      .options = kyt::kernel::kBallRefuseSurfaceCentre};
  state.counters["collapsed"] = FreshSweeps(state, [&](KernelWorkLists& b) {
    int kept = 0;
    KernelMesh::CollapseBallDefault(b, &criteria, &kept);
    return kept != 0 ? 1 : 0;
  });
}
BENCHMARK(BM_CollapseSweep)->Unit(benchmark::kMillisecond);

}  // namespace
