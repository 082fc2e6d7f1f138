/*
 * Turns an intersection met during recovery into one error message and a mark on the surface
 * entities involved. The four report functions share one path: reject a null array, stop if
 * reports are suppressed, size the tables, look the pair up, record it, send the message, then add
 * the ids found to the report sets. The tables and sets live in the context, so repeats are
 * recognised for as long as that context keeps them. The public functions are thin wrappers that
 * differ only in how failure reaches the caller.
 */
#include "surface/insertion/reports/intersection_reports.hpp"

#include <cstdint>
#include <new>
#include <sstream>
#include <string>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/entity_messages.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {

namespace {


constexpr int kWorkingSize = 111101;

// Compares two edges without regard to direction: (3, 7) equals (7, 3).
bool SamePair(const int* a, int c, int d) { return (a[0] == c && a[1] == d) || (a[0] == d && a[1] == c); }

// The first entry along the key's chain that `same` accepts; 0 when none.
template <int W, class Same>
int FindInChain(const kernel::KeyTableData<W>* t, const int* key, Same same) {
  // Entries are numbered from 1, which leaves 0 free to mean both "not found" and the end of a
  // chain.
  if (t->count <= 0) return 0;
  const auto keyOf = [t](int e) { return t->keys + static_cast<std::size_t>(e) * W; };
  // Without buckets there are no chains to follow, so every entry is compared in turn.
  if (t->bucketCount <= 0 || t->heads == nullptr) {
    for (int e = 1; e <= t->count; ++e) {
      if (same(keyOf(e))) return e;
    }
    return 0;
  }
  // Only the key's own bucket is searched. A reversed edge is therefore found only because the
  // bucket number does not depend on the order of the ids; a hash that did would let repeats
  // through.
  for (int e = t->heads[kernel::KeyBucketProduct(key, W, t->bucketCount)]; e != 0; e = t->next[e]) {
    if (same(keyOf(e))) return e;
  }
  return 0;
}

// The fixed text, then each vertex id after a single blank (the text ends with one); then,
// when a vertex came from an imported mesh, the numbers the caller gave them there, as
// " (input vertices 12 40 7 8)", 0 standing for a vertex the mesher made.
template <std::size_t N>
std::string Description(const kernel::Kernel& k, const char* text, const std::int32_t (&ids)[N]) {
  std::ostringstream out;
  out << text;
  for (std::size_t i = 0; i < N; ++i) out << (i == 0 ? "" : " ") << ids[i];
  bool imported = false;
  // One vertex with a non-zero input number is enough to print the numbers of all of them, which
  // keeps the second list aligned with the first.
  for (const std::int32_t v : ids) imported = imported || kernel::KernelMesh::GetVertexInputNumber(k, v) != 0;
  if (imported) {
    out << " (input vertices";
    for (const std::int32_t v : ids) out << ' ' << kernel::KernelMesh::GetVertexInputNumber(k, v);
    out << ')';
  }
  return out.str();
}

void Prepare(IntersectionReportTables& t) {
  // The flag is set last, so a growth that throws part way leaves it false and the next report
  // sizes all four tables again. Once set, later calls cost one test.
  if (t.IntersectionTablesReady) return;
  KeyTable5::Resize(t.EdgeFaceKeys, kWorkingSize, kWorkingSize);
  kernel::KeyTable4::Resize(t.EdgeEdgeKeys, kWorkingSize, kWorkingSize);
  kernel::KeyTable4::Resize(t.TriangleVertexKeys, kWorkingSize, kWorkingSize);
  kernel::KeyTable3::Resize(t.EdgeVertexKeys, kWorkingSize, kWorkingSize);
  t.IntersectionTablesReady = true;
}

// Each report asks this after its null test but before Prepare, so a suppressed report returns 0
// without growing a table, while a null array still gives kFailed.
bool Suppressed(const kernel::Kernel& k) { return k.mesh.options.resilientInsertion != 0; }

bool IsSurfaceVertex(const kernel::Kernel& k, int v) {
  // The range test must come first, as it keeps an id outside 1 to vertexCount from reaching the
  // kind lookup.
  return v >= 1 && v <= k.mesh.vertexCount && kernel::KernelMesh::VertexKind(k, v) == kernel::kKindSurface;
}

void AddSurfaceEdge(const kernel::Kernel& k, ReportSets& sets, const int* pair) {
  // A pair that is no surface edge gives 0 and adds nothing. An edge met in several intersections
  // is held once, because the target is a set.
  if (const int e = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(k, pair)) sets.ReportedEdges.insert(e);
}

// Each report: 0 done or nothing to do, -1 a null id array. A failed growth throws
// std::bad_alloc; the wrappers below turn it into their own failure.
int EdgeEdge(kernel::Kernel& k, IntersectionReportTables& t, ReportSets& sets, const int* ab, const int* cd) {
  if (ab == nullptr || cd == nullptr) return kFailed;
  if (Suppressed(k)) return 0;
  Prepare(t);
  const int key[4] = {ab[0], ab[1], cd[0], cd[1]};
  // The two edges are compared separately, not as four loose ids. After (1, 2) with (3, 4), the
  // pair (2, 1) with (4, 3) is a repeat, but (1, 3) with (2, 4) is a new one although its vertices
  // are the same.
  const auto same = [&](const int* e) { return SamePair(e, ab[0], ab[1]) && SamePair(e + 2, cd[0], cd[1]); };
  if (FindInChain<4>(t.EdgeEdgeKeys.get(), key, same) != 0) return 0;
  // Recording comes before the message, so a failure while the text is built or sent does not make
  // the pair appear again on the next call.
  kernel::KeyTable4::Insert(t.EdgeEdgeKeys, key);
  const std::int32_t ids[4] = {key[0], key[1], key[2], key[3]};
  kernel::SendTriangleMessage(k, kEdgeEdgeIntersectionCode, kernel::Severity::Error,
                              Description(k, kEdgeEdgeIntersectionText, ids), ids[0], ids[1], ids[2], ids[3]);
  AddSurfaceEdge(k, sets, ab);
  AddSurfaceEdge(k, sets, cd);
  return 0;
}

int EdgeFace(kernel::Kernel& k, IntersectionReportTables& t, ReportSets& sets, const int* ab, const int* face) {
  if (ab == nullptr || face == nullptr) return kFailed;
  if (Suppressed(k)) return 0;
  Prepare(t);
  const int key[5] = {ab[0], ab[1], face[0], face[1], face[2]};
  if (KeyTable5::Find(t.EdgeFaceKeys, key) != 0) return 0;
  KeyTable5::Insert(t.EdgeFaceKeys, key);
  const std::int32_t ids[5] = {key[0], key[1], key[2], key[3], key[4]};
  RaiseMessageWithPidIntersection(k, kEdgeFaceIntersectionCode, kernel::Severity::Error,
                                  Description(k, kEdgeFaceIntersectionText, ids), ids[0], ids[1], ids[2], ids[3],
                                  ids[4]);
  AddSurfaceEdge(k, sets, ab);
  if (const int tri = kernel::KernelMesh::FindTriangleOfSurfaceVertexArray(k, face)) sets.ReportedTriangles.insert(tri);
  return 0;
}

int EdgeVertex(kernel::Kernel& k, IntersectionReportTables& t, ReportSets& sets, int v, const int* ab) {
  if (ab == nullptr) return kFailed;
  if (Suppressed(k)) return 0;
  Prepare(t);
  const int key[3] = {v, ab[0], ab[1]};
  // The vertex must match in its own place; only the two ends of the edge may be exchanged.
  const auto same = [&](const int* e) { return e[0] == v && SamePair(e + 1, ab[0], ab[1]); };
  if (FindInChain<3>(t.EdgeVertexKeys.get(), key, same) != 0) return 0;
  // Entry 0 means that nothing was stored, which is passed on as lack of memory before any message
  // goes out.
  if (kernel::KeyTable3::Insert(t.EdgeVertexKeys, key) == 0) throw std::bad_alloc();
  // The message names the edge first and the vertex last, unlike the key: v = 9 on edge (4, 5) is
  // stored as 9 4 5 and told as 4 5 9.
  const std::int32_t ids[3] = {ab[0], ab[1], v};
  kernel::SendEdgeMessage(k, kEdgeVertexIntersectionCode, kernel::Severity::Error,
                          Description(k, kEdgeVertexIntersectionText, ids), ids[0], ids[1], ids[2]);
  if (IsSurfaceVertex(k, v)) sets.ReportedVertices.insert(v);
  // The edge is looked up only when both ends are surface vertices; the vertex above is marked
  // independently of that.
  if (IsSurfaceVertex(k, ab[0]) && IsSurfaceVertex(k, ab[1])) {
    if (const int e = kernel::KernelMesh::FindEdge(k, ab)) sets.ReportedEdges.insert(e);
  }
  return 0;
}

int TriangleVertex(kernel::Kernel& k, IntersectionReportTables& t, ReportSets& sets, int v, const int* tri) {
  if (tri == nullptr) return kFailed;
  if (Suppressed(k)) return 0;
  Prepare(t);
  const int key[4] = {v, tri[0], tri[1], tri[2]};
  if (kernel::KeyTable4::Find(t.TriangleVertexKeys, key) != 0) return 0;
  kernel::KeyTable4::Insert(t.TriangleVertexKeys, key);
  // As for an edge, the vertex moves from first in the key to last in the message.
  const std::int32_t ids[4] = {tri[0], tri[1], tri[2], v};
  kernel::SendTriangleMessage(k, kTriangleVertexIntersectionCode, kernel::Severity::Error,
                              Description(k, kTriangleVertexIntersectionText, ids), ids[0], ids[1], ids[2], ids[3]);
  if (IsSurfaceVertex(k, v)) sets.ReportedVertices.insert(v);
  if (const int id = kernel::KernelMesh::FindTriangleOfSurfaceVertexArray(k, tri)) sets.ReportedTriangles.insert(id);
  return 0;
}

// The plain forms return the code, -5 for a failed growth; the resilient forms ignore a
// null id array and let std::bad_alloc through.
template <class Body>
int Plain(Body&& body) {
  // Only lack of memory becomes a code; any other exception passes through to the caller.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace

int Insertion::ReportEdgeEdgeIntersection(kernel::Kernel& k, Context& c, const int* ab, const int* cd) {
  return Plain([&] { return EdgeEdge(k, c.intersections, c.reports, ab, cd); });
}
int Insertion::ReportEdgeFaceIntersection(kernel::Kernel& k, Context& c, const int* ab, const int* face) {
  return Plain([&] { return EdgeFace(k, c.intersections, c.reports, ab, face); });
}
int Insertion::ReportEdgeVertexIntersection(kernel::Kernel& k, Context& c, int v, const int* ab) {
  return Plain([&] { return EdgeVertex(k, c.intersections, c.reports, v, ab); });
}
int Insertion::ReportTriangleVertexIntersection(kernel::Kernel& k, Context& c, int v, const int* triangle) {
  return Plain([&] { return TriangleVertex(k, c.intersections, c.reports, v, triangle); });
}
// Lets a caller pay for the growth of the tables ahead of the first report; calling it again does
// nothing.
int Insertion::PrepareIntersectionTables(Context& c) {
  return Plain([&] {
    Prepare(c.intersections);
    return 0;
  });
}

// The kernel comes from the context here, and the returned code is dropped, which is how a null
// array goes unnoticed.
void InsertionENR::ReportEdgeEdgeIntersection(Context& c, const int* ab, const int* cd) {
  EdgeEdge(c.kernel, c.intersections, c.reports, ab, cd);
}
void InsertionENR::ReportEdgeFaceIntersection(Context& c, const int* ab, const int* face) {
  EdgeFace(c.kernel, c.intersections, c.reports, ab, face);
}
void InsertionENR::ReportEdgeVertexIntersection(Context& c, int v, const int* ab) {
  EdgeVertex(c.kernel, c.intersections, c.reports, v, ab);
}
void InsertionENR::ReportTriangleVertexIntersection(Context& c, int v, const int* triangle) {
  TriangleVertex(c.kernel, c.intersections, c.reports, v, triangle);
}
void InsertionENR::PrepareIntersectionTables(Context& c) { Prepare(c.intersections); }

}  // namespace kyt::surface
