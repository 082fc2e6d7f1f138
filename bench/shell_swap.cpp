// Edge-shell swap throughput on random closed shells of 4 to 11 ring vertices: the best
// search alone (mode 0 with qualities, the exhaustive walk over every triangulation), and
// the full build, search and commit on a fresh shell each time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "bench_meshes.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;
using kyt::kernel::ShellSwapOptions;
using kyt::kernel::ShellSwapper;

// Edge 1-2 along the z axis, n ring vertices around it counter-clockwise with jitter.
std::unique_ptr<Kernel> MakeShell(int n, std::mt19937& rng) {
  auto k = std::make_unique<Kernel>();
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), radius(0.6, 1.4), height(-0.3, 0.3);
  kyt::bench::AddVertex(*k, 0, 0, -1);
  kyt::bench::AddVertex(*k, 0, 0, 1);
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * M_PI * (i + jitter(rng)) / n;
    const double r = radius(rng);
    kyt::bench::AddVertex(*k, r * std::cos(angle), r * std::sin(angle), height(rng));
  }
  for (int i = 0; i < n; ++i) {
    const int t = KernelMesh::NewTetra(*k);
    int* tv = TetraVertices(k->mesh, t);
    tv[0] = 1;
    tv[1] = 2;
    tv[2] = 3 + i;
    tv[3] = 3 + (i + 1) % n;
  }
  kyt::bench::PrepareOperatorArrays(*k);
  return k;
}

const ShellSwapOptions kOptions{.qualityFactor = 1e-6, .maxRing = 11};

void BM_SearchBest(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(n);
  auto k = MakeShell(n, rng);
  ShellSwapper s(*k, 11);
  s.a = 1;
  s.b = 2;
  int built = 0;
  s.BuildShell(&built);
  for (auto _ : state) {
    int found = 0;
    s.SearchTriangulation(&kOptions, &found);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SearchBest)->DenseRange(4, 11);

void BM_BuildSearchCommit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(100 + n);
  for (auto _ : state) {
    state.PauseTiming();
    auto k = MakeShell(n, rng);
    ShellSwapper s(*k, 11);
    s.a = 1;
    s.b = 2;
    state.ResumeTiming();
    int built = 0, swapped = 0;
    s.BuildShell(&built);
    s.SwapShell(&kOptions, &swapped);
    benchmark::DoNotOptimize(swapped);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSearchCommit)->DenseRange(4, 11);

}  // namespace
