/*
 * Checks the bucket grids of a kernel against its mesh, and lists the vertex ids held by the
 * vertex grid. For the vertex and surface grids the structural check runs first; if it adds no
 * problem to the shared report, a walk over the item chains compares the ids found with the mesh
 * counts. The tessellation grids get the structural check alone.
 */
#include "support/bucket_grid_checks.hpp"

#include <vector>

namespace kyt::test {
namespace {

// Calls visit(item) for every item slot chained in a bucket that a cell uses.
template <class Grid, class Visit>
void ForEachHeldItem(const Grid& g, Visit visit) {
  for (long long n = 0; n < static_cast<long long>(g.nodeCount); ++n) {
    const auto& node = g.nodes[n];
    for (long long c = 0; node.cells != nullptr && c < static_cast<long long>(node.cellCount); ++c) {
      const int value = node.cells[c];
      // A child cell can be skipped because the outer loop reaches the child's node by its own
      // index.
      if (value == 0 || g.IsChildCell(value)) continue;
      // Slot 0 marks the end of a chain. The walk has no bound or cycle test, so a looping chain
      // would never end.
      for (int it = g.buckets[value].head; it != 0; it = g.items[it].next) visit(g.items[it]);
    }
  }
}

}  // namespace

std::vector<int> HeldGridVertices(const kernel::Kernel& k) {
  std::vector<int> held;
  if (k.mesh.vertexGrid != nullptr)
    ForEachHeldItem(*k.mesh.vertexGrid, [&](const kernel::BucketGridItem& item) { held.push_back(item.value); });
  return held;
}

void CheckGrids(const kernel::Kernel& k, ValidationReport& report) {
  const kernel::MeshStore& m = k.mesh;
  if (m.vertexGrid != nullptr) {
    const std::size_t before = report.problems.size();
    CheckBucketGrid(*m.vertexGrid, report, "vertex grid");
    if (report.problems.size() == before) {
      // Ids start at 1, hence the extra entry. The range test below comes before held is indexed,
      // and a vertex held three times is reported twice.
      std::vector<char> held(static_cast<std::size_t>(m.vertexCount) + 1, 0);
      ForEachHeldItem(*m.vertexGrid, [&](const kernel::BucketGridItem& item) {
        if (item.value < 1 || item.value > m.vertexCount)
          report.problems.push_back("vertex grid: holds vertex " + std::to_string(item.value) + " out of range");
        else if (held[item.value]++)
          report.problems.push_back("vertex grid: holds vertex " + std::to_string(item.value) + " twice");
      });
    }
  }
  if (m.surfaceGrid != nullptr) {
    const std::size_t before = report.problems.size();
    CheckBucketGrid(*m.surfaceGrid, report, "surface grid");
    if (report.problems.size() == before) {
      ForEachHeldItem(*m.surfaceGrid, [&](const kernel::SurfaceBucketGridItem& item) {
        // Edges and triangles are numbered separately, so the kind decides which count bounds the
        // id.
        const int count = item.kind == 2 ? m.edgeCount : m.triangleCount;
        if (item.id < 1 || item.id > count)
          report.problems.push_back("surface grid: holds item " + std::to_string(item.id) + " of kind " +
                                    std::to_string(item.kind) + " out of range");
      });
    }
  }
  for (int kind = 0; kind < 3; ++kind) {
    if (k.tessellationGrids.grids[kind] != nullptr)
      CheckBucketGrid(*k.tessellationGrids.grids[kind], report, "tessellation grid " + std::to_string(kind));
  }
}

}  // namespace kyt::test
