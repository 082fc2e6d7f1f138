#pragma once
// Structural invariants of a bucket grid (either kind), appended to a ValidationReport:
// counts within capacities; every cell empty, a bucket in use or a child node in use;
// every child node reached from exactly one cell and no deeper than maxDepth; every
// bucket owned by at most one cell; every item chain ends, stays within the items in use,
// is no longer than its bucket's count, and no item slot sits in two chains.
#include <string>
#include <vector>

#include "foundation/grid/bucket_grid.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {

template <class Grid>
void CheckBucketGrid(const Grid& g, ValidationReport& report, const std::string& name = "grid") {
  auto fail = [&](const std::string& what) { report.problems.push_back(name + ": " + what); };
  const long long nodes = static_cast<long long>(g.nodeCount);
  const long long buckets = static_cast<long long>(g.bucketCount);
  const long long items = static_cast<long long>(g.itemCount);
  if (nodes < 1 || nodes > static_cast<long long>(g.nodeCapacity)) fail("node count outside [1, capacity]");
  if (buckets < 1 || buckets > static_cast<long long>(g.bucketCapacity)) fail("bucket count outside [1, capacity]");
  if (items < 1 || items > static_cast<long long>(g.itemCapacity)) fail("item count outside [1, capacity]");
  if (!report.problems.empty()) return;

  std::vector<int> nodeDepth(static_cast<std::size_t>(nodes), -1);
  std::vector<char> bucketOwned(static_cast<std::size_t>(buckets), 0);
  std::vector<char> itemSeen(static_cast<std::size_t>(items), 0);
  nodeDepth[0] = 0;
  std::vector<int> pending{0};
  while (!pending.empty()) {
    const int n = pending.back();
    pending.pop_back();
    const auto& node = g.nodes[n];
    const long long cells = static_cast<long long>(node.counts[0]) * static_cast<long long>(node.counts[1]) *
                            static_cast<long long>(node.counts[2]);
    if (node.cells == nullptr || cells != static_cast<long long>(node.cellCount)) {
      fail("node " + std::to_string(n) + " has no cells or a wrong cell count");
      continue;
    }
    for (long long c = 0; c < cells; ++c) {
      const int value = node.cells[c];
      if (value == 0) continue;
      if (g.IsChildCell(value)) {
        const int child = Grid::ChildOfCell(value);
        if (child < 1 || child >= nodes) {
          fail("cell names node " + std::to_string(child) + " not in use");
        } else if (nodeDepth[child] != -1) {
          fail("node " + std::to_string(child) + " reached twice");
        } else if (nodeDepth[n] + 1 > g.maxDepth) {
          fail("node " + std::to_string(child) + " deeper than maxDepth");
        } else {
          nodeDepth[child] = nodeDepth[n] + 1;
          pending.push_back(child);
        }
        continue;
      }
      if (value < 0 || value >= buckets) {
        fail("cell names bucket " + std::to_string(value) + " not in use");
        continue;
      }
      if (bucketOwned[value]) fail("bucket " + std::to_string(value) + " owned by two cells");
      bucketOwned[value] = 1;
      long long length = 0;
      for (int it = g.buckets[value].head; it != 0; it = g.items[it].next) {
        if (it < 1 || it >= items) {
          fail("chain of bucket " + std::to_string(value) + " leaves the items in use");
          break;
        }
        if (itemSeen[it]) {
          fail("item slot " + std::to_string(it) + " in two chains or a cycle");
          break;
        }
        itemSeen[it] = 1;
        ++length;
      }
      if (length > static_cast<long long>(g.buckets[value].count))
        fail("bucket " + std::to_string(value) + " chain longer than its count");
    }
  }
}

// The kernel's grids that exist (vertex grid, surface grid, tessellation grids): the
// structure above, and every item naming an entity in range (a vertex grid holds each
// vertex at most once).
void CheckGrids(const kernel::Kernel& k, ValidationReport& report);

// The vertex ids the vertex grid holds, one entry per held item (a vertex held twice
// appears twice); empty without a grid.
std::vector<int> HeldGridVertices(const kernel::Kernel& k);

}  // namespace kyt::test
