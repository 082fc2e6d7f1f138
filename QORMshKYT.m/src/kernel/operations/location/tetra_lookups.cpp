// The tetrahedra around a vertex, an edge or a triangle.
#include "kernel/operations/location/tetra_lookups.hpp"

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/location_support.hpp"

namespace kyt::kernel {

namespace {

// Where three ids sit among the four of a tetrahedron.
class IdsOfFour {
 public:
  struct Masks {
    unsigned a, b, c;  // bit j: vertex j is that id
  };
  IdsOfFour(int a, int b, int c) : a_(a), b_(b), c_(c) {}
  Masks Of(const int* tv) const { return {TetraVertexMask(tv, a_), TetraVertexMask(tv, b_), TetraVertexMask(tv, c_)}; }

 private:
  int a_, b_, c_;
};

// Breadth-first search through the ball of `a` for the first tetrahedron that also holds
// `b` and, when non-zero, `c`; then, when asked and the ball met the boundary, a scan of
// every live tetrahedron (`scanUnmarkedOnly`: skipping those of the ball).
int SearchBall(Kernel& k, int a, int b, int c, int seed, bool exhaustive, bool scanUnmarkedOnly, int* outTetra) {
  MeshStore& m = k.mesh;
  IntList* queue = m.scratchList;
  IntList::Clear(queue);
  *outTetra = 0;
  // The marks are read through a local: only a growth of the queue writes memory the
  // compiler could not see through, and it touches none of them.
  int* marks = m.tetraMarks;
  auto holds = [&](int t) {
    const int* tv = TetraVertices(m, t);
    return TetraHoldsVertex(tv, b) && (c == 0 || TetraHoldsVertex(tv, c));
  };
  // The queue's count and room are kept in locals, which its stores cannot change.
  int* data = queue->data;
  int count = 0, room = queue->capacity;
  auto append = [&](int t) {
    if (count < room) {
      data[count++] = t;
      return true;
    }
    queue->count = count;
    if (IntList::Append(queue, t) == 0) return false;
    data = queue->data;
    count = queue->count;
    room = queue->capacity;
    return true;
  };
  // The four ids of a tetrahedron against a, b and c at once: bit j stands for vertex j.
  // With c = 0 every tetrahedron holding b qualifies.
  const IdsOfFour ids(a, b, c);
  const auto qualifies = [&](int t) {
    const IdsOfFour::Masks at = ids.Of(TetraVertices(m, t));
    return at.b != 0 && (c == 0 || at.c != 0);
  };
  const int stamp = KernelMesh::NewTetraStamp(k);
  marks[seed] = stamp;
  bool metBoundary = false;
  int answer = 0;
  // The queue is first in, first out: the first tetrahedron queued that qualifies is the
  // first one taken from it that does, and the search ends as it is met.
  if (qualifies(seed)) {
    answer = seed;
  } else if (!append(seed)) {
    return kNoMemory;
  }
  for (int i = 0; i < count && answer == 0; ++i) {
    const int t = data[i];
    const unsigned inA = ids.Of(TetraVertices(m, t)).a;
    const int* tn = TetraNeighbours(m, t);
    // Every face but the one without a (the lowest of a's positions, as a first match).
    const unsigned own = inA & (0u - inA);
    for (int f = 0; f < 4; ++f) {
      if ((own >> f & 1u) != 0) continue;
      const int n = tn[f];
      if (n == 0) {
        metBoundary = true;
      } else if (marks[n] != stamp) {
        marks[n] = stamp;
        if (qualifies(n)) {
          answer = n;
          break;
        }
        __builtin_prefetch(TetraNeighbours(m, n));  // read when the queue comes to it
        if (!append(n)) {
          IntList::Clear(queue);
          return kNoMemory;
        }
      }
    }
  }
  if (answer == 0 && exhaustive && metBoundary) {
    for (int t = 1; t <= m.tetraCount && answer == 0; ++t) {
      if (!IsLiveTetra(m, t) || (scanUnmarkedOnly && marks[t] == stamp)) continue;
      if (TetraHoldsVertex(TetraVertices(m, t), a) && holds(t)) answer = t;
    }
  }
  IntList::Clear(queue);
  *outTetra = answer;
  return 0;
}

bool HasBallArrays(const MeshStore& m) {
  return m.tetraMarks != nullptr && m.scratchList != nullptr && m.vertexTetra != nullptr &&
         m.tetraNeighbours != nullptr;
}

bool IsVertexId(const MeshStore& m, int v) { return v >= 1 && v <= m.vertexCount; }

// Appends t to the list and marks it with `stamp` unless a mark at or past the stamp
// shows an earlier call already took it; false when the list cannot grow.
bool AppendUnmarked(MeshStore& m, int t, int stamp, IntList* list, int* added) {
  if (TetraMark(m, t) >= stamp) return true;
  if (IntList::Append(list, t) == 0) return false;
  TetraMark(m, t) = stamp;
  ++*added;
  return true;
}

}  // namespace

int KernelMesh::FindTetraWithVertices(Kernel& k, int a, int b, int c, int exhaustive, int* outTetra) {
  MeshStore& m = k.mesh;
  if (outTetra == nullptr || !HasBallArrays(m)) return kFailed;
  *outTetra = 0;
  if (!IsVertexId(m, a)) return kFailed;
  const int seed = VertexTetra(m, a);
  if (seed == 0) return 0;
  return SearchBall(k, a, b, c, seed, exhaustive != 0, false, outTetra);
}

int KernelMesh::FindTetraWithEdge(Kernel& k, int a, int b, int exhaustive, int* outTetra) {
  MeshStore& m = k.mesh;
  if (outTetra == nullptr || !HasBallArrays(m)) return kFailed;
  *outTetra = 0;
  if (!IsVertexId(m, a) || !IsVertexId(m, b)) return kFailed;
  const int seed = VertexTetra(m, a);
  if (seed == 0 || VertexTetra(m, b) == 0) return 0;
  return SearchBall(k, a, b, 0, seed, exhaustive != 0, true, outTetra);
}

KernelMesh::AroundEdge KernelMesh::FindTetraAroundEdge(const Kernel& k, int x, int y, int z, int start,
                                                       int& tetra) {
  tetra = 0;
  const MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr || !IsLiveTetra(m, start)) return AroundEdge::kUndecided;
  const IdsOfFour ids(x, y, z);
  // From each tetrahedron, across the face holding the edge that does not lead back to
  // the one it was entered from (from the start: the first of the two). A shell never
  // holds more tetrahedra than the mesh, which bounds the turn.
  int previous = 0, t = start;
  for (int guard = 0; guard < m.tetraCount; ++guard) {
    const IdsOfFour::Masks at = ids.Of(TetraVertices(m, t));
    if (at.a == 0 || at.b == 0) return AroundEdge::kUndecided;
    if (at.c != 0) {
      tetra = t;
      return AroundEdge::kFound;
    }
    const unsigned others = 0xFu & ~(at.a | at.b);
    const int p = __builtin_ctz(others), q = __builtin_ctz(others & (others - 1));
    const int* tn = TetraNeighbours(m, t);
    if (t != start && tn[p] != previous && tn[q] != previous) return AroundEdge::kUndecided;
    const int next = t != start && tn[p] == previous ? tn[q] : tn[p];
    if (next == 0) return AroundEdge::kUndecided;
    if (next == start) return AroundEdge::kNone;
    previous = t;
    t = next;
  }
  return AroundEdge::kUndecided;
}

int KernelMesh::FindTetrasOfTriangle(Kernel& k, int a, int b, int c, int exhaustive, int* outPositive,
                                             int* outNegative) {
  if (outPositive == nullptr || outNegative == nullptr) return kFailed;
  *outPositive = 0;
  *outNegative = 0;
  int t = 0;
  const int rc = FindTetraWithVertices(k, a, b, c, exhaustive, &t);
  if (rc != 0 || t == 0) return rc;
  const MeshStore& m = k.mesh;
  const int* tv = TetraVertices(m, t);
  const int apex = 10 - LocalVertexOf(tv, a) - LocalVertexOf(tv, b) - LocalVertexOf(tv, c);
  const int across = TetraNeighbours(m, t)[apex - 1];
  // The apex lies on the side (b - a) x (c - a) points to when (a, b, c, apex) is an even
  // permutation of the stored (positive) order.
  if (KernelMesh::TetraLocalPermutation(k, t, a, b, c) > 0) {
    *outPositive = t;
    *outNegative = across;
  } else {
    *outPositive = across;
    *outNegative = t;
  }
  return 0;
}

int KernelMesh::FindTetraWithTriangle(Kernel& k, int a, int b, int c, int exhaustive, int* outPositive) {
  if (outPositive == nullptr) return kFailed;
  int negative = 0;
  return FindTetrasOfTriangle(k, a, b, c, exhaustive, outPositive, &negative);
}

int KernelMesh::AppendVertexBall(Kernel& k, int v, int start, int stamp, IntList* list, int* outAdded) {
  if (list == nullptr || outAdded == nullptr) return kFailed;
  *outAdded = 0;
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr || m.tetraNeighbours == nullptr || !IsLiveTetra(m, start) ||
      !TetraHoldsVertex(TetraVertices(m, start), v)) {
    return kFailed;
  }
  const int first = list->count;
  auto add = [&](int t) { return AppendUnmarked(m, t, stamp, list, outAdded); };
  // Expands the faces of t that hold v. The start is expanded even when an earlier call
  // already took it, so that its ball is still reached.
  auto expand = [&](int t) {
    const int own = LocalVertexOf(TetraVertices(m, t), v);
    for (int f = 1; f <= 4; ++f) {
      const int n = TetraNeighbours(m, t)[f - 1];
      if (f != own && n != 0 && !add(n)) return false;
    }
    return true;
  };
  if (!add(start) || !expand(start)) return kNoMemory;
  for (int i = first; i < list->count; ++i) {
    const int t = list->data[i];
    if (t != start && !expand(t)) return kNoMemory;
  }
  return 0;
}

int KernelMesh::AppendEdgeShell(Kernel& k, const int* edge, int start, int stamp, IntList* list,
                                        int* outAdded) {
  if (list == nullptr || outAdded == nullptr || edge == nullptr) return kFailed;
  *outAdded = 0;
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr || m.tetraNeighbours == nullptr || !IsLiveTetra(m, start) ||
      location::LocalEdgeCode(TetraVertices(m, start), edge[0], edge[1]) == 0) {
    return kFailed;
  }
  const int x = edge[0], y = edge[1];
  auto add = [&](int t) { return AppendUnmarked(m, t, stamp, list, outAdded); };
  // The tetrahedron one step around the edge, 0 at the boundary or when the neighbour
  // does not hold the edge (broken adjacency ends the turn rather than looping).
  auto step = [&](int t, bool forward) {
    const int code = location::LocalEdgeCode(TetraVertices(m, t), x, y);
    if (code == 0) return 0;
    const int n = TetraNeighbours(m, t)[location::EdgeStepFace(code, forward) - 1];
    return n != 0 && location::LocalEdgeCode(TetraVertices(m, n), x, y) != 0 ? n : 0;
  };
  // A shell never holds more tetrahedra than the mesh, which bounds every turn.
  const int limit = m.tetraCount;
  int t = start;
  for (int guard = 0; guard < limit; ++guard) {
    if (!add(t)) return kNoMemory;
    t = step(t, true);
    if (t == start) return 0;
    if (t == 0) break;
  }
  // Open shell: back to its far end, then forward again to the start.
  int end = start;
  for (int guard = 0; guard < limit; ++guard) {
    const int back = step(end, false);
    if (back == 0 || back == start) break;
    end = back;
  }
  t = end;
  for (int guard = 0; guard < limit && t != 0 && t != start; ++guard) {
    if (!add(t)) return kNoMemory;
    t = step(t, true);
  }
  return 0;
}

int KernelMesh::FindWorkSetTriangle(const Kernel& k, int a, int b, int c) {
  const KeyTable3* set = k.mesh.workSets.triangles;
  if (set == nullptr) return 0;
  const int triple[3] = {a, b, c};
  return KeyTable3::Find(set, triple);
}

bool KernelMesh::TetraHolds(const Kernel& k, int t, int a, int b) {
  const MeshStore& m = k.mesh;
  if (t < 1 || t > m.tetraCount) return false;
  const int* tv = TetraVertices(m, t);
  if (tv[0] == 0) return false;
  const bool hasA = tv[0] == a || tv[1] == a || tv[2] == a || tv[3] == a;
  const bool hasB = tv[0] == b || tv[1] == b || tv[2] == b || tv[3] == b;
  return hasA && hasB;
}

}  // namespace kyt::kernel
