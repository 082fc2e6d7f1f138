// The local operations the recovery strategies share: shell swaps around a vertex, the
// removal of a vertex by collapse, the removal of the free vertices inside a complex,
// the recovery of an edge along its segment, and the protection of the complex's edges
// and triangles in the kernel's work sets.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "volume/complexes/complex_inserter.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
using kernel::KernelWorkLists;
using kernel::KeyTable1;
using kernel::ShellSwapper;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Attempts of one vertex removal.
constexpr int kRemovalIterations = 99;
// Steps of the segment walk of one edge recovery.
constexpr int kEdgeWalkSteps = 10;
// Smallest step of the move toward a removal target.
constexpr double kMoveSmallestStep = 1e-4;

bool TetraHolds(const kernel::MeshStore& m, int t, int v) {
  const int* tv = TetraVertices(m, t);
  return tv[0] == v || tv[1] == v || tv[2] == v || tv[3] == v;
}

bool InSet(const KeyTable1* set, int v) { return KeyTable1::Find(set, &v) != 0; }

// One try of RemoveVertex on a built ball that refused its collapse: a swap of an edge at
// z, else of an edge of its link. `swapped` 1 when one was made.
int UnlockRemoval(ComplexWork& w, const KernelWorkLists& ball, int z, int target, int* swapped) {
  const kernel::MeshStore& m = w.kernel->mesh;
  const kernel::ShellSwapOptions options = ComplexShellOptions(1.01, 0.5, kComplexShellBits);
  ShellSwapper& shell = *w.shells[0];
  for (int i = 1; i <= ball.ballVertices->count; ++i) {
    const int v = IntList::At(ball.ballVertices, i);
    if (v == target || InSet(w.protectedVertices, v)) continue;
    KYT_CHECK(SwapEdge(shell, z, v, BallSeed(ball, i, z, v), w.tetraMark, options, swapped));
    if (*swapped) return 0;
  }
  for (int i = 1; i <= ball.ballTetras->count; ++i) {
    const int t = IntList::At(ball.ballTetras, i);
    if (!IsLiveTetra(m, t)) continue;
    const int* tv = TetraVertices(m, t);
    int local = 0;
    while (local < 4 && tv[local] != z) ++local;
    if (local == 4) continue;
    const int* row = kernel::kFaceTableA[local + 1];
    const int face[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
    for (int s = 1; s <= 3; ++s) {
      const int a = face[kernel::kTriangleSides[s][0] - 1], b = face[kernel::kTriangleSides[s][1] - 1];
      if (InSet(w.protectedVertices, a) && InSet(w.protectedVertices, b)) continue;
      KYT_CHECK(SwapEdge(shell, a, b, t, w.tetraMark, options, swapped));
      if (*swapped) return 0;
    }
  }
  return 0;
}

double SquaredDistance(const double* p, const double* q) {
  double d = 0.0;
  for (int j = 0; j < 3; ++j) d += (p[j] - q[j]) * (p[j] - q[j]);
  return d;
}

bool IsFreeInteriorKind(int kind) {
  return kind == kernel::kKindAuxiliary || kind == kernel::kKindFreePoint || kind == kernel::kKindProvisional;
}

// u is the vertex of no complex, not kept, and no tetrahedron of its ball (built on
// `ball`) belongs to an inserted complex.
int IsUnconstrainedFill(ComplexWork& w, KernelWorkLists& ball, int u, bool* free) {
  *free = false;
  const Kernel& k = *w.kernel;
  if (w.keptFill != nullptr && std::binary_search(w.keptFill->begin(), w.keptFill->end(), u)) return 0;
  const int complexes = KernelMesh::ComplexCount(k);
  for (int c = 1; c <= complexes; ++c) {
    if (!KernelMesh::IsComplexDeleted(k, c) && KernelMesh::ComplexHasVertex(k, c, u)) return 0;
  }
  int built = 0;
  KYT_CHECK(BuildVertexBall(ball, u, true, 0, 0, &built));
  if (!built) return 0;
  for (int i = 1; i <= ball.ballTetras->count; ++i) {
    if (KernelMesh::GetTetraComplex(k, IntList::At(ball.ballTetras, i)) != 0) return 0;
  }
  *free = true;
  return 0;
}

// The fourth vertex `x` of the tetrahedron on the apex's side of the base triangle `row`
// (three base positions), when that tetrahedron is of no complex and its fourth vertex a
// kind-6 vertex that is not the current complex's; else 0 (also when the triangle is no
// face).
int BaseBlocker(ComplexWork& w, const double* const base[4], const double* apex, const int* row, int* x) {
  *x = 0;
  Kernel& k = *w.kernel;
  const kernel::MeshStore& m = k.mesh;
  int tri[3];
  for (int j = 0; j < 3; ++j) tri[j] = IntList::At(w.vertices, row[j] + 1);
  const int side = kernel::OrientationSign(base[row[0]], base[row[1]], base[row[2]], apex);
  if (side == 0) return 0;
  if (side < 0) std::swap(tri[1], tri[2]);
  int t = 0;
  KYT_CHECK(KernelMesh::FindTetraWithTriangle(k, tri[0], tri[1], tri[2], 0, &t));
  if (t == 0 || KernelMesh::GetTetraComplex(k, t) != 0) return 0;
  const int* tv = TetraVertices(m, t);
  for (int j = 0; j < 4; ++j) {
    const int v = tv[j];
    if (v == tri[0] || v == tri[1] || v == tri[2]) continue;
    if (VertexKind(m, v) == kernel::kKindVolume && !KernelMesh::ComplexHasVertex(k, w.complex, v)) *x = v;
  }
  return 0;
}

}  // namespace

bool ComplexInserter::StrictlyInsidePyramid(const double* const q[4], const double* e, const double* p) {
  // The plane (a, b, c) has p strictly on the side of r, r strictly off it.
  const auto sameSide = [p](const double* a, const double* b, const double* c, const double* r) {
    const int side = kernel::OrientationSign(a, b, c, r);
    return side != 0 && kernel::OrientationSign(a, b, c, p) == side;
  };
  for (int i = 0; i < 4; ++i) {
    const double* a = q[i];
    const double* b = q[(i + 1) % 4];
    const double* c = q[(i + 2) % 4];
    const double* d = q[(i + 3) % 4];
    if (!sameSide(a, b, c, e)) return false;                          // base triangle (a, b, c)
    if (!sameSide(e, a, b, c) || !sameSide(e, a, b, d)) return false;  // lateral face (e, a, b)
  }
  return true;
}

// The tetrahedron the ball recorded for its i-th vertex when it still holds both the
// centre and that vertex, else 0 (the shell then finds its own).
int BallSeed(const KernelWorkLists& ball, int i, int centre, int other) {
  const kernel::MeshStore& m = ball.kernel->mesh;
  const int t = IntList::At(ball.firstSeenTetras, i);
  return IsLiveTetra(m, t) && TetraHolds(m, t, centre) && TetraHolds(m, t, other) ? t : 0;
}

// One shell swap of edge (a, b) seeded at `seed` (0: found from a).
int SwapEdge(ShellSwapper& shell, int a, int b, int seed, int mark, const kernel::ShellSwapOptions& options,
             int* swapped) {
  *swapped = 0;
  shell.Reset();
  shell.a = a;
  shell.b = b;
  shell.seedTetra = seed;
  shell.tagFilter = mark;
  int built = 0;
  KYT_CHECK(shell.BuildShell(&built));
  if (!built) return 0;
  return shell.SwapShell(&options, swapped);
}

int BuildVertexBall(KernelWorkLists& ball, int v, bool mayBeOpen, std::uint8_t extraFlags, int mark, int* built) {
  KernelWorkLists::Clear(ball);
  ball.vertex = v;
  ball.startTetra = 0;
  ball.stampFilter = mark;
  ball.flags = static_cast<std::uint8_t>(ball.flags & ~(kernel::kBallMayBeOpen | kernel::kBallRecordFailures));
  ball.flags = static_cast<std::uint8_t>(ball.flags | extraFlags | (mayBeOpen ? kernel::kBallMayBeOpen : 0));
  const kernel::BallOperatorCriteria options = ComplexBallOptions();
  return KernelMesh::BuildBall(ball, &options, built);
}

int ComplexInserter::SwapAroundVertex(ComplexWork& w, int v, int* swaps) {
  *swaps = 0;
  KernelWorkLists& ball = w.balls[1];
  int built = 0;
  KYT_CHECK(BuildVertexBall(ball, v, true, 0, 0, &built));
  if (!built) return 0;
  const kernel::ShellSwapOptions options =
      ComplexShellOptions(w.improvementFactor, w.goodEnoughQuality, kComplexShellKeyBits);
  for (int i = 1; i <= ball.ballVertices->count; ++i) {
    const int other = IntList::At(ball.ballVertices, i);
    int swapped = 0;
    KYT_CHECK(SwapEdge(*w.shells[1], v, other, BallSeed(ball, i, v, other), w.tetraMark, options, &swapped));
    *swaps += swapped;
  }
  return 0;
}

int ComplexInserter::SwapAroundComplex(ComplexWork& w, int* swaps) {
  *swaps = 0;
  for (int i = 1; i <= w.vertices->count; ++i) {
    int n = 0;
    KYT_CHECK(SwapAroundVertex(w, IntList::At(w.vertices, i), &n));
    *swaps += n;
  }
  return 0;
}

int ComplexInserter::RemoveVertex(ComplexWork& w, int z, int target, int* removed) {
  *removed = 0;
  Kernel& k = *w.kernel;
  KernelWorkLists& ball = w.balls[0];
  const kernel::BallOperatorCriteria options = ComplexBallOptions();
  for (int iteration = 0; iteration < kRemovalIterations; ++iteration) {
    int built = 0;
    KYT_CHECK(BuildVertexBall(ball, z, false, kernel::kBallRecordFailures, w.tetraMark, &built));
    if (!built) return 0;
    int kept = 0;
    if (target != 0) {
      bool neighbour = false;
      for (int i = 1; i <= ball.ballVertices->count && !neighbour; ++i) {
        neighbour = IntList::At(ball.ballVertices, i) == target;
      }
      if (!neighbour) return 0;
      KYT_CHECK(KernelMesh::CollapseBall(ball, target, &options, &kept));
    } else {
      KYT_CHECK(KernelMesh::CollapseBallDefault(ball, &options, &kept));
    }
    if (kept != 0) {
      KernelMesh::RetireVertex(k, z);  // the collapse left it without tetrahedra
      *removed = 1;
      return 0;
    }
    int swapped = 0;
    KYT_CHECK(UnlockRemoval(w, ball, z, target, &swapped));
    if (swapped) continue;
    if (target == 0) return 0;
    const double* p = VertexPoint(k.mesh, target);
    const double goal[3] = {p[0], p[1], p[2]};
    int moved = 0;
    KYT_CHECK(KernelMesh::MoveBallExcluding(ball, goal, kMoveSmallestStep, &options, &moved));
    if (!moved) return 0;
  }
  return 0;
}

int ComplexInserter::RemoveInnerVertices(ComplexWork& w, int* count) {
  *count = 0;
  Kernel& k = *w.kernel;
  const kernel::MeshStore& m = k.mesh;
  KeyTable1::Clear(w.protectedVertices);
  KeyTable1::Clear(w.candidateSet);
  double centre[3];
  ComputeCentroid(k, w.vertices->data, w.vertices->count, centre);
  double reach = 0.0;
  const int edges = KernelMesh::ComplexEdgeCount(k, w.complex);
  for (int e = 1; e <= edges; ++e) {
    int pair[2];
    KYT_CHECK(KernelMesh::GetComplexEdge(k, w.complex, e, pair));
    reach = std::max(reach, SquaredDistance(VertexPoint(m, pair[0]), VertexPoint(m, pair[1])));
  }
  const bool fillInside = w.removeFillInPyramid && KernelMesh::GetComplexKind(k, w.complex) == kernel::kComplexPyramid &&
                          w.vertices->count == 5;
  const double* base[4] = {};
  const double* apex = nullptr;
  if (fillInside) {
    for (int i = 0; i < 4; ++i) base[i] = VertexPoint(m, IntList::At(w.vertices, i + 1));
    apex = VertexPoint(m, IntList::At(w.vertices, 5));
  }
  // A plain volume vertex strictly inside the pyramid that no complex holds.
  const auto isRemovableFill = [&](int u, bool* removable) {
    *removable = false;
    if (VertexKind(m, u) != kernel::kKindVolume || KernelMesh::ComplexHasVertex(k, w.complex, u) ||
        !StrictlyInsidePyramid(base, apex, VertexPoint(m, u))) {
      return 0;
    }
    return IsUnconstrainedFill(w, w.balls[1], u, removable);
  };
  KernelWorkLists& ball = w.balls[2];
  for (int i = 1; i <= w.vertices->count; ++i) {
    int built = 0;
    KYT_CHECK(BuildVertexBall(ball, IntList::At(w.vertices, i), true, 0, 0, &built));
    if (!built) continue;
    for (int j = 1; j <= ball.ballVertices->count; ++j) {
      const int u = IntList::At(ball.ballVertices, j);
      // The complex's own vertices stay, whatever their kind: without them it could
      // never be inserted.
      if (KernelMesh::ComplexHasVertex(k, w.complex, u)) continue;
      if (fillInside && VertexKind(m, u) == kernel::kKindVolume) {
        bool removable = false;
        KYT_CHECK(isRemovableFill(u, &removable));
        if (!removable) continue;
      } else if (!IsFreeInteriorKind(VertexKind(m, u))) {
        continue;
      }
      if (SquaredDistance(VertexPoint(m, u), centre) > reach) continue;
      if (KeyTable1::FindOrInsert(w.candidateSet, &u) == 0) return kNoMemory;
    }
  }
  // The fill inside the pyramid reached from there through the fill itself.
  for (int i = 1; fillInside && i <= w.candidateSet->count; ++i) {
    const int u = w.candidateSet->keys[i];
    if (VertexKind(m, u) != kernel::kKindVolume) continue;
    int built = 0;
    KYT_CHECK(BuildVertexBall(w.balls[3], u, true, 0, 0, &built));
    if (!built) continue;
    for (int j = 1; j <= w.balls[3].ballVertices->count; ++j) {
      const int x = IntList::At(w.balls[3].ballVertices, j);
      if (InSet(w.candidateSet, x)) continue;
      bool removable = false;
      KYT_CHECK(isRemovableFill(x, &removable));
      if (removable && KeyTable1::FindOrInsert(w.candidateSet, &x) == 0) return kNoMemory;
    }
  }
  // The fill that shuts the base off from the apex: the fourth vertex of the tetrahedron
  // on the apex's side of a base triangle. Once the pyramid holds no vertex, the apex is
  // the fourth vertex of both, and those two tetrahedra are the pyramid.
  for (int r = 0; fillInside && r < 4; ++r) {
    int x = 0;
    KYT_CHECK(BaseBlocker(w, base, apex, kernel::kQuadTriangles[r], &x));
    if (x == 0 || InSet(w.candidateSet, x) || SquaredDistance(VertexPoint(m, x), centre) > reach) continue;
    bool removable = false;
    KYT_CHECK(IsUnconstrainedFill(w, w.balls[1], x, &removable));
    if (removable && KeyTable1::FindOrInsert(w.candidateSet, &x) == 0) return kNoMemory;
  }
  bool removedOne = true;
  while (removedOne) {
    removedOne = false;
    for (int i = 1; i <= w.candidateSet->count && !removedOne; ++i) {
      const int u = w.candidateSet->keys[i];
      if (!IsLiveVertex(m, u) || VertexTetra(m, u) == 0) continue;
      int removed = 0;
      KYT_CHECK(RemoveVertex(w, u, 0, &removed));
      // A fill vertex that no collapse takes is pulled onto a corner of the pyramid.
      for (int c = 1; fillInside && !removed && VertexKind(m, u) == kernel::kKindVolume && c <= w.vertices->count;
           ++c) {
        KYT_CHECK(RemoveVertex(w, u, IntList::At(w.vertices, c), &removed));
      }
      if (removed) {
        ++*count;
        removedOne = true;  // rescan from the first candidate
      }
    }
  }
  return 0;
}

int ComplexInserter::RecoverEdgeBySwaps(ComplexWork& w, int a, int b, int* recovered) {
  *recovered = 0;
  const kernel::ShellSwapOptions options = ComplexShellOptions(0.0, 0.0, kComplexShellBits);
  KernelMesh::SegmentWalker& walk = w.walker;
  for (int step = 0; step < kEdgeWalkSteps; ++step) {
    KernelMesh::SegmentWalker::Init(walk, a, b);
    KernelMesh::SegmentWalker::Step(walk);
    if (walk.state == kernel::kWalkEdgeExists) {
      *recovered = 1;
      return 0;
    }
    int swapped = 0;
    if (walk.state == kernel::kWalkOnEdge) {
      KYT_CHECK(SwapEdge(*w.shells[2], walk.edge[0], walk.edge[1], walk.edgeTetra, w.tetraMark, options, &swapped));
      if (!swapped) return 0;
      continue;
    }
    if (walk.state != kernel::kWalkCrossingFace) return 0;
    const int other = KernelMesh::GetTetraComplex(*w.kernel, walk.enteredTetra);
    if (other != 0) {
      w.conflictComplex = other;
      return 0;
    }
    // Read before the swap rewrites the two tetrahedra: a face between a and b makes
    // (a, b) an edge once swapped.
    const bool lastFace = KernelMesh::SegmentWalker::CrossesBetweenEnds(walk) != 0;
    KYT_CHECK(KernelMesh::SwapTetraFaceWithTag(&w.faceRef, walk.leftTetra, walk.face, w.tetraMark, &options,
                                               &swapped));
    if (!swapped) return 0;
    if (lastFace) {
      *recovered = 1;
      return 0;
    }
  }
  return 0;
}

int ComplexInserter::ProtectComplexEdgesAndTriangles(ComplexWork& w) {
  Kernel& k = *w.kernel;
  const int edges = KernelMesh::ComplexEdgeCount(k, w.complex);
  for (int e = 1; e <= edges; ++e) {
    int pair[2];
    KYT_CHECK(KernelMesh::GetComplexEdge(k, w.complex, e, pair));
    KYT_CHECK(KernelMesh::AddWorkSetEdge(k, pair));
  }
  const int faces = KernelMesh::ComplexFaceCount(k, w.complex);
  for (int f = 1; f <= faces; ++f) {
    KYT_CHECK(KernelMesh::GetComplexFaceVertices(k, w.complex, f, w.faceVertices));
    if (w.faceVertices->count == 3) KYT_CHECK(KernelMesh::AddWorkSetTriangle(k, w.faceVertices->data));
  }
  return 0;
}

int ComplexInserter::ProtectQuadTriangulations(ComplexWork& w) {
  Kernel& k = *w.kernel;
  const int faces = KernelMesh::ComplexFaceCount(k, w.complex);
  for (int f = 1; f <= faces; ++f) {
    KYT_CHECK(KernelMesh::GetComplexFaceVertices(k, w.complex, f, w.faceVertices));
    if (w.faceVertices->count != 4) continue;
    const int* q = w.faceVertices->data;
    for (const auto& row : kernel::kQuadTriangles) {
      const int t[3] = {q[row[0]], q[row[1]], q[row[2]]};
      KYT_CHECK(KernelMesh::AddWorkSetTriangle(k, t));
    }
  }
  return 0;
}

}  // namespace kyt::volume
