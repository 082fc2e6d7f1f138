// The end of a resilient edge recovery: the removal of the path's free vertices, the
// replacement of the boundary edge by the path that remains, the edge statistics; and
// the two small services of the resilient driver (vertex compression, missing area).
#include <cmath>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/composite_records.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/containers/id_list.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/driver/surface_recovery.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"
#include "surface/insertion/resilient/edge_recovery.hpp"
#include "surface/insertion/resilient/steiner_vertex_removal.hpp"

namespace kyt::surface::InsertionENR {

namespace {

using kernel::CheckLegacyError;
using kernel::IntList;
using kernel::Kernel;
using kernel::KernelMesh::VertexKind;
using Insertion::MakeSurfaceVertex;

constexpr int kPasses = 21;
constexpr int kRemovalAttempts = 111;

bool IsSurface(const Kernel& k, int v) { return VertexKind(k, v) == kernel::kKindSurface; }

bool Present(Kernel& k, int u, int w) {
  int tet = 0;
  CheckLegacyError(k, kernel::KernelMesh::CollectEdgeShell(k, u, w, 0, &tet));
  return tet != 0;
}

double Distance(const Kernel& k, int u, int w) {
  return std::sqrt(kernel::SquaredDistance3(VertexPoint(k.mesh, u), VertexPoint(k.mesh, w)));
}

// The auxiliary-point budget of the removals in `pass`.
int AuxiliaryBudget(int pass, int forced, bool resilient) {
  if (pass == 1) return 0;
  if (forced > 0) return 1;
  return resilient ? 11 : 31;
}

// One removal pass over the polyline in a drawn direction; the vertices dropped.
int RemovalPass(Context& c, int maxAuxiliaryPoints, int* count) {
  Kernel& k = c.kernel;
  EdgeRecoveryProbe* probe = CurrentEdgeRecoveryProbe();
  IdCursor cursor{&c.edgeChain, 0, kernel::KernelMesh::RandomAccept(k, 0.5) != 0 ? 1 : 0};
  cursor.slot = IdCursor::NextIndex(cursor);
  if (cursor.slot != 0) cursor.slot = IdCursor::NextIndex(cursor);
  int dropped = 0;
  while (cursor.slot != 0 && IdCursor::NextIndex(cursor) != 0) {
    const int v = IdCursor::Value(cursor);
    const int prev = IdCursor::PrevValue(cursor);
    const int next = IdCursor::NextValue(cursor);
    bool drop = false;
    if (!IsSurface(k, v)) {
      drop = Present(k, prev, next);
      if (!drop) {
        const int targets[2] = {next, prev};
        const int onto = RemoveSteinerVertex(c, v, targets, 2, nullptr, maxAuxiliaryPoints, kRemovalAttempts);
        // -1: v had no tetrahedron and was retired; either way it has left the mesh.
        drop = onto != 0 || Present(k, prev, next);
      }
    }
    if (drop) {
      IdCursor::RemoveCurrent(cursor);
      --*count;
      CheckLegacyError(k, kernel::KernelMesh::AddWorkSetEdgeIds(k, prev, next));
      if (probe != nullptr) probe->dropped.push_back(v);
      ++dropped;
    }
    cursor.slot = IdCursor::NextIndex(cursor);
  }
  return dropped;
}

// The edge (u, w) as a piece of e: an existing boundary edge shares e's topological edge,
// any other is made with e's attributes. The piece's id.
int Piece(Kernel& k, int u, int w, int e) {
  int h = kernel::KernelMesh::FindEdgeByIds(k, u, w);
  if (h != 0) {
    kernel::KernelMesh::MergeEdgeTopoEdges(k, h, e);
    return h;
  }
  CheckLegacyError(k, kernel::KernelMesh::NewEdgeFromIds(k, u, w, &h));
  CheckLegacyError(k, kernel::KernelMesh::CopyEdgeAttributes(k, e, h));
  return h;
}

// The boundary edge e = (a, b) replaced by the polyline: the split records run from e
// through the pieces toward b.
void ReplaceByPolyline(Context& c, int a, int b, int e) {
  Kernel& k = c.kernel;
  const IdList& chain = c.edgeChain;
  int prev = a, current = e;
  for (int slot = chain.head != 0 ? chain.Next(chain.head) : 0; slot != 0; slot = chain.Next(slot)) {
    const int v = chain.Value(slot);
    if (v == b) break;
    if (Present(k, prev, b)) {
      kernel::KernelMesh::MergeEdgeTopoEdges(k, current, e);
      break;
    }
    MakeSurfaceVertex(k, v);
    const int w = kernel::KernelMesh::GetEdgeSplitVertex(k, current);
    if (w != 0 && w != v && kernel::LogLevelPasses(k, 2)) {
      const int inTable = kernel::KeyTable1::Find(c.vertexTable, &w) != 0 ? 1 : 0;
      kernel::KernelMesh::LogTextIntTextIntText2(k, 2, "replacing edge non-compatiblity (",
                                                 kernel::KernelMesh::CountVertexEdges(k, w), ", ", inTable, ")");
      kernel::KernelMesh::LogTextIntTextIntText(k, 2, "ik = ", w, ", k = ", v);
    }
    if (w != 0) CheckLegacyError(k, kernel::KernelMesh::ClearEdgeSplit(k, current));
    Piece(k, prev, v, e);
    const int rest = Piece(k, v, b, e);
    CheckLegacyError(k, kernel::KernelMesh::RecordEdgeSplit(k, current, v));
    current = rest;
    prev = v;
  }
  // The triangles along e are recovered through its pieces: each is listed missing once.
  const int n = kernel::KernelMesh::CountEdgeTriangles(k, e);
  for (int i = 1; i <= n; ++i) {
    const int t = kernel::KernelMesh::GetEdgeTriangle(k, e, i);
    if (t != 0 && EntitySet::FindTriangle(c.missing, t) == 0) EntitySet::AddMissingTriangle(c.missing, t);
  }
}

void AddStatistics(Context& c, int a, int b, int count) {
  Statistics& s = c.statistics;
  ++s.insertedEdges;
  if (count == 2) {
    ++s.recoveredEdges;
    return;
  }
  double length = 0.0;
  const IdList& chain = c.edgeChain;
  for (int slot = chain.head; slot != 0 && chain.Next(slot) != 0; slot = chain.Next(slot)) {
    length += Distance(c.kernel, chain.Value(slot), chain.Value(chain.Next(slot)));
  }
  const double delta = length - Distance(c.kernel, a, b);
  s.edgeLengthDiff[0] += delta;
  s.edgeLengthDiff[1] += delta * delta;
  if (std::fabs(delta) > s.maxEdgeLengthDiff) {
    s.maxEdgeLengthDiff = std::fabs(delta);
    s.maxEdgeLengthDiffEdge[0] = a;
    s.maxEdgeLengthDiffEdge[1] = b;
  }
}

}  // namespace

int ReplaceEdgeNonCompatibility(Context& c, const int* edge, int e, int forced) {
  if (edge == nullptr) return 0;
  Kernel& k = c.kernel;
  const int a = edge[0], b = edge[1];
  const bool resilient = c.strategy.resilient != 0;
  const IntList* path = c.edgeWorkLists[0];
  EdgeRecoveryProbe* probe = CurrentEdgeRecoveryProbe();
  if (probe != nullptr) ++probe->replacementCalls;

  // The polyline, rebuilt from the path.
  IdList& chain = c.edgeChain;
  IdList::Clear(chain);
  int count = 0, surface = 0;
  for (int i = 1; i <= path->count; ++i) {
    const int v = IntList::At(path, i);
    IdList::AppendChecked(chain, v);
    ++count;
    if (IsSurface(k, v)) ++surface;
  }

  // The removal passes.
  for (int pass = 1; pass <= kPasses; ++pass) {
    const int H = AuxiliaryBudget(pass, forced, resilient);
    if (probe != nullptr) {
      probe->passBudgets.push_back(H);
      ++probe->passes;
    }
    const int dropped = RemovalPass(c, H, &count);
    if (count <= surface) break;
    if (pass >= 3 && dropped == 0) break;
  }

  // The outcome. The replacement needs the kernel edge whose pieces it makes: without
  // one the pair counts as recovered only as a mesh edge.
  bool recovered = false;
  if (forced == 0 && surface == 2 && count == 2) {
    recovered = true;
  } else if (forced == 0 && resilient && e != 0) {
    ReplaceByPolyline(c, a, b, e);
    recovered = true;
  } else {
    recovered = Present(k, a, b);
  }

  if (recovered && c.strategy.debug != 0) AddStatistics(c, a, b, count);
  if (k.params.IsDebug() && kernel::LogLevelPasses(k, 2)) {
    LogEdgeRecoverySummary(k, 2, "sespl ", recovered, "  - ", forced == 0, " ", count == surface, ":  ", a, " ", b,
                           " (", Distance(k, a, b), "): ", forced, " | ", count, " / ", path->count, " (", surface,
                           ")", forced);
  }
  return recovered ? 1 : 0;
}

void CompressVertices(Context& context) {
  CheckLegacyError(context.kernel, Insertion::CompressVertices(context.kernel));
}

double MissingSurfaceAreaRatio(Context& context) {
  return Insertion::MissingSurfaceAreaRatio(context.kernel, context.missing);
}

}  // namespace kyt::surface::InsertionENR
