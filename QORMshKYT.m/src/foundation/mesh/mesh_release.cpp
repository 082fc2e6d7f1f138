/*
 * Tears down the storage of a kernel mesh with small helpers that each skip a null pointer and
 * null the one they free. An array that was never requested therefore costs nothing, and one
 * already released is not freed again by a later call. FreeAll runs the grid hook and the multimap
 * release first, while the entity arrays are still in place, then works through the store kind by
 * kind.
 */
#include "foundation/mesh/mesh_release.hpp"

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_hooks.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"

namespace kyt::kernel {

namespace {

// Takes the pointer by reference so that the store's own field becomes null, which is how other
// routines see that an optional array is absent.
template <class T>
void Release(T*& array) {
  if (array != nullptr) {
    Allocator::Free(array);
    array = nullptr;
  }
}

// The bookkeeping goes with the arrays: a freeHead left non-zero would name an entry in freed
// storage.
void ReleaseOwnerLists(OwnerLists& lists) {
  Release(lists.heads);
  Release(lists.values);
  Release(lists.next);
  lists.used = 0;
  lists.capacity = 0;
  lists.freeHead = 0;
}

// The inner arrays go first because their pointers live in the table itself.
void ReleaseComplexTable(ComplexTable*& table) {
  if (table == nullptr) return;
  Release(table->kinds);
  Release(table->references);
  Release(table->vertexOffsets);
  Release(table->vertexStorage);
  Release(table->elementOffsets);
  Release(table->elementStorage);
  Release(table->elementComplex);
  Allocator::Free(table);
  table = nullptr;
}

template <class Table>
void ReleaseKeyTable(Table*& table) {
  if (table != nullptr) {
    Table::Free(table);
    table = nullptr;
  }
}

}  // namespace

void MeshReleaseOps::FreeOwnerListArrays(Kernel& k) {
  ReleaseOwnerLists(k.mesh.vertexEdges);
  ReleaseOwnerLists(k.mesh.edgeTriangles);
}

// With 500 vertices in use, vertexCount still reads 500 afterwards while coordinates is null, so a
// count alone does not show that storage exists.
void MeshReleaseOps::FreeAll(Kernel& k) {
  KernelMesh& m = k.mesh;

  // Grids and multimaps belong to their own concerns, which know their inner layout.
  if (KernelHooks::freeMeshGrids) KernelHooks::freeMeshGrids(k);
  KernelMesh::FreeMultiMaps(k);

  // Vertices.
  Release(m.coordinates);
  Release(m.metric);
  Release(m.backSizes);
  Release(m.vertexSizes);
  Release(m.vertexLayerTags);
  Release(m.vertexLayerOrigins);
  Release(m.vertexFlags);
  Release(m.sizeRecords);
  Release(m.incidentTetraCounts);

  // Edges.
  Release(m.edgeVertices);
  Release(m.edgeSplitVertex);
  Release(m.edgeSplitUseCount);
  Release(m.edgeFlags);

  // Triangles.
  Release(m.triangleVertices);
  Release(m.triangleLabels);
  Release(m.triangleFlags);
  Release(m.triangleSideDomains[0]);
  Release(m.triangleSideDomains[1]);
  Release(m.triangleSurfaceComplex);

  // Tetrahedra and their caches.
  Release(m.tetraVertices);
  Release(m.tetraDomains);
  Release(m.tetraNeighbours);
  Release(m.tetraFaceTriangles);
  Release(m.vertexTetra);
  Release(m.tetraFlags);
  Release(m.circumcentres);
  Release(m.circumradii2);
  Release(m.tetraVolumes);
  Release(m.tetraQualities);

  ReleaseComplexTable(m.surfaceComplexes);
  ReleaseComplexTable(m.volumeComplexes);

  // Unlike the entity counts, the hash sizes are reset, since a size of 0 means the hash is not
  // built.
  Release(m.edgeHash.heads);
  Release(m.edgeHash.next);
  m.edgeHash.size = 0;
  Release(m.triangleHash.heads);
  Release(m.triangleHash.next);
  m.triangleHash.size = 0;
  ReleaseOwnerLists(m.vertexEdges);
  ReleaseOwnerLists(m.edgeTriangles);

  ReleaseKeyTable(m.triangleKeys);
  ReleaseKeyTable(m.edgeKeys);

  // Marks and stamps.
  Release(m.vertexMarks);
  Release(m.edgeMarks);
  Release(m.triangleMarks);
  Release(m.tetraMarks);
  Release(m.tetraByteStamps);
  Release(m.tetraByteMarks);
  Release(m.triangleByteMarks);
  Release(m.edgeByteMarks);

  if (m.scratchList != nullptr) {
    IntList::Free(m.scratchList);
    m.scratchList = nullptr;
  }
  ReleaseKeyTable(m.workSets.triangles);
  ReleaseKeyTable(m.workSets.edges);
  ReleaseKeyTable(m.workSets.vertices);
}

}  // namespace kyt::kernel
