/*
 * Checks a kernel mesh and collects each violation as a line of text instead of stopping at the
 * first. ValidateMesh starts with CheckStorage, which compares counts, array sizes and vertex ids,
 * and goes on to a later check only while the report is empty. That order matters because the
 * later checks index arrays by the ids that storage has just verified. CheckOrientation relies on
 * this when it fetches vertex points without a range test of its own.
 */
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"

#include <malloc.h>

#include <sstream>

#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "support/bucket_grid_checks.hpp"

namespace kyt::test {
namespace {

using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

// Streams the parts in order into one string, so any printable types can be mixed. Adding the line
// makes ok() false, which keeps ValidateMesh from starting its next check.
template <class... Parts>
void Fail(ValidationReport& r, const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  r.problems.push_back(out.str());
}

// An existing array must be allocated for at least `entries` elements of T.
template <class T>
void CheckArray(ValidationReport& r, const char* name, const T* array, long entries) {
  // A null array counts as an optional one that was not created; the arrays that must exist are
  // tested separately in CheckStorage.
  if (array == nullptr || entries <= 0) return;
  // The pointer must be one that malloc handed out. The usable size can exceed what was requested,
  // so this is a lower bound and not an exact match. Three doubles per vertex at capacity 10 need
  // 240 bytes.
  const std::size_t usable = malloc_usable_size(const_cast<T*>(array));
  if (usable < sizeof(T) * static_cast<std::size_t>(entries)) {
    Fail(r, name, ": ", usable, " bytes allocated, ", sizeof(T) * entries, " needed");
  }
}

// `counted` is the caller's fresh recount of deleted slots, `deleted` the number the store keeps.
// The two tests are independent, so one kind of entity can add two lines.
void CheckKind(ValidationReport& r, const char* kind, int count, int capacity, int deleted, int counted) {
  if (count < 0 || count > capacity) Fail(r, kind, ": count ", count, " outside 0..capacity ", capacity);
  if (deleted != counted) Fail(r, kind, ": deleted count ", deleted, " but ", counted, " deleted slots below the count");
}

}  // namespace

std::string ValidationReport::Text() const {
  std::ostringstream out;
  // One line per problem; an empty string when the report is ok.
  for (const std::string& p : problems) out << p << "\n";
  return out.str();
}

void CheckStorage(const kernel::Kernel& k, ValidationReport& r) {
  const MeshStore& m = k.mesh;

  int deleted = 0;
  // Deleted slots stay below the count, so the recount walks every slot up to it and not just the
  // live ones.
  for (int v = 0; v < m.vertexCount; ++v) deleted += (m.vertexFlags[v] & kernel::kVertexDeleted) ? 1 : 0;
  CheckKind(r, "vertices", m.vertexCount, m.vertexCapacity, m.deletedVertexCount, deleted);
  deleted = 0;
  for (int e = 0; e < m.edgeCount; ++e) deleted += (m.edgeFlags[e] & kernel::kEdgeDeleted) ? 1 : 0;
  CheckKind(r, "edges", m.edgeCount, m.edgeCapacity, m.deletedEdgeCount, deleted);
  deleted = 0;
  for (int t = 0; t < m.triangleCount; ++t) deleted += (m.triangleFlags[t] & kernel::kTriangleDeleted) ? 1 : 0;
  CheckKind(r, "triangles", m.triangleCount, m.triangleCapacity, m.deletedTriangleCount, deleted);
  deleted = 0;
  // A tetrahedron is recognised as deleted by a first vertex of 0, not by a flag as the other
  // kinds are.
  for (int t = 0; t < m.tetraCount; ++t) deleted += m.tetraVertices[4 * t] == 0 ? 1 : 0;
  CheckKind(r, "tetrahedra", m.tetraCount, m.tetraCapacity, m.deletedTetraCount, deleted);

  // Arrays are measured against the capacity, not the count, since slots up to the capacity may be
  // filled without another allocation. The type is long so that products such as 4 * nt are not
  // formed in int.
  const long nv = m.vertexCapacity, ne = m.edgeCapacity, nf = m.triangleCapacity, nt = m.tetraCapacity;
  // Entries per vertex in the metric arrays; a size of zero or less is taken as 1. With size 6 and
  // capacity 10 the metric needs 60 entries.
  const long ms = m.options.metricSize > 0 ? m.options.metricSize : 1;
  // A store with capacity 0 may lack its core arrays; once there is capacity, both must exist.
  if (nv > 0 && (m.coordinates == nullptr || m.vertexFlags == nullptr)) Fail(r, "vertices: core arrays missing");
  CheckArray(r, "coordinates", m.coordinates, 3 * nv);
  CheckArray(r, "vertexFlags", m.vertexFlags, nv);
  CheckArray(r, "metric", m.metric, ms * nv);
  CheckArray(r, "backSizes", m.backSizes, ms * nv);
  CheckArray(r, "vertexSizes", m.vertexSizes, nv);
  CheckArray(r, "vertexLayerTags", m.vertexLayerTags, nv);
  CheckArray(r, "vertexLayerOrigins", m.vertexLayerOrigins, nv);
  CheckArray(r, "sizeRecords", m.sizeRecords, nv);
  CheckArray(r, "incidentTetraCounts", m.incidentTetraCounts, nv);
  CheckArray(r, "vertexTetra", m.vertexTetra, nv);
  // Arrays indexed directly by the 1-based id need one entry more: at capacity 10, id 10 sits at
  // index 10, so 11 entries are required.
  CheckArray(r, "vertexMarks", m.vertexMarks, nv + 1);
  CheckArray(r, "vertexEdges.heads", m.vertexEdges.heads, nv + 1);

  if (ne > 0 && (m.edgeVertices == nullptr || m.edgeFlags == nullptr)) Fail(r, "edges: core arrays missing");
  CheckArray(r, "edgeVertices", m.edgeVertices, 2 * ne);
  CheckArray(r, "edgeFlags", m.edgeFlags, ne);
  CheckArray(r, "edgeSplitVertex", m.edgeSplitVertex, ne);
  CheckArray(r, "edgeSplitUseCount", m.edgeSplitUseCount, ne);
  CheckArray(r, "edgeHash.next", m.edgeHash.next, ne + 1);
  CheckArray(r, "edgeTriangles.heads", m.edgeTriangles.heads, ne + 1);
  CheckArray(r, "edgeMarks", m.edgeMarks, ne + 1);
  CheckArray(r, "edgeByteMarks", m.edgeByteMarks, ne + 1);

  if (nf > 0 && (m.triangleVertices == nullptr || m.triangleFlags == nullptr)) Fail(r, "triangles: core arrays missing");
  CheckArray(r, "triangleVertices", m.triangleVertices, 3 * nf);
  CheckArray(r, "triangleFlags", m.triangleFlags, nf);
  CheckArray(r, "triangleLabels", m.triangleLabels, nf);
  CheckArray(r, "triangleHash.next", m.triangleHash.next, nf + 1);
  CheckArray(r, "triangleMarks", m.triangleMarks, nf + 1);
  CheckArray(r, "triangleByteMarks", m.triangleByteMarks, nf + 1);
  CheckArray(r, "triangleSurfaceComplex", m.triangleSurfaceComplex, nf);
  CheckArray(r, "triangleSideDomains[0]", m.triangleSideDomains[0], nf);
  CheckArray(r, "triangleSideDomains[1]", m.triangleSideDomains[1], nf);

  if (nt > 0 && m.tetraVertices == nullptr) Fail(r, "tetrahedra: core array missing");
  CheckArray(r, "tetraVertices", m.tetraVertices, 4 * nt);
  CheckArray(r, "tetraFlags", m.tetraFlags, nt);
  CheckArray(r, "tetraDomains", m.tetraDomains, nt);
  // Four entries per tetrahedron with room for id 0 too, unlike tetraVertices, which is packed
  // from slot 0.
  CheckArray(r, "tetraNeighbours", m.tetraNeighbours, 4 * (nt + 1));
  CheckArray(r, "tetraFaceTriangles", m.tetraFaceTriangles, 4 * nt);
  CheckArray(r, "circumcentres", m.circumcentres, 3 * nt);
  CheckArray(r, "circumradii2", m.circumradii2, nt);
  CheckArray(r, "tetraVolumes", m.tetraVolumes, nt);
  CheckArray(r, "tetraQualities", m.tetraQualities, nt);
  CheckArray(r, "tetraMarks", m.tetraMarks, nt + 1);
  CheckArray(r, "tetraByteStamps", m.tetraByteStamps, nt + 1);
  CheckArray(r, "tetraByteMarks", m.tetraByteMarks, nt + 1);
  // The table itself is optional, so it is tested before its array is reached.
  if (m.volumeComplexes) CheckArray(r, "volumeComplexes->elementComplex", m.volumeComplexes->elementComplex, nt + 1);

  // Every vertex a live edge or triangle names must exist (the recounts index by it).
  for (int e = 0; e < m.edgeCount; ++e) {
    if (m.edgeFlags[e] & kernel::kEdgeDeleted) continue;
    for (int i = 0; i < 2; ++i) {
      const int v = m.edgeVertices[2 * e + i];
      // Messages give e + 1 because the loop runs over 0-based slots while ids start at 1. Only
      // the range is tested here; whether a named vertex is deleted is looked at for tetrahedra
      // below.
      if (v < 1 || v > m.vertexCount) Fail(r, "edge ", e + 1, " names vertex ", v, " outside 1..", m.vertexCount);
    }
  }
  for (int t = 0; t < m.triangleCount; ++t) {
    if (m.triangleFlags[t] & kernel::kTriangleDeleted) continue;
    for (int i = 0; i < 3; ++i) {
      const int v = m.triangleVertices[3 * t + i];
      if (v < 1 || v > m.vertexCount) Fail(r, "triangle ", t + 1, " names vertex ", v, " outside 1..", m.vertexCount);
    }
  }

  // Every vertex a live tetrahedron names must exist and be live.
  for (int t = 0; t < m.tetraCount; ++t) {
    const int* tv = m.tetraVertices + 4 * t;
    if (tv[0] == 0) continue;
    for (int i = 0; i < 4; ++i) {
      // A vertex entry may carry a minus sign; its magnitude is the id, so -7 names vertex 7. The
      // message for a bad range prints the entry with its sign.
      const int v = tv[i] < 0 ? -tv[i] : tv[i];
      // The range test has to come first, as the flag lookup in the other branch uses v - 1 as an
      // index.
      if (v < 1 || v > m.vertexCount) {
        Fail(r, "tetra ", t + 1, " names vertex ", tv[i], " outside 1..", m.vertexCount);
      } else if (m.vertexFlags[v - 1] & kernel::kVertexDeleted) {
        Fail(r, "tetra ", t + 1, " names deleted vertex ", v);
      }
    }
  }
}

void CheckOrientation(const kernel::Kernel& k, ValidationReport& r) {
  const MeshStore& m = k.mesh;
  for (int t = 1; t <= m.tetraCount; ++t) {
    // TetraVertices takes a 1-based id, so this loop starts at 1, unlike the slot loops in
    // CheckStorage.
    const int* tv = TetraVertices(m, t);
    if (tv[0] == 0) continue;
    const double* p[4];
    for (int i = 0; i < 4; ++i) p[i] = VertexPoint(m, (tv[i] < 0 ? -tv[i] : tv[i]));
    // The sign is decided exactly: at the kernel's scale a valid sliver can round to a
    // negative floating determinant.
    const double v6 = kernel::OrientedVolume(p[0], p[1], p[2], p[3]);
    // The exact sign decides; v6 only feeds the message and, being rounded, need not agree with
    // it. A sign of 0, a flat tetrahedron, fails as well.
    if (kernel::OrientationSign(p[0], p[1], p[2], p[3]) <= 0) Fail(r, "tetra ", t, " (", tv[0], " ", tv[1], " ", tv[2], " ", tv[3], ") is not positively oriented: 6V = ", v6);
  }
}

ValidationReport ValidateMesh(const kernel::Kernel& k) {
  ValidationReport report;
  CheckStorage(k, report);
  // From here on each check needs the earlier ones to have passed, so a report holds the findings
  // of the first failing check only.
  if (report.ok()) CheckOrientation(k, report);
  if (report.ok()) CheckGrids(k, report);
  if (report.ok()) CheckConnectivity(k, report);  // recounts need sound storage
  if (report.ok()) CheckComplexes(k, report);
  if (report.ok()) CheckMeasureCaches(k, report);
  if (report.ok()) CheckSizeRecords(k, report);
  return report;
}

}  // namespace kyt::test
