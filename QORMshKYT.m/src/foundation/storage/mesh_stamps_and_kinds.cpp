// Stamps, vertex kinds, metric access and the operation-count report of the kernel mesh.
#include <cstring>

#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {
// Advances a stamp; past the limit the marks 0..count are cleared and it restarts at 0.
int KernelMesh::AdvanceStamp(int* marks, int& stamp, int count) {
  // 0 is kept for the absent array: stamps handed out start at 1, so a caller can test the result.
  if (marks == nullptr) return 0;
  // The test comes before the increment, so the largest stamp returned is the limit plus one,
  // 2,000,000,001, still below INT_MAX. The following call clears the marks and returns 1.
  if (stamp > kStampLimit) {
    std::memset(marks, 0, sizeof(int) * (static_cast<std::size_t>(count) + 1));
    stamp = 0;
  }
  return ++stamp;
}

int KernelMesh::NextTriangleStamp(Kernel& k) {
  return AdvanceStamp(k.mesh.triangleMarks, k.mesh.triangleStamp, k.mesh.triangleCount);
}

int KernelMesh::NextEdgeStamp(Kernel& k) { return AdvanceStamp(k.mesh.edgeMarks, k.mesh.edgeStamp, k.mesh.edgeCount); }

// Takes n consecutive stamps in one go and returns the first. With the stamp at 10 and n = 4 the
// caller gets 11 and may use 11 to 14, and the next stamp issued is 15.
int KernelMesh::SetTetraStamp(Kernel& k, int n) {
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr) return 0;
  // The whole block is checked in advance, so a restart cannot fall between two stamps of the same
  // block. The sum is formed as long to keep it from overflowing int.
  if (static_cast<long>(m.tetraStamp) + n > kStampLimit) {
    std::memset(m.tetraMarks, 0, sizeof(int) * (static_cast<std::size_t>(m.tetraCount) + 1));
    m.tetraStamp = 0;
  }
  const int first = m.tetraStamp + 1;
  m.tetraStamp += n;
  return first;
}

// Scans all vertex slots on every call, since no count per kind is kept here. Deleted slots are
// left out although their kind bits may still match.
int KernelMesh::CountVerticesOfKind(const Kernel& k, int kind) {
  const MeshStore& m = k.mesh;
  int n = 0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    const std::uint8_t f = VertexFlags(m, v);
    if (!(f & kVertexDeleted) && (f & kVertexKindMask) == kind) ++n;
  }
  return n;
}

void KernelMesh::RelabelKind7Vertices(Kernel& k, int kind) {
  MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    std::uint8_t& f = VertexFlags(m, v);
    if (!(f & kVertexDeleted) && (f & kVertexKindMask) == kKindProvisional) {
      // The new kind is masked as well, so a value too large for the field cannot spill into the
      // deleted bit or other flags.
      f = static_cast<std::uint8_t>((f & ~kVertexKindMask) | (kind & kVertexKindMask));
    }
  }
}

int KernelMesh::ConvertKind1VerticesToKind2(Kernel& k) {
  MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    std::uint8_t& f = VertexFlags(m, v);
    // There is no test for the deleted bit, unlike in RelabelKind7Vertices: retired slots of this
    // kind are converted too and stay deleted.
    if ((f & kVertexKindMask) == kKindArmorOutside) {
      f = static_cast<std::uint8_t>((f & ~kVertexKindMask) | kKindAuxiliary);
    }
  }
  return 0;
}

int KernelMesh::GetVertexMetricTensor(Kernel& k, int v, double** out) {
  MeshStore& m = k.mesh;
  double* tensor = VertexMetric(m, v);
  // The refresh happens on each call, so while records exist a tensor changed through *out is
  // overwritten by the next read. A lasting change has to go into the record.
  if (m.sizeRecords != nullptr) VertexSizeRecord::GetMetric(VertexSizeRecordOf(m, v), tensor);
  *out = tensor;
  return 0;
}

int KernelMesh::GetVertexSizeRecord(Kernel& k, int v, VertexSizeRecord** out) {
  // The pointer handed out leads into the sizeRecords array, so it must not be kept across a
  // vertex growth or SyncMetricFromSizeRecords.
  if (out == nullptr || k.mesh.sizeRecords == nullptr || v < 1 || v > k.mesh.vertexCount) return kFailed;
  *out = VertexSizeRecordOf(k.mesh, v);
  return 0;
}

int KernelMesh::UpdateBackSizes(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.metric == nullptr || m.backSizes == nullptr) return kFailed;
  const int ms = m.options.metricSize > 0 ? m.options.metricSize : 1;
  int updated = 0;
  // Here v is a zero-based position, which suits the raw offsets ms * v. The flag accessor takes
  // ids from 1, hence v + 1.
  for (int v = 0; v < m.vertexCount; ++v) {
    // A locked vertex keeps its earlier back size and is missing from the updated total in the
    // log.
    if (VertexFlags(m, v + 1) & kVertexSizeLocked) continue;
    std::memcpy(m.backSizes + static_cast<long>(ms) * v, m.metric + static_cast<long>(ms) * v, sizeof(double) * ms);
    ++updated;
  }
  LogLine(k, 1, updated, " / ", m.vertexCount, " vertices updated in backSizes");
  return 0;
}

void KernelMesh::PrintOperationCounts(Kernel& k, int level) {
  const OperationCounters& c = k.mesh.counters;
  LogLine(k, level, "elementary operations counts :");
  struct Row {
    const char* label;
    int done, tried;
  };
  // Each row pairs a success counter with its attempt counter, printed as done / tried. A new
  // operation needs only another row.
  const Row rows[] = {
      {"  shell build : ", c.shellBuildDone, c.shellBuildTried},
      {"  shell swapped : ", c.shellSwapDone, c.shellSwapTried},
      {"  tetra face swapped : ", c.faceSwapDone, c.faceSwapTried},
      {"  cavity build : ", c.cavityBuildDone, c.cavityBuildTried},
      {"  cavity starred : ", c.cavityStarDone, c.cavityStarTried},
      {"  ball build : ", c.ballBuildDone, c.ballBuildTried},
      {"  ball optimized : ", c.ballOptimizeDone, c.ballOptimizeTried},
      {"  ball moved : ", c.ballMoveDone, c.ballMoveTried},
      {"  ball collapsed : ", c.ballCollapseDone, c.ballCollapseTried},
  };
  for (const Row& r : rows) LogLine(k, level, r.label, r.done, " / ", r.tried);
}

}  // namespace kyt::kernel
