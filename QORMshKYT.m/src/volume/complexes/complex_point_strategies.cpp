// Strategies 3 and 4 of the complex insertion engine, which insert points: the split
// walk along a missing edge and its collapse, the face recovery through the centroid,
// and the star of the centroid over the complex's own tetrahedra.
#include <climits>
#include <cmath>
#include <limits>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/segment_crossings.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "volume/complexes/complex_inserter.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
using kernel::KernelWorkLists;
using kernel::KeyTable1;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Cavity options of the point insertions: volume floor 1e-8, growth below quality
// 0.001, no limit on removals and additions. The face recovery lets the cavity grow
// (0x303F9); the centroid star keeps it to the given tetrahedra (a maximum size of 1,
// 0x303F8).
kernel::BallOperatorCriteria FaceCavityOptions() {
  return kernel::BallOperatorCriteria{.minVolume = 1e-8,
                                      .growthQualityBound = 0.001,
                                      .unused10 = INT_MAX,
                                      .maxRemovals = INT_MAX,
                                      .maxAdditions = INT_MAX,
                                      .options = 0x303F9};
}
kernel::BallOperatorCriteria StarCavityOptions() {
  kernel::BallOperatorCriteria c = FaceCavityOptions();
  // Overrides just these two fields; the volume floor, growth bound and counts stay shared with
  // the face recovery, so a change there reaches the star as well.
  c.maxCavitySize = 1;
  c.options = 0x303F8;
  return c;
}

// Rebuilds of the face's centroid cavity after swaps: a safeguard, each round having
// improved the mesh around the complex.
constexpr int kFaceCavityRounds = 50;

bool InSet(const KeyTable1* set, int v) { return KeyTable1::Find(set, &v) != 0; }

// A new provisional vertex at p with the average size of the complex's vertices; 0 when
// the vertex storage cannot grow.
int NewPoint(ComplexWork& w, const double* p, int* code) {
  Kernel& k = *w.kernel;
  *code = 0;
  const int z = KernelMesh::AppendVertex(k, kernel::kKindProvisional);
  if (z == 0) {
    *code = kNoMemory;
    return 0;
  }
  // The coordinate pointer is taken after the append, because growing the vertex storage may move
  // it. For the same reason p must not point into that storage; the callers pass local arrays.
  double* c = VertexPoint(k.mesh, z);
  for (int j = 0; j < 3; ++j) c[j] = p[j];
  // An error here still returns z, so callers test the code, not the returned vertex.
  if (k.mesh.metric != nullptr) *code = kernel::AverageMetric(k, z, w.vertices->data, w.vertices->count);
  return z;
}

// A point that never entered the mesh leaves the vertex table again.
void DropPoint(Kernel& k, int z) {
  // A vertex with a tetrahedron is left alone: retiring it would leave elements that refer to a
  // dead vertex.
  if (z != 0 && IsLiveVertex(k.mesh, z) && VertexTetra(k.mesh, z) == 0) KernelMesh::RetireVertex(k, z);
}

// Three vertices held by one tetrahedron are a face of it, so this tests for a triangle. The bool
// result has no room for an error code, hence the separate error check.
bool TetraExists(Kernel& k, int a, int b, int c) {
  int t = 0;
  kernel::CheckLegacyError(k, KernelMesh::FindTetraWithVertices(k, a, b, c, 0, &t));
  return t != 0;
}

}  // namespace

// --- strategy 3

int ComplexInserter::RecoverEdgeBySplits(ComplexWork& w, int a, int b, int* recovered) {
  *recovered = 0;
  Kernel& k = *w.kernel;
  // Each walk tracks its own points. When a second walk starts from the other end, points left by
  // the first are no longer listed and are not collapsed by it.
  IntList::Clear(w.splitPoints);
  KernelWorkLists& ball = w.balls[3];
  int built = 0;
  KYT_CHECK(BuildVertexBall(ball, a, true, 0, 0, &built));
  int p = a;
  // Each split point lies strictly inside the rest of the segment, so the walk advances.
  while (built) {
    for (int i = 1; i <= ball.ballVertices->count; ++i) {
      // With b in the ball of p, the chain from a through the split points to b is complete. If
      // (a, b) was already an edge the list is empty, and the collapse merely confirms the edge in
      // the mesh.
      if (IntList::At(ball.ballVertices, i) == b) return CollapseSplitPoints(w, a, b, recovered);
    }
    // Both pointers are read again in each round, since the previous round appended a vertex and
    // may have moved the storage.
    const double* pp = VertexPoint(k.mesh, p);
    const double* pb = VertexPoint(k.mesh, b);
    double best = std::numeric_limits<double>::infinity();
    int kept = 0, keptFace = 0;
    double point[3] = {0, 0, 0};
    int face[3] = {0, 0, 0};
    for (int i = 1; i <= ball.ballTetras->count; ++i) {
      const int t = IntList::At(ball.ballTetras, i);
      const int* tv = TetraVertices(k.mesh, t);
      int local = 0;
      while (local < 4 && tv[local] != p) ++local;
      if (local == 4) continue;
      // The face opposite p is where the segment leaves this tetrahedron. The table is 1-based in
      // both row and entries, hence local + 1 and the - 1 on each corner; keptFace keeps the
      // 1-based number for the face split.
      const int* row = kernel::kFaceTableA[local + 1];
      const int q[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
      const double *q1 = VertexPoint(k.mesh, q[0]), *q2 = VertexPoint(k.mesh, q[1]), *q3 = VertexPoint(k.mesh, q[2]);
      double x[3];
      kernel::TriangleNormalProjection(pp, pb, q1, q2, q3, x);
      // The distance is zero when x lies in the triangle itself, so the minimum picks the face the
      // segment goes through, or the closest one when rounding puts x just outside them all. On a
      // tie the first tetrahedron stays.
      const double d = std::sqrt(KernelMesh::PointTriangleSquaredDistance(x, q1, q2, q3));
      if (d < best) {
        best = d;
        kept = t;
        keptFace = local + 1;
        for (int j = 0; j < 3; ++j) {
          point[j] = x[j];
          face[j] = q[j];
        }
      }
    }
    // Nothing is kept when no tetrahedron gave a distance below infinity; a NaN from a degenerate
    // face fails the comparison too.
    if (kept == 0) return 0;
    // The face's shortest squared side and its side nearest the point.
    double shortest = std::numeric_limits<double>::infinity(), nearest = std::numeric_limits<double>::infinity();
    int side[2] = {0, 0};
    for (int s = 0; s < 3; ++s) {
      const int u = face[s], v = face[(s + 1) % 3];
      const double *pu = VertexPoint(k.mesh, u), *pv = VertexPoint(k.mesh, v);
      const double l2 = (pu[0] - pv[0]) * (pu[0] - pv[0]) + (pu[1] - pv[1]) * (pu[1] - pv[1]) +
                        (pu[2] - pv[2]) * (pu[2] - pv[2]);
      shortest = std::min(shortest, l2);
      const double d2 = kernel::PointSegmentDistance(point, pu, pv);
      if (d2 < nearest) {
        nearest = d2;
        side[0] = u;
        side[1] = v;
      }
    }
    // A tetrahedron of another complex is not split. The test comes before the new point is made,
    // so there is nothing to drop, and the recorded conflict makes RecoverWithSplits stop.
    const int other = KernelMesh::GetTetraComplex(k, kept);
    if (other != 0) {
      w.conflictComplex = other;
      return 0;
    }
    int code = 0;
    const int z = NewPoint(w, point, &code);
    KYT_CHECK(code);
    const kernel::ShellSwapOptions options = ComplexShellOptions(0.0, 0.0, kComplexShellKeyBits);
    int inserted = 0;
    // A point close to a side would give nearly flat tetrahedra if the face were split, so the
    // side is split instead. With a shortest value of 1 the limit is 0.1: a nearest value of 0.04
    // splits the side, 0.2 splits the face.
    if (0.1 * shortest > nearest) {
      kernel::ShellSwapper& shell = *w.shells[3];
      shell.Reset();
      shell.a = side[0];
      shell.b = side[1];
      shell.seedTetra = kept;
      shell.tagFilter = w.tetraMark;
      int shellBuilt = 0;
      // The code is stored instead of returned at once, so that an error still passes through the
      // DropPoint below.
      code = shell.BuildShell(&shellBuilt);
      if (code == 0 && shellBuilt) code = shell.ProcessEdge(z, &options, &inserted);
    } else {
      code = KernelMesh::SplitTetraFace(&w.faceRef, kept, keptFace, z, w.tetraMark, &options, &inserted);
    }
    if (code != 0 || !inserted) {
      DropPoint(k, z);
      return code;
    }
    if (IntList::Append(w.splitPoints, z) == 0) return kNoMemory;
    p = z;
    // The walk goes on from the new point. If its ball cannot be built the loop ends with the edge
    // unrecovered.
    KYT_CHECK(BuildVertexBall(ball, z, true, 0, 0, &built));
  }
  return 0;
}

int ComplexInserter::CollapseSplitPoints(ComplexWork& w, int a, int b, int* recovered) {
  *recovered = 0;
  Kernel& k = *w.kernel;
  // The set holds the whole chain: the two ends and the split points. It limits the collapse
  // targets below, and the swaps RemoveVertex makes to unlock a collapse skip edges between its
  // members, so the chain is not broken.
  KeyTable1::Clear(w.protectedVertices);
  for (const int v : {a, b}) {
    if (KeyTable1::FindOrInsert(w.protectedVertices, &v) == 0) return kNoMemory;
  }
  for (int i = 1; i <= w.splitPoints->count; ++i) {
    const int z = IntList::At(w.splitPoints, i);
    if (KeyTable1::FindOrInsert(w.protectedVertices, &z) == 0) return kNoMemory;
  }
  KernelWorkLists& ball = w.balls[3];
  // Each pass removes one point and rescans, or returns, so the loop ends. For a, s1, s2, b, s1
  // may go onto a, then s2 onto a or b, which leaves the edge (a, b).
  for (;;) {
    bool left = false, removed = false;
    for (int i = 1; i <= w.splitPoints->count && !removed; ++i) {
      const int z = IntList::At(w.splitPoints, i);
      if (!IsLiveVertex(k.mesh, z) || VertexTetra(k.mesh, z) == 0) continue;
      left = true;
      int built = 0;
      KYT_CHECK(BuildVertexBall(ball, z, false, 0, 0, &built));
      if (!built) return 0;
      for (int j = 1; j <= ball.ballVertices->count && !removed; ++j) {
        const int target = IntList::At(ball.ballVertices, j);
        if (!InSet(w.protectedVertices, target)) continue;
        int gone = 0;
        // RemoveVertex builds its ball in w.balls[0], so this list survives the call. Its swaps
        // can make the list out of date, but it checks itself that the target is still a neighbour
        // and otherwise removes nothing.
        KYT_CHECK(RemoveVertex(w, z, target, &gone));
        removed = gone != 0;
      }
    }
    // Reached only after a full scan found no split point still in the mesh. The edge is then
    // looked up, because emptying the chain does not by itself prove it.
    if (!left) {
      int t = 0;
      KYT_CHECK(KernelMesh::FindTetraWithEdge(k, a, b, 0, &t));
      *recovered = t != 0 ? 1 : 0;
      return 0;
    }
    if (!removed) return 0;
  }
}

bool ComplexInserter::IsFacePresent(ComplexWork& w, const IntList* face) {
  Kernel& k = *w.kernel;
  const int* q = face->data;
  if (face->count == 3) return TetraExists(k, q[0], q[1], q[2]);
  if (face->count != 4) return false;
  const auto held = [&](const int* row) { return TetraExists(k, q[row[0]], q[row[1]], q[row[2]]); };
  using kernel::kQuadTriangles;
  // A quad is covered by two triangles sharing a diagonal, and the table rows come in such pairs.
  // One triangle from each pair would overlap and leave a gap, so it does not count.
  return (held(kQuadTriangles[0]) && held(kQuadTriangles[1])) || (held(kQuadTriangles[2]) && held(kQuadTriangles[3]));
}

int ComplexInserter::AllEdgesPresent(ComplexWork& w, int* all) {
  int missing = 0;
  KYT_CHECK(FirstMissingEdge(w, &missing));
  *all = missing == 0 ? 1 : 0;
  return 0;
}

int ComplexInserter::RecoverFace(ComplexWork& w, const IntList* face, int* present) {
  *present = 0;
  Kernel& k = *w.kernel;
  // Drops the chain left by the edge recovery, which would otherwise block swaps when the centre
  // is removed below.
  KeyTable1::Clear(w.protectedVertices);
  kernel::IndexMap& map = *w.cavities[0];
  map.byteTag = static_cast<std::uint8_t>(w.tetraMark);
  if (IsFacePresent(w, face)) {
    *present = 1;
    return 0;
  }
  double centre[3];
  ComputeCentroid(k, w.vertices->data, w.vertices->count, centre);
  int code = 0;
  const int z = NewPoint(w, centre, &code);
  KYT_CHECK(code);
  const kernel::BallOperatorCriteria criteria = FaceCavityOptions();
  int built = 0;
  for (int round = 0; !built; ++round) {
    map.vertex = z;
    // Read again in each round, since the swaps may have destroyed the earlier start tetrahedron.
    map.startTetra = VertexTetra(k.mesh, IntList::At(w.vertices, 1));
    code = KernelMesh::BuildCavityDefault(k, map, &criteria, &built);
    // Round 0 tries the mesh as it is. At most 50 rounds of swaps follow, so the cavity is built
    // 51 times at most.
    if (code != 0 || built) break;
    // Only a cavity that could not be made star-shaped is worth the swaps around the complex.
    if (map.reason != kernel::kCavityReasonUnrepairable || round >= kFaceCavityRounds) break;
    w.improvementFactor = 1.01;
    w.goodEnoughQuality = 0.5;
    w.thirdSetting = 0.0;
    int swaps = 0;
    code = SwapAroundComplex(w, &swaps);
    // Without a swap the mesh is unchanged, and another build would fail in the same way.
    if (code != 0 || swaps == 0) break;
  }
  int starred = 0;
  if (code == 0 && built) code = KernelMesh::StarCavity(k, map, &starred);
  if (code != 0 || !starred) {
    DropPoint(k, z);
    return code;
  }
  // The centre goes again onto the first vertex of the face that takes it; one that takes
  // none leaves it as a provisional vertex that strategy 1 may remove later.
  for (int i = 1; i <= face->count; ++i) {
    int removed = 0;
    KYT_CHECK(RemoveVertex(w, z, IntList::At(face, i), &removed));
    if (removed) break;
  }
  *present = IsFacePresent(w, face) ? 1 : 0;
  return 0;
}

int ComplexInserter::RecoverWithSplits(ComplexWork& w, int* inserted) {
  *inserted = 0;
  Kernel& k = *w.kernel;
  // Comes before any recovery, so that the edges and triangles are already in the work sets when
  // the splits and swaps run.
  KYT_CHECK(ProtectComplexEdgesAndTriangles(w));
  const int edges = KernelMesh::ComplexEdgeCount(k, w.complex);
  for (int e = 1; e <= edges; ++e) {
    int pair[2];
    KYT_CHECK(KernelMesh::GetComplexEdge(k, w.complex, e, pair));
    int recovered = 0;
    KYT_CHECK(RecoverEdgeBySplits(w, pair[0], pair[1], &recovered));
    if (w.conflictComplex != 0) return 0;
    if (!recovered) {
      // Starting from the other end meets different tetrahedra and can succeed where the first
      // walk stopped.
      KYT_CHECK(RecoverEdgeBySplits(w, pair[1], pair[0], &recovered));
      if (w.conflictComplex != 0) return 0;
    }
  }
  int all = 0;
  // All edges are tested again, since recovering a later edge may have broken an earlier one.
  KYT_CHECK(AllEdgesPresent(w, &all));
  if (!all) return 0;
  KYT_CHECK(ProtectQuadTriangulations(w));
  const int faces = KernelMesh::ComplexFaceCount(k, w.complex);
  for (int f = 1; f <= faces; ++f) {
    KYT_CHECK(KernelMesh::GetComplexFaceVertices(k, w.complex, f, w.faceVertices));
    int present = 0;
    // The face argument is w.faceVertices itself, so nothing called from RecoverFace may refill
    // that list.
    KYT_CHECK(RecoverFace(w, w.faceVertices, &present));  // a face left missing does not stop the others
  }
  return TakeComplex(w, inserted);
}

// --- strategy 4

int ComplexInserter::StarFromCentroid(ComplexWork& w, int* inserted) {
  *inserted = 0;
  Kernel& k = *w.kernel;
  w.newVertex = 0;
  IntList::Clear(w.starList);
  double centre[3];
  ComputeCentroid(k, w.vertices->data, w.vertices->count, centre);
  int code = 0;
  const int z = NewPoint(w, centre, &code);
  KYT_CHECK(code);
  w.newVertex = z;
  // The centre is dropped again unless it entered the mesh.
  const auto fail = [&](int rc) {
    DropPoint(k, z);
    // If the centre did enter the mesh it is not retired, and newVertex goes on naming it.
    if (!IsLiveVertex(k.mesh, z)) w.newVertex = 0;
    return rc;
  };
  int found = 0;
  code = CollectComplexTetras(w, &found);
  if (code != 0) return fail(code);
  for (int i = 1; i <= w.tetraSet->count; ++i) {
    const int t = w.tetraSet->keys[i];
    if (IntList::Append(w.starList, t) == 0) return fail(kNoMemory);
    const int* tv = TetraVertices(k.mesh, t);
    for (int j = 0; j < 4; ++j) {
      bool corner = false;
      for (int c = 1; c <= w.vertices->count && !corner; ++c) corner = IntList::At(w.vertices, c) == tv[j];
      // A vertex that is no corner means the region is not filled by the complex's own vertices
      // alone. The strategy does not apply then, which is no error.
      if (!corner) return fail(0);
    }
  }
  if (w.starList->count == 0) return fail(0);
  kernel::IndexMap& map = *w.cavities[1];
  map.vertex = z;
  map.startTetra = IntList::At(w.starList, 1);
  map.byteTag = static_cast<std::uint8_t>(w.tetraMark);
  const kernel::BallOperatorCriteria criteria = StarCavityOptions();
  int built = 0;
  code = KernelMesh::BuildCavity(k, map, w.starList, &criteria, &built);
  // The cavity must match the list exactly. With two tetrahedra listed and one in the cavity, the
  // star would not cover the complex, so the centre is dropped.
  if (code != 0 || !built || map.cavitySize != w.starList->count) return fail(code);
  int starred = 0;
  code = KernelMesh::StarCavity(k, map, &starred);
  if (code != 0 || !starred) return fail(code);
  int taken = 0;
  // From here the centre is part of the mesh, so errors return directly instead of through fail.
  KYT_CHECK(TakeComplex(w, &taken));
  if (!taken) return 0;  // the centre stays in the mesh, provisional
  // Replaces the kind bits and keeps the other flags. As a provisional vertex the centre would
  // count as free in RemoveInnerVertices and could be collapsed away.
  VertexFlags(k.mesh, z) =
      static_cast<std::uint8_t>((VertexFlags(k.mesh, z) & ~kernel::kVertexKindMask) | kernel::kKindVolume);
  *inserted = 1;
  return 0;
}

}  // namespace kyt::volume
