// Throughput of the vertex bucket grid on 1e5 points: building the grid (insertion with
// its splits) and range queries walked over a search stack, for uniform and clustered
// point clouds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_config.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace {

using kyt::kernel::BucketGrid;
using kyt::kernel::BucketGridSearch;
using kyt::kernel::BucketGridSearchFrame;
using kyt::kernel::Kernel;
using kyt::kernel::MeshStore;
namespace KernelMesh = kyt::kernel::KernelMesh;

constexpr int kPoints = 100000;

// Points in the unit cube; `clustered` puts half of them in a box of 0.01 and a tenth
// on copies of earlier points.
std::unique_ptr<Kernel> MakeKernel(bool clustered) {
  auto k = std::make_unique<Kernel>();
  KernelMesh::ReserveVertices(*k, kPoints);
  // The fixed seed repeats the same cloud on every run, so timings stay comparable.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> cluster(0.5, 0.51);
  for (int i = 0; i < kPoints; ++i) {
    const int v = KernelMesh::AppendVertex(*k, kyt::kernel::kKindVolume);
    double* p = VertexPoint(k->mesh, v);
    // With clustering, 0 copies an earlier point, 1 to 4 draw from the small box and 5 to 9 from
    // the whole cube.
    const int kind = static_cast<int>(rng() % 10);
    // The first vertex has nothing to copy, and v - 1 would make the modulo divide by zero.
    if (clustered && kind == 0 && v > 1) {
      const double* q = VertexPoint(k->mesh, 1 + static_cast<int>(rng() % (v - 1)));
      std::copy(q, q + 3, p);
    } else {
      for (int a = 0; a < 3; ++a) p[a] = clustered && kind < 5 ? cluster(rng) : unit(rng);
    }
  }
  // BuildGrid takes its bounds from this box, so it must be set before the grid is built.
  for (int a = 0; a < 3; ++a) {
    k->mesh.boxMin[a] = 0;
    k->mesh.boxMax[a] = 1;
  }
  return k;
}

// The caller owns the grid and releases it with BucketGrid::Free.
BucketGrid* BuildGrid(Kernel& k) {
  BucketGrid* g = BucketGrid::Create(k.mesh.boxMin, k.mesh.boxMax, kyt::kernel::kVertexGridConfig,
                                     3 * k.mesh.vertexCount + 1, &k);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    const double* p = VertexPoint(k.mesh, v);
    BucketGrid::Insert(g, 0, v, p, p, 0);
  }
  return g;
}

// Counts the item slots in the cells a box covers, walking the search stack's frames.
long RangeCount(BucketGridSearch& s, const BucketGrid& g, const double* lo, const double* hi) {
  BucketGridSearchFrame* frames = s.frames;
  auto push = [&](int node) {
    BucketGridSearchFrame& f = frames[s.depth++];
    f.node = node;
    int a[3], b[3];
    BucketGrid::CellIndex(&g.nodes[node], lo, a);
    BucketGrid::CellIndex(&g.nodes[node], hi, b);
    // The corners' cells are put in order per axis, giving an inclusive range; the cursor starts
    // at its low end.
    for (int i = 0; i < 3; ++i) {
      f.first[i] = std::min(a[i], b[i]);
      f.last[i] = std::max(a[i], b[i]);
      f.cell[i] = f.first[i];
    }
    f.item = 0;
  };
  // Items are not compared with the box, so this counts everything stored in the touched cells,
  // including points just outside the box.
  long found = 0;
  s.depth = 0;
  push(0);
  while (s.depth > 0) {
    BucketGridSearchFrame& f = frames[s.depth - 1];
    // An open bucket chain is drained first, one item per pass; item 0 means that no chain is
    // open.
    if (f.item != 0) {
      ++found;
      f.item = g.items[f.item].next;
      continue;
    }
    // Tested after the chain, so the items of the last cell are counted before the frame is
    // popped.
    if (f.cell[0] > f.last[0]) {
      --s.depth;
      continue;
    }
    const BucketGrid::Node& node = g.nodes[f.node];
    // Axis 2 varies fastest: with counts of 4 per axis, cell (1, 2, 3) is (1 * 4 + 2) * 4 + 3 =
    // 27.
    const int index = (f.cell[0] * node.counts[1] + f.cell[1]) * node.counts[2] + f.cell[2];
    // The cursor moves on before the cell is opened, so the frame resumes at the next cell once a
    // child node is finished. A range from (0, 0, 0) to (1, 0, 1) visits 000, 001, 100 and 101,
    // then cell[0] becomes 2 and ends the frame.
    if (++f.cell[2] > f.last[2]) {
      f.cell[2] = f.first[2];
      if (++f.cell[1] > f.last[1]) {
        f.cell[1] = f.first[1];
        ++f.cell[0];
      }
    }
    const int value = node.cells[index];
    // A cell holds a child node, a bucket number, or 0 when empty.
    if (g.IsChildCell(value))
      push(BucketGrid::ChildOfCell(value));
    else if (value != 0)
      f.item = g.buckets[value].head;
  }
  return found;
}

void BM_InsertPoints(benchmark::State& state) {
  // The cloud is made once, outside the timed loop; each iteration times building and freeing a
  // grid.
  const auto k = MakeKernel(state.range(0) != 0);
  for (auto _ : state) {
    BucketGrid* g = BuildGrid(*k);
    benchmark::DoNotOptimize(g->nodeCount);
    BucketGrid::Free(g);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_InsertPoints)->Arg(0)->Arg(1)->ArgName("clustered")->Unit(benchmark::kMillisecond);

// Queries of boxes with side `range(1)` / 1000 centred on stored points.
void BM_RangeQuery(benchmark::State& state) {
  const auto k = MakeKernel(state.range(0) != 0);
  BucketGrid* g = BuildGrid(*k);
  // One search object serves all queries, since RangeCount resets its depth on entry.
  BucketGridSearch* s = BucketGridSearch::Create(g, false);
  // Half the side: an argument of 10 gives 0.005, a box of side 0.01.
  const double half = 0.0005 * static_cast<double>(state.range(1));
  std::mt19937 rng(99);
  long found = 0;
  for (auto _ : state) {
    const double* c = VertexPoint(k->mesh, 1 + static_cast<int>(rng() % kPoints));
    const double lo[3] = {c[0] - half, c[1] - half, c[2] - half};
    const double hi[3] = {c[0] + half, c[1] + half, c[2] + half};
    found += RangeCount(*s, *g, lo, hi);
  }
  state.SetItemsProcessed(state.iterations());
  // The mean number of slots counted per query, which helps explain time differences between the
  // clouds.
  state.counters["items/query"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
  BucketGridSearch::Free(s);
  BucketGrid::Free(g);
}
// Two clouds times three box sides give six runs.
BENCHMARK(BM_RangeQuery)->ArgsProduct({{0, 1}, {1, 10, 50}})->ArgNames({"clustered", "side_permille"});

}  // namespace
