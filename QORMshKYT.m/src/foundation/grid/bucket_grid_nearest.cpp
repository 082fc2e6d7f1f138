/*
 * Finds the mesh vertex closest to a point by walking a node's cells outward from the point's cell
 * in cubic shells. SearchNode and SearchCell call each other down the child nodes and share one
 * squared bound by reference, so a hit inside a child at once narrows the search of its ancestors.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/errors/result_codes.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_store.hpp"

namespace kyt::kernel {

namespace {

struct NearestQuery {
  const double* coordinates;
  int vertexCount;
  const BucketGrid* grid;
  const double* p;
};

double SquaredDistanceTo(const NearestQuery& q, int v) {
  // Ids count from 1, so id 1 reads offset 0. Infinity for an id out of range can never pass
  // SearchCell's strict comparison, even under an infinite bound.
  if (v < 1 || v > q.vertexCount) return INFINITY;
  const double* c = q.coordinates + 3L * (v - 1);
  const double x = c[0] - q.p[0], y = c[1] - q.p[1], z = c[2] - q.p[2];
  return x * x + y * y + z * z;
}

void SearchNode(const NearestQuery& q, int node, double& best, int& bestItem);

// One cell's content: a child node searched with the current bound, or a chain of items.
void SearchCell(const NearestQuery& q, int value, double& best, int& bestItem) {
  const BucketGrid& g = *q.grid;
  if (value == 0) return;
  if (g.IsChildCell(value)) {
    SearchNode(q, BucketGrid::ChildOfCell(value), best, bestItem);
    return;
  }
  for (int i = g.buckets[value].head; i != 0; i = g.items[i].next) {
    const int v = g.items[i].value;
    const double d = SquaredDistanceTo(q, v);
    if (d < best) {
      best = d;
      bestItem = v;
    }
  }
}

void SearchNode(const NearestQuery& q, int node, double& best, int& bestItem) {
  const BucketGrid::Node& n = q.grid->nodes[node];
  int centre[3] = {0, 0, 0};
  BucketGrid::CellIndex(&n, q.p, centre);
  const int nx = n.counts[0], ny = n.counts[1], nz = n.counts[2];
  double diagonal = 0.0;
  for (int a = 0; a < 3; ++a) diagonal += 1.0 / (n.scale[a] * n.scale[a]);
  diagonal = std::sqrt(diagonal);
  const auto visit = [&](int x, int y, int z, int rho) {
    if (rho >= 1) {
      const int at[3] = {x, y, z};
      double d = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double c = (at[a] + 0.5) / n.scale[a] + n.origin[a];
        d += (q.p[a] - c) * (q.p[a] - c);
      }
      // Taking off a whole cell diagonal keeps this below the distance to any point in the cell.
      // With unit cells and a centre 3 away, the gap is 3 - 1.732 = 1.268, squared about 1.61: a
      // best of 1.5 skips the cell, a best of 2 enters it.
      const double gap = std::sqrt(d) - diagonal;
      const double floor = gap > 0.0 ? gap * gap : 0.0;
      if (floor > best) return false;
    }
    SearchCell(q, n.cells[(x * ny + y) * nz + z], best, bestItem);
    return true;
  };
  for (int rho = 0;; ++rho) {
    int visited = 0;
    for (int x = std::max(0, centre[0] - rho); x <= std::min(nx - 1, centre[0] + rho); ++x) {
      for (int y = std::max(0, centre[1] - rho); y <= std::min(ny - 1, centre[1] + rho); ++y) {
        // False at rho 0, where both caps would be the same cell and it would be searched twice.
        const bool inner = std::abs(x - centre[0]) < rho && std::abs(y - centre[1]) < rho;
        if (inner) {
          // Only the two caps of the shell along z.
          for (const int z : {centre[2] - rho, centre[2] + rho}) {
            if (z >= 0 && z < nz && visit(x, y, z, rho)) ++visited;
          }
          continue;
        }
        for (int z = std::max(0, centre[2] - rho); z <= std::min(nz - 1, centre[2] + rho); ++z) {
          if (visit(x, y, z, rho)) ++visited;
        }
      }
    }
    // A shell wholly outside the node or beyond the bound ends the walk.
    if (rho >= 1 && visited == 0) return;
  }
}

}  // namespace

// The bound is squared and exclusive: when no vertex is strictly nearer, item becomes 0 and
// distance2 returns the bound.
int BucketGrid::FindNearest(const Kernel* context, const BucketGrid* grid, const double* p, double bound, int* item,
                            double* distance2) {
  if (context == nullptr || grid == nullptr || p == nullptr || item == nullptr || distance2 == nullptr) return kFailed;
  const NearestQuery q{context->mesh.coordinates, context->mesh.vertexCount, grid, p};
  double best = bound;
  int bestItem = 0;
  SearchNode(q, 0, best, bestItem);
  *item = bestItem;
  *distance2 = best;
  return 0;
}

}  // namespace kyt::kernel
