// Appending vertex, edge, triangle and tetrahedron slots. An append reserves one slot
// and clears it in every array that exists; it never touches hashes, lists or grids
// (the creation routines register the new entity there).
#include <cstring>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {
namespace {

// Zeroes entry `id - 1` of a per-entity vector when the vector already reaches it.
void ClearIfReached(std::vector<int>& v, int id) {
  if (static_cast<std::size_t>(id) <= v.size()) v[id - 1] = 0;
}

}  // namespace

void KernelMesh::InvalidateTetraCaches(Kernel& k, int t) {
  MeshStore& m = k.mesh;
  const int i = t - 1;
  if (m.tetraVolumes) m.tetraVolumes[i] = kVolumeNotComputed;
  if (m.tetraQualities) m.tetraQualities[i] = kQualityNotComputed;
  if (m.circumradii2) m.circumradii2[i] = kRadiusNotComputed;
  if (m.circumcentres) m.circumcentres[3 * i] = m.circumcentres[3 * i + 1] = m.circumcentres[3 * i + 2] = 0.0;
}

void KernelMesh::InvalidateTetra(Kernel& k, int t) {
  InvalidateTetraCaches(k, t);
  MeshStore& m = k.mesh;
  if (m.tetraFaceTriangles) {
    int* f = m.tetraFaceTriangles + 4L * (t - 1);
    f[0] = f[1] = f[2] = f[3] = -1;
  }
}

void KernelMesh::RetireVertex(Kernel& k, int v) {
  MeshStore& m = k.mesh;
  if (IsVertexDeleted(k, v)) return;
  if (v == m.vertexCount) {
    --m.vertexCount;
  } else {
    m.vertexFlags[v - 1] |= kVertexDeleted;
    ++m.deletedVertexCount;
  }
}

int KernelMesh::AppendVertex(Kernel& k, int kind) {
  if (ReserveVertices(k, 1) != 0) return 0;
  MeshStore& m = k.mesh;
  const int v = ++m.vertexCount;
  const int i = v - 1;
  m.vertexFlags[i] = static_cast<std::uint8_t>(kind & kVertexKindMask);
  ClearIfReached(k.vectors.topoVertex, v);
  ClearIfReached(k.vectors.vertexTracking, v);
  if (m.vertexLayerTags) m.vertexLayerTags[i] = 0;
  if (m.vertexLayerOrigins) m.vertexLayerOrigins[i] = 0;
  if (m.incidentTetraCounts) m.incidentTetraCounts[i] = 0;
  const int ms = m.options.metricSize > 0 ? m.options.metricSize : 1;  // 1 before initialisation
  if (m.metric) std::memset(m.metric + static_cast<long>(ms) * i, 0, sizeof(double) * ms);
  if (m.backSizes) std::memset(m.backSizes + static_cast<long>(ms) * i, 0, sizeof(double) * ms);
  if (m.vertexSizes) m.vertexSizes[i] = 0.0;
  if (m.vertexMarks) m.vertexMarks[v] = 0;
  if (m.vertexTetra) m.vertexTetra[i] = 0;
  if (m.vertexEdges.heads) m.vertexEdges.heads[v] = 0;
  if (m.sizeRecords) VertexSizeRecord::Clear(&m.sizeRecords[i]);
  return v;
}

int KernelMesh::AppendEdge(Kernel& k) {
  if (ReserveEdges(k, 1) != 0) return 0;
  MeshStore& m = k.mesh;
  const int e = ++m.edgeCount;
  const int i = e - 1;
  // Bits 0x02..0x20 carry meaning; the others are unused, so the whole byte starts clear.
  m.edgeFlags[i] = 0;
  ClearIfReached(k.vectors.topoEdge, e);
  ClearIfReached(k.vectors.edgeTracking, e);
  ClearIfReached(k.vectors.edgeAuxLabels, e);
  if (m.edgeSplitVertex) m.edgeSplitVertex[i] = 0;
  if (m.edgeSplitUseCount) m.edgeSplitUseCount[i] = 0;
  if (m.edgeMarks) m.edgeMarks[e] = 0;
  if (m.edgeByteMarks) m.edgeByteMarks[e] = 0;
  if (m.edgeTriangles.heads) m.edgeTriangles.heads[e] = 0;
  return e;
}

int KernelMesh::AppendTriangle(Kernel& k) {
  if (ReserveFaces(k, 1) != 0) return 0;
  MeshStore& m = k.mesh;
  const int t = ++m.triangleCount;
  const int i = t - 1;
  m.triangleFlags[i] = 0;
  ClearIfReached(k.vectors.topoFace, t);
  ClearIfReached(k.vectors.triangleTracking, t);
  ClearIfReached(k.vectors.triangleAuxLabels, t);
  KernelMesh::SetTriangleFlagBit(k, t, false);
  if (m.triangleLabels) m.triangleLabels[i] = 0;
  if (m.triangleByteMarks) m.triangleByteMarks[t] = 0;
  if (m.triangleMarks) m.triangleMarks[t] = 0;
  if (m.triangleSurfaceComplex) m.triangleSurfaceComplex[i] = 0;
  if (m.triangleSideDomains[0]) m.triangleSideDomains[0][i] = 0;
  if (m.triangleSideDomains[1]) m.triangleSideDomains[1][i] = 0;
  return t;
}

int KernelMesh::NewTetra(Kernel& k) {
  if (ReserveTetrahedra(k, 1) != 0) return 0;
  return NewReservedTetra(k);
}

int KernelMesh::NewReservedTetra(Kernel& k) {
  MeshStore& m = k.mesh;
  const int t = ++m.tetraCount;
  const int i = t - 1;
  // The caller writes the four vertices; until then the slot reads as free.
  std::memset(m.tetraVertices + 4L * i, 0, 4 * sizeof(int));
  if (m.tetraFlags) m.tetraFlags[i] = 0;
  if (m.tetraMarks) m.tetraMarks[t] = 0;
  if (m.tetraByteStamps) m.tetraByteStamps[t] = 0;
  if (m.tetraByteMarks) m.tetraByteMarks[t] = 0;
  if (m.tetraDomains) m.tetraDomains[i] = 0;
  if (m.volumeComplexes && m.volumeComplexes->elementComplex) m.volumeComplexes->elementComplex[t] = 0;
  KernelMesh::InvalidateTetra(k, t);
  ClearIfReached(k.vectors.tetraTracking, t);
  ClearIfReached(k.vectors.tetraElementIndices, t);
  return t;
}

}  // namespace kyt::kernel
