/*
 * Changes the mesh where an insertion is blocked, either by splitting a boundary edge at a vertex
 * or by moving nearby vertices a little. Both roads share one split routine, wrapped once to
 * return codes and once to throw. The split feeds the context's missing-triangle set, so the
 * triangles around the edge are recovered again. The shaking works through a growing vertex table,
 * building a ball for each vertex and trying moves on a small grid until enough displacement has
 * been gained or the passes run out.
 */
#include "surface/insertion/plain/boundary_edge_split.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/composite_records.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"

namespace kyt::surface {

namespace {

using kernel::KernelMesh::VertexKind;

// The edge e itself is kept: it is marked as split, and its triangles stay listed on it, which is
// what lets the loop at the end collect them.
int SplitEdge(kernel::Kernel& k, int e, int v, EntitySet& missing) {
  const int a = EdgeVertices(k.mesh, e)[0];
  const int b = EdgeVertices(k.mesh, e)[1];
  const int halves[2][2] = {{a, v}, {v, b}};
  for (const auto& half : halves) {
    // A half is looked up only when both ends are surface vertices; otherwise a new edge is
    // created without a search.
    const bool surface = VertexKind(k, half[0]) == kernel::kKindSurface && VertexKind(k, half[1]) == kernel::kKindSurface;
    const int existing = surface ? kernel::KernelMesh::FindEdge(k, half) : 0;
    if (existing != 0) {
      // The half takes the composite of both records and the split edge shares it.
      kernel::KernelMesh::MergeEdgeTopoEdges(k, existing, e);
      // Must follow the merge, since e has to receive the combined record. If both halves exist, e
      // carries the result of the first into the merge with the second.
      kernel::KernelMesh::SetEdgeTopoEdge(k, e, kernel::KernelMesh::GetEdgeTopoEdge(k, existing));
      continue;
    }
    int id = 0;
    KYT_CHECK(kernel::KernelMesh::NewEdge(k, half, &id));
    KYT_CHECK(kernel::KernelMesh::CopyEdgeAttributes(k, e, id));
  }
  KYT_CHECK(kernel::KernelMesh::RecordEdgeSplit(k, e, v));
  const int n = kernel::KernelMesh::CountEdgeTriangles(k, e);
  for (int i = 1; i <= n; ++i) {
    const int t = kernel::KernelMesh::GetEdgeTriangle(k, e, i);
    // Id 0 means no triangle. The search keeps the set free of duplicates when a triangle was
    // already missing or has another split edge.
    if (t != 0 && EntitySet::FindTriangle(missing, t) == 0) EntitySet::AddMissingTriangle(missing, t);
  }
  return 0;
}

// Adds v to the table unless present; false when the table cannot grow.
bool AddVertex(kernel::KeyTable1* table, int v) { return kernel::KeyTable1::FindOrInsert(table, &v) != 0; }

}  // namespace

int Insertion::SplitBoundaryEdge(kernel::Kernel& k, int e, int v, Context& context) {
  // Exceptions thrown inside the split, such as a failed allocation, leave here as legacy codes;
  // the resilient version below does the reverse.
  return kernel::CatchToLegacyCode([&] { return SplitEdge(k, e, v, context.missing); });
}

void InsertionENR::SplitBoundaryEdge(Context& context, int e, int v) {
  kernel::CheckLegacyError(context.kernel, SplitEdge(context.kernel, e, v, context.missing));
}

int Insertion::PerturbVertices(kernel::Kernel& k, Context& context, const int* vertices, int n, int r, double D,
                               double* displacement) {
  if (vertices == nullptr || displacement == nullptr) return kFailed;
  *displacement = 0.0;
  if (n < 1) return 0;
  kernel::KeyTable1* table = context.smallVertexTable;
  kernel::KeyTable1::Clear(table);
  for (int i = 0; i < n; ++i) {
    // Repeated input vertices collapse into one entry.
    if (!AddVertex(table, vertices[i])) return kNoMemory;
  }
  // Caps the growth of the table: n = 2, r = 2 gives 44, while n = 3, r = 3 would give 99 and is
  // cut to 71. With r = 0 no neighbours are added.
  const int limit = static_cast<int>(std::min<long>(static_cast<long>(n) * r * 11, 71));
  const double h = 0.1 * D;
  double tMin = 1e-6, tFirst = 1.0;
  kernel::BallOperatorCriteria criteria{};
  criteria.minVolume = 1e-8;
  kernel::KernelWorkLists& bundle = context.workLists7.lists;

  double total = 0.0, effective = 0.0;
  // Every way out writes the displacement reached.
  const auto finish = [&](int code) {
    *displacement = total;
    return code;
  };
  // Neighbours join only in passes before r, so the last three passes work on a fixed table.
  for (int pass = 0; pass <= r + 2; ++pass) {
    bool changed = false;
    // Walking down from the count taken at the start leaves vertices added during this pass for
    // the next one.
    for (int entry = table->count; entry >= 1; --entry) {
      const int v = table->keys[entry];
      kernel::KernelWorkLists::Clear(bundle);
      bundle.vertex = v;
      bundle.startTetra = 0;
      // Set again after each Clear; without it failedTetras would not name the tetrahedra that
      // blocked a move.
      bundle.flags |= kernel::kBallRecordFailures;
      int built = 0;
      const int rc = kernel::KernelMesh::BuildBall(bundle, &criteria, &built);
      if (rc != 0 || built == 0) return finish(rc);
      // Points into the mesh, so after a successful move the following targets are laid around the
      // new position, while x0 keeps the starting one.
      double* x = VertexPoint(k.mesh, v);
      const double x0[3] = {x[0], x[1], x[2]};
      const bool counts = VertexKind(k, v) == kernel::kKindSurface || kernel::KernelMesh::FindInExclusionTable(k, v) != 0;
      for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
          for (int l = -1; l <= 1; ++l) {
            if (i == 0 && j == 0 && l == 0) continue;
            const double target[3] = {x[0] + i * h, x[1] + j * h, x[2] + l * h};
            int moved = 0;
            const int moveRc = kernel::KernelMesh::MoveBall(bundle, target, &criteria, 5, tMin, tFirst, &moved);
            if (moveRc != 0) return finish(moveRc);
            if (moved == 0) {
              // The limit is tested once per failed move, not per vertex, so one list of blocking
              // tetrahedra may carry the table past it.
              if (pass < r && table->count < limit) {
                const kernel::IntList* rebuilt = bundle.failedTetras;
                for (int t = 1; t <= rebuilt->count; ++t) {
                  const int* tv = TetraVertices(k.mesh, kernel::IntList::At(rebuilt, t));
                  for (int c = 0; c < 4; ++c) {
                    const int before = table->count;
                    if (!AddVertex(table, tv[c])) return finish(kNoMemory);
                    changed = changed || table->count != before;
                  }
                }
              }
              continue;
            }
            changed = true;
            const double step = std::sqrt(kernel::SquaredDistance3(x0, x));
            total += step;
            if (counts) {
              effective += step;
              // Only surface and work-set vertices count here; interior moves add to the total but
              // cannot end the routine early.
              if (effective >= D) return finish(0);
            }
          }
        }
      }
    }
    // A newly added neighbour also counts as a change, so the criteria are altered only once the
    // table has stopped growing and nothing moves.
    if (!changed) {
      if (effective > 0.0) break;
      criteria.relativeVolume = 1.000001;
      criteria.qualityFactor = 1.000001;
      tMin = std::max(tMin / 10.0, 1e-12);
      tFirst = std::max(tFirst / 10.0, 1e-4);
    }
  }
  return finish(0);
}

}  // namespace kyt::surface
