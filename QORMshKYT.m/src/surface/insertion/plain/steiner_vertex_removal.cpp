// The removal of a free vertex by a prepared collapse, and the relocation of a
// neighbouring vertex that the preparation moves out of the way.
#include "surface/insertion/plain/steiner_vertex_removal.hpp"

#include <climits>
#include <cstdint>
#include <utility>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"

namespace kyt::surface {

namespace {

using kernel::BallOperatorCriteria;
using kernel::IntList;
using kernel::Kernel;
using kernel::KernelWorkLists;
using kernel::ShellSwapOptions;

// Mask 0x38, cleared from the option words of both plain ball records. A word of 0xc3f, for
// example, becomes 0xc07, the word the fixed resolution records already carry, so neither policy
// runs with these three bits set.
constexpr std::uint32_t kDroppedBallBits = 0x8 | 0x10 | 0x20;

// What tells the two twins apart: the operator records and the neighbour relocation.
struct RemovalPolicy {
  // The records are held by value, so a policy can change its copies without touching the recovery
  // parameters or the shared static records they came from.
  BallOperatorCriteria vertexBall;     // ball, collapses and moves of v
  BallOperatorCriteria neighbourBall;  // balls and relocation of the neighbours
  ShellSwapOptions swap;               // ball-edge, link-edge and link-face swaps
  ShellSwapOptions split;              // shells and splits of the edge splits
  // Chooses the relocation twin in MoveAndRelocate; the four records and the three numbers take
  // effect whatever its value.
  bool resolution = false;
  // First step length of a neighbour relocation, handed to MoveBall as tFirst; moveBits is its
  // step count and maxTries the number of ball vertices tried as directions after the centroid.
  double w2 = 0.81;
  int moveBits = 12;
  int maxTries = 11;
};

// Starts from the caller's records and overrides single fields, so anything not named here still
// follows the parameters. Edge splits drop the quality demand (factor 0) and accept rings of any
// size from 3 up, while swaps keep the caller's ring limits.
RemovalPolicy PlainPolicy(const Kernel& k, const RecoveryParams& p) {
  RemovalPolicy r;
  r.vertexBall = p.collapseOptions;
  r.vertexBall.options &= ~kDroppedBallBits;
  r.neighbourBall = p.steinerBallOptions;
  r.neighbourBall.relativeVolume = 0.0;
  r.neighbourBall.qualityFactor = 1.000000000001;
  r.neighbourBall.options &= ~kDroppedBallBits;
  r.swap = p.shellOptions;
  r.swap.qualityFactor = 1.000000000001;
  r.split = p.shellOptions;
  r.split.volumeFloor = 1e-8;
  r.split.qualityFactor = 0.0;
  r.split.minRing = 3;
  r.split.maxRing = INT_MAX;
  // With surface intersections, or in a resilient round, neighbours are moved more cautiously: the
  // first step shrinks from 0.81 to 0.51 and the step count from 12 to 10.
  if (Insertion::SurfaceIntersects(k) || p.resilientRound != 0) {
    r.w2 = 0.51;
    r.moveBits = 10;
  }
  return r;
}

// Reads neither kernel nor parameters, so each call yields the same policy; that is why the
// resolution twin needs no parameter block.
RemovalPolicy ResolutionPolicy() {
  const Insertion::RemovalRecords& records = Insertion::ResolutionRemovalRecords();
  RemovalPolicy r;
  r.vertexBall = records.ball;
  r.neighbourBall = records.neighbourBall;
  r.swap = records.swap;
  r.split = records.shell;
  r.resolution = true;
  r.w2 = 0.51;
  r.moveBits = 8;
  r.maxTries = 8;
  return r;
}

// The deleted test comes first, so the tetrahedron entry is read only for a vertex that still
// exists.
bool HasNoTetra(const Kernel& k, int v) {
  return kernel::KernelMesh::IsVertexDeleted(k, v) || VertexTetra(k.mesh, v) == 0;
}

bool InVertexWorkSet(const Kernel& k, int v) { return kernel::KernelMesh::FindInExclusionTable(k, v) != 0; }

using kernel::KernelMesh::TetraHolds;

// Left squared because the results are only compared with each other, and the root would not
// change their order.
double SquaredDistance(const Kernel& k, int u, int w) {
  const double* x = VertexPoint(k.mesh, u);
  const double* y = VertexPoint(k.mesh, w);
  const double d[3] = {x[0] - y[0], x[1] - y[1], x[2] - y[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The edges of the face opposite local vertex i (1..4), as local indices.
constexpr int kLinkEdges[5][3][2] = {{{0, 0}, {0, 0}, {0, 0}},
                                     {{3, 4}, {4, 2}, {2, 3}},
                                     {{4, 3}, {3, 1}, {1, 4}},
                                     {{2, 4}, {4, 1}, {1, 2}},
                                     {{3, 2}, {2, 1}, {1, 3}}};

// One object serves one removal of one vertex. It borrows its lists, shell and memo from the
// context, so two removals must not run interleaved on the same context, and it keeps the policy
// by reference, so the policy must outlive it. The recurring rule is that ball_ describes the mesh
// at its last build: a step that changes tetrahedra around v reports it, and its caller rebuilds
// before going on.
class SteinerRemoval {
 public:
  SteinerRemoval(Kernel& k, int v, const RemovalPolicy& policy, Insertion::Context& c, int rounds, int maxSplits)
      : k_(k),
        v_(v),
        policy_(policy),
        ball_(c.workLists5.lists),
        neighbour_(c.workLists6.lists),
        shell_(c.shell4),
        memo_(c.ballMemo),
        candidates_(c.removalLists[0]),
        neighbours_(c.removalLists[1]),
        scratch_(c.removalLists[2]),
        rounds_(rounds),
        maxSplits_(maxSplits) {}

  // Expects *out to be 0 on entry: the paths where v stays return without writing it, and phase 2
  // reads a nonzero value as a finished collapse. Both public twins clear it first.
  int Run(const int* candidates, int candidateCount, const kernel::KeyTable1* allowed, int nearestFirst, int shuffle,
          int* out) {
    if (HasNoTetra(k_, v_)) {
      kernel::KernelMesh::RetireVertex(k_, v_);
      *out = -1;
      return 0;
    }
    // The context's lists may still hold an earlier removal's entries, and the candidate builder
    // only appends, so old ids would be tried as targets.
    IntList::Clear(candidates_);
    IntList::Clear(neighbours_);
    IntList::Clear(scratch_);
    KernelWorkLists::Clear(ball_);
    KernelWorkLists::Clear(neighbour_);
    shell_.Reset();
    int built = 0;
    KYT_CHECK(RebuildBall(&built));

    // Phase 1: collapse rounds separated by ball-edge swaps.
    for (int round = 1;; ++round) {
      // Without a ball there is nothing to collapse; v stays, *out remains 0 and the call still
      // counts as successful.
      if (built == 0) return 0;
      // The candidates are gathered once, from the first ball, because the allowed ones are picked
      // among its vertices. Later rounds and phase 2 walk the same list in the same order.
      if (round == 1) {
        KYT_CHECK(Insertion::BuildRemovalCandidates(k_, ball_, candidates, candidateCount, allowed, nearestFirst != 0,
                                                    shuffle != 0, candidates_));
      }
      for (int i = 1; i <= candidates_->count; ++i) {
        int kept = 0;
        KYT_CHECK(TryCollapse(IntList::At(candidates_, i), &kept));
        if (kept != 0) return *out = kept, 0;
      }
      // Tested after the collapses, so the last swaps are always followed by a collapse sweep:
      // rounds = 2 gives at most three sweeps with two swap passes between them, and rounds = 0
      // gives one sweep and no swaps.
      if (round > rounds_) break;
      bool swapped = false;
      KYT_CHECK(SwapBallEdges(0, false, &swapped));
      // No edge was swapped away, so the next sweep would face much the same ball; the costlier
      // preparation of phase 2 takes over.
      if (!swapped) break;
      KYT_CHECK(RebuildBall(&built));
    }

    // Phase 2: per candidate, one budget of collapse attempts for all.
    int attempts = 0;
    for (int i = 1; i <= candidates_->count; ++i) {
      const int target = IntList::At(candidates_, i);
      // Needed even when phase 1 ended without a reported swap: preparatory shell swaps may have
      // changed the mesh without setting `swapped`, and the previous candidate may have moved v.
      KYT_CHECK(RebuildBall(&built));
      if (built == 0) return 0;
      // Stays with the same target as long as the preparation changes something, since each change
      // may have opened the way for the collapse.
      for (;;) {
        bool progress = false;
        KYT_CHECK(PrepareAndCollapse(target, &attempts, &progress, out));
        if (*out != 0) return 0;
        if (!progress) break;
        KYT_CHECK(RebuildBall(&built));
        if (built == 0) return 0;
      }
    }
    return 0;
  }

 private:
  // Resets the whole bundle before setting the centre; start tetrahedron 0 names no particular
  // one. Callers must check `built`, as the ball lists are of use only when it is nonzero.
  int RebuildBall(int* built) {
    KernelWorkLists::Clear(ball_);
    ball_.vertex = v_;
    ball_.startTetra = 0;
    return memo_.Build(ball_, built);  // the construction reads no criteria
  }

  // `kept` receives the id v was collapsed onto, or 0. After a nonzero result v is retired and the
  // ball is spent, so callers leave at once.
  int TryCollapse(int target, int* kept) {
    *kept = 0;
    int onto = 0;
    KYT_CHECK(kernel::KernelMesh::CollapseBall(ball_, target, &policy_.vertexBall, &onto));
    if (onto != 0) {
      kernel::KernelMesh::RetireVertex(k_, v_);
      *kept = onto;
    }
    return 0;
  }

  // Swaps of the ball edges (v, w), w taken from the last ball vertex to the first with
  // probability rounds / (m + 0.001), never `excluded` nor a work-set vertex. `swapped` after
  // the first shell swapped away (anyProgress: or any preparatory swap).
  int SwapBallEdges(int excluded, bool anyProgress, bool* swapped) {
    return Insertion::SwapBallEdgesOf(k_, shell_, ball_, &policy_.swap, rounds_, 111, excluded, anyProgress, swapped);
  }

  // One round of phase 2 for `target`: collapse attempts with moves and neighbour
  // relocation, then the ball-edge swaps, edge splits, link-edge and link-face swaps; the
  // first of them that changes the mesh sets `progress` (the caller rebuilds the ball and
  // comes back). `out` is set on a collapse.
  int PrepareAndCollapse(int target, int* attempts, bool* progress, int* out) {
    *progress = false;
    for (;;) {
      // Checked before counting, so exactly `rounds` collapses are tried over all candidates: with
      // 3, the fourth entry here returns with `progress` false, which sends the caller on to the
      // next candidate.
      if (*attempts >= rounds_) return 0;
      ++*attempts;
      int kept = 0;
      KYT_CHECK(TryCollapse(target, &kept));
      if (kept != 0) return *out = kept, 0;
      bool retry = false;
      KYT_CHECK(MoveAndRelocate(target, &retry));
      // A relocated neighbour changes the shape of v's ball, so the ball is built afresh before
      // the collapse is tried again.
      if (!retry) break;
      int built = 0;
      KYT_CHECK(RebuildBall(&built));
      if (built == 0) return 0;
    }
    if (ball_.ballVertices->count >= 4) {
      bool swapped = false;
      // The target is excluded because swapping away the edge (v, target) would take the target
      // out of v's ball. Preparatory swaps count as progress here, so when nothing is reported
      // ball_ still matches the mesh for the splits and link swaps below.
      KYT_CHECK(SwapBallEdges(target, true, &swapped));
      if (swapped) return *progress = true, 0;
    }
    // Works from the tetrahedra recorded by the last move of v, so it has to run after
    // MoveAndRelocate and before any rebuild of the ball.
    KYT_CHECK(SplitNearEdges(progress));
    if (*progress) return 0;
    // Each ball tetrahedron is taken with a chance of rounds over their number: 8 rounds and 24
    // tetrahedra give about 0.33.
    return Insertion::SwapLinkOf(k_, shell_, ball_, &policy_.swap, rounds_ / (ball_.ballTetras->count + 0.001), 111,
                                 progress);
  }

  // Moves v toward the target, then relocates the free neighbours that the move recorded;
  // `retry` when the collapse should be tried again.
  int MoveAndRelocate(int target, bool* retry) {
    *retry = false;
    // Must be set before the move, as the blocking tetrahedra recorded by it are the input of both
    // the relocation below and SplitNearEdges.
    ball_.flags |= kernel::kBallRecordFailures;
    int moved = 0;
    KYT_CHECK(
        kernel::KernelMesh::MoveBall(ball_, VertexPoint(k_.mesh, target), &policy_.vertexBall, 12, 1e-4, 1.0, &moved));
    IntList::Clear(neighbours_);
    // A fresh stamp marks vertices already listed, so a neighbour shared by several recorded
    // tetrahedra is relocated once. Stamp 0 means none could be had.
    const int stamp = kernel::KernelMesh::NewVertexStamp(k_);
    if (stamp == 0) return kFailed;
    const IntList* recorded = ball_.failedTetras;
    for (int i = 1; i <= recorded->count; ++i) {
      const int t = IntList::At(recorded, i);
      // Recorded ids are checked for range and deletion before their vertices are read.
      if (t < 1 || t > k_.mesh.tetraCount || IsTetraDeleted(k_.mesh, t)) continue;
      for (int j = 0; j < 4; ++j) {
        const int u = TetraVertices(k_.mesh, t)[j];
        // Only free and volume vertices may be moved; a vertex of another kind stays where it is
        // even when it blocks v.
        const int kind = kernel::KernelMesh::VertexKind(k_, u);
        if (u == v_ || (kind != kernel::kKindFreePoint && kind != kernel::kKindVolume) ||
            VertexMark(k_.mesh, u) == stamp) {
          continue;
        }
        VertexMark(k_.mesh, u) = stamp;
        if (IntList::Append(neighbours_, u) == 0) return kNoMemory;
      }
    }
    if (neighbours_->count == 0) return 0;
    int moves = 0;
    for (int i = neighbours_->count; i >= 1; --i) {
      const int u = IntList::At(neighbours_, i);
      // The neighbour's ball goes into its own bundle, so ball_ and its recorded tetrahedra
      // survive for the splits that may follow.
      KernelWorkLists::Clear(neighbour_);
      neighbour_.vertex = u;
      neighbour_.startTetra = 0;
      int built = 0;
      KYT_CHECK(memo_.Build(neighbour_, &built));
      if (built == 0) continue;
      int one = 0;
      // Both twins get a null output list, so the tetrahedra blocking a neighbour are not
      // collected here; they differ in whether the neighbour's bundle records them at all.
      if (policy_.resolution) {
        KYT_CHECK(Insertion::RelocateVertexWithResolution(k_, neighbour_, 1e-4, policy_.w2, policy_.moveBits,
                                                          policy_.maxTries, &policy_.neighbourBall, nullptr, &one));
      } else {
        KYT_CHECK(Insertion::RelocateVertex(k_, neighbour_, 1e-4, policy_.w2, policy_.moveBits, policy_.maxTries,
                                            &policy_.neighbourBall, nullptr, &one));
      }
      // Stops after seven successful relocations; neighbours that could not be moved do not count
      // towards the seven.
      if (one != 0 && ++moves == 7) break;
    }
    *retry = moves > 0;
    return 0;
  }

  // Splits of the edges (v, u) of the recorded tetrahedra at a kind-5 vertex next to u.
  int SplitNearEdges(bool* progress) {
    if (splits_ >= maxSplits_) return 0;
    // The recorded tetrahedra are copied: the shell builds below take tetra stamps only,
    // but a split rewrites the tetrahedra.
    IntList::Clear(scratch_);
    // An empty list is not appended, because a zero return is read as running out of memory.
    if (ball_.failedTetras->count > 0 && IntList::AppendList(scratch_, ball_.failedTetras) == 0) return kNoMemory;
    for (int i = scratch_->count; i >= 1; --i) {
      const int t = IntList::At(scratch_, i);
      // Passing v twice asks for v alone, which skips a recorded tetrahedron that does not hold v.
      if (!TetraHolds(k_, t, v_, v_)) continue;
      for (int j = 0; j < 4; ++j) {
        const int u = TetraVertices(k_.mesh, t)[j];
        // A free u is skipped, which also stops repeated splitting: the vertex a split inserts is
        // itself free, so the new short edge from v to it is not split again.
        if (u == v_ || InVertexWorkSet(k_, u) || kernel::KernelMesh::VertexKind(k_, u) == kernel::kKindFreePoint) {
          continue;
        }
        int done = 0;
        KYT_CHECK(Insertion::SplitEdgeNextTo(k_, shell_, v_, u, t, &policy_.split, &done));
        // Returns after one split, since v's ball is now out of date; the caller rebuilds it and
        // retries the collapse.
        if (done != 0) {
          ++splits_;
          return *progress = true, 0;
        }
      }
    }
    return 0;
  }

  Kernel& k_;
  const int v_;
  const RemovalPolicy& policy_;
  KernelWorkLists& ball_;
  KernelWorkLists& neighbour_;
  kernel::ShellSwapper& shell_;
  kernel::BallMemo& memo_;
  IntList* candidates_;
  IntList* neighbours_;
  IntList* scratch_;
  const int rounds_;
  const int maxSplits_;
  // Counts over the whole removal, not per candidate, so maxSplits bounds the vertices that one
  // call can add.
  int splits_ = 0;
};

// Local index (1..4) of v in the vertex ids tv, 0 when absent.
int LocalIndexOf(const int* tv, int v) {
  for (int j = 0; j < 4; ++j) {
    if (tv[j] == v) return j + 1;
  }
  return 0;
}

}  // namespace

// *out is cleared before the parameter check, so it reads 0 even when a null parameter block fails
// the call. The policy is a local that lives until Run returns, as the removal object only refers
// to it.
int Insertion::RemoveSteinerVertex(Kernel& k, int v, const int* candidates, int candidateCount,
                                   const kernel::KeyTable1* allowed, int nearestFirst, int shuffle, int maxSplits,
                                   int rounds, const RecoveryParams* p, Context& c, int* out) {
  if (out == nullptr) return kFailed;
  *out = 0;
  if (p == nullptr) return kFailed;
  const RemovalPolicy policy = PlainPolicy(k, *p);
  return SteinerRemoval(k, v, policy, c, rounds, maxSplits)
      .Run(candidates, candidateCount, allowed, nearestFirst, shuffle, out);
}

int Insertion::RemoveSteinerVertexWithResolution(Kernel& k, int v, const int* candidates, int candidateCount,
                                                 const kernel::KeyTable1* allowed, int nearestFirst, int shuffle,
                                                 int maxSplits, int rounds, Context& c, int* out) {
  if (out == nullptr) return kFailed;
  *out = 0;
  const RemovalPolicy policy = ResolutionPolicy();
  return SteinerRemoval(k, v, policy, c, rounds, maxSplits)
      .Run(candidates, candidateCount, allowed, nearestFirst, shuffle, out);
}

// Sets recording even without an output list, so the blocking tetrahedra can still be read from
// the bundle afterwards.
int Insertion::RelocateVertex(Kernel& k, KernelWorkLists& ball, double w1, double w2, int moveBits, int maxTries,
                              const BallOperatorCriteria* options, IntList* output, int* moved) {
  return RelocateBallCentre(k, ball, w1, w2, moveBits, maxTries, options, output, RelocationRule{.record = true},
                            moved);
}

int Insertion::RelocateVertexWithResolution(Kernel& k, KernelWorkLists& ball, double w1, double w2, int moveBits,
                                            int maxTries, const BallOperatorCriteria* options, IntList* output,
                                            int* moved) {
  return RelocateBallCentre(k, ball, w1, w2, moveBits, maxTries, options, output,
                            RelocationRule{.record = output != nullptr}, moved);
}

// Built on the first call and shared from then on; the reference stays valid, and ResolutionPolicy
// copies the records out of it.
const Insertion::RemovalRecords& Insertion::ResolutionRemovalRecords() {
  static const RemovalRecords records{
      .ball = BallOperatorCriteria{.minVolume = 1e-8, .options = 0xc07},
      .neighbourBall = BallOperatorCriteria{.minVolume = 1e-8, .qualityFactor = 1.000001, .options = 0xc07},
      .shell = ShellSwapOptions{.volumeFloor = 1e-8, .minRing = 3, .maxRing = INT_MAX, .flags = 0x301e},
      .swap = ShellSwapOptions{.volumeFloor = 1e-8, .qualityFactor = 1.000001, .minRing = 3, .maxRing = 8,
                               .flags = 0x301e},
  };
  return records;
}

// Duplicates are kept: with the array {7, 8}, ball vertices {8, 9} and both 8 and 9 allowed, the
// list becomes 8, 7, 9, 8. The list is not cleared here, and shuffle and nearest work on all its
// entries, so the caller must pass it empty.
int Insertion::BuildRemovalCandidates(Kernel& k, const KernelWorkLists& ball, const int* candidates, int count,
                                      const kernel::KeyTable1* allowed, bool nearestFirst, bool shuffle,
                                      IntList* list) {
  for (int i = count - 1; i >= 0 && candidates != nullptr; --i) {
    if (IntList::Append(list, candidates[i]) == 0) return kNoMemory;
  }
  if (allowed != nullptr) {
    for (int i = ball.ballVertices->count; i >= 1; --i) {
      const int w = IntList::At(ball.ballVertices, i);
      if (kernel::KeyTable1::Find(allowed, &w) == 0) continue;
      if (IntList::Append(list, w) == 0) return kNoMemory;
    }
  }
  // Taken only after the appends, which may move the list's storage as it grows.
  int* data = list->data;
  const int n = list->count;
  if (shuffle) {
    for (int i = 1; i <= n; ++i) {
      // The draw is zero-based and covers the whole list for each position, not just the part
      // still to come; an entry drawn for its own place is left there.
      const int j = kernel::KernelMesh::RandomIndex(k, n);
      if (j + 1 != i) std::swap(data[i - 1], data[j]);
    }
  }
  // Runs after the shuffle, which would otherwise scatter the nearest entry again. Only the front
  // is settled: the entry it displaces takes the nearest one's old place and the rest stay
  // unsorted.
  if (nearestFirst && n > 1) {
    int best = 0;
    double bestDistance = SquaredDistance(k, ball.vertex, data[0]);
    for (int i = 1; i < n; ++i) {
      const double d = SquaredDistance(k, ball.vertex, data[i]);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    std::swap(data[0], data[best]);
  }
  return 0;
}

// Edges are tried before faces, and the function leaves at the first change because the ball's
// tetrahedron list is then out of date. The caller must rebuild the ball before calling again.
int Insertion::SwapLinkOf(Kernel& k, kernel::ShellSwapper& shell, const KernelWorkLists& ball,
                          const ShellSwapOptions* swap, double probability, int budget, bool* progress) {
  *progress = false;
  const int v = ball.vertex;
  const IntList* tetras = ball.ballTetras;
  for (int i = tetras->count; i >= 1; --i) {
    // One draw decides for all three link edges of the tetrahedron; the face sweep below draws
    // anew.
    if (!kernel::KernelMesh::RandomAccept(k, probability)) continue;
    const int t = IntList::At(tetras, i);
    const int* tv = TetraVertices(k.mesh, t);
    const int local = LocalIndexOf(tv, v);
    if (local == 0) continue;
    for (const auto& edge : kLinkEdges[local]) {
      const int x = tv[edge[0] - 1], y = tv[edge[1] - 1];
      const int pair[2] = {x, y};
      // One free end is enough to let the edge through, as the stored-edge lookup matters only
      // between two vertices that are not free.
      if (!Insertion::IsFreeVertex(k, x) && !Insertion::IsFreeVertex(k, y) &&
          kernel::KernelMesh::FindEdge(k, pair) != 0) {
        continue;
      }
      if (kernel::KernelMesh::FindPairInHashTable(k, pair) != 0) continue;
      if (InVertexWorkSet(k, x) && InVertexWorkSet(k, y)) continue;
      int built = 0;
      KYT_CHECK(Insertion::BuildShellOf(shell, x, y, t, &built));
      if (built == 0) continue;
      int count = 0, done = 0;
      KYT_CHECK(shell.BuildAndSwapShell(swap, 1, budget, &count, &done));
      // A preparatory swap alone counts too, as it has already rewritten tetrahedra that this
      // sweep would read next.
      if (count != 0 || done != 0) return *progress = true, 0;
    }
  }
  kernel::KernelRef ref(&k);
  for (int i = tetras->count; i >= 1; --i) {
    if (!kernel::KernelMesh::RandomAccept(k, probability)) continue;
    const int t = IntList::At(tetras, i);
    const int* tv = TetraVertices(k.mesh, t);
    const int local = LocalIndexOf(tv, v);
    if (local == 0) continue;
    // The row for v's local index lists the three one-based corners of the opposite face; the face
    // is spared only when all three are in the vertex work set.
    const int* row = kernel::kFaceTableA[local];
    if (InVertexWorkSet(k, tv[row[0] - 1]) && InVertexWorkSet(k, tv[row[1] - 1]) &&
        InVertexWorkSet(k, tv[row[2] - 1])) {
      continue;
    }
    int swapped = 0;
    KYT_CHECK(kernel::KernelMesh::SwapTetraFaceDefault(&ref, t, local, swap, &swapped));
    if (swapped != 0) return *progress = true, 0;
  }
  return 0;
}

// With anyProgress false, preparatory swaps go unreported and the loop continues, so a false
// result does not prove the mesh unchanged; a caller relying on the ball afterwards has to rebuild
// it or pass true.
int Insertion::SwapBallEdgesOf(Kernel& k, kernel::ShellSwapper& shell, const KernelWorkLists& ball,
                               const ShellSwapOptions* swap, double scale, int budget, int excluded, bool anyProgress,
                               bool* swapped) {
  *swapped = false;
  const int v = ball.vertex;
  const int m = ball.ballVertices->count;
  // Aims at about `scale` edges per pass in a large ball: scale 10 and 40 ball vertices give 10 /
  // 40.001, about 0.25 each. The small addend keeps the divisor above zero for an empty ball.
  const double probability = scale / (m + 0.001);
  for (int i = m; i >= 1; --i) {
    if (!kernel::KernelMesh::RandomAccept(k, probability)) continue;
    const int w = IntList::At(ball.ballVertices, i);
    if (w == excluded || InVertexWorkSet(k, w)) continue;
    const int recorded = IntList::At(ball.firstSeenTetras, i);
    int built = 0;
    // An earlier preparatory swap in this loop can have rewritten the recorded tetrahedron, so it
    // serves as seed only if it still holds both ends; 0 leaves the start open.
    KYT_CHECK(Insertion::BuildShellOf(shell, v, w, TetraHolds(k, recorded, v, w) ? recorded : 0, &built));
    if (built == 0) continue;
    int count = 0, done = 0;
    KYT_CHECK(shell.BuildAndSwapShell(swap, 1, budget, &count, &done));
    if (done != 0 || (anyProgress && count != 0)) {
      *swapped = true;
      return 0;
    }
  }
  return 0;
}

int Insertion::SplitEdgeNextTo(Kernel& k, kernel::ShellSwapper& shell, int v, int u, int seed,
                               const ShellSwapOptions* split, int* done) {
  *done = 0;
  int built = 0;
  KYT_CHECK(Insertion::BuildShellOf(shell, v, u, seed, &built));
  // Leaves before a vertex is created, so an edge without a shell costs nothing to undo.
  if (built == 0) return 0;
  // Room is reserved and the vertex appended before any coordinate pointer is taken, since growing
  // the storage could leave earlier pointers dangling.
  KYT_CHECK(kernel::KernelMesh::ReserveVertices(k, 1));
  const int s = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  if (s == 0) return kNoMemory;
  double* x = VertexPoint(k.mesh, s);
  const double* pv = VertexPoint(k.mesh, v);
  const double* pu = VertexPoint(k.mesh, u);
  // Puts the new vertex close to u: with v at 0 and u at 1 on an axis it lands at 0.99, leaving v
  // a neighbour almost where u was.
  for (int d = 0; d < 3; ++d) x[d] = 0.01 * pv[d] + 0.99 * pu[d];
  const int rc = shell.ProcessEdge(s, split, done);
  // Runs before the code is returned, so a kernel error also leaves no unused vertex behind.
  if (*done == 0) kernel::KernelMesh::RetireVertex(k, s);
  return rc;
}

int Insertion::RelocateBallCentre(Kernel& k, KernelWorkLists& ball, double w1, double w2, int moveBits, int maxTries,
                                  const BallOperatorCriteria* options, IntList* output, RelocationRule rule,
                                  int* moved) {
  if (moved == nullptr) return kFailed;
  *moved = 0;
  if (options == nullptr) return kFailed;
  // With neither rule field set the flag stays as the caller left it, and that setting then
  // decides whether afterFailure has anything to append.
  if (rule.record) {
    ball.flags |= kernel::kBallRecordFailures;
  } else if (rule.clearUnrecorded) {
    ball.flags &= static_cast<std::uint8_t>(~kernel::kBallRecordFailures);
  }
  const int v = ball.vertex;
  const IntList* vertices = ball.ballVertices;
  const int n = vertices->count;
  const int start = kernel::KernelMesh::RandomIndex(k, n);
  const bool inWorkSet = InVertexWorkSet(k, v);
  // A budget below 1 means the whole ball. The centroid move is not charged to it, so maxTries = 8
  // allows up to nine moves.
  int tries = maxTries < 1 || (inWorkSet && rule.wholeBallInWorkSet) ? n : maxTries;
  const auto afterFailure = [&]() -> int {
    if (output == nullptr || (ball.flags & kernel::kBallRecordFailures) == 0 || ball.failedTetras->count == 0) {
      return 0;
    }
    return IntList::AppendList(output, ball.failedTetras) == 0 ? kNoMemory : kOk;
  };
  // A centre in the vertex work set skips the centroid, because it may move only towards other
  // work-set vertices. The test on n also guards the division below.
  if (!inWorkSet && n > 0) {
    double centroid[3] = {0.0, 0.0, 0.0};
    for (int i = 1; i <= n; ++i) {
      const double* x = VertexPoint(k.mesh, IntList::At(vertices, i));
      for (int d = 0; d < 3; ++d) centroid[d] += x[d];
    }
    for (double& x : centroid) x /= n;
    int steps = 0;
    KYT_CHECK(kernel::KernelMesh::MoveBall(ball, centroid, options, moveBits, w1, w2, &steps));
    if (steps != 0) return *moved = 1, 0;
    KYT_CHECK(afterFailure());
  }
  for (int i = 1; i <= n && tries > 0; ++i) {
    // Walks the ball cyclically and meets each vertex once: with n = 5 and start = 1 the positions
    // are 4, 5, 1, 2, 3.
    const int target = IntList::At(vertices, (start + 1 + i) % n + 1);
    // Skipped before the budget is charged, so unsuitable vertices do not use up tries.
    if (inWorkSet && !InVertexWorkSet(k, target)) continue;
    --tries;
    int steps = 0;
    KYT_CHECK(kernel::KernelMesh::MoveBall(ball, VertexPoint(k.mesh, target), options, moveBits, w1, w2, &steps));
    if (steps != 0) return *moved = 1, 0;
    KYT_CHECK(afterFailure());
  }
  return 0;
}

}  // namespace kyt::surface
