// The working states of the plain recovery driver and the sweeps of every step.
#include "surface/insertion/driver/recovery_states.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/driver/surface_recovery.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/edge_recovery.hpp"
#include "surface/insertion/plain/steiner_points.hpp"
#include "surface/insertion/plain/triangle_enforcement.hpp"
#include "surface/insertion/plain/triangle_generalised_insertion.hpp"

namespace kyt::surface {

namespace {

using Insertion::RecoveryState;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// Compressions after a try: when the tries exceed the cadence and are a multiple of it.
int CompressAtCadence(Kernel& k, Insertion::Context& c, int tries, int cadence) {
  // With cadence 3 the calls at 6, 9 and 12 tries compress; the one at 3 does not, because the
  // count must first exceed the cadence.
  if (tries <= cadence || tries % cadence != 0) return kOk;
  KYT_CHECK(KernelMesh::CompressTetrahedraIfNeeded(k));
  return Insertion::CompressVertices(k, c);
}

// The budgets (A, B) of a pass.
std::pair<int, int> Budgets(Kernel& k, const Insertion::PassState& pass, RecoveryState state) {
  // A is the number of tries after which the success ratio starts to count, B the limit on the
  // tries themselves; RunEntityPass applies both.
  const RecoveryIterationSettings& s = pass.settings;
  // States 2 and 3 share one unscaled pair of budgets. The comparison relies on the numeric order
  // of the enum.
  if (state <= RecoveryState::kEnforceTriangles) return {s.budgetAllA, s.budgetAllB};
  const bool edges = Insertion::IsEdgeState(state);
  const int ax = edges ? s.budgetEdgesA : s.budgetTrianglesA;
  const int bx = edges ? s.budgetEdgesB : s.budgetTrianglesB;
  const RecoveryParams& p = pass.params;
  const double scale = state == RecoveryState::kEnforceEdgesRepairing       ? p.edgeEnforcementBudgetScale
                       : state == RecoveryState::kEnforceTrianglesRepairing ? p.triangleEnforcementBudgetScale
                       : state == RecoveryState::kRecoverEdges              ? p.edgeRecoveryBudgetScale
                                                                            : p.triangleInsertionBudgetScale;
  // Truncated but kept at 1 or more: 10 tries at scale 0.25 give 2, and 2 tries at the same scale
  // give 1 instead of 0.
  const int a = std::max(1, static_cast<int>(std::trunc(ax * scale)));
  int b = static_cast<int>(std::trunc(bx * scale));
  // A B that truncates to nothing is settled by a random draw on the scale, so a small scale still
  // lets a single try through now and then. When the draw fails, B is 0 and the pass ends before
  // its first try.
  if (b <= 0) b = KernelMesh::RandomAccept(k, scale) != 0 ? 1 : 0;
  return {a, b};
}

// No tries read as ratio 0.0, which also keeps the division away from a zero divisor.
double Ratio(int successes, int tries) { return tries > 0 ? static_cast<double>(successes) / tries : 0.0; }

void LogRemaining(Kernel& k, Insertion::Context& c, RecoveryState state) {
  const int edges = Insertion::MissingEdgeCount(c);
  const int triangles = Insertion::MissingTriangleCount(c);
  const int n = Insertion::IsEdgeState(state) ? edges : triangles;
  // Outside deep debugging a line appears only when the remaining count is a multiple of 1000.
  // That includes 0, so the recovery of the last entity is logged.
  if (!k.params.IsDebugDeep() && n % 1000 != 0) return;
  switch (state) {
    case RecoveryState::kEnforceEdges:
    case RecoveryState::kEnforceEdgesRepairing: kernel::LogLine(k, 2, "Remaining missing edges : ", edges); break;
    case RecoveryState::kEnforceTriangles:
    case RecoveryState::kEnforceTrianglesRepairing:
      kernel::LogLine(k, 2, "Remaining missing triangles : ", triangles);
      break;
    case RecoveryState::kRecoverEdges:
      kernel::LogLine(k, 2, "Remaining missing edges : ", edges, " (", triangles, " triangles)");
      break;
    default: kernel::LogLine(k, 2, "Remaining missing triangles : ", triangles, " (", edges, " edges)"); break;
  }
}

// One try of the state on the entity at the walk's position.
int TryEntity(Kernel& k, Insertion::Context& c, Insertion::PassState& pass, RecoveryState state, int id, int* done) {
  *done = 0;
  const kernel::MeshStore& m = k.mesh;
  const RecoveryParams* p = &pass.params;
  const int resilientRound = pass.params.resilientRound;
  if (Insertion::IsEdgeState(state)) {
    // The vertex ids are read from the mesh on every try, because the compressions between tries
    // can renumber vertices. Working on a copy also keeps the swap below out of the stored edge.
    const int* ends = EdgeVertices(m, id);
    int edge[2] = {ends[0], ends[1]};
    // The direction of the edge is drawn at random, so repeated tries on the same edge do not all
    // start from the same end.
    if (KernelMesh::RandomAccept(k, 0.5) == 0) std::swap(edge[0], edge[1]);
    if (state == RecoveryState::kEnforceEdges) return Insertion::EnforceEdge(k, edge, p, c, done);
    if (state == RecoveryState::kEnforceEdgesRepairing) return Insertion::EnforceEdgeRepairing(k, edge, p, c, done);
    // Numerical resolution matters only for states 6 and 7. Their twins receive the resilient
    // round alone, not the whole parameter set.
    if (pass.enforceResolution) return Insertion::RecoverEdgeWithResolution(k, edge, resilientRound, c, done);
    return Insertion::RecoverEdge(k, edge, p, c, done);
  }
  const int* row = TriangleVertices(m, id);
  const int tri[3] = {row[0], row[1], row[2]};
  if (state == RecoveryState::kEnforceTriangles) return Insertion::EnforceTriangle(k, tri, p, c, done);
  if (state == RecoveryState::kEnforceTrianglesRepairing) {
    return Insertion::EnforceTriangleRepairing(k, tri, p, c, done);
  }
  // Both insertions answer with a bool and no result code, so state 7 returns kOk here whether or
  // not the triangle went in; only `done` tells.
  const bool inserted = pass.enforceResolution
                            ? Insertion::InsertTriangleGeneralisedWithResolution(k, tri, resilientRound, c)
                            : Insertion::InsertTriangleGeneralised(k, tri, p, c);
  *done = inserted ? 1 : 0;
  return kOk;
}

}  // namespace

// Entries taken out during a walk stay in the list until it is compacted, hence the subtraction.
int Insertion::MissingEdgeCount(const Context& c) { return c.missing.edges.count - c.missing.edges.removed; }
int Insertion::MissingTriangleCount(const Context& c) {
  return c.missing.triangles.count - c.missing.triangles.removed;
}

int Insertion::RunEntityPass(Kernel& k, Context& c, PassState& pass, RecoveryState state) {
  pass.successes = 0;
  pass.tries = 0;
  const bool edges = IsEdgeState(state);
  const auto [a, b] = Budgets(k, pass, state);
  const double threshold = pass.settings.successThreshold;
  // States 2 to 5 first compress at 22222 tries, state 6 at 222 and state 7 at 6.
  const int cadence = state <= RecoveryState::kEnforceTrianglesRepairing ? 11111
                      : state == RecoveryState::kRecoverEdges            ? 111
                                                                         : 3;
  EntityList& list = edges ? c.missing.edges : c.missing.triangles;
  EntityWalk walk{&c.missing, 0, 1};
  // References into the pass, so the counts are up to date for the driver whichever way the loop
  // ends.
  int& successes = pass.successes;
  int& tries = pass.tries;
  for (;;) {
    // The later states test their budgets before a try, the first two after it.
    if (state >= RecoveryState::kEnforceEdgesRepairing &&
        (tries >= b || (tries > a && Ratio(successes, tries) < threshold))) {
      break;
    }
    // Position 0 means the walk has reached its end; valid list positions start at 1.
    const int position = EntityWalk::Next(walk, list);
    if (position == 0) break;
    // Counted before the flag is looked at, so entities flagged as intersecting use up budget and
    // lower the success ratio although nothing is attempted on them. With A = 10 and a threshold
    // of 0.1, one success in 11 tries (0.09) ends the pass.
    ++tries;
    const int id = list.At(position);
    const bool flagged = edges ? (EdgeFlags(k.mesh, id) & kernel::kEdgeIntersecting) != 0
                               : (TriangleFlags(k.mesh, id) & kernel::kTriangleIntersecting) != 0;
    if (!flagged) {
      int done = 0;
      KYT_CHECK(TryEntity(k, c, pass, state, id, &done));
      if (done != 0) {
        ++successes;
        EntitySet::RemoveAt(list, position);
        // Compacts once more than a quarter of the entries are removed: in a list of 100 the 26th
        // removal triggers it, the 25th does not.
        if (4L * list.removed > list.count) {
          EntitySet::Compact(list);
          // Compacting shifts the entries, so the old position no longer fits the list and the
          // walk starts over. Entities that failed earlier in this pass may therefore be tried
          // again; the budgets bound the repetition.
          walk.position = 0;
        }
        LogRemaining(k, c, state);
      }
    }
    KYT_CHECK(CompressAtCadence(k, c, tries, cadence));
    // With B = 5, states 2 and 3 stop after their sixth try, while the later states stop before
    // it. States 2 and 3 thus make at least one try whenever the walk yields an entity.
    if (state <= RecoveryState::kEnforceTriangles &&
        (tries > b || (tries > a && Ratio(successes, tries) < threshold))) {
      break;
    }
  }
  return kOk;
}

int Insertion::RunSteinerPairs(Kernel& k, Context& c, PassState& pass) {
  const double probability = pass.params.steinerPairProbability;
  // A value above 1 sets the number of rounds: 2.7 gives two rounds, whereas 0.3 gives one round
  // in which each unflagged triangle is put to a draw.
  const int rounds = probability > 1.0 ? static_cast<int>(std::floor(probability)) : 1;
  // Counts only triangles that received Steiner points, and serves the compression cadence alone;
  // the counts in `pass` stay those of the last entity pass.
  int tries = 0;
  for (int round = 0; round < rounds; ++round) {
    EntityWalk walk{&c.missing, 0, 0};
    while (const int position = EntityWalk::NextTriangle(walk)) {
      const int t = c.missing.triangles.At(position);
      if ((TriangleFlags(k.mesh, t) & kernel::kTriangleIntersecting) != 0) continue;
      if (KernelMesh::RandomAccept(k, probability) == 0) continue;
      const int* tv = TriangleVertices(k.mesh, t);
      // Copied out, so the insertion does not read its input through a pointer into the mesh it is
      // changing.
      const int tri[3] = {tv[0], tv[1], tv[2]};
      int inserted = 0;
      KYT_CHECK(InsertSteinerPair(k, tri, &pass.params, c, &inserted));
      if (inserted > 0) ++tries;
      KYT_CHECK(CompressAtCadence(k, c, tries, 11111));
    }
  }
  return kOk;
}

int Insertion::RunSteinerBallOptimisation(Kernel& k, Context& c, PassState& pass) {
  kernel::KernelWorkLists& ball = c.ballLists.lists;
  kernel::KernelWorkLists::Clear(ball);
  const double rounds = pass.params.steinerBallRounds;
  // 2.5 rounds give a limit of 2, and the loop condition allows one sweep more, so at most three.
  // If the first sweep improves nothing, it is also the last.
  const int limit = rounds > 1.0 ? static_cast<int>(std::trunc(rounds)) : 1;
  const kernel::BallOperatorCriteria* options = &pass.params.steinerBallOptions;
  int improved = 0;
  int sweeps = 0;
  do {
    ++sweeps;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (KernelMesh::IsVertexDeleted(k, v) || KernelMesh::VertexKind(k, v) != kernel::kKindFreePoint) continue;
      // Without a tetrahedron recorded for the vertex there is nothing to build its ball from.
      if (k.mesh.vertexTetra == nullptr || VertexTetra(k.mesh, v) == 0) continue;
      // One bundle of lists serves all vertices, so it is emptied before the next vertex is
      // entered.
      kernel::KernelWorkLists::Clear(ball);
      ball.vertex = v;
      ball.startTetra = 0;
      int built = 0;
      KYT_CHECK(KernelMesh::BuildBall(ball, options, &built));
      if (built == 0) continue;
      int optimized = 0;
      KYT_CHECK(KernelMesh::OptimizeBallDefault(ball, options, &optimized));
      if (optimized != 0) ++improved;
    }
  } while (improved > 0 && sweeps < limit + 1);
  return kOk;
}

void Insertion::ProbeMemory(Kernel& k) {
  // The map lives until the function returns, so both allocations are held at the same time. A
  // shortage shows up here, before an entity pass has begun to change the mesh.
  const kernel::IndexMap probe(k, kernel::kPassMapCapacity);
  kernel::KernelWorkLists lists{};
  kernel::KernelWorkLists::Create(lists, &k, kernel::kPassCapacity);
  kernel::KernelWorkLists::Free(lists);
}

void Insertion::MarkUnrecoverableTriangles(Kernel& k, Context& c) { MarkUnrecoverableTriangles(k, c.missing); }

void Insertion::MarkUnrecoverableTriangles(Kernel& k, EntitySet& missing) {
  kernel::MeshStore& m = k.mesh;
  const EntityList& list = missing.triangles;
  for (int p = 1; p <= list.count; ++p) {
    const int t = list.At(p);
    // Triangles that already carry the flag are passed over; this keeps intersectingTriangleCount
    // in step with the flags when the sweep runs again at the next step.
    if (t <= 0 || (TriangleFlags(m, t) & kernel::kTriangleIntersecting) != 0) continue;
    const int* tv = TriangleVertices(m, t);
    for (int s = 0; s < 3; ++s) {
      // The sides are taken as (0,1), (1,2) and (2,0). A side that is not an edge of the mesh
      // yields 0 and cannot mark the triangle.
      const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[s], tv[(s + 1) % 3]);
      if (e == 0 || (EdgeFlags(m, e) & kernel::kEdgeIntersecting) == 0) continue;
      TriangleFlags(m, t) |= kernel::kTriangleIntersecting;
      ++m.intersectingTriangleCount;
      break;
    }
  }
}

int Insertion::RemoveUnusedSplitEdges(Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  if (m.edgeSplitVertex == nullptr) return kOk;
  bool split = false;
  // Stops at the first live edge with a split vertex. The edge to triangle lists are built only if
  // there is one.
  for (int e = 1; e <= m.edgeCount && !split; ++e) {
    split = (EdgeFlags(m, e) & kernel::kEdgeDeleted) == 0 && EdgeSplitVertex(m, e) != 0;
  }
  if (!split) return kOk;
  // Without the edge -> triangle lists every split edge would read as unused.
  KYT_CHECK(KernelMesh::BuildEdgeTriangleLists(k));
  for (int e = 1; e <= m.edgeCount; ++e) {
    if ((EdgeFlags(m, e) & kernel::kEdgeDeleted) != 0 || EdgeSplitVertex(m, e) == 0) continue;
    if (KernelMesh::CountEdgeTriangles(k, e) != 0) continue;
    KYT_CHECK(KernelMesh::RemoveEdge(k, e));
  }
  return kOk;
}

}  // namespace kyt::surface
