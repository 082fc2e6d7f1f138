// The two walks of the missing edge enforcement and their crossing checks.
#include "surface/insertion/plain/edge_enforcement.hpp"

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/segment_walk/segment_walker.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/crossing_predicates.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;
using kernel::KernelMesh::SegmentWalker;

// Walks the segment between two end vertices through the mesh and removes what it crosses until a
// mesh edge joins them. Both walks step a SegmentWalker and act on its state: a crossed face goes
// through SwapCrossedFace, a met edge through CheckMetEdge and a shell swap. A change to the mesh
// makes the walk restart from its first end, because the walker's position described the old mesh.
// A refused obstacle gets fallbacks and is then stepped past. The constant below caps the
// vertex-centred swap rounds of one call, with crossed faces and met edges sharing the same count.
constexpr int kMaxFallbacks = 7;

// The check at a met edge (u, w). `stop` is set when the call must end (done = 0).
int CheckMetEdge(Kernel& k, const RecoveryParams& p, Insertion::Context& c, const int* ab, int inputEdge, int u,
                 int w, bool* stop) {
  *stop = false;
  // Only two input edges can be in conflict. An enforced segment that is no input edge, or a met
  // edge with a free end, is left to the swaps without a lookup.
  if (inputEdge == 0 || Insertion::IsFreeVertex(k, u) || Insertion::IsFreeVertex(k, w)) return 0;
  const int uw[2] = {u, w};
  const int met = kernel::KernelMesh::FindEdge(k, uw);
  if (met == 0) return 0;
  // The tolerance test comes after the lookup but before the weights, so under tolerance any met
  // input edge stops the walk, whether or not the crossing is robust.
  if (Insertion::IntersectionsTolerated(p)) {
    *stop = true;
    return 0;
  }
  const int a = ab[0], b = ab[1];
  // One order below 1.0 is enough to drop the crossing. Two edges leaving a shared vertex with 1 -
  // cos = 5e-9 weigh 0.95, for example, and are not reported.
  if (EdgeEdgeCrossingWeight(k, u, w, a, b) < 1.0 || EdgeEdgeCrossingWeight(k, w, u, a, b) < 1.0 ||
      EdgeEdgeCrossingWeight(k, u, w, b, a) < 1.0 || EdgeEdgeCrossingWeight(k, w, u, b, a) < 1.0) {
    return 0;
  }
  // Both edges are marked before the report, and the report's code is returned so that a non-zero
  // one ends the walk.
  Insertion::MarkIntersectingEdge(k, inputEdge);
  Insertion::MarkIntersectingEdge(k, met);
  return Insertion::ReportEdgeEdgeIntersection(k, c, ab, uw);
}

// The check at the crossed face `face` of `tet`.
int CheckCrossedFace(Kernel& k, const RecoveryParams& p, Insertion::Context& c, const int* ab, int inputEdge,
                     int tet, int face, bool* stop) {
  *stop = false;
  if (inputEdge == 0) return 0;
  const int triangle = kernel::KernelMesh::GetTetraFaceTriangle(k, tet, face);
  // A face that carries no surface triangle is interior and may be swapped without a report.
  if (triangle <= 0) return 0;
  if (Insertion::IntersectionsTolerated(p)) {
    *stop = true;
    return 0;
  }
  const int* tv = TetraVertices(k.mesh, tet);
  // The table is indexed by the face number 1..4 and holds 1-based corner positions, hence the - 1
  // when the tetrahedron's vertices are read.
  const int* row = kernel::kFaceTableA[face];
  const int f[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
  if (EdgeCrossesTriangle(k, ab, f) == 0) return 0;
  Insertion::MarkIntersectingEdge(k, inputEdge);
  Insertion::MarkIntersectingTriangle(k, triangle);
  return Insertion::ReportEdgeFaceIntersection(k, c, ab, f);
}

// Builds the ball of a free vertex v in `bundle` and collapses it onto a, then onto b;
// a collapsed vertex is retired. `collapsed` is 1 then.
int CollapseOntoEnds(Kernel& k, kernel::KernelWorkLists& bundle, const kernel::BallOperatorCriteria& criteria,
                     int v, int a, int b, int* collapsed) {
  *collapsed = 0;
  // The ends themselves are excluded, since collapsing a or b would remove the vertex that the
  // edge must reach. Input vertices are never collapsed.
  if (!Insertion::IsFreeVertex(k, v) || v == a || v == b) return 0;
  kernel::KernelWorkLists::Clear(bundle);
  bundle.vertex = v;
  bundle.startTetra = 0;
  int built = 0;
  KYT_CHECK(kernel::KernelMesh::BuildBall(bundle, &criteria, &built));
  if (built == 0) return 0;
  // One ball serves both targets: b is tried only when the collapse onto a was not kept. After a
  // kept collapse v is gone, so the loop must not go on with its ball.
  for (const int target : {a, b}) {
    int kept = 0;
    KYT_CHECK(kernel::KernelMesh::CollapseBall(bundle, target, &criteria, &kept));
    if (kept != 0) {
      kernel::KernelMesh::RetireVertex(k, v);
      *collapsed = 1;
      return 0;
    }
  }
  return 0;
}

// What became of the face the walk crosses.
enum class Crossing { Refused, Swapped, EdgeMade, Stop };

// The crossed face of the walk's current step: checked against the input (a robust
// crossing of an input triangle is reported and may stop the call), then swapped away.
// Swapping the last face before b makes the edge.
int SwapCrossedFace(Kernel& k, const RecoveryParams& p, Insertion::Context& c, const int* edge, int inputEdge,
                    const SegmentWalker& w, kernel::KernelRef& ref, Crossing* out) {
  *out = Crossing::Refused;
  bool stop = false;
  // The input check has to precede the swap, because afterwards the crossed triangle's face may no
  // longer exist to be tested.
  KYT_CHECK(CheckCrossedFace(k, p, c, edge, inputEdge, w.leftTetra, w.face, &stop));
  if (stop) {
    *out = Crossing::Stop;
    return 0;
  }
  // This is read before the swap, while the walker's position still matches the mesh. Afterwards
  // it could not tell whether b lay just behind the face.
  const bool last = SegmentWalker::AtLastFace(w) != 0;
  int swapped = 0;
  KYT_CHECK(kernel::KernelMesh::SwapTetraFaceDefault(&ref, w.leftTetra, w.face, &p.shellOptions, &swapped));
  if (swapped != 0) *out = last ? Crossing::EdgeMade : Crossing::Swapped;
  return 0;
}

// The segment's ends together with the walker over it. Restart begins again at a and must follow
// every change of the mesh, as the walker keeps tetrahedron and face numbers that a swap can
// invalidate.
struct Walk {
  Walk(Kernel& k, const int* ab) : a(ab[0]), b(ab[1]) {
    w.kernel = &k;
    SegmentWalker::Init(w, a, b);
  }
  void Restart() { SegmentWalker::Init(w, a, b); }
  int a, b;
  SegmentWalker w;
};

}  // namespace

// Takes one walker step per turn and handles the state found. Besides the swaps it has only the
// vertex-centred rounds to fall back on, so an obstacle that resists them is passed and the walk
// continues behind it.
int Insertion::EnforceEdge(Kernel& k, const int* edge, const RecoveryParams* p, Context& c, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  if (edge == nullptr || p == nullptr) return kFailed;
  const int inputEdge = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(k, edge);
  kernel::KernelRef ref(&k);
  kernel::ShellSwapper& shell = c.shell1;
  Walk walk(k, edge);
  SegmentWalker& w = walk.w;
  int steps = 0, fallbacks = 0;
  for (;;) {
    // The count is not reset by a restart, which bounds swaps that keep undoing each other. The
    // 882nd turn returns with done still 0.
    if (++steps > 881) return 0;
    SegmentWalker::Step(w);
    bool stop = false;
    switch (w.state) {
      case kernel::kWalkEdgeExists:
        *done = 1;
        return 0;
      case kernel::kWalkAtVertex:
        break;
      case kernel::kWalkCrossingFace: {
        const int tet = w.leftTetra, face = w.face;
        Crossing crossing;
        KYT_CHECK(SwapCrossedFace(k, *p, c, edge, inputEdge, w, ref, &crossing));
        if (crossing == Crossing::Stop) return 0;
        if (crossing == Crossing::EdgeMade) {
          *done = 1;
          return 0;
        }
        // A refused swap left the mesh as it was, so tet and face still name the crossed face when
        // they are handed to the fallback.
        if (crossing == Crossing::Swapped) {
          walk.Restart();
        } else if (fallbacks < kMaxFallbacks) {
          // A fallback is counted even when it achieves nothing. After seven of them refused faces
          // and shells are simply stepped over.
          ++fallbacks;
          int count = 0;
          KYT_CHECK(OptimiseFaceVertices(k, tet, face, p, c, &count));
          if (count > 0) walk.Restart();
        }
        break;
      }
      case kernel::kWalkOnEdge: {
        // The check runs while the met edge still exists, since the shell swap below may remove
        // it.
        KYT_CHECK(CheckMetEdge(k, *p, c, edge, inputEdge, w.edge[0], w.edge[1], &stop));
        if (stop) return 0;
        int built = 0;
        KYT_CHECK(Insertion::BuildShellOf(shell, w.edge[0], w.edge[1], w.edgeTetra, &built));
        // Without a shell the edge cannot be removed, so the call gives up with code 0 and done =
        // 0.
        if (built == 0) return 0;
        int count = 0, swapped = 0;
        KYT_CHECK(shell.BuildAndSwapShell(&p->shellOptions, 1, 111, &count, &swapped));
        // Either value being non-zero means that the mesh changed, even if the met edge itself
        // should remain, so both lead to a restart.
        if (count != 0 || swapped != 0) {
          walk.Restart();
        } else if (fallbacks < kMaxFallbacks) {
          ++fallbacks;
          int swaps = 0;
          KYT_CHECK(OptimiseShellVertices(k, shell.shellTetras, p, c, &swaps));
          if (swaps > 0) walk.Restart();
        }
        break;
      }
      default:
        return 0;
    }
  }
}

// Has the same step loop as EnforceEdge but with a much smaller step budget, as each obstacle can
// cost collapses, moves and a repair. A vertex on the segment is treated as an obstacle here and
// not just passed.
int Insertion::EnforceEdgeRepairing(Kernel& k, const int* edge, const RecoveryParams* p, Context& c, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  if (edge == nullptr || p == nullptr) return kFailed;
  const int a = edge[0], b = edge[1];
  const int inputEdge = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(k, edge);
  kernel::KernelRef ref(&k);
  kernel::ShellSwapper& shell = c.shell1;
  kernel::KernelWorkLists& bundle = c.workLists2.lists;
  IntList* path = c.pathList;
  Walk walk(k, edge);
  SegmentWalker& w = walk.w;
  // Walker and path are reset together, so the path starts with a whenever the walk does. A failed
  // append ends the call with kNoMemory.
  const auto restart = [&]() -> int {
    walk.Restart();
    IntList::Clear(path);
    return IntList::Append(path, a) == 0 ? kNoMemory : kOk;
  };
  // The Walk constructor has already initialised the walker; this first call is needed to put a
  // into the path.
  KYT_CHECK(restart());
  int steps = 0, fallbacks = 0;
  // The four fallbacks after a failed swap of a face or a shell; `progress` is set when
  // one of them changed the mesh so that the walk must restart.
  const auto fallbacksAfter = [&](auto optimise, const int* vertices, int nVertices, auto repair,
                                  bool* progress) -> int {
    *progress = false;
    bool early = false;
    // A coin decides whether the optimisation runs before or after the collapses and the repair.
    // Once the limit is reached the left operand is false and no random number is drawn.
    if (fallbacks < kMaxFallbacks && kernel::KernelMesh::RandomAccept(k, 0.5)) {
      early = true;
      ++fallbacks;
      int count = 0;
      KYT_CHECK(optimise(&count));
      if (count > 0) return *progress = true, 0;
    }
    // These are the corners of the crossed face or the ends of the met edge. The first collapse
    // ends the fallbacks, since the obstacle has changed.
    for (int i = 0; i < nVertices; ++i) {
      int collapsed = 0;
      KYT_CHECK(CollapseOntoEnds(k, bundle, p->collapseOptions, vertices[i], a, b, &collapsed));
      if (collapsed != 0) return *progress = true, 0;
    }
    int repaired = 0;
    KYT_CHECK(repair(&repaired));
    if (repaired != 0) return *progress = true, 0;
    // `early` keeps the optimisation to one run per obstacle. With fallbacks at 6, an early run
    // raises it to 7 and later obstacles get only collapses and repairs.
    if (!early && fallbacks < kMaxFallbacks) {
      int count = 0;
      KYT_CHECK(optimise(&count));
      ++fallbacks;
      if (count > 0) return *progress = true, 0;
    }
    return 0;
  };

  for (;;) {
    if (++steps > 31) return 0;
    SegmentWalker::Step(w);
    bool stop = false, progress = false;
    switch (w.state) {
      case kernel::kWalkEdgeExists:
        *done = 1;
        return 0;
      case kernel::kWalkAtVertex: {
        const int v = w.vertex;
        if (v == 0 || v == a) break;  // the start step found nothing yet
        kernel::KernelWorkLists::Clear(bundle);
        bundle.vertex = v;
        bundle.startTetra = 0;
        int built = 0;
        // The ball is built for input vertices too, because the edge swaps below need its vertex
        // list even where v may not be collapsed.
        KYT_CHECK(kernel::KernelMesh::BuildBall(bundle, &p->collapseOptions, &built));
        if (built == 0) break;
        int collapsed = 0;
        if (Insertion::IsFreeVertex(k, v)) {
          for (const int target : {a, b}) {
            int kept = 0;
            KYT_CHECK(kernel::KernelMesh::CollapseBall(bundle, target, &p->collapseOptions, &kept));
            if (kept != 0) {
              kernel::KernelMesh::RetireVertex(k, v);
              collapsed = 1;
              break;
            }
          }
        }
        // The ball of a retired vertex is useless, so the walk restarts before anything below can
        // read it.
        if (collapsed != 0) {
          KYT_CHECK(restart());
          break;
        }
        // The two lists run in parallel and are 1-based: entry i of firstSeenTetras gives the
        // tetrahedron from which the shell of edge (v, x) is built. The loop stops at the first
        // change, as the ball lists then no longer fit the mesh.
        for (int i = bundle.ballVertices->count; i >= 1 && !progress; --i) {
          const int x = IntList::At(bundle.ballVertices, i);
          if (x == v || x == a || x == b) continue;
          int shellBuilt = 0;
          KYT_CHECK(Insertion::BuildShellOf(shell, v, x, IntList::At(bundle.firstSeenTetras, i), &shellBuilt));
          if (shellBuilt == 0) continue;
          int count = 0, swapped = 0;
          KYT_CHECK(shell.BuildAndSwapShell(&p->shellOptions, 1, 111, &count, &swapped));
          progress = count != 0 || swapped != 0;
        }
        // The move is a rare last resort. It reuses the ball, which is still valid because
        // progress is false, and the random number is drawn only for a free v.
        if (!progress && Insertion::IsFreeVertex(k, v) && kernel::KernelMesh::RandomAccept(k, 0.01)) {
          int moved = 0;
          KYT_CHECK(kernel::KernelMesh::PickRandomOperation(bundle, 0.01, 0.1, &p->collapseOptions, &moved));
          progress = moved != 0;
        }
        if (progress) KYT_CHECK(restart());
        break;
      }
      case kernel::kWalkCrossingFace: {
        const int tet = w.leftTetra, face = w.face;
        Crossing crossing;
        KYT_CHECK(SwapCrossedFace(k, *p, c, edge, inputEdge, w, ref, &crossing));
        if (crossing == Crossing::Stop) return 0;
        if (crossing == Crossing::EdgeMade) {
          *done = 1;
          return 0;
        }
        // The face numbers are stale after a swap, so this case must leave before the fallbacks
        // below use them.
        if (crossing == Crossing::Swapped) {
          KYT_CHECK(restart());
          break;
        }
        const int* tv = TetraVertices(k.mesh, tet);
        const int* row = kernel::kFaceTableA[face];
        // The corner ids are copied out, so the collapse loop does not read them through the mesh
        // arrays that it changes.
        const int f[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
        KYT_CHECK(fallbacksAfter([&](int* count) { return OptimiseFaceVertices(k, tet, face, p, c, count); }, f, 3,
                                 [&](int* repaired) { return RepairFaceCrossing(k, tet, face, edge, p, c, repaired); },
                                 &progress));
        if (progress) KYT_CHECK(restart());
        break;
      }
      case kernel::kWalkOnEdge: {
        KYT_CHECK(CheckMetEdge(k, *p, c, edge, inputEdge, w.edge[0], w.edge[1], &stop));
        if (stop) return 0;
        // The ends are copied because the walker may be restarted while they are still needed as
        // collapse candidates.
        const int uw[2] = {w.edge[0], w.edge[1]};
        int built = 0;
        KYT_CHECK(Insertion::BuildShellOf(shell, uw[0], uw[1], w.edgeTetra, &built));
        if (built == 0) return 0;
        int swapped = 0;
        KYT_CHECK(shell.SwapShell(&p->shellOptions, &swapped));
        if (swapped != 0) {
          KYT_CHECK(restart());
          break;
        }
        // The optimiser and the repair both work on the shell built above, so the shell context
        // must not be rebuilt for another edge in between.
        KYT_CHECK(fallbacksAfter(
            [&](int* count) { return OptimiseShellVertices(k, shell.shellTetras, p, c, count); }, uw, 2,
            [&](int* repaired) { return RepairEdgeShell(k, shell, edge, p, c, repaired); }, &progress));
        // Without progress the walker stays where it is, and the next step moves on beyond the met
        // edge.
        if (progress) KYT_CHECK(restart());
        break;
      }
      // Any other walker state ends the call without an error, and the edge stays missing.
      default:
        return 0;
    }
  }
}

}  // namespace kyt::surface
