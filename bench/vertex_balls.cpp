// Throughput of the ball operators on a perturbed 16^3 lattice of cubes (six tetrahedra
// each, 24 576 tetrahedra): building the ball of every interior vertex, one smoothing
// sweep over them, and collapsing them one after another.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "foundation/containers/work_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"

namespace {

using kyt::kernel::BallOperatorCriteria;
using kyt::kernel::Kernel;
using kyt::kernel::KernelMesh;
using kyt::kernel::KernelWorkLists;

constexpr int kCubes = 16;
constexpr int kSide = kCubes + 1;

int Id(int i, int j, int l) { return 1 + i + kSide * (j + kSide * l); }
bool Interior(int i, int j, int l) { return i > 0 && j > 0 && l > 0 && i < kCubes && j < kCubes && l < kCubes; }

double Volume6(const double* a, const double* b, const double* c, const double* d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Kuhn lattice with interior points moved by up to 0.2 per axis, ready for the ball
// operators (neighbours, links, counts, marks, caches, default measures).
std::unique_ptr<Kernel> MakeLattice() {
  auto k = std::make_unique<Kernel>();
  k->params.debug.Set(false);
  k->params.debugDeep.Set(false);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (int l = 0; l < kSide; ++l) {
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i) {
        const bool inside = Interior(i, j, l);
        const int v = KernelMesh::AppendVertex(*k, inside ? kyt::kernel::kKindVolume : kyt::kernel::kKindSurface);
        double* p = k->mesh.coordinates + 3 * (v - 1);
        p[0] = i + (inside ? jitter(rng) : 0.0);
        p[1] = j + (inside ? jitter(rng) : 0.0);
        p[2] = l + (inside ? jitter(rng) : 0.0);
      }
    }
  }
  static const int kPaths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int l = 0; l < kCubes; ++l) {
    for (int j = 0; j < kCubes; ++j) {
      for (int i = 0; i < kCubes; ++i) {
        for (const auto& path : kPaths) {
          int p[3] = {i, j, l};
          int ids[4] = {Id(i, j, l), 0, 0, 0};
          for (int s = 0; s < 3; ++s) {
            ++p[path[s]];
            ids[s + 1] = Id(p[0], p[1], p[2]);
          }
          const double* xyz = k->mesh.coordinates;
          if (Volume6(xyz + 3 * (ids[0] - 1), xyz + 3 * (ids[1] - 1), xyz + 3 * (ids[2] - 1), xyz + 3 * (ids[3] - 1)) < 0) {
            std::swap(ids[2], ids[3]);
          }
          const int t = KernelMesh::NewTetra(*k);
          std::copy(ids, ids + 4, k->mesh.tetraVertices + 4 * (t - 1));
        }
      }
    }
  }
  KernelMesh::UseDefaultMeasures(*k);
  KernelMesh::BuildTetraNeighbours(*k);
  KernelMesh::BuildVertexToTetra(*k);
  KernelMesh::BuildVertexTetraCounts(*k);
  KernelMesh::RequestVertexMarks(*k);
  KernelMesh::RequestTetraMarks(*k);
  KernelMesh::ResetTetraVolumeCache(*k);
  KernelMesh::ResetTetraQualityCache(*k);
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
        if (k.mesh.vertexTetra[bundle.vertex - 1] == 0) continue;
        int built = 0;
        KernelMesh::BuildBall(bundle, nullptr, &built);
        if (built) done += op(bundle);
      }
    }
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
  int optimized = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto k = MakeLattice();
    KernelWorkLists bundle{};
    KernelWorkLists::Create(bundle, k.get(), 64);
    state.ResumeTiming();
    optimized = Sweep(*k, bundle, [&](KernelWorkLists& b) {
      int moved = 0;
      KernelMesh::OptimizeBallDefault(b, &criteria, &moved);
      return moved;
    });
    state.PauseTiming();
    KernelWorkLists::Free(bundle);
    state.ResumeTiming();
  }
  state.counters["optimized"] = optimized;
}
BENCHMARK(BM_OptimizeSweep)->Unit(benchmark::kMillisecond);

void BM_CollapseSweep(benchmark::State& state) {
  const BallOperatorCriteria criteria{.minVolume = 1e-6, .qualityFloor = 0.15,
                                      .options = kyt::kernel::kBallRefuseSurfaceCentre};
  int collapsed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto k = MakeLattice();
    KernelWorkLists bundle{};
    KernelWorkLists::Create(bundle, k.get(), 64);
    state.ResumeTiming();
    collapsed = Sweep(*k, bundle, [&](KernelWorkLists& b) {
      int kept = 0;
      KernelMesh::CollapseBallDefault(b, &criteria, &kept);
      return kept != 0 ? 1 : 0;
    });
    state.PauseTiming();
    KernelWorkLists::Free(bundle);
    state.ResumeTiming();
  }
  state.counters["collapsed"] = collapsed;
}
BENCHMARK(BM_CollapseSweep)->Unit(benchmark::kMillisecond);

}  // namespace
