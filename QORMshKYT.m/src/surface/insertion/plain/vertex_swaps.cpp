// The vertex-centred swaps of the plain recovery: one edge of a vertex's ball swapped
// away, and rounds of such swaps over the vertices of a shell or of a face pair.
#include <cstdint>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;

// Rounds of SwapVertexEdge over the context's vertex list.
int SwapRounds(Kernel& k, const RecoveryParams& p, Insertion::Context& c, int* count) {
  // q is the chance of leaving a vertex out: with vertexOptimisationProbability at 0.25,
  // RandomAccept is asked with 0.75 and a yes skips the vertex.
  const double q = 1.0 - p.vertexOptimisationProbability;
  const IntList* set = c.vertexList;
  for (int round = 0; round < p.vertexOptimisationRounds; ++round) {
    int swaps = 0;
    for (int i = 1; i <= set->count; ++i) {
      if (kernel::KernelMesh::RandomAccept(k, q)) continue;
      int done = 0;
      KYT_CHECK(Insertion::SwapVertexEdge(k, IntList::At(set, i), 0, &p, c, &done));
      swaps += done;
    }
    *count += swaps;
    // A round without a swap ends the loop before vertexOptimisationRounds is reached, even if it
    // swapped nothing because chance skipped its vertices.
    if (swaps == 0) break;
  }
  return 0;
}

// Appends v to the vertex list unless it carries the stamp already.
int AddOnce(Kernel& k, IntList* list, int v, int stamp) {
  if (VertexMark(k.mesh, v) == stamp) return kOk;
  VertexMark(k.mesh, v) = stamp;
  return IntList::Append(list, v) == 0 ? kNoMemory : kOk;
}

}  // namespace

// Builds the ball of v and walks its vertices from a random start, trying to swap the shell of
// each edge (v, w) that passes the filters. *done ends as 0 or 1, so SwapRounds can add it up as a
// swap count; finding nothing to swap still returns 0.
int Insertion::SwapVertexEdge(Kernel& k, int v, int excluded, const RecoveryParams* p, Context& c, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  if (p == nullptr) return kFailed;
  kernel::KernelWorkLists& ball = c.ballLists.lists;
  kernel::ShellSwapper& shell = c.shell3;
  kernel::KernelWorkLists::Clear(ball);
  shell.Reset();
  ball.vertex = v;
  ball.startTetra = 0;
  int built = 0;
  KYT_CHECK(c.ballMemo.Build(ball, &built));
  if (built == 0) return 0;

  const int n = ball.ballVertices->count;
  // Spreads about ballEdgeTries attempts over the ball: 5 tries with n = 20 give each vertex a
  // chance of 0.25. Zero tries, or at least n, visit them all. The division runs only for n above
  // ballEdgeTries, so n is not 0 there.
  const double probability =
      p->ballEdgeTries > 0 && p->ballEdgeTries < n ? static_cast<double>(p->ballEdgeTries) / n : 1.0;
  const int start = kernel::KernelMesh::RandomIndex(k, n);
  const bool keepInputEdges = (p->vertexShellOptions.flags & 0x4u) != 0;
  for (int i = 0; i < n; ++i) {
    if (!kernel::KernelMesh::RandomAccept(k, probability)) continue;
    // Wraps round the 1-based list so that each position comes up once: n = 4 and start = 2 give
    // 3, 4, 1, 2.
    const int position = (start + i) % n + 1;
    const int w = IntList::At(ball.ballVertices, position);
    if (w == v || w == excluded) continue;
    const int pair[2] = {v, w};
    if (keepInputEdges && kernel::KernelMesh::VertexKind(k, v) == kernel::kKindSurface &&
        kernel::KernelMesh::VertexKind(k, w) == kernel::kKindSurface && kernel::KernelMesh::FindEdge(k, pair) != 0) {
      continue;
    }
    if (kernel::KernelMesh::FindPairInHashTable(k, pair) != 0) continue;
    int shellBuilt = 0;
    // firstSeenTetras is read at the same position as ballVertices, so the two lists must stay
    // parallel.
    KYT_CHECK(Insertion::BuildShellOf(shell, v, w, IntList::At(ball.firstSeenTetras, position), &shellBuilt));
    if (shellBuilt == 0) continue;
    int swapped = 0;
    KYT_CHECK(shell.SwapShell(&p->vertexShellOptions, &swapped));
    // Stops at the first swap, because the ball lists still describe the mesh as it was before it.
    if (swapped != 0) {
      *done = 1;
      return 0;
    }
  }
  return 0;
}

// Gathers the vertices before the first swap, so the rounds no longer read shellTetras, whose
// tetrahedra a swap may replace.
int Insertion::OptimiseShellVertices(Kernel& k, const IntList* shellTetras, const RecoveryParams* p, Context& c,
                                     int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  if (p == nullptr || shellTetras == nullptr) return kFailed;
  if (1.0 - p->vertexOptimisationProbability >= 1.0) return 0;
  IntList::Clear(c.vertexList);
  // A fresh stamp lets AddOnce drop the vertices that neighbouring shell tetrahedra share without
  // clearing old marks first.
  const int stamp = kernel::KernelMesh::NewVertexStamp(k);
  if (stamp == 0) return kFailed;
  for (int i = 1; i <= shellTetras->count; ++i) {
    const int* tv = TetraVertices(k.mesh, IntList::At(shellTetras, i));
    for (int j = 0; j < 4; ++j) KYT_CHECK(AddOnce(k, c.vertexList, tv[j], stamp));
  }
  return SwapRounds(k, *p, c, count);
}

// face counts from 1 to 4. The list gets the four vertices of tet and, unless the face has no
// neighbour, the vertex across it.
int Insertion::OptimiseFaceVertices(Kernel& k, int tet, int face, const RecoveryParams* p, Context& c, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  if (p == nullptr) return kFailed;
  if (1.0 - p->vertexOptimisationProbability >= 1.0) return 0;
  IntList::Clear(c.vertexList);
  const int* tv = TetraVertices(k.mesh, tet);
  for (int j = 0; j < 4; ++j) {
    if (IntList::Append(c.vertexList, tv[j]) == 0) return kNoMemory;
  }
  const int neighbour = TetraNeighbours(k.mesh, tet)[face - 1];
  if (neighbour != 0) {
    const int* nv = TetraVertices(k.mesh, neighbour);
    for (int j = 0; j < 4; ++j) {
      const int x = nv[j];
      // Comparing with tv does the work of a stamp here, as tetrahedra that share a face have
      // three vertices in common.
      if (x != tv[0] && x != tv[1] && x != tv[2] && x != tv[3]) {
        if (IntList::Append(c.vertexList, x) == 0) return kNoMemory;
      }
    }
  }
  return SwapRounds(k, *p, c, count);
}

}  // namespace kyt::surface
