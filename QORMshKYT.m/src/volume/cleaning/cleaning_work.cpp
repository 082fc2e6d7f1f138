/*
 * Strips unwanted vertices out of a tetrahedral mesh with randomised local operations.
 * CleanInternalPoints builds the connectivity arrays and passes a CleaningWork to
 * RemoveInternalPoints, which gathers candidates and sweeps over them with the settings of each
 * round. For one candidate, TryRemoveVertex attempts a collapse and, when it is refused, lets
 * swaps, an optimisation or a move reshape the surroundings before trying again. These operations
 * change the mesh, so a ball is rebuilt before each operator that uses it. Vertex marks and
 * measures are not requested by CleanInternalPoints; PrepareCleaning supplies them and has to run
 * earlier.
 */
#include "volume/cleaning/cleaning_work.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"

namespace kyt::volume {
namespace {
using kernel::CheckLegacyError;
using kernel::IntList;
using kernel::Kernel;
using kernel::KernelWorkLists;
namespace KernelMesh = kernel::KernelMesh;

constexpr int kListCapacity = 111;
constexpr int kVertexListCapacity = 10;

IntList* NewList(int n) {
  IntList* list = IntList::Create(n);
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

void Append(IntList* list, int value) {
  if (IntList::Append(list, value) == 0) throw std::bad_alloc();
}

// A probability of zero or less is refused before the generator is touched, so a disabled step
// leaves the random sequence unchanged.
bool Accepted(Kernel& k, double p) { return p > 0 && KernelMesh::RandomAccept(k, p) != 0; }

}  // namespace

// The destructor does not run when a constructor throws, so the catch block frees by hand. The
// vertices list is absent there because it is the last allocation; anything allocated after it
// would require freeing it too.
CleaningWork::CleaningWork(Kernel& k) : kernel(k), shells(k, kListCapacity) {
  try {
    KernelWorkLists::Create(ball, &k, kListCapacity);
    KernelWorkLists::Create(swapBall, &k, kListCapacity);
    candidates = NewList(kVertexListCapacity);
    vertices = NewList(kVertexListCapacity);
  } catch (...) {
    KernelWorkLists::Free(ball);
    KernelWorkLists::Free(swapBall);
    IntList::Free(candidates);
    throw;
  }
}

CleaningWork::~CleaningWork() {
  KernelWorkLists::Free(ball);
  KernelWorkLists::Free(swapBall);
  IntList::Free(candidates);
  IntList::Free(vertices);
}

// Both seed fields are set on each call, so nothing from the previous vertex steers the build.
// False means that no ball was built, while an error code is raised; criteria may be null, as in
// SwapOneEdge.
bool CleaningWork::BuildBallOf(KernelWorkLists& lists, int v, const kernel::BallOperatorCriteria* criteria) {
  KernelWorkLists::Clear(lists);
  lists.vertex = v;
  lists.startTetra = 0;
  int built = 0;
  CheckLegacyError(kernel, KernelMesh::BuildBall(lists, criteria, &built));
  return built != 0;
}

// Uses the polar method: draw a point in the unit disc, then scale one coordinate into a normal
// value. For u1 = -0.5 and u2 = 0, s is 0.25 and f is about 0.334; for u1 = 0.5 it would be about
// 1.166 and is cut to 0.999999.
double DrawMoveFactor(Kernel& k) {
  double u1 = 0, u2 = 0, s = 0;
  do {
    u1 = std::min(2.0 * static_cast<double>(KernelMesh::NextRandom(k) % 1000000u) / 1e6, 2.0) - 1.0;
    u2 = std::min(2.0 * static_cast<double>(KernelMesh::NextRandom(k) % 1000000u) / 1e6, 2.0) - 1.0;
    s = u1 * u1 + u2 * u2;
  } while (s >= 1.0);
  // Both draws being exactly 500000 gives s = 0. Without the substitute, zero times infinity would
  // make f a NaN, which passes both range tests below; with it, f is 0.75.
  const double inverse = s <= 0 ? 10000.0 : 1.0 / s;
  const double f = 0.75 + 0.25 * u1 * std::sqrt(2.0 * std::log(inverse) * inverse);
  if (f >= 1.0) return 0.999999;
  if (f <= 0.0) return 1e-6;
  return f;
}

bool CleaningWork::TryRemoveVertex(int v, const CleaningRound& row) {
  // The bound is exclusive: maxAttempts 4 allows three collapses, and 1 allows none.
  for (int attempt = 1; attempt < row.maxAttempts; ++attempt) {
    if (BuildBallOf(ball, v, &row.collapse)) {
      int kept = 0;
      CheckLegacyError(kernel, KernelMesh::CollapseBallDefault(ball, &row.collapse, &kept));
      if (kept != 0) {
        // The centre is left without tetrahedra.
        KernelMesh::RetireVertex(kernel, v);
        return true;
      }
    }
    // The swaps start from the ball left by the refused collapse. Once something has changed,
    // control goes straight back to the collapse; a later step runs only if the earlier ones were
    // not drawn or changed nothing.
    if (Accepted(kernel, row.pSwap) && SwapAroundBall(row)) continue;
    if (Accepted(kernel, row.pOptimize) && BuildBallOf(ball, v, &row.optimize)) {
      int changed = 0;
      CheckLegacyError(kernel, KernelMesh::OptimizeBallDefault(ball, &row.optimize, &changed));
      if (changed != 0) continue;
    }
    if (Accepted(kernel, row.pMove) && BuildBallOf(ball, v, &row.move)) {
      int moved = 0;
      CheckLegacyError(kernel, KernelMesh::MoveBallList(ball, &row.move, &moved));
      if (moved != 0) continue;
    }
    // Last resort: if this is not drawn or moves nothing, the vertex is given up for this sweep
    // but stays a candidate for the next.
    if (!Accepted(kernel, row.pRandomMove)) return false;
    if (!BuildBallOf(ball, v, &row.move)) return false;
    const double f = DrawMoveFactor(kernel);
    int moved = 0;
    CheckLegacyError(kernel, KernelMesh::PickRandomOperation(ball, 1e-6, f, &row.move, &moved));
    if (moved == 0) return false;
  }
  return false;
}

bool CleaningWork::SwapAroundBall(const CleaningRound& row) {
  // The ball's distinct vertices, the centre included, in the order they are met.
  IntList::Clear(vertices);
  // A new stamp outdates all earlier marks, so no clearing pass is needed. The vertices are copied
  // out before any swap because swaps replace the tetrahedra that the ball lists.
  const int stamp = KernelMesh::NewVertexStamp(kernel);
  kernel::MeshStore& m = kernel.mesh;
  for (int i = 1; i <= ball.ballTetras->count; ++i) {
    const int t = IntList::At(ball.ballTetras, i);
    if (!kernel::IsLiveTetra(m, t)) continue;
    for (int j = 0; j < 4; ++j) {
      const int w = TetraVertices(m, t)[j];
      if (VertexMark(m, w) == stamp) continue;
      VertexMark(m, w) = stamp;
      Append(vertices, w);
    }
  }
  int total = 0;
  // At least one pass runs, even for swapRounds 0. With swapRounds 5 and counts 4, 1, 0, the third
  // pass ends the loop and total is 5.
  for (int pass = 1;; ++pass) {
    int count = 0;
    for (int i = 1; i <= vertices->count; ++i) {
      if (Accepted(kernel, row.pSwap) && SwapOneEdge(IntList::At(vertices, i), row)) ++count;
    }
    total += count;
    if (pass >= row.swapRounds || count == 0) break;
  }
  return total > 0;
}

// Returns at the first successful swap, because swapBall describes the mesh as it was before that
// swap.
bool CleaningWork::SwapOneEdge(int w, const CleaningRound& row) {
  kernel::MeshStore& m = kernel.mesh;
  if (!kernel::IsLiveVertex(m, w) || !BuildBallOf(swapBall, w, nullptr)) return false;
  const int n = swapBall.ballTetras->count;
  shells.Reset();
  const int stamp = KernelMesh::NewVertexStamp(kernel);
  for (int i = 1; i <= n; ++i) {
    // Thins out huge balls: with n = 4000000 each tetrahedron is kept with probability 0.25, so
    // about a million are examined.
    if (n > 1000000 && !KernelMesh::RandomAccept(kernel, 1e6 / n)) continue;
    const int t = IntList::At(swapBall.ballTetras, i);
    if (!kernel::IsLiveTetra(m, t)) continue;
    for (int j = 0; j < 4; ++j) {
      const int u = TetraVertices(m, t)[j];
      if (u == w || VertexMark(m, u) == stamp) continue;
      VertexMark(m, u) = stamp;
      const int edge[2] = {w, u};
      // An edge that FindEdge knows between two surface vertices must survive, so it is skipped.
      // One that merely joins two surface vertices through the interior can still be swapped.
      if (kernel::IsSurfaceVertex(m, w) && kernel::IsSurfaceVertex(m, u) && KernelMesh::FindEdge(kernel, edge) != 0) {
        continue;
      }
      shells.Reset();
      shells.a = w;
      shells.b = u;
      shells.seedTetra = t;
      int built = 0;
      CheckLegacyError(kernel, shells.BuildShell(&built));
      if (built == 0) continue;
      int swapped = 0;
      CheckLegacyError(kernel, shells.SwapShell(&row.shell, &swapped));
      if (swapped != 0) return true;
    }
  }
  return false;
}

void RemoveInternalPoints(CleaningWork& work, int effort) {
  if (effort == 0) return;
  Kernel& k = work.kernel;
  kernel::MeshStore& m = k.mesh;
  kernel::Log(k, 1, "Removing internal points ...");
  IntList* candidates = work.candidates;
  IntList::Clear(candidates);
  int live = 0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    // A deleted vertex or missing links give 0, which the liveness test below filters out.
    const int t = m.vertexTetra != nullptr && !kernel::IsVertexDeleted(m, v) ? VertexTetra(m, v) : 0;
    if (!kernel::IsLiveTetra(m, t)) continue;
    ++live;
    if (m.tetraDomains != nullptr) {
      const int d = TetraDomain(m, t);
      if (kernel::TopoModel::IsValidTopoDomainIndex(k, d) && kernel::TopoModel::IsDomainInfinite(k, d)) continue;
    }
    const int kind = kernel::VertexKind(m, v);
    if (kind == kernel::kKindAuxiliary || kind >= kernel::kKindUnused) Append(candidates, v);
  }
  kernel::LogLine(k, 1, "Volume Cleaning : ", candidates->count, " / ", live, " vertices to remove");
  for (const CleaningRound& row : CleaningRounds(effort)) {
    if (candidates->count == 0) break;
    // The bound is inclusive, so maxSweeps 2 means up to three sweeps. A sweep that removes
    // nothing does not end the round, since later random draws can still succeed.
    for (int sweep = 0; sweep <= row.maxSweeps; ++sweep) {
      int removed = 0;
      for (int i = 1; i <= candidates->count;) {
        if (work.TryRemoveVertex(IntList::At(candidates, i), row)) {
          // The last candidate fills the gap and i stays put, so the moved one is tried next. From
          // {4, 7, 9}, removing 7 at i = 2 leaves {4, 9} with 9 still to try.
          candidates->data[i - 1] = candidates->data[candidates->count - 1];
          --candidates->count;
          ++removed;
        } else {
          ++i;
        }
      }
      kernel::LogLine(k, 2, removed, " vertices removed");
      // Done between sweeps, when no ball is in use; the candidates are vertex ids, so they do not
      // depend on tetrahedron numbering.
      CheckLegacyError(k, KernelMesh::CompressTetrahedraIfNeeded(k));
      if (candidates->count == 0) break;
    }
    kernel::LogLine(k, 1, candidates->count, " vertices remain");
  }
}

void PrepareCleaning(Kernel& k) {
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  KernelMesh::UseDefaultMeasures(k);
  CheckLegacyError(k, KernelMesh::RequestVertexMarks(k));
}

void CleanInternalPoints(Kernel& k) {
  const int effort = k.mesh.options.internalPointsRemovalEffort;
  if (effort == 0) return;
  // The ball and shell operators' arrays (each a no-op when present).
  CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
  CheckLegacyError(k, KernelMesh::BuildVertexToTetra(k));
  CheckLegacyError(k, KernelMesh::RequestTetraMarks(k));
  CleaningWork work(k);
  RemoveInternalPoints(work, effort);
}

}  // namespace kyt::volume
