// Appending vertex, edge, triangle and tetrahedron slots. An append reserves one slot
// and clears it in every array that exists; it never touches hashes, lists or grids
// (the creation routines register the new entity there).
#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {
namespace {

// Zeroes entry `id - 1` of a per-entity vector when the vector already reaches it.
void ClearIfReached(std::vector<int>& v, int id) {
  if (static_cast<std::size_t>(id) <= v.size()) v[id - 1] = 0;
}

// The same for a vector of `width` doubles per entity, whose empty value is NaN.
void ClearIfReached(std::vector<double>& v, int id, std::size_t width) {
  const std::size_t at = width * (static_cast<std::size_t>(id) - 1);
  if (at + width <= v.size()) std::fill_n(v.begin() + static_cast<long>(at), width, std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

void KernelMesh::RetireVertex(Kernel& k, int v) {
  MeshStore& m = k.mesh;
  if (IsVertexDeleted(k, v)) return;
  if (v == m.vertexCount) {
    --m.vertexCount;
  } else {
    VertexFlags(m, v) |= kVertexDeleted;
    ++m.deletedVertexCount;
  }
}

int KernelMesh::AppendVertex(Kernel& k, int kind) {
  if (ReserveVertices(k, 1) != 0) return 0;
  MeshStore& m = k.mesh;
  const int v = ++m.vertexCount;
  const int i = v - 1;
  VertexFlags(m, v) = static_cast<std::uint8_t>(kind & kVertexKindMask);
  ClearIfReached(k.vectors.topoVertex, v);
  ClearIfReached(k.vectors.vertexTracking, v);
  ClearIfReached(k.vectors.inputVertexNumbers, v);
  ClearIfReached(k.vectors.callerCoordinates, v, 3);
  if (m.vertexLayerTags) VertexLayerTag(m, v) = 0;
  if (m.vertexLayerOrigins) VertexLayerOrigin(m, v) = 0;
  if (m.incidentTetraCounts) IncidentTetraCount(m, v) = 0;
  const int ms = m.options.metricSize > 0 ? m.options.metricSize : 1;  // 1 before initialisation
  if (m.metric) std::memset(m.metric + static_cast<long>(ms) * i, 0, sizeof(double) * ms);
  if (m.backSizes) std::memset(m.backSizes + static_cast<long>(ms) * i, 0, sizeof(double) * ms);
  if (m.vertexSizes) VertexSize(m, v) = 0.0;
  if (m.vertexMarks) VertexMark(m, v) = 0;
  if (m.vertexTetra) VertexTetra(m, v) = 0;
  if (m.vertexEdges.heads) m.vertexEdges.heads[v] = 0;
  if (m.sizeRecords) VertexSizeRecord::Clear(VertexSizeRecordOf(m, v));
  return v;
}

int KernelMesh::AppendEdge(Kernel& k) {
  if (ReserveEdges(k, 1) != 0) return 0;
  MeshStore& m = k.mesh;
  const int e = ++m.edgeCount;
  // Bits 0x02..0x20 carry meaning; the others are unused, so the whole byte starts clear.
  EdgeFlags(m, e) = 0;
  ClearIfReached(k.vectors.topoEdge, e);
  ClearIfReached(k.vectors.edgeTracking, e);
  ClearIfReached(k.vectors.edgeAuxLabels, e);
  if (m.edgeSplitVertex) EdgeSplitVertex(m, e) = 0;
  if (m.edgeSplitUseCount) EdgeSplitUseCount(m, e) = 0;
  if (m.edgeMarks) EdgeMark(m, e) = 0;
  if (m.edgeByteMarks) EdgeByteMark(m, e) = 0;
  if (m.edgeTriangles.heads) m.edgeTriangles.heads[e] = 0;
  return e;
}

int KernelMesh::AppendTriangle(Kernel& k) {
  if (ReserveFaces(k, 1) != 0) return 0;
  MeshStore& m = k.mesh;
  const int t = ++m.triangleCount;
  TriangleFlags(m, t) = 0;
  ClearIfReached(k.vectors.topoFace, t);
  ClearIfReached(k.vectors.triangleTracking, t);
  ClearIfReached(k.vectors.triangleAuxLabels, t);
  KernelMesh::SetTriangleFlagBit(k, t, false);
  if (m.triangleLabels) TriangleLabel(m, t) = 0;
  if (m.triangleByteMarks) TriangleByteMark(m, t) = 0;
  if (m.triangleMarks) TriangleMark(m, t) = 0;
  if (m.triangleSurfaceComplex) TriangleSurfaceComplex(m, t) = 0;
  if (m.triangleSideDomains[0]) TriangleSideDomain(m, t, 0) = 0;
  if (m.triangleSideDomains[1]) TriangleSideDomain(m, t, 1) = 0;
  return t;
}

int KernelMesh::NewTetra(Kernel& k) {
  if (ReserveTetrahedra(k, 1) != 0) return 0;
  return NewReservedTetra(k);
}

int KernelMesh::NewReservedTetra(Kernel& k) {
  MeshStore& m = k.mesh;
  const int t = ++m.tetraCount;
  // The caller writes the four vertices; until then the slot reads as free.
  std::memset(TetraVertices(m, t), 0, 4 * sizeof(int));
  if (m.tetraFlags) TetraFlags(m, t) = 0;
  if (m.tetraMarks) TetraMark(m, t) = 0;
  if (m.tetraByteStamps) TetraByteStamp(m, t) = 0;
  if (m.tetraByteMarks) TetraByteMark(m, t) = 0;
  if (m.tetraDomains) TetraDomain(m, t) = 0;
  if (m.volumeComplexes && m.volumeComplexes->elementComplex) m.volumeComplexes->elementComplex[t] = 0;
  KernelMesh::InvalidateTetra(k, t);
  ClearIfReached(k.vectors.tetraTracking, t);
  ClearIfReached(k.vectors.tetraElementIndices, t);
  return t;
}

}  // namespace kyt::kernel
