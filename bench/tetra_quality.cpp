// Throughput of tetrahedron quality evaluation: the installed quality functions on a
// cloud of jittered tetrahedra, and the cached read the operators use.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/element_quality_functions.hpp"
#include "foundation/quality/measure_set_ops.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;
using kyt::kernel::TetraQualityFunction;

// Shared by the mesh builder, the timed loops and the item counts, so reported items per second
// mean tetrahedra per second. The loops visit tetrahedra 1 to kTetraCount without a deletion test,
// which holds because MakeKernel creates exactly that many and removes none.
constexpr int kTetraCount = 4096;

// A kernel with kTetraCount independent near-regular tetrahedra (four vertices each) and
// one unit tensor per vertex, so that every quality function has what it reads.
std::unique_ptr<Kernel> MakeKernel(int metricSize) {
  auto k = std::make_unique<Kernel>();
  k->mesh.options.metricSize = metricSize;
  // The fixed seed is reapplied on each call, so the quality functions are all timed on the same
  // coordinates.
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> jitter(-0.15, 0.15);
  // Corners of a regular tetrahedron with unit edges: the heights are sqrt(3)/2 in the plane and
  // sqrt(2/3) above it.
  const double base[4][3] = {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254037844386, 0}, {0.5, 0.28867513459481287, 0.816496580927726}};
  KernelMesh::ReserveVertices(*k, 4 * kTetraCount);
  KernelMesh::ReserveTetrahedra(*k, kTetraCount);
  for (int t = 0; t < kTetraCount; ++t) {
    int ids[4];
    for (int i = 0; i < 4; ++i) {
      ids[i] = KernelMesh::AppendVertex(*k, kyt::kernel::kKindVolume);
      double* x = VertexPoint(k->mesh, ids[i]);
      // The 2.0 * t shift on each axis keeps the tetrahedra apart: with jitter, number 0 stays
      // within -0.15 to 1.15 and number 1 starts at 1.85.
      for (int a = 0; a < 3; ++a) x[a] = base[i][a] + jitter(rng) + 2.0 * t;
    }
    const int tet = KernelMesh::NewTetra(*k);
    for (int i = 0; i < 4; ++i) TetraVertices(k->mesh, tet)[i] = ids[i];
  }
  KernelMesh::RequestVertexMetric(*k);
  // Vertex ids start at 1, so the bound is inclusive.
  for (int v = 1; v <= k->mesh.vertexCount; ++v) {
    double* m = VertexMetric(k->mesh, v);
    if (metricSize == 1) {
      m[0] = 1.0;
    } else {
      // The identity as a packed symmetric matrix, one triangle stored row by row: the diagonal
      // sits at entries 0, 2 and 5. Any metricSize other than 1 gets six numbers written here, so
      // callers pass 1 or 6.
      const double unit[6] = {1, 0, 1, 0, 0, 1};
      for (int c = 0; c < 6; ++c) m[c] = unit[c];
    }
  }
  return k;
}

// Building the kernel stays outside the timed loop, but TetraVolume is inside it, so each figure
// covers the volume plus the quality call.
void RunQuality(benchmark::State& state, TetraQualityFunction quality, int metricSize) {
  auto k = MakeKernel(metricSize);
  for (auto _ : state) {
    double sum = 0.0;
    for (int t = 1; t <= kTetraCount; ++t) {
      const int* v = TetraVertices(k->mesh, t);
      const double volume = KernelMesh::TetraVolume(*k, v[0], v[1], v[2], v[3]);
      sum += quality(*k, v[0], v[1], v[2], v[3], volume);
    }
    // Keeps the compiler from discarding the sum and, with it, the calls being measured.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTetraCount);
}

void BM_TetraQualityIsotropic(benchmark::State& s) { RunQuality(s, KernelMesh::TetraQualityIsotropic, 1); }
void BM_TetraQualityAlternate(benchmark::State& s) { RunQuality(s, KernelMesh::TetraQualityAlternate, 1); }
void BM_TetraQualityMetricIsotropic(benchmark::State& s) { RunQuality(s, KernelMesh::TetraQualityMetricIsotropic, 1); }
// Size 6 gives this function and the mixed one a full tensor per vertex; the others run with a
// single number.
void BM_TetraQualityAnisotropic(benchmark::State& s) { RunQuality(s, KernelMesh::TetraQualityAnisotropic, 6); }
void BM_TetraQualityMixed(benchmark::State& s) { RunQuality(s, KernelMesh::TetraQualityMixed, 6); }

// Reads through the caches once they are filled: what repeated operator queries cost.
void BM_CachedTetraQuality(benchmark::State& state) {
  auto k = MakeKernel(1);
  // Both caches are reset after the mesh is complete, and the loop below changes no vertex, so
  // values cached in one pass still match the geometry in the next.
  KernelMesh::ResetTetraVolumeCache(*k);
  KernelMesh::ResetTetraQualityCache(*k);
  KernelMesh::UseDefaultMeasures(*k);
  for (auto _ : state) {
    double sum = 0.0;
    for (int t = 1; t <= kTetraCount; ++t) sum += KernelMesh::CachedTetraQualityFromVertices(*k, t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTetraCount);
}

BENCHMARK(BM_TetraQualityIsotropic);
BENCHMARK(BM_TetraQualityAlternate);
BENCHMARK(BM_TetraQualityMetricIsotropic);
BENCHMARK(BM_TetraQualityAnisotropic);
BENCHMARK(BM_TetraQualityMixed);
BENCHMARK(BM_CachedTetraQuality);

}  // namespace
