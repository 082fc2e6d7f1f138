/*
 * Deals with live vertices that belong to no tetrahedron, either by reporting them or by merging
 * the surface ones into inserted vertices. The merge first fills a map from each vertex to its
 * target, moving a target where the uninserted vertex is frozen. Only when every such vertex has a
 * target are complexes, triangles and edges rewritten through the map, the degenerate ones deleted
 * and the mesh compressed. If one vertex cannot be merged, the merge reports the missing vertices
 * and returns false before touching that connectivity.
 */
#include "vertex/uninserted_vertices.hpp"

#include <array>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/diagnostics/entity_messages.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/composite_records.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tolerant_location.hpp"

namespace kyt::vertex {

namespace {

namespace KernelMesh = kernel::KernelMesh;
using kernel::BucketGrid;
using kernel::IntList;
using kernel::Kernel;

void Check(Kernel& k, int code) { kernel::CheckLegacyError(k, code); }

bool Live(const kernel::MeshStore& m, int v) { return !IsVertexDeleted(m, v); }
bool Frozen(const kernel::MeshStore& m, int v) { return (VertexFlags(m, v) & kernel::kVertexFrozen) != 0; }

// v in the caller's frame.
std::array<double, 3> Input(const Kernel& k, int v) {
  std::array<double, 3> xyz{};
  KernelMesh::VertexCallerPoint(k, v, xyz.data());
  return xyz;
}

// A merge target takes over the connectivity of a surface vertex, so it must be of surface kind
// itself. Only the kind bits are replaced; the other flags stay, and the message is sent only when
// the kind changes.
void MakeSurface(Kernel& k, int w, const char* text) {
  std::uint8_t& f = VertexFlags(k.mesh, w);
  if ((f & kernel::kVertexKindMask) == kernel::kKindSurface) return;
  f = static_cast<std::uint8_t>((f & ~kernel::kVertexKindMask) | kernel::kKindSurface);
  kernel::Message(k, 1, text);
}

// The work data of one merge, released on every way out.
struct MergeWork {
  // Release resets what it frees, so calling it early and again from the destructor is harmless.
  // The lists are held by value, hence the separate flag telling whether they were made.
  BucketGrid* grid = nullptr;
  kernel::KernelWorkLists lists{};
  bool listsMade = false;
  ~MergeWork() { Release(); }
  void Release() {
    if (listsMade) kernel::KernelWorkLists::Free(lists);
    listsMade = false;
    if (grid != nullptr) BucketGrid::Free(grid);
    grid = nullptr;
  }
};

// Compares each pair of ids: the triangle (4, 7, 4) is degenerate through its first and third
// corners.
bool Degenerate(const int* ids, int n) {
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (ids[i] == ids[j]) return true;
    }
  }
  return false;
}

}  // namespace

void SendVertexPairMessage(Kernel& k, int code, kernel::Severity severity, std::string_view text, std::int32_t a,
                           std::int32_t b, const double (&values)[7]) {
  const std::int32_t ints[] = {a, b};
  kernel::SendAttachedValues(k, code, severity, kernel::PidPrefixed(k, text), ints, values);
}

// Distances stay squared. The strict comparison lets the first corner win a tie, and 0 is returned
// when no corner is nearer than the starting bound.
int Insertion::ClosestTetraVertex(const Kernel& k, int t, const double* p, double* d2) {
  const kernel::MeshStore& m = k.mesh;
  int best = 0;
  double b = 1e30;
  for (int i = 0; i < 4; ++i) {
    const int w = TetraVertices(m, t)[i];
    const double* q = VertexPoint(m, w);
    const double x = q[0] - p[0], y = q[1] - p[1], z = q[2] - p[2];
    const double d = x * x + y * y + z * z;
    if (d < b) {
      b = d;
      best = w;
    }
  }
  *d2 = b;
  return best;
}

void Insertion::ReportMissingVertices(VertexInsertionContext& context) {
  Kernel& k = context.kernel;
  const kernel::MeshStore& m = k.mesh;
  const bool unconstrained = m.options.unconstrainedDelaunay != 0;
  // The counters restart on each call, whereas toReport keeps what it already holds.
  context.warnings = 0;
  context.errors = 0;
  std::vector<int> errors;
  errors.reserve(kernel::kLocalCapacity);
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!Live(m, v) || VertexTetra(m, v) != 0) continue;
    // A frozen vertex is an error whatever its kind. An unfrozen surface vertex is an error too,
    // or a warning under unconstrained Delaunay. Any other vertex stays at Log: it enters toReport
    // but is neither counted nor announced.
    kernel::Severity severity = kernel::Severity::Log;
    if (VertexKind(m, v) == kernel::kKindSurface) {
      severity = !unconstrained || Frozen(m, v) ? kernel::Severity::Error : kernel::Severity::Warning;
    } else if (Frozen(m, v)) {
      severity = kernel::Severity::Error;
    }
    context.toReport.insert(v);
    if (severity == kernel::Severity::Log) continue;
    const std::array<double, 3> at = Input(k, v);
    kernel::SendVertexMessage(k, 8510, severity, "Missing vertex " + std::to_string(v), v, at[0], at[1], at[2]);
    if (severity == kernel::Severity::Error) {
      ++context.errors;
      errors.push_back(v);
    } else {
      ++context.warnings;
    }
  }
  if (errors.empty()) return;

  // The list is a raw allocation and the checks below may raise, so it is freed both in the
  // handler and after the loop.
  IntList* located = IntList::Create(11);
  if (located == nullptr) throw std::bad_alloc();
  try {
    for (const int w : errors) {
      const double* at = VertexPoint(m, w);
      double p[3] = {at[0], at[1], at[2]};
      IntList::Clear(located);
      Check(k, KernelMesh::LocatePointTetras(k, p, 0, 0, located));
      int t = located->count > 0 ? IntList::At(located, 1) : 0;
      if (t == 0) {
        kernel::LogLine(k, 2, "Cannot find tetra containing vertex ", w);
        // Second attempt with the other locator when the first finds no tetrahedron; if this fails
        // as well, the vertex gets no closest-vertex message.
        Check(k, KernelMesh::LocatePoint(k, p, 0, &t));
        if (t == 0) continue;
        kernel::LogLine(k, 2, "Found one after retry");
      }
      double d2 = 0.0;
      // The search covers only the corners of the located tetrahedron, so a nearer vertex
      // elsewhere in the mesh is not considered.
      const int c = ClosestTetraVertex(k, t, p, &d2);
      if (c == 0) continue;
      const std::array<double, 3> a = Input(k, w), b = Input(k, c);
      // The points are in the caller's frame, so the length is scaled back too: a squared distance
      // of 0.04 with a factor of 2 gives 0.2 / 2 = 0.1.
      const double values[7] = {a[0], a[1], a[2], b[0], b[1], b[2], std::sqrt(d2) / m.normFactor[0]};
      SendVertexPairMessage(k, 5700, kernel::Severity::Warning,
                            "Closest inserted vertex to uninserted one " + std::to_string(w) + " " + std::to_string(c),
                            w, c, values);
      context.toReport.insert(w);
      context.toReport.insert(c);
    }
  } catch (...) {
    IntList::Free(located);
    throw;
  }
  IntList::Free(located);
}

bool Insertion::MergeUninsertedVertices(VertexInsertionContext& context) {
  Kernel& k = context.kernel;
  kernel::MeshStore& m = k.mesh;
  KernelMesh::FreeTetraCircumsphereCache(k);
  KernelMesh::FreeTetraQualityCache(k);

  const int count = m.vertexCount;
  std::vector<int> map(static_cast<std::size_t>(count) + 1);
  // The map starts as the identity; an entry that still equals its index at the end marks a vertex
  // that was not merged.
  for (int v = 0; v <= count; ++v) map[v] = v;
  MergeWork work;
  work.grid = BucketGrid::Create(m.boxMin, m.boxMax, 8000, count + 1, 64, 71, 7, &k);
  if (work.grid == nullptr) throw std::bad_alloc();
  work.grid->itemKind = kernel::kGridItemPoints;
  // Only vertices with a tetrahedron enter the grid, so a search cannot return the vertex being
  // merged or another uninserted one.
  for (int v = 1; v <= count; ++v) {
    if (!Live(m, v) || VertexTetra(m, v) == 0) continue;
    const double* p = VertexPoint(m, v);
    if (BucketGrid::Insert(work.grid, 0, v, p, p, 0) != 0) throw std::bad_alloc();
  }
  kernel::KernelWorkLists::Create(work.lists, &k, kernel::kLocalCapacity);
  work.listsMade = true;
  const kernel::BallOperatorCriteria ball = BallMoveRecord();

  // The squared box diagonal bounds the search, which no two points in the box can exceed: a box
  // of 1 by 2 by 2 gives 9.
  double diagonal2 = 0.0;
  for (int a = 0; a < 3; ++a) diagonal2 += (m.boxMax[a] - m.boxMin[a]) * (m.boxMax[a] - m.boxMin[a]);
  int merged = 0, failed = 0;
  double largest = 0.0;
  for (int v = 1; v <= count; ++v) {
    if (!Live(m, v) || VertexTetra(m, v) != 0 || VertexKind(m, v) != kernel::kKindSurface) continue;
    const double* at = VertexPoint(m, v);
    double pv[3] = {at[0], at[1], at[2]};
    int w = 0;
    double d2 = 0.0;
    Check(k, BucketGrid::FindNearest(&k, work.grid, pv, diagonal2, &w, &d2));
    // The walk through the mesh is the fallback when the grid yields nothing.
    if (w == 0) Check(k, KernelMesh::WalkToClosestVertex(k, pv, 0, 1, &d2, &w));
    // Nothing inserted anywhere: no target to merge into.
    if (w == 0) {
      ++failed;
      continue;
    }
    largest = std::max(largest, d2);
    // An unfrozen vertex may give up its own position, so mapping it is enough and the target
    // stays where it is.
    if (!Frozen(m, v)) {
      map[v] = w;
      MakeSurface(k, w, "Should not happen (but safely handled) #1");
      ++merged;
      continue;
    }
    // A frozen vertex must keep its position, so the target has to move onto it; when both are
    // frozen neither can move and the merge fails.
    if (Frozen(m, w)) {
      ++failed;
      continue;
    }
    kernel::KernelWorkLists::Clear(work.lists);
    work.lists.vertex = w;
    work.lists.startTetra = 0;
    int built = 0;
    // Moving the target changes the tetrahedra around it, so its ball is built first; an empty
    // ball or a refused move counts as a failure.
    Check(k, KernelMesh::BuildBall(work.lists, nullptr, &built));
    if (built == 0 || work.lists.ballTetras->count == 0) {
      ++failed;
      continue;
    }
    int moved = 0;
    Check(k, KernelMesh::MoveBallUnit(work.lists, pv, &ball, &moved));
    if (moved == 0) {
      ++failed;
      continue;
    }
    map[v] = w;
    const double* pw = VertexPoint(m, w);
    // The target was entered at its old position, so it is inserted again for later searches to
    // find it at the new one.
    if (BucketGrid::Insert(work.grid, 0, w, pw, pw, 0) != 0) throw std::bad_alloc();
    MakeSurface(k, w, "Should not happen (but safely handled) #2");
    ++merged;
  }
  surface::LogEmssi(k, 1, "Merged ", merged, " vertices with max distance = ",
                    largest > 0.0 ? std::sqrt(largest) / m.normFactor[0] : 0.0);

  // One failure is enough to skip the whole collapse. Targets already moved or turned into surface
  // vertices are not put back.
  if (failed >= 1) {
    kernel::Error(k, 5512, "Cannot merge uninserted vertices");
    ReportMissingVertices(context);
    work.Release();
    return false;
  }

  // The collapse.
  const bool hadVertexEdges = KernelMesh::HasVertexEdgeLists(k);
  // These lookups depend on vertex numbers that are about to change. Which of the two lists
  // existed is remembered so that only those are rebuilt, while the hashes are rebuilt in any
  // case.
  const bool hadEdgeTriangles = KernelMesh::HasEdgeTriangleLists(k);
  KernelMesh::FreeVertexEdgeLists(k);
  KernelMesh::FreeEdgeTriangleLists(k);
  KernelMesh::FreeEdgeFaceHashes(k);

  int complexes = 0, triangles = 0, edges = 0;
  if (m.surfaceComplexes != nullptr) {
    for (int c = 1; c <= m.surfaceComplexes->count; ++c) {
      if (KernelMesh::IsSurfaceComplexDeleted(k, c)) continue;
      KernelMesh::RemapSurfaceComplexVertices(k, c, map.data());
      // The remap may itself delete the complex, so the deletion flag is read again before testing
      // for degeneracy.
      if (!KernelMesh::IsSurfaceComplexDeleted(k, c) && KernelMesh::IsSurfaceComplexDegenerate(k, c) != 0) {
        Check(k, KernelMesh::DeleteSurfaceComplex(k, c));
        ++complexes;
      }
    }
  }
  // With map[9] = 4, triangle (4, 9, 6) becomes (4, 4, 6) and is deleted, while (9, 6, 7) becomes
  // (4, 6, 7) and stays. Ids outside the mapped range are left alone.
  const auto remap = [&](int* ids, int n) {
    for (int i = 0; i < n; ++i) {
      if (ids[i] >= 1 && ids[i] <= count) ids[i] = map[ids[i]];
    }
    return Degenerate(ids, n);
  };
  for (int t = 1, n = m.triangleCount; t <= n; ++t) {
    if ((TriangleFlags(m, t) & kernel::kTriangleDeleted) != 0) continue;
    if (!remap(TriangleVertices(m, t), 3)) continue;
    // The last triangle is dropped by shortening the count, any other is flagged and tallied. With
    // 10 triangles of which 7 and 10 collapse, 7 is flagged and the count falls to 9.
    if (t == m.triangleCount) {
      --m.triangleCount;
    } else {
      ++m.deletedTriangleCount;
      TriangleFlags(m, t) |= kernel::kTriangleDeleted;
    }
    ++triangles;
  }
  for (int e = 1, n = m.edgeCount; e <= n; ++e) {
    if ((EdgeFlags(m, e) & kernel::kEdgeDeleted) != 0) continue;
    if (!remap(EdgeVertices(m, e), 2)) continue;
    if (e == m.edgeCount) {
      --m.edgeCount;
    } else {
      ++m.deletedEdgeCount;
      EdgeFlags(m, e) |= kernel::kEdgeDeleted;
    }
    ++edges;
  }
  for (int v = 1; v <= count; ++v) {
    if (map[v] == v) continue;
    // The topology records pass to the target before the merged vertex is deleted; by now the live
    // triangles and edges no longer refer to it.
    KernelMesh::MergeVertexTopoVertices(k, map[v], v);
    if (v == m.vertexCount) {
      --m.vertexCount;
    } else {
      ++m.deletedVertexCount;
      VertexFlags(m, v) |= kernel::kVertexDeleted;
    }
  }
  KernelMesh::LogTextIntTextIntTextIntText(k, 1, "Collapsed ", edges, " edges,  ", triangles, " triangles and ",
                                           complexes, " surface complex");
  work.Release();
  Check(k, KernelMesh::BuildEdgeFaceHashes(k));
  if (hadVertexEdges) Check(k, KernelMesh::BuildVertexEdgeLists(k));
  if (hadEdgeTriangles) Check(k, KernelMesh::BuildEdgeTriangleLists(k));
  // Compression removes the entries flagged above, so vertex, edge and triangle numbers held from
  // before the call may no longer be valid.
  Check(k, KernelMesh::CompressVertices(k));
  Check(k, KernelMesh::CompressEdges(k));
  Check(k, KernelMesh::CompressTriangles(k));
  return true;
}

}  // namespace kyt::vertex
