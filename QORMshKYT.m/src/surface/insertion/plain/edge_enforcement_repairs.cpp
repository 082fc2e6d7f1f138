// The two repairs of the repairing edge enforcement: of a crossed edge's shell and of a
// crossed face.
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
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/crossing_predicates.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;

// Builds the ball of v in `bundle` under `criteria`; built is 1 when it was.
int BuildBallOf(kernel::KernelWorkLists& bundle, int v, const kernel::BallOperatorCriteria& criteria, int* built) {
  // One bundle serves many vertices in turn, so the previous ball is cleared first. Callers test
  // `built` apart from the return code: a ball that could not be built is skipped, while an error
  // ends the repair.
  kernel::KernelWorkLists::Clear(bundle);
  bundle.vertex = v;
  bundle.startTetra = 0;
  return kernel::KernelMesh::BuildBall(bundle, &criteria, built);
}

// The 14 trial fractions of the crossed-face repair: 0.01 to 0.51 by 0.05, then 0.61,
// 0.71 and 0.81.
constexpr double kTrials[14] = {0.01, 0.06, 0.11, 0.16, 0.21, 0.26, 0.31, 0.36, 0.41, 0.46, 0.51, 0.61, 0.71, 0.81};

}  // namespace

// Swaps the given shell as it stands, then alternates a random move of one free vertex with
// another swap attempt, since a move can make an inadmissible swap admissible. It returns at the
// first progress.
int Insertion::RepairEdgeShell(Kernel& k, kernel::ShellSwapper& shell, const int* edge, const RecoveryParams* p,
                               Context& c, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  if (edge == nullptr || p == nullptr) return kFailed;
  // An empty shell has nothing to swap and returns with done = 0, which the caller takes as no
  // progress.
  if (shell.shellTetras == nullptr || shell.shellTetras->count == 0) return 0;
  int count = 0, swapped = 0;
  KYT_CHECK(shell.BuildAndSwapShell(&p->shellOptions, 0, 111, &count, &swapped));
  if (count != 0 || swapped != 0) {
    *done = 1;
    return 0;
  }
  const int rounds = Insertion::RandomMoveRounds(k, p->randomMoveRounds);
  kernel::KernelWorkLists& bundle = c.workLists4.lists;
  for (int round = 0; round < rounds; ++round) {
    // The free ends of the crossed edge, then the free ring vertices in ring order.
    const int ringCount = shell.ringVertices != nullptr ? shell.ringVertices->count : 0;
    for (int i = -2; i < ringCount; ++i) {
      // Positions -2 and -1 stand for the two ends. With five ring vertices i goes on from 0 to 4
      // and reads entries 1 to 5, as the list is 1-based.
      const int v = i == -2 ? shell.a : i == -1 ? shell.b : IntList::At(shell.ringVertices, i + 1);
      if (!Insertion::IsFreeVertex(k, v)) continue;
      int built = 0;
      KYT_CHECK(BuildBallOf(bundle, v, p->ballOptions, &built));
      if (built == 0) continue;
      // Most draws lie between 0.5 and 1.0. The clamp turns 1.2 into 0.999 and -0.1 into 0.001, so
      // the value never falls below the 0.001 passed before it.
      const double second = std::clamp(RandomNormal(k, 0.75, 0.25), 0.001, 0.999);
      int moved = 0;
      KYT_CHECK(kernel::KernelMesh::PickRandomOperation(bundle, 0.001, second, &p->ballOptions, &moved));
      // A swap is retried only after a real move, because otherwise it would meet the same
      // geometry that was just refused.
      if (moved == 0) continue;
      KYT_CHECK(shell.BuildAndSwapShell(&p->shellOptions, 1, 111, &count, &swapped));
      if (count != 0 || swapped != 0) {
        *done = 1;
        return 0;
      }
    }
  }
  // Moves already made are kept, so done = 0 does not mean that the vertices are where they were.
  return 0;
}

// Appends one spare vertex s and runs four phases until one removes the face. In phase A s is only
// a trial position for an apex; in phase B it can become a real mesh vertex. The phases sit in a
// lambda so that every result passes the clean-up of s at the end.
int Insertion::RepairFaceCrossing(Kernel& k, int tet, int face, const int* edge, const RecoveryParams* p,
                                  Context& c, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  if (edge == nullptr || p == nullptr) return kFailed;
  const int neighbour = TetraNeighbours(k.mesh, tet)[face - 1];
  if (neighbour == 0) return 0;
  const int* tv = TetraVertices(k.mesh, tet);
  const int* row = kernel::kFaceTableA[face];
  const int c0 = tv[row[2] - 1], c1 = tv[row[1] - 1], c2 = tv[row[0] - 1];
  // d is the corner of tet opposite the face. The loop below finds its counterpart e, the one
  // vertex of the neighbour that is not a face corner: with c1, 42, c0, c2 it gives 42.
  const int d = tv[face - 1];
  int e = 0;
  for (int j = 0; j < 4; ++j) {
    const int x = TetraVertices(k.mesh, neighbour)[j];
    if (x != c0 && x != c1 && x != c2) e = x;
  }
  double P[3];
  // P is the target of the trial positions. It is stored locally before vertices are reserved, so
  // no coordinate pointer has to outlive a growth of the vertex storage.
  kernel::TriangleNormalProjection(VertexPoint(k.mesh, edge[0]), VertexPoint(k.mesh, edge[1]), VertexPoint(k.mesh, c0),
                                   VertexPoint(k.mesh, c1), VertexPoint(k.mesh, c2), P);
  KYT_CHECK(kernel::KernelMesh::ReserveVertices(k, 2));
  const int s = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  // Nothing has been appended yet, so this return needs no clean-up.
  if (s == 0) return kNoMemory;
  std::copy(P, P + 3, VertexPoint(k.mesh, s));

  kernel::KernelRef ref(&k);
  kernel::KernelWorkLists& bundle = c.workLists4.lists;
  // The face in the orientation of the face swap (its apexes d, e in that order).
  const int swapFace[3] = {tv[row[1] - 1], tv[row[2] - 1], tv[row[0] - 1]};
  // Puts s on the line from v to P: t = 0 would be v itself and t = 1 would be P. For coordinates
  // 0 and 10, t = 0.21 gives 2.1.
  const auto placeSteiner = [&](int v, double t) {
    const double* x = VertexPoint(k.mesh, v);
    double* y = VertexPoint(k.mesh, s);
    for (int i = 0; i < 3; ++i) y[i] = (1.0 - t) * x[i] + t * P[i];
  };
  // Whether the face swap would be admissible with apex v replaced by s.
  const auto swapAccepts = [&](int v) {
    // The apexes must keep the order d, e that belongs to swapFace, so s takes the place of the
    // one it replaces: {s, e} for d and {d, s} for e.
    const int apexes[2] = {v == d ? s : d, v == d ? e : s};
    return kernel::KernelMesh::FindFaceSwapDefault(&ref, swapFace, apexes, &p->shellOptions) != 0;
  };
  const auto trySwap = [&](int* swapped) {
    return kernel::KernelMesh::SwapTetraFaceDefault(&ref, tet, face, &p->shellOptions, swapped);
  };

  const auto phases = [&]() -> int {
    // A: move the free apexes toward the crossing point.
    for (const int v : {d, e}) {
      if (!Insertion::IsFreeVertex(k, v)) continue;
      int built = 0;
      KYT_CHECK(BuildBallOf(bundle, v, p->ballOptions, &built));
      if (built == 0) continue;
      // Small fractions come first, so the apex is moved no further than needed. Each position is
      // computed from the apex's current coordinates, which may already include an earlier move.
      for (const double t : kTrials) {
        placeSteiner(v, t);
        // Testing with s first avoids moving the apex to a place from which the face swap would be
        // refused anyway.
        if (!swapAccepts(v)) continue;
        int moved = 0;
        KYT_CHECK(kernel::KernelMesh::MoveBallUnit(bundle, VertexPoint(k.mesh, s), &p->ballOptions, &moved));
        if (moved == 0) continue;
        int swapped = 0;
        // The swap is done with the real apexes. If it fails, the moved apex stays and the next
        // fraction is tried.
        KYT_CHECK(trySwap(&swapped));
        if (swapped != 0) return *done = 1, 0;
      }
    }
    // B: a Steiner point next to a surface apex.
    if (kernel::KernelMesh::RandomAccept(k, p->apexSteinerProbability)) {
      int order[2] = {e, d};
      // The order matters only when both apexes are surface vertices, and a coin then picks the
      // first. If one is free, the loop skips it and only the other gets a Steiner point.
      if (Insertion::IsFreeVertex(k, d) || (!Insertion::IsFreeVertex(k, e) && kernel::KernelMesh::RandomAccept(k, 0.5))) {
        order[0] = d;
        order[1] = e;
      }
      kernel::IndexMap& map = c.cavityMap1;
      for (const int v : order) {
        if (Insertion::IsFreeVertex(k, v)) continue;
        map.vertex = s;
        // s belongs to no tetrahedron yet, so the cavity search starts from one at the face corner
        // c0.
        map.startTetra = VertexTetra(k.mesh, c0);
        for (const double t : kTrials) {
          placeSteiner(v, t);
          if (!swapAccepts(v)) continue;
          int ok = 0;
          KYT_CHECK(kernel::KernelMesh::BuildCavityDefault(k, map, &p->cavityOptions, &ok));
          // A cavity that cannot be built leaves s unused, and the next fraction simply gives it a
          // new position.
          if (ok == 0) continue;
          int starred = 0;
          KYT_CHECK(kernel::KernelMesh::StarCavity(k, map, &starred));
          if (starred != 0) return *done = 1, 0;
        }
      }
    }
    // C: the faces along the segment.
    if (kernel::KernelMesh::RandomAccept(k, p->segmentSwapProbability)) {
      int count = 0, swapped = 0;
      KYT_CHECK(kernel::KernelMesh::SwapFacesAlongSegment(&ref, tet, face, VertexPoint(k.mesh, edge[0]),
                                                          VertexPoint(k.mesh, edge[1]), &p->shellOptions, &count,
                                                          &swapped));
      // Any swap along the segment counts, even if others were refused, because the caller must
      // restart its walk once the mesh has changed.
      if (count > 0 || swapped != 0) return *done = 1, 0;
    }
    // D: random moves of the free apexes.
    const int rounds = Insertion::RandomMoveRounds(k, p->randomMoveRounds);
    for (int round = 0; round < rounds; ++round) {
      for (const int v : {d, e}) {
        if (!Insertion::IsFreeVertex(k, v)) continue;
        int built = 0;
        KYT_CHECK(BuildBallOf(bundle, v, p->ballOptions, &built));
        if (built == 0) continue;
        const double w = Insertion::ClampedMoveWeight(RandomNormal(k, 0.75, 0.25));
        int moved = 0;
        // The ball has to be rebuilt for each move, since a move of the other apex in the same
        // round may have changed its surroundings.
        KYT_CHECK(kernel::KernelMesh::PickRandomOperation(bundle, 1e-6, w, &p->ballOptions, &moved));
        if (moved == 0) continue;
        int swapped = 0;
        KYT_CHECK(trySwap(&swapped));
        if (swapped != 0) return *done = 1, 0;
      }
    }
    return 0;
  };

  int rc = 0;
  // An exception must not leave the spare vertex behind, so it is retired here and the exception
  // passed on. If s has a tetrahedron, the mesh already uses it and it has to stay.
  try {
    rc = phases();
  } catch (...) {
    if (k.mesh.vertexTetra == nullptr || VertexTetra(k.mesh, s) == 0) kernel::KernelMesh::RetireVertex(k, s);
    throw;
  }
  // The spare vertex goes when no cavity took it.
  if (k.mesh.vertexTetra == nullptr || VertexTetra(k.mesh, s) == 0) kernel::KernelMesh::RetireVertex(k, s);
  // The code is returned only after the clean-up, so an error inside a phase releases an unused s
  // as well.
  return rc;
}

}  // namespace kyt::surface
