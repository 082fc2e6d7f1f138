// Optional per-entity arrays: each is null until a step requests it. A request does
// nothing (beyond advancing a stamp where stated) when the array exists.
#include <cstring>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {
namespace {

// A by-id int mark array with its stamp: allocated with entries 0..count zeroed and the
// stamp reset; then the stamp advances on every call, present or not. Past the stamp
// limit the marks are cleared and the stamp restarts, as with the stamp calls (edge and
// triangle stamps advance only here).
int RequestMarks(int*& marks, int& stamp, int count, int capacity) {
  if (marks == nullptr) {
    // One element beyond the capacity, as marks are indexed by id and ids start at 1.
    marks = Allocator::Alloc<int>(static_cast<std::size_t>(capacity) + 1);
    if (marks == nullptr) return kNoMemory;
    std::memset(marks, 0, sizeof(int) * (static_cast<std::size_t>(count) + 1));
    stamp = 0;
  } else if (stamp > kStampLimit) {
    // Without the clearing, marks left from the earlier round could equal a restarted stamp and
    // make entities look visited.
    std::memset(marks, 0, sizeof(int) * (static_cast<std::size_t>(count) + 1));
    stamp = 0;
  }
  // The increment also follows a fresh allocation, so the first stamp is 1 and differs from the
  // zeroed entries: nothing counts as marked at the start.
  ++stamp;
  return 0;
}

// The byte twin: the counter wraps with the byte.
int RequestByteMarks(std::uint8_t*& marks, std::uint8_t& counter, int count, int capacity) {
  if (marks == nullptr) {
    marks = Allocator::Alloc<std::uint8_t>(static_cast<std::size_t>(capacity) + 1);
    if (marks == nullptr) return kNoMemory;
    // The element size is one byte, so the entry count is also the byte count.
    std::memset(marks, 0, static_cast<std::size_t>(count) + 1);
    counter = 0;
  }
  ++counter;
  return 0;
}

// A plain per-entity array allocated at capacity with the live entries zeroed.
template <class T>
int RequestZeroed(T*& array, int count, int capacity, int width = 1) {
  // An existing array keeps its contents. A caller that needs zeros again has to free it before
  // the request.
  if (array != nullptr) return 0;
  // With capacity 0 one element is still requested, so that a null result can only mean lack of
  // memory and not an empty array.
  array = Allocator::Alloc<T>(static_cast<std::size_t>(capacity) * width + (capacity == 0 ? 1 : 0));
  if (array == nullptr) return kNoMemory;
  std::memset(array, 0, sizeof(T) * static_cast<std::size_t>(count) * width);
  return 0;
}

// A plain per-entity array of doubles set to `value` on every live entry, every call.
int ResetCache(double*& array, int count, int capacity, double value) {
  if (array == nullptr) {
    array = Allocator::Alloc<double>(static_cast<std::size_t>(capacity) + 1);
    if (array == nullptr) return kNoMemory;
  }
  // Runs on a fresh and an existing array alike, which is what discards values cached earlier.
  // Index i belongs to entity i + 1, and entries past the count are left alone.
  for (int i = 0; i < count; ++i) array[i] = value;
  return 0;
}

}  // namespace

// Besides making the array, each call opens a new marking round, because RequestMarks advances the
// stamp even when the array exists. A second call in the middle of a traversal would therefore
// make the marks set so far stale.
int KernelMesh::RequestVertexMarks(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestMarks(m.vertexMarks, m.vertexStamp, m.vertexCount, m.vertexCapacity);
}
int KernelMesh::RequestEdgeMarks(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestMarks(m.edgeMarks, m.edgeStamp, m.edgeCount, m.edgeCapacity);
}
// The stamp keeps its value here. A later request that has to allocate resets it together with the
// new array.
void KernelMesh::FreeEdgeMarks(Kernel& k) { Allocator::Release(k.mesh.edgeMarks); }
int KernelMesh::RequestFaceMarks(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestMarks(m.triangleMarks, m.triangleStamp, m.triangleCount, m.triangleCapacity);
}
void KernelMesh::FreeFaceMarks(Kernel& k) { Allocator::Release(k.mesh.triangleMarks); }
int KernelMesh::RequestTetraMarks(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestMarks(m.tetraMarks, m.tetraStamp, m.tetraCount, m.tetraCapacity);
}

// The byte counter is separate from the int stamp of RequestEdgeMarks, so the two kinds of edge
// marking can be in use together without disturbing each other.
int KernelMesh::RequestEdgeByteMarks(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestByteMarks(m.edgeByteMarks, m.edgeByteMark, m.edgeCount, m.edgeCapacity);
}
void KernelMesh::FreeEdgeByteMarks(Kernel& k) { Allocator::Release(k.mesh.edgeByteMarks); }
int KernelMesh::RequestFaceByteMarks(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestByteMarks(m.triangleByteMarks, m.triangleByteMark, m.triangleCount, m.triangleCapacity);
}
void KernelMesh::FreeFaceByteMarks(Kernel& k) { Allocator::Release(k.mesh.triangleByteMarks); }
int KernelMesh::RequestTetraByteMarks(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestByteMarks(m.tetraByteMarks, m.tetraByteMark, m.tetraCount, m.tetraCapacity);
}
void KernelMesh::FreeTetraByteMarks(Kernel& k) { Allocator::Release(k.mesh.tetraByteMarks); }
// Tetrahedra have two byte arrays, each with its own counter, so a round on the stamps leaves a
// round on the byte marks valid.
int KernelMesh::RequestTetraByteStamps(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestByteMarks(m.tetraByteStamps, m.tetraByteStamp, m.tetraCount, m.tetraCapacity);
}
void KernelMesh::FreeTetraByteStamps(Kernel& k) { Allocator::Release(k.mesh.tetraByteStamps); }

// The two tables are made together. If the second cannot be allocated the first stays, and a
// repeated request keeps it and tries only the missing one.
int KernelMesh::RequestEdgeSplitTables(Kernel& k) {
  MeshStore& m = k.mesh;
  KYT_CHECK(RequestZeroed(m.edgeSplitVertex, m.edgeCount, m.edgeCapacity));
  return RequestZeroed(m.edgeSplitUseCount, m.edgeCount, m.edgeCapacity);
}
void KernelMesh::FreeEdgeSplitTables(Kernel& k) {
  Allocator::Release(k.mesh.edgeSplitVertex);
  Allocator::Release(k.mesh.edgeSplitUseCount);
}

int KernelMesh::RequestTriangleLabels(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestZeroed(m.triangleLabels, m.triangleCount, m.triangleCapacity);
}
void KernelMesh::FreeTriangleLabels(Kernel& k) { Allocator::Release(k.mesh.triangleLabels); }

int KernelMesh::RequestTetraFlags(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestZeroed(m.tetraFlags, m.tetraCount, m.tetraCapacity);
}

int KernelMesh::RequestTetraFaceCache(Kernel& k) {
  MeshStore& m = k.mesh;
  // Cleared before the early return, so even an existing array is reported as not ready after a
  // request. The entries are not filled here.
  m.faceCacheReady = 0;
  if (m.tetraFaceTriangles != nullptr) return 0;
  // Four entries per tetrahedron, one for each face, plus a spare group of four.
  m.tetraFaceTriangles = Allocator::Alloc<int>(4 * (static_cast<std::size_t>(m.tetraCapacity) + 1));
  return m.tetraFaceTriangles ? kOk : kNoMemory;
}
void KernelMesh::FreeTetraFaceCache(Kernel& k) { Allocator::Release(k.mesh.tetraFaceTriangles); }

// Unlike the Request calls, this one throws away every cached volume. The value written is the
// same marker that InvalidateTetraCaches sets for a single tetrahedron.
int KernelMesh::ResetTetraVolumeCache(Kernel& k) {
  MeshStore& m = k.mesh;
  return ResetCache(m.tetraVolumes, m.tetraCount, m.tetraCapacity, kVolumeNotComputed);
}
void KernelMesh::FreeTetraVolumeCache(Kernel& k) { Allocator::Release(k.mesh.tetraVolumes); }
int KernelMesh::ResetTetraQualityCache(Kernel& k) {
  MeshStore& m = k.mesh;
  return ResetCache(m.tetraQualities, m.tetraCount, m.tetraCapacity, kQualityNotComputed);
}
void KernelMesh::FreeTetraQualityCache(Kernel& k) { Allocator::Release(k.mesh.tetraQualities); }

// Fills the cache at once rather than on demand: each call recomputes the sphere of every
// tetrahedron in use, even when the arrays exist already.
int KernelMesh::BuildTetraCircumsphereCache(Kernel& k) {
  MeshStore& m = k.mesh;
  const std::size_t cap = static_cast<std::size_t>(m.tetraCapacity) + 1;
  if (m.circumcentres == nullptr) {
    m.circumcentres = Allocator::AllocZeroed<double>(3 * cap);
    if (m.circumcentres == nullptr) return kNoMemory;
  }
  // Tested apart from the centres, so a call that follows a failure here allocates only the radii.
  if (m.circumradii2 == nullptr) {
    m.circumradii2 = Allocator::AllocZeroed<double>(cap);
    if (m.circumradii2 == nullptr) return kNoMemory;
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    // A slot whose first vertex id is 0 has no geometry to work from. It is skipped and keeps what
    // it held, which is zero in arrays just allocated.
    if (tv[0] == 0) continue;
    KernelMesh::TetraCircumsphere(k, tv, TetraCircumcentre(m, t), &TetraCircumradius2(m, t));
  }
  return 0;
}
void KernelMesh::FreeTetraCircumsphereCache(Kernel& k) {
  Allocator::Release(k.mesh.circumcentres);
  Allocator::Release(k.mesh.circumradii2);
}

int KernelMesh::RequestVertexSizes(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestZeroed(m.vertexSizes, m.vertexCount, m.vertexCapacity);
}
void KernelMesh::FreeVertexSizes(Kernel& k) { Allocator::Release(k.mesh.vertexSizes); }
int KernelMesh::RequestVertexLayerTags(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestZeroed(m.vertexLayerTags, m.vertexCount, m.vertexCapacity);
}
int KernelMesh::RequestVertexLayerOrigins(Kernel& k) {
  MeshStore& m = k.mesh;
  return RequestZeroed(m.vertexLayerOrigins, m.vertexCount, m.vertexCapacity);
}

// An existing metric is left as it is, and a new one is zeroed over the full capacity rather than
// only up to the vertex count.
int KernelMesh::RequestVertexMetric(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.metric != nullptr) return 0;
  // ReallocVertices, RequestMetricCopy and UpdateBackSizes use the same width rule. They must
  // agree, since each steps through the array by this width.
  const int ms = m.options.metricSize > 0 ? m.options.metricSize : 1;
  // For a capacity of 1000 and metric size 6 this asks for 6001 doubles. The extra one keeps the
  // request above zero when the capacity is 0.
  m.metric = Allocator::AllocZeroed<double>(static_cast<std::size_t>(m.vertexCapacity) * ms + 1);
  return m.metric ? kOk : kNoMemory;
}

int KernelMesh::RequestMetricCopy(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.metric == nullptr) return kFailed;
  // An existing copy is not refreshed. UpdateBackSizes is the call that brings it in line with the
  // metric.
  if (m.backSizes != nullptr) return 0;
  const std::size_t n = static_cast<std::size_t>(m.vertexCapacity) * (m.options.metricSize > 0 ? m.options.metricSize : 1);
  m.backSizes = Allocator::Alloc<double>(n + 1);
  if (m.backSizes == nullptr) return kNoMemory;
  // Copies up to the capacity, not just the live vertices. This relies on the metric being at
  // least that long, which RequestVertexMetric and ReallocVertices both provide.
  std::memcpy(m.backSizes, m.metric, sizeof(double) * n);
  return 0;
}

int KernelMesh::RequestEnrichedMetric(Kernel& k) {
  MeshStore& m = k.mesh;
  LogLine(k, 1, "Requesting enriched metric");
  // Returns 0 also when the metric is not a tensor, so success does not prove that the records
  // exist. Callers have to test the pointer, as GetVertexMetricTensor does.
  if (m.options.metricSize != 6 || m.sizeRecords != nullptr) return 0;
  m.sizeRecords = Allocator::AllocZeroed<VertexSizeRecord>(static_cast<std::size_t>(m.vertexCapacity) + 1);
  if (m.sizeRecords == nullptr) return kNoMemory;
  // Without a metric the records simply stay zeroed. Otherwise each live vertex starts from its
  // current tensor, so switching to records does not lose the sizes already set.
  if (m.metric != nullptr) {
    for (int v = 1; v <= m.vertexCount; ++v) {
      VertexSizeRecord::Clear(VertexSizeRecordOf(m, v));
      VertexSizeRecord::SetMetric(VertexSizeRecordOf(m, v), VertexMetric(m, v));
    }
  }
  return 0;
}

int KernelMesh::SyncMetricFromSizeRecords(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.options.metricSize != 6 || m.sizeRecords == nullptr) return 0;
  if (m.metric != nullptr) {
    // The tensors must be written back before the release below, because while records exist they
    // are the source from which the metric is refreshed.
    for (int v = 1; v <= m.vertexCount; ++v) VertexSizeRecord::GetMetric(VertexSizeRecordOf(m, v), VertexMetric(m, v));
  }
  // The records go even when there is no metric to receive them. From then on
  // GetVertexMetricTensor hands out the stored tensor as it stands.
  Allocator::Release(m.sizeRecords);
  return 0;
}

// Only the three stamp values are reset. No mark array is touched.
void KernelMesh::ResetByteStamps(Kernel& k) {
  k.mesh.insideStamp = k.mesh.outsideStamp = k.mesh.middleStamp = 0;
}

}  // namespace kyt::kernel
