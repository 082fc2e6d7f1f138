// Compaction of the element tables of the volume and surface complexes: the live
// elements move down stably and the back-links of their attached tetrahedra (triangles)
// follow. The vertex and id storages keep their layout (only offsets move with an element).
#include "foundation/complexes/complex_layout.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/compression/compression_support.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {
namespace {

int CompactTable(Kernel& k, bool surface, double threshold) {
  MeshStore& m = k.mesh;
  ComplexTable* t = surface ? m.surfaceComplexes : m.volumeComplexes;
  if (t == nullptr) return 0;
  const int deleted = t->deletedCount, count = t->count;
  if (deleted < 1 || count < 1 || threshold > static_cast<double>(deleted) / count) return 0;
  const int entities = surface ? m.triangleCount : m.tetraCount;
  int kept = 0;
  for (int c = 1; c <= count; ++c) {
    if (t->kinds[c - 1] & kComplexDeleted) continue;
    if (++kept == c) continue;
    t->kinds[kept - 1] = t->kinds[c - 1];
    t->references[kept - 1] = t->references[c - 1];
    t->vertexOffsets[kept - 1] = t->vertexOffsets[c - 1];
    t->elementOffsets[kept - 1] = t->elementOffsets[c - 1];
    const complexes::IdSpan attached = complexes::AttachedSpan(*t, kept);
    for (int i = 0; i < attached.count; ++i) {
      const int e = attached.first[i];
      if (e < 1 || e > entities || (surface && m.triangleSurfaceComplex == nullptr)) continue;
      int& link = surface ? TriangleSurfaceComplex(m, e) : t->elementComplex[e];
      if (link == c) link = kept;
    }
  }
  t->count = kept;
  t->deletedCount = 0;
  compression::LogResult(k, "  compressed ", count - kept, surface ? " surface_complex" : " complex");
  return 0;
}

}  // namespace

int KernelMesh::CompactComplexTable(Kernel& k, double threshold) { return CompactTable(k, false, threshold); }
int KernelMesh::CompactSurfaceComplexTable(Kernel& k, double threshold) {
  return CompactTable(k, true, threshold);
}
int KernelMesh::CompactComplexes(Kernel& k) { return CompactComplexTable(k, 0.0); }
int KernelMesh::CompactSurfaceComplexes(Kernel& k) { return CompactSurfaceComplexTable(k, 0.0); }

}  // namespace kyt::kernel
