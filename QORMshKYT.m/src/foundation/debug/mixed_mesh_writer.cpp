// The mixed-element debug mesh file: the volume complexes (tetrahedra, pyramids, prisms,
// hexahedra) with the plain tetrahedra and the triangles.
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"

namespace kyt::kernel {

namespace {

struct IntListDeleter {
  void operator()(IntList* list) const noexcept { IntList::Free(list); }
};

// Complex kinds that have a Gamma element, in kind order, with their vertex counts.
constexpr int kWrittenKinds = 4;
// Indexed by complex kind, together with the vertex counts below: kind 2 is a prism with 6
// vertices. Both tables must keep the same order.
constexpr ExportKind kKindElement[kWrittenKinds] = {ExportKind::Tetrahedron, ExportKind::Pyramid, ExportKind::Prism,
                                                   ExportKind::Hexahedron};
constexpr int kKindVertexCount[kWrittenKinds] = {4, 5, 6, 8};

bool ComplexSelected(const Kernel& k, int c, int inserted, int uninserted) {
  if (KernelMesh::IsComplexDeleted(k, c)) return false;
  // Also keeps the kind below 4, which the per-kind arrays of the export rely on when they are
  // indexed with it.
  if (KernelMesh::GetComplexKind(k, c) >= kWrittenKinds) return false;  // polyhedra have no element
  // A non-zero element offset marks the complex as inserted; the offsets are stored at id - 1.
  const bool attached = k.mesh.volumeComplexes->elementOffsets[c - 1] != 0;
  return (inserted != 0 && attached) || (uninserted != 0 && !attached);
}

int PlainTetraTag(Kernel& k, int t, int kindTags, double threshold) {
  if (threshold > 0.0) {
    const double quality = KernelMesh::CachedTetraQualityFromVertices(k, t);
    const int d = k.mesh.tetraDomains != nullptr ? TetraDomain(k.mesh, t) : 0;
    if (TopoModel::IsValidTopoDomainIndex(k, d) && TopoModel::IsDomainInfinite(k, d)) return 0;
    return quality < threshold ? 5 : 7;
  }
  const int c = KernelMesh::GetTetraComplex(k, t);
  if (c == 0) return 0;
  // Reached only for a tetrahedron that belongs to a complex, which the export collects only with
  // `tetrahedraAlone`.
  return kindTags != 0 ? 1 : c;
}

// Without kindTags the tag is the complex id. When just one of the two groups is exported the tag
// tells the kind, so a pyramid (kind 1) gets 2; when both are exported it tells the group instead,
// and the kind shows only in the element type.
int ComplexTag(int c, int kind, bool attached, int inserted, int uninserted, int kindTags) {
  if (kindTags == 0) return c;
  if ((inserted != 0) != (uninserted != 0)) return kind + 1;
  return attached ? 1 : 2;
}

}  // namespace

void KernelMesh::WriteMixedMeshFile(Kernel& k, const char* fileName, int inserted, int uninserted,
                                          int tetrahedra, int kindTags, int triangles, int tetrahedraAlone,
                                          double qualityThreshold) {
  // This test must precede the dereference of volumeComplexes below.
  if (!KernelMesh::HasComplexes(k)) return;
  const MeshStore& m = k.mesh;
  const ComplexTable& table = *m.volumeComplexes;

  TarnveltExport out;
  std::unique_ptr<IntList, IntListDeleter> work(IntList::Create(10));
  if (!work) throw std::bad_alloc();

  out.SetVertices(k, false);

  std::vector<int> plainTriangles;
  if (triangles != 0) {
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (!KernelMesh::IsTriangleDeleted(k, t)) plainTriangles.push_back(t);
    }
  }
  out.SetCount(ExportKind::Triangle, static_cast<int>(plainTriangles.size()));
  for (std::size_t i = 0; i < plainTriangles.size(); ++i) {
    out.SetElementVertices(ExportKind::Triangle, static_cast<int>(i) + 1,
                           TriangleVertices(m, plainTriangles[i]));
  }

  std::vector<int> complexes;
  std::array<int, kWrittenKinds> kindCount{};
  // With `tetrahedraAlone` the list and all kind counts stay empty, so the complex loop at the end
  // does nothing and the tetrahedra of complexes are written individually instead.
  if (tetrahedraAlone == 0) {
    for (int c = 1; c <= table.count; ++c) {
      if (!ComplexSelected(k, c, inserted, uninserted)) continue;
      complexes.push_back(c);
      ++kindCount[KernelMesh::GetComplexKind(k, c)];
    }
  }
  std::vector<int> plainTetras;
  if (tetrahedra != 0) {
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      int c = 0;
      CheckLegacyError(KernelMesh::GetTetraComplexOut(k, t, &c));
      // Tetrahedra inside a complex are skipped here even if that complex was not selected, so
      // they can be missing from the file altogether.
      if (tetrahedraAlone != 0 || c == 0) plainTetras.push_back(t);
    }
  }

  // Tetrahedron complexes continue the numbering after the plain tetrahedra.
  std::array<int, kWrittenKinds> next{};
  // next[kind] holds the last file index used. With 10 plain tetrahedra and 2 tetrahedron
  // complexes the count is 12, and the pre-increment below gives the complexes indices 11 and 12.
  // The other kinds start at 1.
  next[0] = static_cast<int>(plainTetras.size());
  out.SetCount(ExportKind::Tetrahedron, next[0] + kindCount[0]);
  for (int kind = 1; kind < kWrittenKinds; ++kind) out.SetCount(kKindElement[kind], kindCount[kind]);

  for (std::size_t i = 0; i < plainTetras.size(); ++i) {
    const int t = plainTetras[i];
    out.SetElement(ExportKind::Tetrahedron, static_cast<int>(i) + 1, TetraVertices(m, t),
                   PlainTetraTag(k, t, kindTags, qualityThreshold));
  }
  // The kinds come interleaved in id order, which is why each keeps its own running index. One
  // vertex list is reused for all complexes.
  for (const int c : complexes) {
    const int kind = KernelMesh::GetComplexKind(k, c);
    CheckLegacyError(KernelMesh::GetComplexVertices(k, c, work.get()));
    // A vertex list that does not fit its kind would make the element read past it.
    if (work->count != kKindVertexCount[kind]) CheckLegacyError(-1);
    const bool attached = table.elementOffsets[c - 1] != 0;
    out.SetElement(kKindElement[kind], ++next[kind], work->data,
                   ComplexTag(c, kind, attached, inserted, uninserted, kindTags));
  }

  out.Write(fileName);
}

}  // namespace kyt::kernel
