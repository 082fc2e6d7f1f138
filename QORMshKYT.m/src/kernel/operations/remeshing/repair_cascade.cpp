// The repairs the local operators fall back on: one bad tetrahedron, the neighbourhood of
// a ball, the staged cascade, and the Steiner vertices they leave behind.
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::kernel {

using remeshops::PrepareShell;
using remeshops::TetraHolds;
namespace {

// A ball can be built only around a vertex in range, not deleted and linked to a tetrahedron. The
// range test runs first so that the flags and the link are not read for a bad id. Callers that let
// PrepareBall start from the vertex's own link (start 0) check this beforehand.
bool IsLiveLinked(const Kernel& k, int v) {
  const MeshStore& m = k.mesh;
  return v >= 1 && v <= m.vertexCount && !(VertexFlags(m, v) & kVertexDeleted) && m.vertexTetra != nullptr &&
         VertexTetra(m, v) != 0;
}

}  // namespace

namespace {

// Prepares `bundle` for the ball of v from its linked tetrahedron (or `start`).
void PrepareBall(const LocalRemesher& r, KernelWorkLists& bundle, int v, int start, bool labels) {
  // The bundle is reused from one vertex to the next, so it is cleared before any field is set.
  // Without `labels` the triangle and edge labels stay as Clear leaves them.
  KernelWorkLists::Clear(bundle);
  bundle.vertex = v;
  bundle.startTetra = start != 0 ? start : VertexTetra(r.kernel->mesh, v);
  bundle.stampFilter = r.tagFilter;
  bundle.tetraLabel = r.tetraLabel;
  if (labels) {
    bundle.triangleLabel = r.triangleLabel;
    bundle.edgeLabel = r.edgeLabel;
  }
  bundle.flags = static_cast<std::uint8_t>(bundle.flags & ~kBallMayBeOpen);
}

// Builds and swaps the shell of (a, b) on `shell`. swapped = 1 when it was replaced.
int SwapEdgeShell(const LocalRemesher& r, ShellSwapper& shell, int a, int b, int seed, bool labels,
                  const ShellSwapOptions& options, int* swapped) {
  *swapped = 0;
  PrepareShell(r, shell, a, b, seed, labels);
  int built = 0;
  KYT_CHECK(shell.BuildShell(&built));
  // A shell that cannot be built is an ordinary refusal: the code is 0 and swapped stays 0.
  if (!built) return 0;
  return shell.SwapShell(&options, swapped);
}

}  // namespace

// Runs the pass with the remesher's own quality factor and drops the count, whereas the last
// cascade stage calls the pass directly with 1.01.
int LocalRemesher::CollapseSteinerVertices() {
  int count = 0;
  return CollapseSteinerPass(ballQualityFactor, &count);
}

int LocalRemesher::CollapseSteinerPass(double qualityFactor, int* count) {
  *count = 0;
  Kernel& k = *kernel;
  KernelWorkLists& bundle = bundles[kBundleSteiner];
  const BallOperatorCriteria criteria = RepairBallCriteria(qualityFactor);
  for (int i = 1; i <= steinerVertices->count; ++i) {
    const int s = steinerVertices->keys[i];
    // The table can still name vertices that an earlier operator deleted or unlinked, so each
    // entry is tested again before use.
    if (!IsLiveLinked(k, s)) continue;
    PrepareBall(*this, bundle, s, 0, false);
    int built = 0;
    KYT_CHECK(KernelMesh::BuildBall(bundle, &criteria, &built));
    if (!built) continue;
    int kept = 0;
    KYT_CHECK(KernelMesh::CollapseBallDefault(bundle, &criteria, &kept));
    if (kept) ++*count;
  }
  return 0;
}

// Tries the least intrusive repairs first: edge swaps, face swaps, moving a corner, and only then
// a new vertex. It returns at the first success, because the operator may have replaced t and the
// corner ids in tv describe t as it was. The return code carries errors only; a t that is out of
// range, deleted or beyond repair gives 0 with done = 0.
int LocalRemesher::RepairTetra(int t, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (t < 1 || t > m.tetraCount || KernelMesh::IsTetraDeleted(k, t)) return 0;
  KernelWorkLists& bundle = bundles[kBundleRepair];
  ShellSwapper& shell = *shells[kShellRepair];
  IndexMap& cavity = *cavities[kCavityRepair];
  IntList* seeds = seedLists[1];
  KernelWorkLists::Clear(bundle);
  bundle.flags = static_cast<std::uint8_t>(bundle.flags & ~kBallMayBeOpen);
  shell.Reset();
  IndexMap::Clear(cavity);
  IntList::Clear(seeds);

  int tv[4];
  for (int j = 0; j < 4; ++j) tv[j] = TetraVertices(m, t)[j];
  const ShellSwapOptions options = RepairShellOptions();

  // Edges, never a stored surface edge.
  for (int e = 1; e <= 6; ++e) {
    // Table entries count corners from 1 while tv counts from 0, hence the - 1.
    const int u = tv[kEdgeTable[e][0] - 1], w = tv[kEdgeTable[e][1] - 1];
    const int pair[2] = {u, w};
    // All three conditions are needed to skip: an edge between two surface vertices that is not
    // stored as an edge may still be swapped.
    if (KernelMesh::VertexKind(k, u) == kKindSurface && KernelMesh::VertexKind(k, w) == kKindSurface &&
        KernelMesh::FindEdge(k, pair) != 0) {
      continue;
    }
    int swapped = 0;
    KYT_CHECK(SwapEdgeShell(*this, shell, u, w, t, true, options, &swapped));
    if (swapped) {
      *done = 1;
      return 0;
    }
  }
  // Faces.
  for (int f = 1; f <= 4; ++f) {
    int swapped = 0;
    KYT_CHECK(KernelMesh::SwapTetraFace(&handles[kHandleFaces], t, f, tagFilter, tetraLabel, &options, &swapped));
    if (swapped) {
      *done = 1;
      return 0;
    }
  }
  // Vertices.
  const BallOperatorCriteria ballCriteria = RepairBallCriteria(1.01);
  for (int j = 0; j < 4; ++j) {
    // The ball starts from t, which is known to be live and to hold this corner, so no
    // IsLiveLinked test is needed here.
    PrepareBall(*this, bundle, tv[j], t, true);
    int built = 0;
    KYT_CHECK(KernelMesh::BuildBall(bundle, &ballCriteria, &built));
    if (!built) continue;
    int optimized = 0;
    KYT_CHECK(KernelMesh::OptimizeBallDefault(bundle, &ballCriteria, &optimized));
    if (optimized) {
      *done = 1;
      return 0;
    }
  }
  // A vertex at the centroid.
  double centroid[3] = {0, 0, 0};
  // Each corner weighs a quarter: (0,0,0), (4,0,0), (0,4,0) and (0,0,4) give (1,1,1).
  for (int j = 0; j < 4; ++j) {
    for (int c = 0; c < 3; ++c) centroid[c] += 0.25 * VertexPoint(m, tv[j])[c];
  }
  // From here until the cavity is starred, each failing exit deletes s again, so a refused
  // insertion leaves no stray vertex. That is why the codes are tested by hand instead of through
  // KYT_CHECK.
  const int s = AppendSteinerVertex(centroid);
  if (s == 0) return kNoMemory;
  if (m.metric != nullptr) {
    const int rc = AverageMetric(k, s, tv, 4);
    if (rc != 0) {
      DeleteVertex(s);
      return rc;
    }
  }
  if (IntList::Append(seeds, t) == 0) {
    DeleteVertex(s);
    return kNoMemory;
  }
  cavity.vertex = s;
  cavity.startTetra = t;
  cavity.byteTag = static_cast<std::uint8_t>(tagFilter);
  cavity.byteMark = static_cast<std::uint8_t>(tetraLabel);
  const BallOperatorCriteria cavityCriteria = RepairCavityCriteria(1.01, false);
  int ok = 0;
  int rc = KernelMesh::BuildCavity(k, cavity, seeds, &cavityCriteria, &ok);
  int starred = 0;
  if (rc == 0 && ok) rc = KernelMesh::StarCavity(k, cavity, &starred);
  // A refused cavity arrives here with rc = 0 and starred = 0, and is reported as no repair rather
  // than as an error.
  if (rc != 0 || !starred) {
    DeleteVertex(s);
    return rc;
  }
  *done = 1;
  // Registering s lets the later swap and collapse passes find it.
  return KeyTable1::FindOrInsert(steinerVertices, &s) != 0 ? kOk : kNoMemory;
}

// Gives each vertex w of the ball up to three chances, stopping at the first that works: optimize
// w's own ball, collapse it with a given, then swap the edge (a, w). A vertex therefore adds at
// most 1 to count. `ball` must not be the obstacle bundle, which is cleared for each w while this
// loop still reads ball's lists.
int LocalRemesher::ClearBallObstacles(KernelWorkLists& ball, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *kernel;
  const int a = ball.vertex;
  if (a == 0 || ball.ballVertices == nullptr) return 0;
  KernelWorkLists& bundle = bundles[kBundleObstacles];
  ShellSwapper& shell = *shells[kShellObstacles];
  const BallOperatorCriteria criteria = RepairBallCriteria(1.01);
  const ShellSwapOptions options = RepairShellOptions();
  for (int j = 1; j <= ball.ballVertices->count; ++j) {
    const int w = IntList::At(ball.ballVertices, j);
    if (IsLiveLinked(k, w)) {
      PrepareBall(*this, bundle, w, 0, false);
      int built = 0;
      KYT_CHECK(KernelMesh::BuildBall(bundle, &criteria, &built));
      if (built) {
        int optimized = 0;
        KYT_CHECK(KernelMesh::OptimizeBallDefault(bundle, &criteria, &optimized));
        if (optimized) {
          ++*count;
          continue;
        }
        int kept = 0;
        KYT_CHECK(KernelMesh::CollapseBall(bundle, a, &criteria, &kept));
        if (kept) {
          ++*count;
          continue;
        }
      }
    }
    const int firstSeen = j <= ball.firstSeenTetras->count ? IntList::At(ball.firstSeenTetras, j) : 0;
    // Operations on earlier vertices may have changed the mesh since the ball was built, so the
    // remembered tetrahedron seeds the shell only if it still holds both ends.
    const int seed = TetraHolds(k, firstSeen, a, w) ? firstSeen : 0;
    int swapped = 0;
    KYT_CHECK(SwapEdgeShell(*this, shell, a, w, seed, false, options, &swapped));
    if (swapped) ++*count;
  }
  return 0;
}

// Runs one stage per call and moves on only after its steps succeed, so an error leaves
// repairStage unchanged. Each stage adds 1 to what it counted: with count = 3 and more = 2, done
// is 6, and a stage that changed nothing still reports 1. A done of 0 with code 0 means the stages
// are exhausted.
int LocalRemesher::RepairStage(int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  int count = 0, more = 0;
  switch (repairStage) {
    case kStageOffsetPoint:
      KYT_CHECK(InsertOffsetPoint());
      *done = 1;
      repairStage = kStageTriangleCandidates;
      return 0;
    case kStageTriangleCandidates:
      // This fills the candidate maps for both this stage and the later edge stage, so the stage
      // order matters.
      KYT_CHECK(MakeCandidatePoints());
      KYT_CHECK(InsertTriangleCandidates(&count));
      *done = count + 1;
      repairStage = kStageSwapSteiner;
      return 0;
    case kStageSwapSteiner:
      KYT_CHECK(SwapAroundSteinerVertices(&count));
      *done = count + 1;
      repairStage = kStageEdgeCandidates;
      return 0;
    case kStageEdgeCandidates:
      KYT_CHECK(InsertEdgeCandidates(&count));
      KYT_CHECK(SwapAroundSteinerVertices(&more));
      *done = count + more + 1;
      repairStage = kStageCollapseSteiner;
      return 0;
    case kStageCollapseSteiner: {
      KYT_CHECK(CollapseSteinerPass(1.01, &count));
      KYT_CHECK(SwapAroundSteinerVertices(&more));
      *done = count + more + 1;
      repairStage = kStageExhausted;
      return 0;
    }
    default:
      repairStage = kStageExhausted;
      return 0;
  }
}

int LocalRemesher::SwapAroundSteinerVertices(int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *kernel;
  KernelWorkLists& bundle = bundles[kBundleSteiner];
  ShellSwapper& shell = *shells[kShellSteiner];
  const ShellSwapOptions options = RepairShellOptions();
  for (int i = 1; i <= steinerVertices->count; ++i) {
    const int s = steinerVertices->keys[i];
    if (!IsLiveLinked(k, s)) continue;
    PrepareBall(*this, bundle, s, 0, false);
    int built = 0;
    // The ball is built once per Steiner vertex, without criteria, and not rebuilt after a swap.
    // The loop below walks the neighbours as they were, which is why each seed is checked again
    // with TetraHolds.
    KYT_CHECK(KernelMesh::BuildBall(bundle, nullptr, &built));
    if (!built) continue;
    for (int j = 1; j <= bundle.ballVertices->count; ++j) {
      const int w = IntList::At(bundle.ballVertices, j);
      const int pair[2] = {s, w};
      if (KernelMesh::FindPairInHashTable(k, pair) != 0) continue;
      const int firstSeen = IntList::At(bundle.firstSeenTetras, j);
      const int seed = TetraHolds(k, firstSeen, s, w) ? firstSeen : 0;
      int swapped = 0;
      KYT_CHECK(SwapEdgeShell(*this, shell, s, w, seed, false, options, &swapped));
      if (swapped) ++*count;
    }
  }
  return 0;
}

}  // namespace kyt::kernel
