// Copies of one entity slot into another, over every per-entity array and vector of its
// kind that exists. Plain arrays hold entity i at index i - 1, by-id arrays (marks, list
// heads, back-links) at index i.
#include <algorithm>
#include <cstring>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/compression/compression_support.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {
namespace {

using compression::MoveVectorEntry;

template <class T>
void CopyRun(T* array, int width, int a, int b) {
  if (array != nullptr) std::copy_n(array + static_cast<long>(width) * (a - 1), width, array + static_cast<long>(width) * (b - 1));
}

template <class T>
void CopyById(T* array, int a, int b) {
  if (array != nullptr) array[b] = array[a];
}

// Slot t to map[t] for every kept slot, in increasing order (map[t] <= t, so a slot is
// read before it is written).
template <class T>
void CompactRun(T* array, int width, const int* map, int count) {
  if (array == nullptr) return;
  const long w = width;
  for (int t = 1; t <= count; ++t) {
    const int n = map[t];
    if (n != 0 && n != t) std::copy_n(array + w * (t - 1), w, array + w * (n - 1));
  }
}

template <class T>
void CompactById(T* array, const int* map, int count) {
  if (array == nullptr) return;
  for (int t = 1; t <= count; ++t) {
    const int n = map[t];
    if (n != 0 && n != t) array[n] = array[t];
  }
}

void CompactVector(std::vector<int>& v, const int* map, int count) {
  for (int t = 1; t <= count; ++t) {
    const int n = map[t];
    if (n != 0 && n != t) MoveVectorEntry(v, t, n);
  }
}

}  // namespace

void KernelMesh::MoveEdgeSlot(Kernel& k, int a, int b) {
  MeshStore& m = k.mesh;
  CopyRun(m.edgeVertices, 2, a, b);
  CopyRun(m.edgeSplitVertex, 1, a, b);
  CopyRun(m.edgeSplitUseCount, 1, a, b);
  CopyRun(m.edgeFlags, 1, a, b);
  CopyById(m.edgeMarks, a, b);
  CopyById(m.edgeByteMarks, a, b);
  CopyById(m.edgeTriangles.heads, a, b);
  MoveVectorEntry(k.vectors.topoEdge, a, b);
  MoveVectorEntry(k.vectors.edgeAuxLabels, a, b);
  MoveVectorEntry(k.vectors.edgeTracking, a, b);
}

void KernelMesh::MoveTriangleSlot(Kernel& k, int a, int b) {
  MeshStore& m = k.mesh;
  CopyRun(m.triangleVertices, 3, a, b);
  CopyRun(m.triangleLabels, 1, a, b);
  CopyRun(m.triangleFlags, 1, a, b);
  CopyById(m.triangleMarks, a, b);
  CopyById(m.triangleByteMarks, a, b);
  CopyRun(m.triangleSurfaceComplex, 1, a, b);
  CopyRun(m.triangleSideDomains[0], 1, a, b);
  CopyRun(m.triangleSideDomains[1], 1, a, b);
  MoveVectorEntry(k.vectors.topoFace, a, b);
  MoveVectorEntry(k.vectors.triangleAuxLabels, a, b);
  KernelMesh::SetTriangleFlagBit(k, b, KernelMesh::GetTriangleFlagBit(k, a));
  MoveVectorEntry(k.vectors.triangleTracking, a, b);
}

void KernelMesh::CompactTetraSlots(Kernel& k, const int* map, int count) {
  MeshStore& m = k.mesh;
  CompactRun(m.tetraVertices, 4, map, count);
  CompactRun(m.tetraFlags, 1, map, count);
  CompactRun(m.tetraDomains, 1, map, count);
  CompactRun(m.tetraFaceTriangles, 4, map, count);
  CompactRun(m.circumcentres, 3, map, count);
  CompactRun(m.circumradii2, 1, map, count);
  CompactById(m.tetraMarks, map, count);
  CompactById(m.tetraByteStamps, map, count);
  CompactById(m.tetraByteMarks, map, count);
  if (m.volumeComplexes != nullptr) CompactById(m.volumeComplexes->elementComplex, map, count);
  CompactRun(m.tetraVolumes, 1, map, count);
  CompactRun(m.tetraQualities, 1, map, count);
  // The caller's handle of a tetrahedron (its tracking id) and its element index belong
  // to the tetrahedron, not to the slot.
  CompactVector(k.vectors.tetraTracking, map, count);
  CompactVector(k.vectors.tetraElementIndices, map, count);
  if (m.tetraNeighbours != nullptr) {
    CompactRun(m.tetraNeighbours, 4, map, count);
    int kept = 0;
    for (int t = 1; t <= count; ++t) kept = map[t] != 0 ? map[t] : kept;
    for (int t = 1; t <= kept; ++t) {
      int* row = TetraNeighbours(m, t);
      for (int f = 0; f < 4; ++f) {
        if (row[f] >= 1) row[f] = row[f] <= count ? map[row[f]] : 0;
      }
    }
  }
}

void KernelMesh::CopyVertexSlot(Kernel& k, int a, int b) {
  MeshStore& m = k.mesh;
  const int ms = m.options.metricSize > 0 ? m.options.metricSize : 1;  // 1 before initialisation
  CopyRun(m.coordinates, 3, a, b);
  CopyRun(m.vertexSizes, 1, a, b);
  CopyRun(m.metric, ms, a, b);
  CopyRun(m.backSizes, ms, a, b);
  if (m.sizeRecords != nullptr) std::memcpy(VertexSizeRecordOf(m, b), VertexSizeRecordOf(m, a), sizeof(VertexSizeRecord));
  CopyRun(m.vertexTetra, 1, a, b);
  CopyById(m.vertexMarks, a, b);
  CopyRun(m.vertexFlags, 1, a, b);
  CopyRun(m.vertexLayerTags, 1, a, b);
  CopyRun(m.vertexLayerOrigins, 1, a, b);
  CopyById(m.vertexEdges.heads, a, b);
  CopyRun(m.incidentTetraCounts, 1, a, b);
  MoveVectorEntry(k.vectors.topoVertex, a, b);
  MoveVectorEntry(k.vectors.vertexTracking, a, b);
  MoveVectorEntry(k.vectors.inputVertexNumbers, a, b);
  MoveVectorEntry(k.vectors.callerCoordinates, 3, a, b);
}

}  // namespace kyt::kernel
