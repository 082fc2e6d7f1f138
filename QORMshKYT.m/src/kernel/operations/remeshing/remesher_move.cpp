// Vertex move of the local remeshing context: the surface checks around the vertex, a
// computed target (the mean of the surrounding triangle centroids, or the midpoint of the
// longer feature edge of a vertex inside a feature line), trial positions from the full
// step down to a tenth of it, and the ball move with the escalation ladder behind it.
#include <cstdint>
#include <limits>

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/angles.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"

namespace kyt::kernel {
using remeshops::OtherEnd;
using remeshops::PrepareClosedBall;
using remeshops::RemesherBallCriteria;
using remeshops::ScanVertexSurface;
using remeshops::SideAvoiding;
using remeshops::SquaredDistance;

namespace {

constexpr int kMoveAttempts = 10;

}  // namespace

int LocalRemesher::Move(int t, int localVertex, const double* target, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || !IsLiveTetra(k.mesh, t) || localVertex < 1 || localVertex > 4) return kFailed;
  KernelWorkLists& bundle = bundles[kBundleMove];
  KeyTable1* visited = scratchSets[kMoveVisited];
  KeyTable1* locked = scratchSets[kMoveLocked];
  KernelWorkLists::Clear(bundle);
  KeyTable1::Clear(visited);
  KeyTable1::Clear(locked);
  const int v = TetraVertices(m, t)[localVertex - 1];

  // 2-4. Frozen vertices, nothing to judge a computed target by, layer vertices.
  if (VertexFlags(m, v) & kVertexFrozen) {
    outcome = kRemeshRefused;
    return 0;
  }
  if (target == nullptr && minSurfaceQuality == 0.0 && minSurfaceQualityRatio == 0.0 && minSquaredLength == 0.0 &&
      maxSquaredLength == 0.0) {
    outcome = kRemeshRefused;
    return 0;
  }
  if (keepLayerVertices && m.vertexLayerOrigins != nullptr && VertexLayerOrigin(m, v) != 0) {
    outcome = kRemeshRefused;
    return 0;
  }

  // 5. The surface around v, as Collapse walks it; the centroids give the target.
  bool coplanar = true, refused = false;
  double oldMin = 0.0;
  double centroidSum[3] = {0.0, 0.0, 0.0};
  KYT_CHECK(ScanVertexSurface(*this, v, visited, locked, &coplanar, &oldMin, centroidSum, &refused));
  if (refused) {
    outcome = kRemeshRefused;
    return 0;
  }

  // 6. The computed target. A vertex without surface triangles has none: moving it toward
  // the origin would be meaningless, so unless a feature line gives one below, it stays.
  double goal[3] = {0.0, 0.0, 0.0};
  bool haveGoal = target != nullptr;
  if (target != nullptr) {
    for (int c = 0; c < 3; ++c) goal[c] = target[c];
  } else if (visited->count > 0) {
    for (int c = 0; c < 3; ++c) goal[c] = centroidSum[c] / visited->count;
    haveGoal = true;
  }

  // 7. Feature lines through v: v may only slide along one, toward the midpoint of its
  // longer feature edge.
  if (locked->count == 1 || locked->count > 2) {
    outcome = kRemeshRefused;
    return 0;
  }
  if (locked->count == 2) {
    const int e1 = locked->keys[1], e2 = locked->keys[2];
    const int c = OtherEnd(k, e1, v), d = OtherEnd(k, e2, v);
    const bool differentTopo = KernelMesh::GetEdgeTopoEdge(k, e1) != KernelMesh::GetEdgeTopoEdge(k, e2);
    const bool oneImplicit =
        ((EdgeFlags(m, e1) & kEdgeImplicit) != 0) != ((EdgeFlags(m, e2) & kEdgeImplicit) != 0);
    if (target != nullptr || (respectTopoEdges && differentTopo) || (implicitEdgesOnly && oneImplicit)) {
      outcome = kRemeshRefused;
      return 0;
    }
    if (ridgeAngle != 0.0 &&
        VectorAngle(VertexPoint(k.mesh, c), VertexPoint(k.mesh, v), VertexPoint(k.mesh, d)) < 180.0 - ridgeAngle) {
      coplanar = false;
    }
    const int far = SquaredDistance(VertexPoint(k.mesh, v), VertexPoint(k.mesh, c)) >
                            SquaredDistance(VertexPoint(k.mesh, v), VertexPoint(k.mesh, d))
                        ? c
                        : d;
    for (int i = 0; i < 3; ++i) goal[i] = 0.5 * (VertexPoint(k.mesh, v)[i] + VertexPoint(k.mesh, far)[i]);
    haveGoal = true;
  }
  if (!haveGoal) {
    outcome = kRemeshRefused;
    return 0;
  }
  // 8.
  if (!coplanar) {
    outcome = kRemeshRidge;
    return 0;
  }

  // 9. Trials from the full step down to a tenth of it.
  const BallOperatorCriteria criteria = RemesherBallCriteria(*this, kBallRefuseFrozenCentre | kBallSurfaceMode);
  const double* at = VertexPoint(k.mesh, v);
  const double start[3] = {at[0], at[1], at[2]};
  for (int attempt = 1; attempt <= kMoveAttempts; ++attempt) {
    if (attempt >= 2 && target != nullptr && singleMoveAttempt) {
      outcome = kRemeshShape;
      return 0;
    }
    const double f = (11 - attempt) / 10.0;
    double trial[3];
    for (int c = 0; c < 3; ++c) trial[c] = (1.0 - f) * start[c] + f * goal[c];

    // The surface triangles of v with v at the trial position; the coordinates stay.
    double newMin = std::numeric_limits<double>::infinity();
    bool failed = false;
    for (int i = 1; i <= visited->count; ++i) {
      const int tri = visited->keys[i];
      const int* tv = TriangleVertices(k.mesh, tri);
      const double* p[3];
      for (int s = 0; s < 3; ++s) p[s] = tv[s] == v ? trial : VertexPoint(k.mesh, tv[s]);
      newMin = std::min(newMin, TriangleShapeMeasure(p[0], p[1], p[2]));
      int x = 0, y = 0;
      SideAvoiding(tv, v, &x, &y);
      if (x == 0) continue;  // not a triangle of v: nothing of it moves
      if (recordFlippedTriangles) {
        double nOld[3], nNew[3];
        TriangleUnitNormal(VertexPoint(k.mesh, x), VertexPoint(k.mesh, y), start, nOld);
        TriangleUnitNormal(VertexPoint(k.mesh, x), VertexPoint(k.mesh, y), trial, nNew);
        if (nOld[0] * nNew[0] + nOld[1] * nNew[1] + nOld[2] * nNew[2] < 0.0 &&
            IntList::Append(flippedTriangles, tri) == 0) {
          return kNoMemory;
        }
      }
      const double dx = SquaredDistance(trial, VertexPoint(k.mesh, x));
      const double dy = SquaredDistance(trial, VertexPoint(k.mesh, y));
      if (minSquaredLength > 0.0 && (dx < minSquaredLength || dy < minSquaredLength)) failed = true;
      if (maxSquaredLength > 0.0 && (dx > maxSquaredLength || dy > maxSquaredLength)) failed = true;
    }
    if (minSurfaceQuality > 0.0 && newMin < minSurfaceQuality) failed = true;
    if (minSurfaceQualityRatio != 0.0 && oldMin > 0.0 && newMin / oldMin < minSurfaceQualityRatio) failed = true;
    if (failed) continue;

    // The ball move, and while it fails (past the attempts a given target allows) the
    // escalation ladder, each change followed by a new move to the same trial position.
    int rung = 0, retries = 0;
    bool escalating = false;
    for (;;) {
      PrepareClosedBall(*this, bundle, v);
      int built = 0;
      KYT_CHECK(KernelMesh::BuildBall(bundle, &criteria, &built));
      if (!built) {
        outcome = kRemeshRefused;
        return 0;
      }
      int moved = 0;
      KYT_CHECK(KernelMesh::MoveBallUnit(bundle, trial, &criteria, &moved));
      if (recordFailedTetras) {
        IntList::Clear(failedTetras);
        const int failures = bundle.failedTetras != nullptr ? bundle.failedTetras->count : 0;
        for (int i = 1; i <= failures; ++i) {
          if (IntList::Append(failedTetras, IntList::At(bundle.failedTetras, i)) == 0) return kNoMemory;
        }
      }
      if (moved) {
        *done = 1;
        outcome = kRemeshApplied;
        return CollapseSteinerVertices();
      }
      if (!escalating) {
        if (target != nullptr && !singleMoveAttempt && attempt < kMoveAttempts) break;
        if (noRepair) {
          outcome = kRemeshNotRepaired;
          return 0;
        }
        if (KeyTable1::FindOrInsert(touchedVertices, &v) == 0) return kNoMemory;
        escalating = true;
      }
      int changed = 0;
      KYT_CHECK(EscalateBallFailure(bundle, &rung, &retries, &changed));
      if (!changed) {
        outcome = kRemeshNotRepaired;
        return CollapseSteinerVertices();
      }
    }
  }
  outcome = kRemeshShape;
  return 0;
}

}  // namespace kyt::kernel
