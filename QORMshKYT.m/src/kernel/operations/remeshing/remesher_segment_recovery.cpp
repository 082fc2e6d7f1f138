// Edge removal by repeated shell swaps, and the recovery of a surface segment: the pair
// (a, b) of two surface vertices becomes a stored surface edge by clearing away or
// splitting an interior edge (a, b), collapsing surface vertices that lie almost on the
// segment onto its ends, and swapping or collapsing the surface edges it crosses.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"
#include "kernel/operations/remeshing/remesher_segment_recovery.hpp"

namespace kyt::kernel {

using remeshops::OperatorShellOptions;
using remeshops::PrepareShell;
using remeshops::RecordTriedEdge;
using remeshops::SideAvoiding;
using remeshops::SquaredDistance;

namespace {

// Iterations of ShellEdgeOperator in which (a, b) is a mesh edge but not a surface edge,
// past which it gives up.
constexpr int kMaxInteriorEdgeIterations = 11;
// All iterations of one ShellEdgeOperator call: a safeguard against swaps and collapses
// that keep changing the surface without ever recovering the segment.
constexpr int kMaxRecoveryIterations = 1000;
// Shell swaps of one ShellSwapLoop call: a safeguard against an edge that keeps coming
// back in another shell.
constexpr int kMaxLoopSwaps = 100;
// The split options of ShellEdgeOperator: a surface edge may flip, a work-set edge is
// refused, and the two bits 0x1000 and 0x2000 that the shell split does not read.
constexpr std::uint32_t kSegmentSplitFlags = 0x3090;
// Tolerances of the crossing test of RecoverSegmentStep, in units of the segment.
constexpr double kBeforeStart = -1e-8;
constexpr double kPastEnd = 1.00000001;

struct PairTableDeleter {
  void operator()(KeyTable2* t) const { KeyTable2::Free(t); }
};

// The options of ShellSwapLoop: the operator options that never remove a surface edge.
ShellSwapOptions LoopOptions(const LocalRemesher& r) {
  ShellSwapOptions o = OperatorShellOptions(r);
  o.flags |= kShellRefuseSurfaceFace | kShellRefuseSurfaceEdge;
  return o;
}

// Collapses `gone` onto `stays` through a tetrahedron holding both. found = 0 when no
// tetrahedron holds them.
int CollapsePair(LocalRemesher& r, int gone, int stays, int* found, int* done) {
  *done = 0;
  int t = 0;
  KYT_CHECK(KernelMesh::FindTetraWithEdge(r.handles[kHandleSearch], gone, stays, 0, &t));
  *found = t != 0 ? 1 : 0;
  if (t == 0) return 0;
  const int pair[2] = {gone, stays};
  return r.Collapse(t, TetEdgeOfPair(TetraVertices(r.kernel->mesh, t), pair), done);
}

}  // namespace

int LocalRemesher::ShellSwapLoop(int a, int b, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *kernel;
  if (a < 1 || a > k.mesh.vertexCount || b < 1 || b > k.mesh.vertexCount) return kFailed;
  ShellSwapper& shell = *shells[kShellLoop];
  const ShellSwapOptions options = LoopOptions(*this);
  for (int swaps = 0;;) {
    int t = 0;
    KYT_CHECK(KernelMesh::FindTetraWithEdge(handles[kHandleSearch], a, b, 0, &t));
    if (t == 0) {
      *done = 1;
      outcome = kRemeshApplied;
      return CollapseSteinerVertices();
    }
    PrepareShell(*this, shell, a, b, t);
    int built = 0;
    KYT_CHECK(shell.BuildShell(&built));
    if (!built) {
      outcome = kRemeshRefused;
      return 0;
    }
    // A volume complex around the edge gives way to the swap.
    if (KernelMesh::HasComplexes(k)) {
      for (int i = 1; i <= shell.shellTetras->count; ++i) {
        const int complex = KernelMesh::GetTetraComplex(k, IntList::At(shell.shellTetras, i));
        if (complex != 0) KYT_CHECK(KernelMesh::SetComplexTetras(k, complex, nullptr, 0));
      }
    }
    int swapped = 0;
    KYT_CHECK(shell.SwapShell(&options, &swapped));
    if (swapped && ++swaps < kMaxLoopSwaps) continue;
    if (swapped) {
      outcome = kRemeshNotRepaired;
      return CollapseSteinerVertices();
    }
    KYT_CHECK(RecordTriedEdge(*this, nullptr, nullptr, a, b));
    int progressed = 0;
    KYT_CHECK(RepairStage(&progressed));
    if (!progressed) {
      outcome = kRemeshNotRepaired;
      return CollapseSteinerVertices();
    }
  }
}

int LocalRemesher::ShellEdgeOperator(int a, int b, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (a < 1 || a > m.vertexCount || b < 1 || b > m.vertexCount) return kFailed;
  std::unique_ptr<KeyTable2, PairTableDeleter> tried(KeyTable2::Create(10, 10));
  if (tried == nullptr) throw std::bad_alloc();
  KernelWorkLists& bundle = bundles[kBundleSegment];
  ShellSwapper& shell = *shells[kShellLoop];
  const int pair[2] = {a, b};
  int interiorIterations = 0;
  for (int iteration = 0; iteration < kMaxRecoveryIterations; ++iteration) {
    bundle.flags = static_cast<std::uint8_t>(bundle.flags & ~kBallMayBeOpen);
    bundle.stampFilter = 0;
    bundle.tetraLabel = 0;
    bundle.triangleLabel = 0;
    bundle.edgeLabel = 0;
    int t = 0;
    KYT_CHECK(KernelMesh::FindTetraWithEdge(handles[kHandleSearch], a, b, 0, &t));

    if (t != 0) {
      // (a, b) is a mesh edge: done when it is a surface edge, else removed or split.
      if (IsSurfaceVertex(k.mesh, a) && IsSurfaceVertex(k.mesh, b) && KernelMesh::FindEdge(k, pair) != 0) {
        *done = 1;
        return 0;
      }
      if (++interiorIterations > kMaxInteriorEdgeIterations) {
        // An ordinary refusal: the caller may relax and retry.
        outcome = kRemeshNotRepaired;
        return 0;
      }
      const bool inWorkSet = KernelMesh::FindPairInHashTable(k, pair) != 0;
      if (inWorkSet) KernelMesh::RemoveWorkSetEdge(k, pair);
      int removed = 0, split = 0;
      int code = ShellSwapLoop(a, b, &removed);
      if (code == 0 && !removed) {
        int seed = 0;
        code = KernelMesh::FindTetraWithEdge(handles[kHandleSearch], a, b, 0, &seed);
        int built = 0;
        ShellSwapOptions options{};
        options.minRing = 3;
        options.maxRing = 6;
        options.flags = kSegmentSplitFlags;
        if (code == 0 && seed != 0) {
          PrepareShell(*this, shell, a, b, seed);
          code = shell.BuildShell(&built);
        }
        if (code == 0 && !built) outcome = kRemeshRefused;
        if (code == 0 && built) {
          // The midpoint joins the mesh only when the split can be tried; a refused split
          // takes it away again.
          const int mid = KernelMesh::AppendVertex(k, kKindVolume);
          if (mid == 0) {
            code = kNoMemory;
          } else {
            double* p = VertexPoint(m, mid);
            for (int c = 0; c < 3; ++c) p[c] = 0.5 * (VertexPoint(k.mesh, a)[c] + VertexPoint(k.mesh, b)[c]);
            if (m.metric != nullptr) code = AverageMetric(k, mid, pair, 2);
            if (code == 0) code = shell.ProcessEdge(mid, &options, &split);
            if (code == 0 && !split) {
              DeleteVertex(mid);
              outcome = kRemeshNotRepaired;
            }
          }
        }
      }
      if (inWorkSet) {
        const int restored = KernelMesh::AddWorkSetEdge(k, pair);
        if (code == 0) code = restored;
      }
      if (code != 0) return code;
      if (!removed && !split) return 0;
      continue;
    }

    // No tetrahedron holds a and b: bring the segment onto the surface.
    int collapsed = 0;
    KYT_CHECK(CollapseNeighbourToward(*this, a, b, 0.9659, 0.333, &collapsed));
    if (!collapsed) KYT_CHECK(CollapseNeighbourToward(*this, b, a, 0.9659, 0.333, &collapsed));
    if (collapsed) continue;
    KeyTable2::Clear(tried.get());
    bool changed = false;
    for (;;) {
      std::uint8_t found = 0;
      int stepDone = 0;
      KYT_CHECK(RecoverSegmentStep(*this, a, b, tried.get(), &found, &stepDone));
      if (stepDone) {
        changed = true;
        break;
      }
      if (!found) break;
    }
    if (changed) continue;
    KYT_CHECK(CollapseNeighbourToward(*this, a, b, 0.5, 0.6, &collapsed));
    if (!collapsed) KYT_CHECK(CollapseNeighbourToward(*this, b, a, 0.5, 0.6, &collapsed));
    if (!collapsed) return 0;
  }
  outcome = kRemeshNotRepaired;
  return 0;
}

int CollapseNeighbourToward(LocalRemesher& r, int a, int b, double minCosine, double lengthFactor, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *r.kernel;
  MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || a < 1 || a > m.vertexCount || b < 1 || b > m.vertexCount) return kFailed;
  const double* pa = VertexPoint(k.mesh, a);
  const double* pb = VertexPoint(k.mesh, b);
  double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const double ab2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  if (ab2 > 0.0) {
    const double len = std::sqrt(ab2);
    for (double& c : u) c /= len;
  }
  const double limit = lengthFactor * lengthFactor * ab2;
  int chosen = 0, chosenW = 0;
  double best = minCosine;
  if (m.vertexEdges.heads != nullptr) {
    for (int entry = m.vertexEdges.heads[a]; entry != 0; entry = m.vertexEdges.next[entry - 1]) {
      const int e = m.vertexEdges.values[entry - 1];
      const int* ev = EdgeVertices(m, e);
      const int w = ev[0] == a ? ev[1] : ev[0];
      const double* pw = VertexPoint(k.mesh, w);
      const double d[3] = {pw[0] - pa[0], pw[1] - pa[1], pw[2] - pa[2]};
      const double aw2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (!(aw2 < limit) || aw2 <= 0.0) continue;
      const double cosine = (d[0] * u[0] + d[1] * u[1] + d[2] * u[2]) / std::sqrt(aw2);
      if (cosine > best) {
        best = cosine;
        chosen = e;
        chosenW = w;
      }
    }
  }
  if (chosen == 0) return 0;
  // The stored edge keeps its id, now oriented from the vertex that goes.
  EdgeVertices(m, chosen)[0] = chosenW;
  EdgeVertices(m, chosen)[1] = a;
  int found = 0;
  return CollapsePair(r, chosenW, a, &found, done);
}

int RecoverSegmentStep(LocalRemesher& r, int a, int b, KeyTable2* tried, std::uint8_t* found, int* done) {
  if (found == nullptr || done == nullptr || tried == nullptr) return kFailed;
  *found = 0;
  *done = 0;
  Kernel& k = *r.kernel;
  MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || a < 1 || a > m.vertexCount || b < 1 || b > m.vertexCount) return kFailed;
  KernelWorkLists& bundle = r.bundles[kBundleSegment];
  const std::uint8_t flags = bundle.flags;
  KernelWorkLists::Clear(bundle);
  bundle.flags = flags;
  bundle.vertex = a;
  bundle.startTetra = m.vertexTetra != nullptr ? VertexTetra(m, a) : 0;
  int built = 0;
  KYT_CHECK(KernelMesh::BuildBall(bundle, nullptr, &built));
  if (!built) return 0;

  // The side (x, y) opposite a of each surface triangle at a that segment [a, b] crosses;
  // the crossed edge is the one nearest to the segment.
  const double* pa = VertexPoint(k.mesh, a);
  const double* pb = VertexPoint(k.mesh, b);
  const double s[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const double s2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
  int bestX = 0, bestY = 0;
  double best = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= bundle.ballTetras->count; ++i) {
    const int* tv = TetraVertices(k.mesh, IntList::At(bundle.ballTetras, i));
    for (int f = 1; f <= 4; ++f) {
      const int face[3] = {tv[kFaceTableA[f][0] - 1], tv[kFaceTableA[f][1] - 1], tv[kFaceTableA[f][2] - 1]};
      if (face[0] != a && face[1] != a && face[2] != a) continue;
      if (!IsSurfaceVertex(k.mesh, face[0]) || !IsSurfaceVertex(k.mesh, face[1]) || !IsSurfaceVertex(k.mesh, face[2])) continue;
      if (KernelMesh::FindTriangle(k, face) == 0) continue;
      int x = 0, y = 0;
      SideAvoiding(face, a, &x, &y);
      const int xy[2] = {x, y};
      if (KeyTable2::Find(tried, xy) != 0) continue;
      const double* px = VertexPoint(k.mesh, x);
      const double* py = VertexPoint(k.mesh, y);
      double tx = 0.0, ty = 0.0;
      if (s2 > 0.0) {
        tx = ((px[0] - pa[0]) * s[0] + (px[1] - pa[1]) * s[1] + (px[2] - pa[2]) * s[2]) / s2;
        ty = ((py[0] - pa[0]) * s[0] + (py[1] - pa[1]) * s[1] + (py[2] - pa[2]) * s[2]) / s2;
      }
      if ((tx < kBeforeStart && ty < kBeforeStart) || (tx > kPastEnd && ty > kPastEnd)) continue;
      double cx[3], cy[3];
      const double dx = KernelMesh::PointSegmentSquaredDistance(px, pa, pb, nullptr, cx);
      const double dy = KernelMesh::PointSegmentSquaredDistance(py, pa, pb, nullptr, cy);
      const double side = (px[0] - cx[0]) * (py[0] - cy[0]) + (px[1] - cx[1]) * (py[1] - cy[1]) +
                          (px[2] - cx[2]) * (py[2] - cy[2]);
      if (side > 0.0) continue;
      if (std::min(dx, dy) < best) {
        best = std::min(dx, dy);
        bestX = x;
        bestY = y;
      }
    }
  }
  if (bestX == 0) return 0;
  *found = 1;
  const int crossed = KernelMesh::FindEdgeByIds(k, bestX, bestY);
  const int stored[2] = {crossed != 0 ? EdgeVertices(m, crossed)[0] : bestX,
                         crossed != 0 ? EdgeVertices(m, crossed)[1] : bestY};
  if (KeyTable2::InsertNoThrow(tried, stored) == 0) return kNoMemory;

  // Swap the crossed edge; failing that, collapse its end nearer to the segment onto the
  // other, or the other way round.
  int t = 0;
  KYT_CHECK(KernelMesh::FindTetraWithEdge(r.handles[kHandleSearch], stored[0], stored[1], 0, &t));
  if (t != 0) {
    const int xy[2] = {stored[0], stored[1]};
    int swapped = 0;
    KYT_CHECK(r.Swap(t, TetEdgeOfPair(TetraVertices(k.mesh, t), xy), &swapped));
    if (swapped) {
      *done = 1;
      return 0;
    }
  }
  r.outcome = kRemeshNone;
  const double dx = KernelMesh::PointSegmentSquaredDistance(VertexPoint(k.mesh, stored[0]), pa, pb);
  const double dy = KernelMesh::PointSegmentSquaredDistance(VertexPoint(k.mesh, stored[1]), pa, pb);
  const int nearer = dx <= dy ? stored[0] : stored[1];
  const int farther = nearer == stored[0] ? stored[1] : stored[0];
  int holds = 0;
  KYT_CHECK(CollapsePair(r, nearer, farther, &holds, done));
  if (!holds || *done) return 0;
  return CollapsePair(r, farther, nearer, &holds, done);
}

}  // namespace kyt::kernel
