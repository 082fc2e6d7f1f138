// The resilient removal of a free vertex by a prepared collapse, and the relocation of a
// neighbouring vertex that the preparation moves out of the way.
#include "surface/insertion/resilient/steiner_vertex_removal.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/plain/steiner_vertex_removal.hpp"

namespace kyt::surface {

namespace {

using kernel::CheckLegacyError;
using kernel::IntList;
using kernel::Kernel;
using kernel::KernelWorkLists;

// Relocations of V's free neighbours that end one sweep early.
constexpr int kRelocationsPerSweep = 7;
// Unblocking swaps tried per candidate once the preparations are spent.
constexpr int kUnblockingRounds = 8;

// The swaps that take a blocking face out of V's ball: any valid re-triangulation (new
// volumes above the floor), the best by volume, never of a surface edge or face, nor of a
// work-set edge.
constexpr kernel::ShellSwapOptions kUnblockingRecord{.volumeFloor = 1e-8, .minRing = 3, .maxRing = 8, .flags = 0x301C};

bool InVertexWorkSet(const Kernel& k, int v) { return kernel::KernelMesh::FindInExclusionTable(k, v) != 0; }

void Append(IntList* list, int value) {
  if (IntList::Append(list, value) == 0) throw std::bad_alloc();
}

class ResilientRemoval {
 public:
  ResilientRemoval(InsertionENR::Context& c, int v, int maxAuxiliaryPoints, int attempts)
      : k_(c.kernel),
        c_(c),
        v_(v),
        records_(Insertion::ResolutionRemovalRecords()),
        ball_(c.workLists3.lists),
        neighbour_(c.workLists4.lists),
        shell_(c.shell3),
        candidates_(c.removalLists[0]),
        neighbours_(c.removalLists[1]),
        touched_(c.removalLists[2]),
        maxAuxiliaryPoints_(maxAuxiliaryPoints),
        attempts_(attempts) {}

  int Run(const int* targets, int n, const kernel::KeyTable1* table) {
    if (kernel::KernelMesh::IsVertexDeleted(k_, v_) || VertexTetra(k_.mesh, v_) == 0) {
      kernel::KernelMesh::RetireVertex(k_, v_);
      return -1;
    }
    IntList::Clear(candidates_);
    IntList::Clear(neighbours_);
    IntList::Clear(touched_);
    bool built = RebuildBall();

    // Phase A: collapse passes separated by swaps of V's ball edges.
    for (int pass = 1;; ++pass) {
      if (!built) return 0;
      if (candidates_->count == 0) {
        CheckLegacyError(Insertion::BuildRemovalCandidates(k_, ball_, targets, n, table, true, true, candidates_));
      }
      for (int i = 1; i <= candidates_->count; ++i) {
        const int onto = Collapse(IntList::At(candidates_, i));
        if (onto != 0) return onto;
      }
      if (pass > attempts_) break;
      if (!SwapBallEdges(2.0 * attempts_, 0)) break;
      built = RebuildBall();
    }

    // Phase B: one attempt budget and one auxiliary-point budget for all candidates.
    int attempt = 0;
    int auxiliary = 0;
    for (int i = 1; i <= candidates_->count; ++i) {
      const int target = IntList::At(candidates_, i);
      bool rebuild = true;
      for (;;) {
        if (rebuild && !RebuildBall()) return 0;
        if (++attempt > attempts_) break;
        const int onto = Collapse(target);
        if (onto != 0) return onto;
        if (MoveAndRelocate(target)) {
          rebuild = false;
          continue;
        }
        rebuild = true;
        if (ball_.ballVertices->count > 3 && SwapBallEdges(0.5 * attempts_, target)) continue;
        if (auxiliary < maxAuxiliaryPoints_ && InsertAuxiliaryPoint()) {
          ++auxiliary;
          continue;
        }
        bool progress = false;
        CheckLegacyError(Insertion::SwapLinkOf(k_, shell_, ball_, &records_.swap,
                                               attempts_ / (ball_.ballTetras->count + 0.001), attempts_, &progress));
        if (!progress) break;
      }
    }
    return CollapseAfterUnblocking();
  }

 private:
  bool RebuildBall() {
    KernelWorkLists::Clear(ball_);
    ball_.vertex = v_;
    ball_.startTetra = 0;
    int built = 0;
    CheckLegacyError(kernel::KernelMesh::BuildBall(ball_, &records_.ball, &built));
    return built != 0;
  }

  // The collapse of V onto `target`: the target, V then retired, or 0.
  int Collapse(int target) {
    int onto = 0;
    CheckLegacyError(kernel::KernelMesh::CollapseBall(ball_, target, &records_.ball, &onto));
    if (onto != 0) kernel::KernelMesh::RetireVertex(k_, v_);
    return onto;
  }

  // The last resort, once every preparation is spent. A collapse can stay refused for a
  // reason no move of V can mend: a tetrahedron (V, f1, f2, f3) of the ball whose face
  // (f1, f2, f3) lies in a plane through the candidate would become flat (on grids of
  // exactly coplanar points: a free vertex on the diagonal of a grid square whose ball
  // stands on a face of the neighbouring grid plane through one end of that diagonal).
  // The swaps above must also improve the quality, which they cannot when V sits next to
  // the candidate. Here an edge of such a face (or the face itself) is swapped with any
  // valid re-triangulation, which takes the face out of V's ball, and the collapse is
  // tried again: a few rounds per candidate, a collapse only after such a swap.
  int CollapseAfterUnblocking() {
    for (int i = 1; i <= candidates_->count; ++i) {
      const int target = IntList::At(candidates_, i);
      for (int round = 0; round < kUnblockingRounds; ++round) {
        if (!RebuildBall()) return 0;
        if (!SwapBlockingFace(target)) break;
        if (!RebuildBall()) return 0;
        const int onto = Collapse(target);
        if (onto != 0) return onto;
      }
    }
    return 0;
  }

  // Swaps away the face opposite V of the first ball tetrahedron that the collapse onto
  // `target` would make flat or inverted. Whether the mesh changed.
  bool SwapBlockingFace(int target) {
    const IntList* around = ball_.ballVertices;
    if (std::find(around->data, around->data + around->count, target) == around->data + around->count) return false;
    const double floor = records_.ball.minVolume;
    kernel::KernelRef ref(&k_);
    for (int i = ball_.ballTetras->count; i >= 1; --i) {
      const int t = IntList::At(ball_.ballTetras, i);
      int ids[4];
      const int* tv = TetraVertices(k_.mesh, t);
      int local = 0;
      bool holdsTarget = false;
      for (int j = 0; j < 4; ++j) {
        ids[j] = tv[j];
        if (tv[j] == v_) local = j + 1;
        holdsTarget = holdsTarget || tv[j] == target;
      }
      if (local == 0 || holdsTarget) continue;
      ids[local - 1] = target;
      if (k_.measures.volume(k_, ids[0], ids[1], ids[2], ids[3]) >= floor) continue;
      const int* row = kernel::kFaceTableA[local];
      const int face[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
      for (int side = 0; side < 3; ++side) {
        const int x = face[side], y = face[(side + 1) % 3];
        const int pair[2] = {x, y};
        if (!Insertion::IsFreeVertex(k_, x) && !Insertion::IsFreeVertex(k_, y) &&
            kernel::KernelMesh::FindEdge(k_, pair) != 0) {
          continue;
        }
        if (kernel::KernelMesh::FindPairInHashTable(k_, pair) != 0) continue;
        if (InVertexWorkSet(k_, x) && InVertexWorkSet(k_, y)) continue;
        int built = 0;
        CheckLegacyError(Insertion::BuildShellOf(shell_, x, y, t, &built));
        if (built == 0) continue;
        int swapped = 0;
        CheckLegacyError(shell_.SwapShell(&kUnblockingRecord, &swapped));
        if (swapped != 0) return true;
      }
      if (InVertexWorkSet(k_, face[0]) && InVertexWorkSet(k_, face[1]) && InVertexWorkSet(k_, face[2])) continue;
      int swapped = 0;
      CheckLegacyError(kernel::KernelMesh::SwapTetraFaceDefault(&ref, t, local, &kUnblockingRecord, &swapped));
      if (swapped != 0) return true;
    }
    return false;
  }

  // Shell swaps of the ball edges (V, w), w from the last ball vertex to the first, each
  // tried with probability scale / (ball vertices + 0.001), never `excluded` nor a
  // work-set vertex. Whether one of them changed the mesh.
  bool SwapBallEdges(double scale, int excluded) {
    const int m = ball_.ballVertices->count;
    const double probability = scale / (m + 0.001);
    for (int i = m; i >= 1; --i) {
      if (!kernel::KernelMesh::RandomAccept(k_, probability)) continue;
      const int w = IntList::At(ball_.ballVertices, i);
      if (w == excluded || InVertexWorkSet(k_, w)) continue;
      const int recorded = IntList::At(ball_.firstSeenTetras, i);
      const int seed = kernel::KernelMesh::TetraHolds(k_, recorded, v_, w) ? recorded : 0;
      int built = 0;
      CheckLegacyError(Insertion::BuildShellOf(shell_, v_, w, seed, &built));
      if (built == 0) continue;
      int count = 0, done = 0;
      CheckLegacyError(shell_.BuildAndSwapShell(&records_.swap, 1, attempts_, &count, &done));
      if (done != 0 || count != 0) return true;
    }
    return false;
  }

  // Moves V toward the target, then relocates the free neighbours in the tetrahedra that
  // stopped the move. Whether a neighbour moved (the collapse is then tried again on the
  // same ball: moves keep the connectivity).
  bool MoveAndRelocate(int target) {
    ball_.flags |= kernel::kBallRecordFailures;
    int moved = 0;
    CheckLegacyError(
        kernel::KernelMesh::MoveBall(ball_, VertexPoint(k_.mesh, target), &records_.ball, 12, 1e-4, 1.0, &moved));
    IntList::Clear(neighbours_);
    const int stamp = kernel::KernelMesh::NewVertexStamp(k_);
    if (stamp == 0) CheckLegacyError(kernel::kFailed);
    const IntList* stopped = ball_.failedTetras;
    for (int i = stopped->count; i >= 1; --i) {
      const int t = IntList::At(stopped, i);
      if (!IsLiveTetra(k_.mesh, t)) continue;
      for (int j = 0; j < 4; ++j) {
        const int u = TetraVertices(k_.mesh, t)[j];
        const int kind = kernel::KernelMesh::VertexKind(k_, u);
        if (u == v_ || VertexMark(k_.mesh, u) == stamp) continue;
        if (kind != kernel::kKindFreePoint && kind != kernel::kKindVolume) continue;
        VertexMark(k_.mesh, u) = stamp;
        Append(neighbours_, u);
      }
    }
    int relocated = 0;
    for (int i = neighbours_->count; i >= 1; --i) {
      KernelWorkLists::Clear(neighbour_);
      neighbour_.vertex = IntList::At(neighbours_, i);
      neighbour_.startTetra = 0;
      int built = 0;
      CheckLegacyError(kernel::KernelMesh::BuildBall(neighbour_, &records_.neighbourBall, &built));
      if (built == 0) continue;
      IntList::Clear(touched_);
      if (InsertionENR::RelocateVertex(c_, neighbour_, 1e-4, 0.51, 8, 8, &records_.neighbourBall, touched_) != 0 &&
          ++relocated == kRelocationsPerSweep) {
        break;
      }
    }
    return relocated > 0;
  }

  // A kind-5 point at 0.99 w + 0.01 V on an edge (V, w) of the tetrahedra that stopped the
  // last move of V, w neither V, nor protected, nor a Steiner vertex. A point that does
  // not go in is retired at once. Whether one went in.
  bool InsertAuxiliaryPoint() {
    const IntList* stopped = ball_.failedTetras;
    for (int i = stopped->count; i >= 1; --i) {
      const int t = IntList::At(stopped, i);
      if (!kernel::KernelMesh::TetraHolds(k_, t, v_, v_)) continue;
      for (int j = 0; j < 4; ++j) {
        const int w = TetraVertices(k_.mesh, t)[j];
        if (w == v_ || InVertexWorkSet(k_, w) || kernel::KernelMesh::VertexKind(k_, w) == kernel::kKindFreePoint) {
          continue;
        }
        int built = 0;
        CheckLegacyError(Insertion::BuildShellOf(shell_, v_, w, 0, &built));
        if (built == 0) continue;
        CheckLegacyError(kernel::KernelMesh::ReserveVertices(k_, 1));
        const int s = kernel::KernelMesh::AppendVertex(k_, kernel::kKindFreePoint);
        if (s == 0) throw std::bad_alloc();
        double* x = VertexPoint(k_.mesh, s);
        const double* pv = VertexPoint(k_.mesh, v_);
        const double* pw = VertexPoint(k_.mesh, w);
        for (int d = 0; d < 3; ++d) x[d] = 0.99 * pw[d] + 0.01 * pv[d];
        int done = 0;
        const int rc = shell_.ProcessEdge(s, &records_.shell, &done);
        if (done == 0) kernel::KernelMesh::RetireVertex(k_, s);
        CheckLegacyError(rc);
        if (done != 0) return true;
      }
    }
    return false;
  }

  Kernel& k_;
  InsertionENR::Context& c_;
  const int v_;
  const Insertion::RemovalRecords& records_;
  KernelWorkLists& ball_;
  KernelWorkLists& neighbour_;
  kernel::ShellSwapper& shell_;
  IntList* candidates_;
  IntList* neighbours_;
  IntList* touched_;
  const int maxAuxiliaryPoints_;
  const int attempts_;
};

}  // namespace

int InsertionENR::RemoveSteinerVertex(Context& context, int v, const int* targets, int n,
                                      const kernel::KeyTable1* table, int maxAuxiliaryPoints, int attempts) {
  return ResilientRemoval(context, v, maxAuxiliaryPoints, attempts).Run(targets, n, table);
}

int InsertionENR::RelocateVertex(Context& context, KernelWorkLists& ball, double lower, double upper, int steps,
                                 int budget, const kernel::BallOperatorCriteria* record, IntList* touched) {
  if (record == nullptr || ball.ballVertices == nullptr) return 0;
  int moved = 0;
  CheckLegacyError(Insertion::RelocateBallCentre(
      context.kernel, ball, lower, upper, steps, budget, record, touched,
      Insertion::RelocationRule{.record = touched != nullptr, .clearUnrecorded = true, .wholeBallInWorkSet = true},
      &moved));
  return moved;
}

}  // namespace kyt::surface
