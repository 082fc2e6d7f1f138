// Edge collapse of the local remeshing context and the escalation ladder that Collapse
// and Move share when their ball operation fails.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"

namespace kyt::kernel {

using remeshops::OtherEnd;
using remeshops::PrepareClosedBall;
using remeshops::RecordTriedEdge;
using remeshops::RemesherBallCriteria;
using remeshops::ScanVertexSurface;
using remeshops::SetReference;
using remeshops::SideAvoiding;
using remeshops::SquaredDistance;

namespace {

// Squared length of edge (b, x) in b's metric: |e|^2 / h^2 for a positive size h, e^T M e
// (not below 0) for a tensor; 0 when b carries no usable metric.
double SquaredMetricLength(Kernel& k, int b, int x) {
  if (k.mesh.metric == nullptr) return 0.0;
  double* m = nullptr;
  if (KernelMesh::GetVertexMetric(k, b, &m) != 0 || m == nullptr) return 0.0;
  const double* pb = VertexPoint(k.mesh, b);
  const double* px = VertexPoint(k.mesh, x);
  const double e[3] = {px[0] - pb[0], px[1] - pb[1], px[2] - pb[2]};
  if (k.mesh.options.metricSize == 6) {
    // xx, xy, yy, xz, yz, zz
    const double q = m[0] * e[0] * e[0] + m[2] * e[1] * e[1] + m[5] * e[2] * e[2] +
                     2.0 * (m[1] * e[0] * e[1] + m[3] * e[0] * e[2] + m[4] * e[1] * e[2]);
    return q > 0.0 ? q : 0.0;
  }
  const double h = m[0];
  return h > 0.0 ? (e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) / (h * h) : 0.0;
}

bool HasVertex(const int* tri, int v) { return tri[0] == v || tri[1] == v || tri[2] == v; }

// The surface stays a manifold through the collapse of a onto b only when the surface
// links of a and b meet in the link of their edge e (0 when a and b share no surface
// edge): every vertex joined by a surface edge to both must be the third vertex of a
// triangle on e, and no triangle of a that avoids b may come back as a triangle already
// on b. `triangles` are the triangles on the edges of a. Otherwise the rebuilt surface
// would hold sides of three or more triangles, or merged triangles whose sides are left
// with one. Without `vertexLink` only the second (triangle) half is checked.
bool KeepsSurfaceLink(const Kernel& k, int a, int b, int e, const KeyTable1* triangles, bool vertexLink) {
  const MeshStore& m = k.mesh;
  const int apexCount = e != 0 ? KernelMesh::CountEdgeTriangles(k, e) : 0;
  const auto isApex = [&](int x) {
    for (int i = 1; i <= apexCount; ++i) {
      if (HasVertex(TriangleVertices(m, KernelMesh::GetEdgeTriangle(k, e, i)), x)) return true;
    }
    return false;
  };
  for (int i = 1; i <= triangles->count; ++i) {
    const int* tv = TriangleVertices(m, triangles->keys[i]);
    if (HasVertex(tv, b)) continue;
    int x = 0, y = 0;
    SideAvoiding(tv, a, &x, &y);
    for (const int u : {x, y}) {
      if (vertexLink && KernelMesh::FindEdgeOfSurfaceVertices(k, u, b) != 0 && !isApex(u)) return false;
    }
    const int triple[3] = {x, y, b};
    if (IsSurfaceVertex(m, x) && IsSurfaceVertex(m, y) && IsSurfaceVertex(m, b) &&
        KernelMesh::FindTriangle(k, triple) != 0) {
      return false;
    }
  }
  return true;
}

// Keeps the collapsing pair in the kernel's edge work set only while repairs run.
class ProtectedPair {
 public:
  ProtectedPair(Kernel& k, bool on, int a, int b) : k_(k), on_(on), pair_{a, b} {}
  ~ProtectedPair() { Remove(); }
  int Add() { return on_ ? KernelMesh::AddWorkSetEdge(k_, pair_) : 0; }
  void Remove() {
    if (on_ && KernelMesh::FindPairInHashTable(k_, pair_) != 0) KernelMesh::RemoveWorkSetEdge(k_, pair_);
  }

 private:
  Kernel& k_;
  bool on_;
  int pair_[2];
};

}  // namespace

int LocalRemesher::Collapse(int t, int kEdge, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (t < 1 || t > m.tetraCount || KernelMesh::IsTetraDeleted(k, t) || kEdge == 0 || kEdge < -6 || kEdge > 6) {
    return kFailed;
  }
  KernelWorkLists& bundle = bundles[kBundleCollapse];
  KeyTable1* visited = scratchSets[kCollapseVisited];
  KeyTable1* locked = scratchSets[kCollapseLocked];
  KernelWorkLists::Clear(bundle);
  KeyTable1::Clear(visited);
  KeyTable1::Clear(locked);

  const int* tv = TetraVertices(m, t);
  const int row = kEdge > 0 ? kEdge : -kEdge;
  int a = tv[kEdgeTable[row][0] - 1];
  int b = tv[kEdgeTable[row][1] - 1];
  if (kEdge < 0) std::swap(a, b);

  // 2. A frozen vertex stays, and on request one that carries a topological vertex.
  if ((VertexFlags(m, a) & kVertexFrozen) || (keepTopoVertices && KernelMesh::GetVertexTopoVertex(k, a) != 0)) {
    outcome = kRemeshRefused;
    return 0;
  }
  ProtectedPair guard(k, protectEdge != 0, a, b);

  // 3-4. The surface edge of the pair, and the reference results of a manifold one.
  const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, a, b);
  if (e != 0 && (EdgeFlags(m, e) & kEdgeFrozen)) {
    outcome = kRemeshRefused;
    return 0;
  }
  int t1 = 0;
  int t2Oriented[3] = {0, 0, 0};
  const bool manifold = e != 0 && KernelMesh::CountEdgeTriangles(k, e) == 2;
  if (manifold) {
    t1 = KernelMesh::GetEdgeTriangle(k, e, 1);
    const int t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
    OrientLikeNeighbour(TriangleVertices(k.mesh, t1), TriangleVertices(k.mesh, t2), t2Oriented);
    double midpoint[3];
    for (int c = 0; c < 3; ++c) midpoint[c] = 0.5 * (VertexPoint(k.mesh, a)[c] + VertexPoint(k.mesh, b)[c]);
    SetReference(*this, TriangleVertices(k.mesh, t1), t2Oriented, midpoint, a);
  }

  // 5. Mode and layer restrictions.
  if (surfaceMode && e == 0) {
    outcome = kRemeshRefused;
    return 0;
  }
  if (keepLayerVertices && m.vertexLayerOrigins != nullptr && VertexLayerOrigin(m, a) != 0) {
    outcome = kRemeshRefused;
    return 0;
  }

  // 6-7. The surface around a: locked edges, coplanarity, the triangles that change.
  const bool longEdge =
      maxSquaredLength > 0.0 && SquaredDistance(VertexPoint(k.mesh, a), VertexPoint(k.mesh, b)) > maxSquaredLength;
  bool coplanar = true, refused = false;
  double oldMin = 0.0;
  KYT_CHECK(ScanVertexSurface(*this, a, visited, locked, &coplanar, &oldMin, nullptr, &refused));
  if (refused) {
    outcome = kRemeshRefused;
    return 0;
  }

  // 8. Feature lines through a: a may only slide along one.
  if (locked->count == 1 || locked->count > 2) {
    outcome = kRemeshRefused;
    return 0;
  }
  if (locked->count == 2) {
    const int e1 = locked->keys[1], e2 = locked->keys[2];
    const int c = OtherEnd(k, e1, a), d = OtherEnd(k, e2, a);
    if (b != c && b != d) {
      outcome = kRemeshRefused;
      return 0;
    }
    if (respectTopoEdges && KernelMesh::GetEdgeTopoEdge(k, e1) != KernelMesh::GetEdgeTopoEdge(k, e2)) {
      outcome = kRemeshRefused;
      return 0;
    }
    if (implicitEdgesOnly &&
        ((EdgeFlags(m, e1) & kEdgeImplicit) != 0) != ((EdgeFlags(m, e2) & kEdgeImplicit) != 0)) {
      outcome = kRemeshRefused;
      return 0;
    }
    if (ridgeAngle != 0.0 &&
        VectorAngle(VertexPoint(k.mesh, c), VertexPoint(k.mesh, a), VertexPoint(k.mesh, d)) < 180.0 - ridgeAngle) {
      outcome = kRemeshRidge;
      return 0;
    }
  }
  // 9.
  if (!coplanar) {
    outcome = kRemeshRidge;
    return 0;
  }

  // 10. The surface link of the pair, then the triangles of a that do not hold b, with b
  // in place of a.
  // The whole link condition on a manifold surface edge (two triangles) when the caller
  // keeps the surface a manifold; the triangle half alone in surface mode.
  const bool manifoldEdge = keepSurfaceManifold && e != 0 && KernelMesh::CountEdgeTriangles(k, e) == 2;
  if ((manifoldEdge || surfaceMode) && !KeepsSurfaceLink(k, a, b, e, visited, manifoldEdge)) {
    outcome = kRemeshRefused;
    return 0;
  }
  double newMin = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= visited->count; ++i) {
    const int tri = visited->keys[i];
    const int* tvx = TriangleVertices(k.mesh, tri);
    if (HasVertex(tvx, b)) continue;
    int x = 0, y = 0;
    SideAvoiding(tvx, a, &x, &y);
    const double dx = SquaredDistance(VertexPoint(k.mesh, x), VertexPoint(k.mesh, b));
    const double dy = SquaredDistance(VertexPoint(k.mesh, y), VertexPoint(k.mesh, b));
    bool refuse = checkMetricLength && (SquaredMetricLength(k, b, x) >= 2.0 || SquaredMetricLength(k, b, y) >= 2.0);
    refuse = refuse || (minSquaredLength > 0.0 && (dx < minSquaredLength || dy < minSquaredLength));
    refuse = refuse || (maxSquaredLength > 0.0 && !longEdge && (dx > maxSquaredLength || dy > maxSquaredLength));
    refuse = refuse || KernelMesh::HasEdgeKey(k, x, b) != 0 || KernelMesh::HasEdgeKey(k, y, b) != 0;
    if (refuse) {
      outcome = kRemeshRefused;
      return 0;
    }
    const double* p[3];
    for (int s = 0; s < 3; ++s) p[s] = VertexPoint(k.mesh, tvx[s] == a ? b : tvx[s]);
    double nOld[3], nNew[3];
    TriangleUnitNormal(VertexPoint(k.mesh, tvx[0]), VertexPoint(k.mesh, tvx[1]), VertexPoint(k.mesh, tvx[2]), nOld);
    TriangleUnitNormal(p[0], p[1], p[2], nNew);
    if (nOld[0] * nNew[0] + nOld[1] * nNew[1] + nOld[2] * nNew[2] < 0.1) {
      if (recordFlippedTriangles && IntList::Append(flippedTriangles, tri) == 0) return kNoMemory;
      outcome = kRemeshShape;
      return 0;
    }
    newMin = std::min(newMin, TriangleShapeMeasure(p[0], p[1], p[2]));
  }
  // 11.
  if (minSurfaceQuality > 0.0 && newMin < minSurfaceQuality) {
    outcome = kRemeshShape;
    return 0;
  }
  if (minSurfaceQualityRatio != 0.0 && oldMin > 0.0 && newMin / oldMin < minSurfaceQualityRatio) {
    outcome = kRemeshShape;
    return 0;
  }

  // 12-13. The ball collapse, escalating through the repairs while it fails.
  const BallOperatorCriteria criteria =
      RemesherBallCriteria(*this, kBallRefuseFrozenCentre | (surfaceCollapse ? kBallSurfaceMode : 0u));
  int rung = 0, retries = 0;
  for (;;) {
    PrepareClosedBall(*this, bundle, a);
    int built = 0;
    KYT_CHECK(KernelMesh::BuildBall(bundle, &criteria, &built));
    if (!built) {
      outcome = kRemeshRefused;
      return 0;
    }
    int kept = 0;
    KYT_CHECK(KernelMesh::CollapseBall(bundle, b, &criteria, &kept));
    if (kept != 0) {
      *done = 1;
      outcome = kRemeshApplied;
      DeleteVertex(a);
      guard.Remove();
      return CollapseSteinerVertices();
    }
    if (noRepair) {
      outcome = kRemeshNotRepaired;
      return 0;
    }
    KYT_CHECK(RecordTriedEdge(*this, manifold ? TriangleVertices(k.mesh, t1) : nullptr, t2Oriented, a, b));
    KYT_CHECK(guard.Add());
    int changed = 0;
    KYT_CHECK(EscalateBallFailure(bundle, &rung, &retries, &changed));
    guard.Remove();
    if (!changed) {
      outcome = kRemeshNotRepaired;
      return CollapseSteinerVertices();
    }
  }
}

int LocalRemesher::EscalateBallFailure(KernelWorkLists& bundle, int* rung, int* retries, int* changed) {
  *changed = 0;
  // Rung 0: the tetrahedron that failed the last candidate.
  if (*rung == 0) {
    if (IntList::IsNotEmpty(bundle.failedTetras) && *retries < kMaxRungRetries) {
      int repaired = 0;
      KYT_CHECK(RepairTetra(IntList::At(bundle.failedTetras, 1), &repaired));
      if (repaired) {
        ++*retries;
        *changed = 1;
        return 0;
      }
    }
    *rung = 1;
    *retries = 0;
  }
  // Rung 1: the neighbourhood of the ball.
  if (*rung == 1) {
    if (*retries < kMaxRungRetries) {
      int count = 0;
      KYT_CHECK(ClearBallObstacles(bundle, &count));
      if (count > 0) {
        ++*retries;
        *changed = 1;
        return 0;
      }
    }
    *rung = 2;
    *retries = 0;
  }
  // Rung 2: the cascade, one stage per retry.
  int progressed = 0;
  KYT_CHECK(RepairStage(&progressed));
  *changed = progressed != 0 ? 1 : 0;
  return 0;
}

}  // namespace kyt::kernel
