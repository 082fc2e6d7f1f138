// Ball construction, the defect count of a tetrahedron near the surface, the byte marks of
// a touched triangle and the outer edges and faces of a ball.
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/balls/ball_support.hpp"

namespace kyt::kernel {


namespace {

void ClearBallLists(KernelWorkLists& b) {
  IntList::Clear(b.ballTetras);
  IntList::Clear(b.ballVertices);
  IntList::Clear(b.firstSeenTetras);
}

// IntList::Append with the room check in line: false when the list cannot grow.
inline bool Push(IntList* list, int value) {
  if (list->count < list->capacity) {
    list->data[list->count++] = value;
    return true;
  }
  return IntList::Append(list, value) != 0;
}

// Marks t and appends it; each of its vertices not yet stamped joins the ball vertices
// with t as the tetrahedron it was first met in. False when a list cannot grow.
// The stamps are the bundle's, passed in: the marks written here are ints the compiler
// could not tell from the bundle's fields.
inline bool TakeTetra(Kernel& k, KernelWorkLists& b, int t, int tetraStamp, int vertexStamp) {
  MeshStore& m = k.mesh;
  TetraMark(m, t) = tetraStamp;
  if (!Push(b.ballTetras, t)) return false;
  __builtin_prefetch(TetraNeighbours(m, t));  // read when t's turn comes
  const int* tv = TetraVertices(m, t);
  // Met across a face of the ball, t mostly brings no new vertex: one test for all four.
  const bool known = VertexMark(m, tv[0]) == vertexStamp && VertexMark(m, tv[1]) == vertexStamp &&
                     VertexMark(m, tv[2]) == vertexStamp && VertexMark(m, tv[3]) == vertexStamp;
  if (known) return true;
  for (int i = 0; i < 4; ++i) {
    const int x = tv[i];
    if (VertexMark(m, x) == vertexStamp) continue;
    VertexMark(m, x) = vertexStamp;
    if (!Push(b.ballVertices, x) || !Push(b.firstSeenTetras, t)) return false;
  }
  return true;
}

// An open ball may still be operated on when its centre is a surface vertex whose every
// edge stays inside the ball and whose flag 0x10 is clear.
bool OpenBallIsComplete(const Kernel& k, const KernelWorkLists& b) {
  const MeshStore& m = k.mesh;
  const int v = b.vertex;
  if (!IsSurfaceVertex(k.mesh, v) || !KernelMesh::HasVertexEdgeLists(k)) return false;
  if (VertexFlags(m, v) & kVertexBit4) return false;
  const OwnerLists& l = m.vertexEdges;
  for (int entry = l.heads[v]; entry != 0; entry = l.next[entry - 1]) {
    const int e = l.values[entry - 1];
    const int* ev = EdgeVertices(m, e);
    const int other = ev[0] == v ? ev[1] : ev[0];
    if (VertexMark(m, other) != b.vertexStamp) return false;
  }
  return true;
}

}  // namespace

int KernelMesh::BuildBall(KernelWorkLists& bundle, const BallOperatorCriteria*, int* built) {
  if (built == nullptr) return kFailed;
  *built = 0;
  bundle.flags &= static_cast<std::uint8_t>(~(kBallIsOpen | kBallIsComplete));
  if (bundle.kernel == nullptr || bundle.ballTetras == nullptr || bundle.ballVertices == nullptr ||
      bundle.firstSeenTetras == nullptr) {
    return kFailed;
  }
  Kernel& k = *bundle.kernel;
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr || m.tetraMarks == nullptr || m.vertexMarks == nullptr) return kFailed;
  if (bundle.startTetra == 0 && m.vertexTetra == nullptr) return kFailed;
  if (bundle.stampFilter != 0 && m.tetraByteStamps == nullptr) return kFailed;
  ++m.counters.ballBuildTried;

  const int v = bundle.vertex;
  if (v < 1 || v > m.vertexCount) return 0;
  const int start = bundle.startTetra != 0 ? bundle.startTetra : VertexTetra(m, v);
  if (start < 1 || start > m.tetraCount || KernelMesh::IsTetraDeleted(k, start)) return 0;

  bundle.tetraStamp = KernelMesh::NewTetraStamp(k);
  bundle.vertexStamp = KernelMesh::NewVertexStamp(k);
  if (bundle.stampFilter != 0 && TetraByteStamp(m, start) != bundle.stampFilter) return 0;
  if (bundle.maxTetra != 0 && start > bundle.maxTetra) return 0;
  const int p = LocalVertexOf(m, start, v);
  if (p == 0) return 0;

  ClearBallLists(bundle);
  TetraMark(m, start) = bundle.tetraStamp;
  VertexMark(m, v) = bundle.vertexStamp;
  bool ok = Push(bundle.ballTetras, start);
  const int* sv = TetraVertices(m, start);
  for (int i = 0; i < 3 && ok; ++i) {
    const int x = sv[kFaceTableB[p][i] - 1];
    VertexMark(m, x) = bundle.vertexStamp;
    ok = Push(bundle.ballVertices, x) && Push(bundle.firstSeenTetras, start);
  }

  if (!ok) {
    ClearBallLists(bundle);
    return kNoMemory;
  }
  bool open = false;
  const int tetraStamp = bundle.tetraStamp, vertexStamp = bundle.vertexStamp;
  const int stampFilter = bundle.stampFilter, maxTetra = bundle.maxTetra;
  const bool mayBeOpen = (bundle.flags & kBallMayBeOpen) != 0;
  // The marks are read through a local: only a growth of a list writes memory the
  // compiler could not see through, and it touches none of them.
  const int* const marks = m.tetraMarks;
  const IntList* const tetras = bundle.ballTetras;
  for (int i = 0; i < tetras->count; ++i) {
    const int t = tetras->data[i];
    // The next tetrahedron's neighbours: their marks, stamps and vertices come next.
    if (i + 1 < tetras->count) PrefetchNeighbourRecords(m, tetras->data[i + 1], true, stampFilter != 0);
    // Every face but the one opposite the centre (its first slot: LocalVertexOf's), in order.
    const unsigned held = TetraVertexMask(TetraVertices(m, t), v);
    const int* around = TetraNeighbours(m, t);
    for (unsigned faces = 15u & ~(held & (0u - held)); faces != 0; faces &= faces - 1) {
      const int n = around[__builtin_ctz(faces)];
      // A ball tetrahedron passed the tests below when it was taken.
      if (n != 0 && marks[n] == tetraStamp) continue;
      const bool outside = n == 0 || (stampFilter != 0 && TetraByteStamp(m, n) != stampFilter);
      if (outside) {
        if (!mayBeOpen) return 0;
        open = true;
        continue;
      }
      if (maxTetra != 0 && n > maxTetra) return 0;
      if (!TakeTetra(k, bundle, n, tetraStamp, vertexStamp)) {
        ClearBallLists(bundle);
        return kNoMemory;
      }
    }
  }

  bundle.flags |= kBallIsComplete;
  if (open) {
    bundle.flags |= kBallIsOpen;
    if (!OpenBallIsComplete(k, bundle)) bundle.flags &= static_cast<std::uint8_t>(~kBallIsComplete);
  }
  ++m.counters.ballBuildDone;
  *built = 1;
  return 0;
}

int KernelMesh::CountTetraDefects(Kernel& k, int a, int b, int c, int d, int countEdges, int countFaces) {
  int defects = 0;
  if (countFaces) {
    const int faces[4][3] = {{a, b, c}, {a, b, d}, {a, c, d}, {b, c, d}};
    int stored = 0;
    for (const auto& f : faces) stored += KernelMesh::FindTriangleOfSurfaceVertices(k, f[0], f[1], f[2]) != 0 ? 1 : 0;
    if (stored > 1) defects += stored - 1;
  }
  if (countEdges) {
    const int edges[6][2] = {{a, b}, {b, c}, {c, a}, {d, a}, {d, b}, {d, c}};
    for (const auto& e : edges) {
      if (!IsSurfaceVertex(k.mesh, e[0]) || !IsSurfaceVertex(k.mesh, e[1])) continue;
      if (KernelMesh::FindEdgeOfSurfaceVertices(k, e[0], e[1]) == 0) ++defects;
    }
  }
  return defects;
}

void KernelMesh::SetTriangleByteMarks(Kernel& k, int t, int triangleLabel, int edgeLabel) {
  MeshStore& m = k.mesh;
  if (triangleLabel != 0 && m.triangleByteMarks != nullptr) {
    const int rep = KernelMesh::GetSurfaceComplexFirstTriangle(k, t);
    if (rep != 0) TriangleByteMark(m, rep) = static_cast<std::uint8_t>(triangleLabel);
  }
  if (edgeLabel != 0 && m.edgeByteMarks != nullptr) {
    const int* tv = TriangleVertices(m, t);
    for (int s = 1; s <= 3; ++s) {
      const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[kTriangleSides[s][0] - 1], tv[kTriangleSides[s][1] - 1]);
      if (e != 0) EdgeByteMark(m, e) = static_cast<std::uint8_t>(edgeLabel);
    }
  }
}

int KernelMesh::CollectOuterBallEdgesAndFaces(Kernel& k, const IntList* ballTetras, KeyTable2* outerEdges,
                                               KeyTable3* outerFaces, IntList* work) {
  MeshStore& m = k.mesh;
  if (ballTetras == nullptr || outerEdges == nullptr || outerFaces == nullptr || work == nullptr) return kFailed;
  if (m.tetraMarks == nullptr || m.vertexMarks == nullptr || m.tetraNeighbours == nullptr) return kFailed;
  const int seen = KernelMesh::SetTetraStamp(k, 2);
  const int taken = seen + 1;
  const int vs = KernelMesh::NewVertexStamp(k);
  IntList::Clear(work);
  KeyTable2::Clear(outerEdges);
  KeyTable3::Clear(outerFaces);

  for (int i = 1; i <= ballTetras->count; ++i) {
    const int t = IntList::At(ballTetras, i);
    TetraMark(m, t) = taken;
    if (IntList::Append(work, t) == 0) return kNoMemory;
    const int* tv = TetraVertices(m, t);
    for (int j = 0; j < 4; ++j) VertexMark(m, tv[j]) = vs;
  }
  auto inBall = [&](int x) { return VertexMark(m, x) == vs; };
  auto isTaken = [&](int t) { return t != 0 && TetraMark(m, t) == taken; };

  // Local edges (a, b) and the two faces holding each (those opposite the other two).
  static constexpr int kEdges[6][2] = {{1, 2}, {2, 3}, {3, 1}, {4, 1}, {4, 2}, {4, 3}};
  static constexpr int kEdgeFaces[6][2] = {{3, 4}, {1, 4}, {2, 4}, {2, 3}, {1, 3}, {1, 2}};
  for (int i = 1; i <= work->count; ++i) {
    const int t = IntList::At(work, i);
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      if (n == 0 || TetraMark(m, n) >= seen) continue;
      TetraMark(m, n) = seen;
      const int* nv = TetraVertices(m, n);
      // Bit j: vertex j + 1 of n is a ball vertex. Every edge and face examined below needs
      // two or three of them, so most tetrahedra met are only taken.
      const unsigned inside = (inBall(nv[0]) ? 1u : 0u) | (inBall(nv[1]) ? 2u : 0u) | (inBall(nv[2]) ? 4u : 0u) |
                              (inBall(nv[3]) ? 8u : 0u);
      if (inside == 0) continue;
      TetraMark(m, n) = taken;
      if (IntList::Append(work, n) == 0) return kNoMemory;
      if ((inside & (inside - 1)) == 0) continue;
      const int* around = TetraNeighbours(m, n);
      for (int e = 0; e < 6; ++e) {
        const unsigned ends = (1u << (kEdges[e][0] - 1)) | (1u << (kEdges[e][1] - 1));
        if ((inside & ends) != ends) continue;
        if (isTaken(around[kEdgeFaces[e][0] - 1]) || isTaken(around[kEdgeFaces[e][1] - 1])) continue;
        const int pair[2] = {nv[kEdges[e][0] - 1], nv[kEdges[e][1] - 1]};
        if (KeyTable2::FindOrInsert(outerEdges, pair) == 0) return kNoMemory;
      }
      for (int f = 1; f <= 4; ++f) {
        // The face opposite vertex f holds the other three.
        if ((inside | (1u << (f - 1))) != 15u) continue;
        const int across = around[f - 1];
        if (across == 0 || isTaken(across)) continue;
        const int triple[3] = {nv[kFaceTableB[f][0] - 1], nv[kFaceTableB[f][1] - 1], nv[kFaceTableB[f][2] - 1]};
        if (KeyTable3::FindOrInsert(outerFaces, triple) == 0) return kNoMemory;
      }
    }
  }
  return 0;
}

}  // namespace kyt::kernel
