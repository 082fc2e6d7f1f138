// The Steiner pair beside a missing triangle, the Steiner vertex sweep and the vertex swap
// rounds around the missing entities.
#include "surface/insertion/plain/steiner_points.hpp"

#include <algorithm>
#include <cmath>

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
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/crossing_predicates.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;

// False as well while the vertex-to-tetrahedron table is not allocated.
bool HasTetra(const Kernel& k, int v) { return k.mesh.vertexTetra != nullptr && VertexTetra(k.mesh, v) != 0; }

// The ball of v in the context's ball lists, through the context's ball memo (the ball
// construction reads no criteria).
int BuildBallOf(Insertion::Context& c, int v, int* built) {
  kernel::KernelWorkLists& bundle = c.ballLists.lists;
  // These lists are shared through the context, so each build discards the ball held before,
  // whichever vertex it belonged to.
  kernel::KernelWorkLists::Clear(bundle);
  bundle.vertex = v;
  bundle.startTetra = 0;
  return c.ballMemo.Build(bundle, built);
}

// Appends v to the list unless it carries the stamp already.
int AddOnce(Kernel& k, IntList* list, int v, int stamp) {
  // The stamp must be fresh from NewVertexStamp, or marks left by earlier use would hide vertices.
  if (VertexMark(k.mesh, v) == stamp) return kOk;
  VertexMark(k.mesh, v) = stamp;
  return IntList::Append(list, v) == 0 ? kNoMemory : kOk;
}

}  // namespace

// Places one free vertex on each side of the triangle, at centre + d·h and centre - d·h plus
// noise, and connects each through a cavity. A side that finds no cavity is not an error: the call
// still returns 0, and `inserted` tells how much was achieved.
int Insertion::InsertSteinerPair(Kernel& k, const int* tri, const RecoveryParams* p, Context& c, int* inserted) {
  if (inserted == nullptr) return kFailed;
  *inserted = 0;
  if (tri == nullptr || p == nullptr) return kFailed;
  KYT_CHECK(kernel::KernelMesh::ReserveVertices(k, 4));
  double centre[3], h[3];
  KYT_CHECK(TriangleApexOffset(k, tri, centre, h));
  // One draw serves both sides. The lower bound keeps d positive, so before the noise the two
  // points lie on opposite sides of the centre.
  const double d = std::clamp(RandomNormal(k, 0.5, 0.25 * p->steinerSpread), 0.0001, 11.0);
  const double hLength = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
  kernel::IndexMap& map = c.cavityMap1;
  for (const double sigma : {1.0, -1.0}) {
    const int s = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
    if (s == 0) return kNoMemory;
    // As a lambda, an error return from a check inside leaves only this side, so the vertex can
    // still be taken back below before the code is passed on.
    const auto side = [&]() -> int {
      for (int attempt = 0; attempt < 3; ++attempt) {
        double* x = VertexPoint(k.mesh, s);
        // Each attempt starts again from the centre, so noise does not add up. The noise scales
        // with the offset: for h = (0, 0, 2) and d = 0.5 the point lies 1 from the centre, and a
        // draw of 0.1 shifts a coordinate by 0.1.
        for (int i = 0; i < 3; ++i) x[i] = centre[i] + sigma * d * h[i];
        for (int i = 0; i < 3; ++i) {
          x[i] += std::clamp(RandomNormal(k, 0.0, 0.11 * p->steinerSpread), -7.0, 7.0) * d * hLength;
        }
        kernel::IndexMap::Clear(map);
        map.vertex = s;
        map.startTetra = VertexTetra(k.mesh, tri[0]);
        int ok = 0;
        KYT_CHECK(kernel::KernelMesh::BuildCavityDefault(k, map, &p->cavityOptions, &ok));
        // Only a cavity that could not be built earns another attempt; once one is built, the side
        // ends whether or not it could be starred.
        if (ok == 0) continue;
        int starred = 0;
        KYT_CHECK(kernel::KernelMesh::StarCavity(k, map, &starred));
        *inserted += starred;
        return 0;
      }
      return 0;
    };
    int rc = 0;
    try {
      rc = side();
    } catch (...) {
      // The exception must not leave behind a vertex that belongs to no tetrahedron.
      if (!HasTetra(k, s)) kernel::KernelMesh::RetireVertex(k, s);
      throw;
    }
    // A side that inserted nothing takes its vertex back.
    if (!HasTetra(k, s)) kernel::KernelMesh::RetireVertex(k, s);
    // Checked after the clean-up. An error on the first side skips the second, but a vertex
    // already inserted stays.
    KYT_CHECK(rc);
  }
  return 0;
}

int Insertion::RemoveSteinerVertices(Kernel& k, const RecoveryParams* p, Context& c) {
  if (p == nullptr) return kFailed;
  const double x = p->steinerVertexProbability;
  if (x < 0.0) return 0;
  // The setting is both a probability and a pass count: 0.4 gives one pass that tries about 40% of
  // the vertices, 2.7 gives two passes that try them all.
  const int passes = x > 1.0 ? static_cast<int>(std::floor(x)) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    int removals = 0;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (kernel::KernelMesh::IsVertexDeleted(k, v) || kernel::KernelMesh::VertexKind(k, v) != kernel::kKindFreePoint ||
          !HasTetra(k, v)) {
        continue;
      }
      if (!kernel::KernelMesh::RandomAccept(k, x)) continue;
      int removed = 0;
      KYT_CHECK(RemoveSteinerPoint(k, v, p, c, &removed));
      removals += removed;
    }
    // More than one pass means a setting of at least 2, where each candidate is accepted, so a
    // pass without a removal has tried them all.
    if (removals == 0) break;
  }
  return 0;
}

// Tries to collapse v away and, when that fails, changes its surroundings by swaps or moves.
// Returning 0 with `removed` at 0 means v is still there, possibly at another position and with
// other neighbours.
int Insertion::RemoveSteinerPoint(Kernel& k, int v, const RecoveryParams* p, Context& c, int* removed) {
  if (removed == nullptr) return kFailed;
  *removed = 0;
  if (p == nullptr) return kFailed;
  kernel::KernelWorkLists& bundle = c.ballLists.lists;
  int attempts = 1;
  for (;;) {
    // The collapse onto any admissible ball vertex.
    int built = 0;
    // Rebuilt on every return to the collapse, because the swap that led back here changed the
    // tetrahedra around v.
    KYT_CHECK(BuildBallOf(c, v, &built));
    if (built == 0) return 0;
    int kept = 0;
    KYT_CHECK(kernel::KernelMesh::CollapseBallDefault(bundle, &p->collapseOptions, &kept));
    if (kept != 0) {
      kernel::KernelMesh::RetireVertex(k, v);
      *removed = 1;
      return 0;
    }
    // The preparation, repeated while v moves; a swap goes back to the collapse.
    for (;;) {
      // The counter starts at 1 and bounds both loops. A round that moves v costs one and a round
      // that swaps costs two, so there are at most 20 rounds of moves alone, or 10 swaps with 11
      // collapse tries.
      if (++attempts > 21) return 0;
      int swapped = 0;
      KYT_CHECK(SwapVertexEdge(k, v, 0, p, c, &swapped));
      if (swapped != 0) {
        if (++attempts > 21) return 0;
        break;
      }
      int moved = 0;
      // Drawn before the ball is built; changing the order of the random draws would change the
      // results of a repeatable run.
      const bool towardBallVertex = kernel::KernelMesh::RandomAccept(k, 0.5) != 0;
      KYT_CHECK(BuildBallOf(c, v, &built));
      if (built == 0) return 0;
      if (towardBallVertex) KYT_CHECK(kernel::KernelMesh::MoveBallList(bundle, &p->collapseOptions, &moved));
      if (moved != 0) continue;
      const double w = ClampedMoveWeight(RandomNormal(k, 0.75, 0.25));
      KYT_CHECK(kernel::KernelMesh::PickRandomOperation(bundle, 1e-6, w, &p->collapseOptions, &moved));
      // Neither a swap nor a move worked, so v is given up before the counter runs out.
      if (moved == 0) return 0;
    }
  }
}

int Insertion::OptimiseMissingEntityVertices(Kernel& k, const RecoveryParams* p, Context& c, int* count) {
  if (p == nullptr || count == nullptr || c.candidateList.get() == nullptr) return kFailed;
  IntList* list = c.candidateList;
  IntList::Clear(list);
  // q is the chance to skip a vertex: a probability of 0.3 gives q = 0.7, so about 30% are tried
  // in each round. At 0 or below, nothing is done and the shared candidate list is left empty.
  const double q = 1.0 - p->aroundMissingProbability;
  if (q >= 1.0) return 0;
  // One stamp covers both loops, so a vertex shared by missing edges and triangles is listed once
  // and gets one chance per round.
  const int stamp = kernel::KernelMesh::NewVertexStamp(k);
  if (stamp == 0) return kFailed;
  const EntityList& edges = c.missing.edges;
  for (int i = 1; i <= edges.count; ++i) {
    const int e = edges.At(i);
    // Entries of 0 or below name no entity and must not be used as an index.
    if (e <= 0) continue;
    for (int j = 0; j < 2; ++j) {
      const int v = EdgeVertices(k.mesh, e)[j];
      if (HasTetra(k, v)) KYT_CHECK(AddOnce(k, list, v, stamp));
    }
  }
  const EntityList& triangles = c.missing.triangles;
  for (int i = 1; i <= triangles.count; ++i) {
    const int t = triangles.At(i);
    if (t <= 0) continue;
    for (int j = 0; j < 3; ++j) {
      const int v = TriangleVertices(k.mesh, t)[j];
      if (HasTetra(k, v)) KYT_CHECK(AddOnce(k, list, v, stamp));
    }
  }
  for (int round = 0; round < p->vertexOptimisationRounds; ++round) {
    int swaps = 0;
    for (int i = 1; i <= list->count; ++i) {
      if (kernel::KernelMesh::RandomAccept(k, q)) continue;
      int done = 0;
      KYT_CHECK(SwapVertexEdge(k, IntList::At(list, i), 0, p, c, &done));
      swaps += done;
    }
    *count += swaps;
    // `count` is added to and not reset here, so the caller has to initialise it. A round without
    // a swap ends the work early, even if chance skipped some vertices.
    if (swaps == 0) break;
  }
  return 0;
}

}  // namespace kyt::surface
