// The bubble of a polygon: the tetrahedra it passes through, collected first from the
// shells of its border edges and of the mesh edges that cross it, then by a greedy search
// across tetrahedron faces. The collection is complete when every border edge of the loop
// has been met as an edge of a collected tetrahedron.
#include <algorithm>

#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "surface/insertion/polygon/polygon2.hpp"

namespace kyt::surface {

using kernel::IntList;
using kernel::KeyTable1;
using kernel::KeyTable2;

int Polygon2::Stamp(int t) const {
  const kernel::MeshStore& m = kernel->mesh;
  return m.tetraByteStamps != nullptr ? kernel::TetraByteStamp(m, t) : 0;
}

void Polygon2::SetStamp(int t, int stamp) const {
  kernel::MeshStore& m = kernel->mesh;
  if (m.tetraByteStamps != nullptr) kernel::TetraByteStamp(m, t) = static_cast<std::uint8_t>(stamp);
}

bool Polygon2::Collected(int t) const { return KeyTable1::Find(bubble, &t) != 0; }

bool Polygon2::Collect(int t) {
  if (Collected(t)) return false;
  KeyTable1::Insert(bubble, &t);
  return true;
}

bool Polygon2::StampBorderEdges(int t, bool record) {
  const int* tv = kernel::TetraVertices(kernel->mesh, t);
  const auto holds = [tv](int v) { return std::find(tv, tv + 4, v) != tv + 4; };
  bool stamped = false;
  for (int s = loop.head; s != 0; s = loop.Next(s)) {
    const int edge[2] = {loop.Value(s), loop.Value(CyclicNext(loop, s))};
    if (!holds(edge[0]) || !holds(edge[1])) continue;
    SetStamp(t, stamp2);
    stamped = true;
    if (record) KeyTable2::InsertIfAbsent(borderEdges, edge);
  }
  return stamped;
}

void Polygon2::SortShellEdges(bool ringPairsAsBorder) {
  const auto sort = [this](int x, int y, bool asBorder) {
    const int edge[2] = {x, y};
    if (asBorder && IsBorderEdge(x, y)) {
      KeyTable2::InsertIfAbsent(borderEdges, edge);
    } else if (EdgeCrosses(x, y, true)) {
      KeyTable2::InsertIfAbsent(crossingEdges, edge);
    }
  };
  const IntList* ring = shell->ringVertices;
  const int ends[2] = {shell->a, shell->b};
  const int n = ring->count;
  for (int i = 1; i <= n; ++i) {
    const int r[2] = {IntList::At(ring, i), IntList::At(ring, i % n + 1)};
    sort(r[0], r[1], ringPairsAsBorder);
    for (const int e : ends) {
      for (const int x : r) sort(e, x, true);
    }
  }
}

bool Polygon2::CollectBubble() {
  FitPlane();
  const int n = VertexCount();
  if (n == 0) return false;
  // One bucket and one entry per loop edge. The table is empty after a reset; a table
  // that is not gets its entries kept and rechained.
  if (borderEdges->count == 0) {
    KeyTable2::Resize(borderEdges, n, n);
  } else {
    KeyTable2::Resize(borderEdges, 0, std::max(n, borderEdges->count));
    kernel::CheckLegacyError(*kernel, KeyTable2::Rehash(borderEdges, n));
  }
  if (CollectBubbleByShells()) return true;
  if (bubble->count == 0) return false;
  return GreedySearch();
}

bool Polygon2::CollectBubbleByShells() {
  const int n = VertexCount();
  const kernel::MeshStore& m = kernel->mesh;
  // 1. The border edges from the first loop vertex, while nothing is collected and no
  // crossing edge is known.
  int edge[2] = {0, 0};
  for (int s = loop.head; s != 0 && bubble->count == 0 && crossingEdges->count == 0; s = loop.Next(s)) {
    edge[0] = loop.Value(s);
    edge[1] = loop.Value(CyclicNext(loop, s));
    if (!BuildShell(edge[0], edge[1])) return false;
    SortShellEdges(false);
    if (borderEdges->count != n - 1) continue;
    // All border edges but this one are known: the polygon is a face of the shell's
    // tetrahedron with three loop vertices; it and its neighbour across that face form
    // the bubble.
    for (int i = 1; i <= shell->shellTetras->count; ++i) {
      const int t = IntList::At(shell->shellTetras, i);
      const int* tv = kernel::TetraVertices(m, t);
      int onLoop = 0, off = -1;
      for (int j = 0; j < 4; ++j) {
        if (OnLoop(tv[j])) {
          ++onLoop;
        } else {
          off = j;
        }
      }
      if (onLoop != 3) continue;
      Collect(t);
      SetStamp(t, stamp2);
      const int across = m.tetraNeighbours != nullptr ? kernel::TetraNeighbours(m, t)[off] : 0;
      if (kernel::IsLiveTetra(m, across)) {
        Collect(across);
        SetStamp(across, stamp2);
      }
      break;
    }
  }
  // 2. The border edge the walk stopped at.
  if (edge[0] != 0) KeyTable2::InsertIfAbsent(borderEdges, edge);
  // 3. The shells of the crossing edges, those found meanwhile included.
  if (crossingEdges->count > 0 && borderEdges->count < n) {
    for (int e = 1; e <= crossingEdges->count; ++e) {
      const int a = crossingEdges->keys[2 * e], b = crossingEdges->keys[2 * e + 1];
      if (!BuildShell(a, b)) return false;
      for (int i = 1; i <= shell->shellTetras->count; ++i) {
        const int t = IntList::At(shell->shellTetras, i);
        if (Stamp(t) > stamp1 || !Collect(t)) continue;
        SetStamp(t, stamp1);
        StampBorderEdges(t, false);
      }
      SortShellEdges(true);
    }
  }
  // 4. Nothing crosses the polygon and nothing was collected.
  if (crossingEdges->count == 0 && bubble->count == 0) return false;
  // 5.
  if (borderEdges->count == n) return true;
  if (kernel->params.IsDebug()) {
    kernel::KernelMesh::LogText(*kernel, 2, "Triangle : ", triangle[0], " - ", triangle[1], " - ", triangle[2],
                                " has not be fully wrapped. Greedy algorithm is needed to finish. Tolerance : ",
                                planeTolerance);
  }
  return false;
}

bool Polygon2::GreedySearch() {
  const int n = VertexCount();
  const kernel::MeshStore& m = kernel->mesh;
  const int limit = (n - borderEdges->count) * kGreedyPerMissingEdge;  // "NbTetraMax"
  const int initial = bubble->count;
  int added = 0;
  // The bubble grows while it is walked.
  for (int i = 1; i <= bubble->count && m.tetraNeighbours != nullptr; ++i) {
    const int* neighbours = kernel::TetraNeighbours(m, bubble->keys[i]);
    for (int f = 0; f < 4; ++f) {
      const int t = neighbours[f];
      if (!kernel::IsLiveTetra(m, t) || Stamp(t) > stamp1 || !Collect(t)) continue;
      ++added;
      StampBorderEdges(t, true);
    }
    if (borderEdges->count == n || added > limit) break;
  }
  const bool complete = borderEdges->count == n;
  if (kernel->params.IsDebug()) {
    if (complete) {
      kernel::KernelMesh::LogText(*kernel, 2, "Greedy Search found everything.");
    } else {
      kernel::KernelMesh::LogText(*kernel, 2, "Greedy Search couldn't find the remaining tetra...");
      kernel::KernelMesh::LogText(*kernel, 2, "count = ", added, " initial = ", initial, " NbTetraMax = ", limit,
                                  " final = ", bubble->count);
    }
  }
  return complete;
}

}  // namespace kyt::surface
