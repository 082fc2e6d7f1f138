// The repairs of the repairing triangle enforcement: removal of a piercing edge held in a
// built shell, and the push of a piercing edge's free ends off the triangle's plane.
#include <algorithm>
#include <cmath>

#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/segment_crossings.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/crossing_predicates.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/plain/triangle_enforcement.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;

// A vertex counts as part of the mesh once it has a tetrahedron. The array itself is tested first
// because the look-up reads from it.
bool Inserted(const Kernel& k, int v) { return k.mesh.vertexTetra != nullptr && VertexTetra(k.mesh, v) != 0; }

// Builds the ball of v in `bundle` under `criteria`; built is 1 when it was.
int BuildBallOf(kernel::KernelWorkLists& bundle, int v, const kernel::BallOperatorCriteria& criteria, int* built) {
  // The bundle is shared by every ball of this step, so what an earlier ball left in it goes
  // first. The vertex is set only after the clear.
  kernel::KernelWorkLists::Clear(bundle);
  bundle.vertex = v;
  bundle.startTetra = 0;
  return kernel::KernelMesh::BuildBall(bundle, &criteria, built);
}

// Builds the cavity of map.vertex (from `initial` when given) and stars it.
int BuildAndStar(Kernel& k, kernel::IndexMap& map, const IntList* initial,
                 const kernel::BallOperatorCriteria& criteria, int* starred) {
  *starred = 0;
  int ok = 0;
  KYT_CHECK(kernel::KernelMesh::BuildCavity(k, map, initial, &criteria, &ok));
  // A cavity that cannot be built is not an error: the call returns 0 with starred still 0, and
  // the caller goes on to its next attempt.
  if (ok == 0) return 0;
  return kernel::KernelMesh::StarCavity(k, map, starred);
}

// The Steiner phase: two kind-5 vertices just off the triangle's plane on the crossing
// edge (a, b), toward a and toward b. `inserted` counts the vertices a cavity took; a
// vertex none took is retired, also when an exception leaves.
int InsertSteinerPairOnEdge(Kernel& k, const RecoveryParams& p, Insertion::Context& c, int a, int b,
                            const int* tri, int* inserted) {
  *inserted = 0;
  // Room for both vertices is reserved up front, so a failed reservation returns before any vertex
  // has been appended.
  KYT_CHECK(kernel::KernelMesh::ReserveVertices(k, 2));
  double P[3];
  kernel::TriangleNormalProjection(VertexPoint(k.mesh, a), VertexPoint(k.mesh, b), VertexPoint(k.mesh, tri[0]),
                                   VertexPoint(k.mesh, tri[1]), VertexPoint(k.mesh, tri[2]), P);
  // One fraction serves both vertices, so each lies between 0.01 % and 10 % of the way from P to
  // its end. A draw of 0.3 becomes 0.1 and a negative draw becomes 0.0001, which keeps the
  // vertices off P and on their own sides of it.
  const double f = std::clamp(RandomNormal(k, 0.001, 0.25), 0.0001, 0.1);
  kernel::IndexMap& map = c.cavityMap2;
  // The vertex currently being placed, 0 while there is none. retireStray reads it by reference,
  // so it covers whichever of the two vertices is in hand.
  int s = 0;
  const auto place = [&](int v, int end) {
    const double* x = VertexPoint(k.mesh, end);
    double* y = VertexPoint(k.mesh, v);
    // With P at 0, the end at 2 and f = 0.1, the coordinate becomes 0.2.
    for (int i = 0; i < 3; ++i) y[i] = P[i] + f * (x[i] - P[i]);
  };
  const auto attempt = [&](int v, int end, int seed) -> int {
    place(v, end);
    kernel::IndexMap::Clear(map);
    map.vertex = v;
    map.startTetra = seed;
    int starred = 0;
    KYT_CHECK(BuildAndStar(k, map, nullptr, p.crossingCavityOptions, &starred));
    *inserted += starred;
    return 0;
  };
  const auto retireStray = [&] {
    if (s != 0 && !Inserted(k, s)) kernel::KernelMesh::RetireVertex(k, s);
  };
  try {
    s = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
    if (s == 0) return kNoMemory;
    KYT_CHECK(attempt(s, a, VertexTetra(k.mesh, a)));
    int seed = VertexTetra(k.mesh, a);
    // When the first vertex went in, the second attempt starts from a tetrahedron of that vertex
    // and needs a new one of its own. Otherwise the unused vertex is moved toward b and tried
    // again, so at most one vertex can be left over.
    if (Inserted(k, s)) {
      seed = VertexTetra(k.mesh, s);
      s = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
      if (s == 0) return kNoMemory;
    }
    // The code is held back until the leftover vertex has been retired, so an attempt that fails
    // here leaves no vertex without a tetrahedron.
    const int rc = attempt(s, b, seed);
    retireStray();
    return rc;
  } catch (...) {
    retireStray();
    throw;
  }
}

}  // namespace

// The steps run in order, and the first one that changes something ends the call, because the
// shell held on entry need not match the mesh after a change. WorkThroughList drops the edge's
// record when done is 1 and otherwise keeps it and moves on.
int Insertion::RepairTriangleCrossing(Kernel& k, kernel::ShellSwapper& shell, const int* tri, int presentEdges,
                                      const RecoveryParams* p, Context& c, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  if (tri == nullptr || p == nullptr) return kFailed;
  if (shell.shellTetras == nullptr || shell.shellTetras->count == 0) return 0;
  const int a = shell.a, b = shell.b;
  const IntList* ring = shell.ringVertices;

  // 1. Star the shell from each ring vertex in turn.
  kernel::IndexMap& map = c.cavityMap2;
  for (int i = 1; i <= ring->count; ++i) {
    kernel::IndexMap::Clear(map);
    map.vertex = IntList::At(ring, i);
    map.startTetra = 0;
    int starred = 0;
    KYT_CHECK(BuildAndStar(k, map, shell.shellTetras, p->crossingCavityOptions, &starred));
    // The comma expression sets done and then returns 0, the success code.
    if (starred != 0) return *done = 1, 0;
  }

  // 2. The shell swap.
  int count = 0, swapped = 0;
  KYT_CHECK(shell.BuildAndSwapShell(&p->shellOptions, 0, 111, &count, &swapped));
  if (count != 0 || swapped != 0) return *done = 1, 0;

  // 3. With every side present: the shell optimisation around the triangle, then the
  // Steiner pair when the whole shell lies on the surface.
  if (presentEdges == 3) {
    if (kernel::KernelMesh::RandomAccept(k, p->optimizeAroundTriangleProbability)) {
      int changed = 0;
      KYT_CHECK(shell.OptimizeAroundPoint(VertexPoint(k.mesh, tri[0]), VertexPoint(k.mesh, tri[1]),
                                          VertexPoint(k.mesh, tri[2]), &p->shellOptions, &changed, &swapped));
      if (changed != 0 || swapped != 0) return *done = 1, 0;
    }
    // Drawn separately from the optimisation above, so the Steiner pair can be tried whether that
    // was skipped or changed nothing.
    if (kernel::KernelMesh::RandomAccept(k, p->crossingSteinerProbability)) {
      // One free vertex among the two ends and the ring rules the pair out. When neither end is
      // free, the moves of step 4 skip both, so this is the last step that can act on such an
      // edge.
      bool onSurface = !IsFreeVertex(k, a) && !IsFreeVertex(k, b);
      for (int i = 1; i <= ring->count && onSurface; ++i) onSurface = !IsFreeVertex(k, IntList::At(ring, i));
      if (onSurface) {
        int inserted = 0;
        KYT_CHECK(InsertSteinerPairOnEdge(k, *p, c, a, b, tri, &inserted));
        if (inserted > 0) return *done = 1, 0;
      }
    }
  }

  // 4. Random moves of the edge's free ends, each followed by a shell swap.
  const int rounds = RandomMoveRounds(k, p->randomMoveRounds);
  kernel::KernelWorkLists& bundle = c.workLists3.lists;
  for (int round = 0; round < rounds; ++round) {
    for (const int v : {a, b}) {
      if (!IsFreeVertex(k, v)) continue;
      int built = 0;
      KYT_CHECK(BuildBallOf(bundle, v, p->ballOptions, &built));
      if (built == 0) continue;
      const double w = ClampedMoveWeight(RandomNormal(k, 0.75, 0.25));
      int moved = 0;
      KYT_CHECK(kernel::KernelMesh::PickRandomOperation(bundle, 1e-6, w, &p->ballOptions, &moved));
      if (moved == 0) continue;
      KYT_CHECK(shell.BuildAndSwapShell(&p->shellOptions, 1, 111, &count, &swapped));
      // A move that no swap follows is not taken back, so vertices may have shifted even when the
      // call ends with done = 0.
      if (count != 0 || swapped != 0) return *done = 1, 0;
    }
  }
  return 0;
}

int Insertion::PushEdgeOffTriangle(Kernel& k, int a, int b, int t0, int t1, int t2, const RecoveryParams* p,
                                   Context& c, int* moved) {
  if (moved == nullptr) return kFailed;
  *moved = 0;
  if (p == nullptr) return kFailed;
  if (!IsFreeVertex(k, a) && !IsFreeVertex(k, b)) return 0;
  const double* x0 = VertexPoint(k.mesh, t0);
  const double* x1 = VertexPoint(k.mesh, t1);
  const double* x2 = VertexPoint(k.mesh, t2);
  double e1[3], e2[3], e3[3], n[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = x1[i] - x0[i];
    e2[i] = x2[i] - x0[i];
    e3[i] = x2[i] - x1[i];
  }
  // The normal's direction follows the order of t0, t1, t2. Reversing it only exchanges the lower
  // and upper ends, and the two are still driven apart.
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negation so that a NaN length also returns here, before the division.
  if (!(length > 0.0)) return 0;  // a degenerate triangle has no plane
  for (double& v : n) v /= length;
  const auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  const double L2 = std::max({dot(e1, e1), dot(e2, e2), dot(e3, e3)});
  const auto distance = [&](int v) {
    const double* x = VertexPoint(k.mesh, v);
    const double d[3] = {x[0] - x0[0], x[1] - x0[1], x[2] - x0[2]};
    return dot(d, n);
  };
  const double da = distance(a), db = distance(b);
  // On a tie b is the lower end and a the upper, so two ends lying exactly in the plane still go
  // opposite ways.
  const int lower = da < db ? a : b;
  const int upper = lower == a ? b : a;
  const double dLower = lower == a ? da : db, dUpper = lower == a ? db : da;

  // A copy, because the caller's parameter block is only read.
  kernel::BallOperatorCriteria criteria = p->ballOptions;
  kernel::KernelWorkLists& bundle = c.workLists3.lists;
  const auto push = [&](int v, double d, double sign) -> int {
    // Both sides are squared, which avoids a root: 1e-6 * L2 is (0.001 L)^2. With L = 2 the bound
    // is 4e-6, so an end at distance 0.0015 (2.25e-6) is pushed and one at 0.003 (9e-6) stays.
    if (!IsFreeVertex(k, v) || !(d * d < 1e-6 * L2)) return 0;
    int built = 0;
    KYT_CHECK(BuildBallOf(bundle, v, criteria, &built));
    if (built == 0) return 0;
    const double* x = VertexPoint(k.mesh, v);
    const double target[3] = {x[0] + sign * L2 * n[0], x[1] + sign * L2 * n[1], x[2] + sign * L2 * n[2]};
    int steps = 0;
    KYT_CHECK(kernel::KernelMesh::MoveBallExcluding(bundle, target, 0.001, &criteria, &steps));
    // Counts ends moved, not steps taken.
    if (steps != 0) ++*moved;
    return 0;
  };
  // Both distances were measured before the first push. The upper end's ball is built only after
  // the lower end has moved, since both use the same bundle.
  KYT_CHECK(push(lower, dLower, -1.0));
  return push(upper, dUpper, 1.0);
}

}  // namespace kyt::surface
