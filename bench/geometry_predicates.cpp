// Throughput of the two predicates on the insertion path: the orientation determinant
// over point triples of a random cloud, and the circumsphere of kernel tetrahedra.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;

constexpr int kPointCount = 4096;

// The seed is fixed, so both benchmarks draw the same cloud and repeated runs with one standard
// library time the same input. Point p occupies entries 3 * p to 3 * p + 2.
std::vector<double> RandomCloud(int n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> xyz(3 * static_cast<std::size_t>(n));
  for (double& x : xyz) x = u(rng);
  return xyz;
}

void BM_OrientedVolume(benchmark::State& state) {
  const std::vector<double> xyz = RandomCloud(kPointCount);
  int i = 0;
  for (auto _ : state) {
    const double* p = xyz.data() + 3 * i;
    benchmark::DoNotOptimize(kyt::kernel::OrientedVolume(p, p + 3, p + 6, p + 9));
    // Advances by whole groups of four points. The modulus 4092 is a multiple of 4, so i runs 0,
    // 4, ..., 4088 and returns to 0: 1023 distinct groups, the last one reading points 4088 to
    // 4091, inside the cloud.
    i = (i + 4) % (kPointCount - 4);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OrientedVolume);

void BM_TetraCircumsphere(benchmark::State& state) {
  auto k = std::make_unique<Kernel>();
  const std::vector<double> xyz = RandomCloud(kPointCount);
  KernelMesh::ReserveVertices(*k, kPointCount);
  for (int v = 0; v < kPointCount; ++v) {
    const int id = KernelMesh::AppendVertex(*k, kyt::kernel::kKindVolume);
    for (int a = 0; a < 3; ++a) VertexPoint(k->mesh, id)[a] = xyz[3L * v + a];
  }
  std::vector<int> tetra(kPointCount);
  // Kernel vertex ids start at 1, so entry v holds id v + 1 and four consecutive entries form one
  // corner list: i = 4 passes ids 5 to 8. No tetrahedron is appended to the mesh.
  for (int v = 0; v < kPointCount; ++v) tetra[v] = v + 1;
  int i = 0;
  double centre[3], radius2;
  for (auto _ : state) {
    KernelMesh::TetraCircumsphere(*k, tetra.data() + i, centre, &radius2);
    benchmark::DoNotOptimize(radius2);
    benchmark::DoNotOptimize(centre);
    i = (i + 4) % (kPointCount - 4);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TetraCircumsphere);

}  // namespace
