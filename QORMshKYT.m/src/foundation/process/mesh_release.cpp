/*
 * Tears down the mesh store of one kernel in a single pass, from the grids and multimaps through
 * the element arrays to the hashes, marks and work sets. Plain arrays are released directly, while
 * containers that own several arrays go through helpers that empty the inside before the container
 * itself. The kernel's destructor ends with FreeAll, after the meshing-library objects are
 * deleted.
 */
#include "foundation/process/mesh_release.hpp"

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"

namespace kyt::kernel {

namespace {

// The three counters are zeroed with the arrays, so the emptied lists do not claim entries or a
// free chain in released storage.
void ReleaseOwnerLists(OwnerLists& lists) {
  Allocator::Release(lists.heads);
  Allocator::Release(lists.values);
  Allocator::Release(lists.next);
  lists.used = 0;
  lists.capacity = 0;
  lists.freeHead = 0;
}

// The inner arrays go first because their pointers live in the table and would be lost with it.
// The parameter refers to the store's own pointer, so the final null reaches the store and a
// second call returns at the test.
void ReleaseComplexTable(ComplexTable*& table) {
  if (table == nullptr) return;
  Allocator::Release(table->kinds);
  Allocator::Release(table->references);
  Allocator::Release(table->vertexOffsets);
  Allocator::Release(table->vertexStorage);
  Allocator::Release(table->elementOffsets);
  Allocator::Release(table->elementStorage);
  Allocator::Release(table->elementComplex);
  Allocator::Free(table);
  table = nullptr;
}

}  // namespace

void KernelMesh::FreeMultiMaps(Kernel& k) {
  // Binding by reference makes the null below land in the store's array rather than in a loop
  // copy.
  for (LegacyMultiMap*& map : k.mesh.tessellationMaps) {
    LegacyMultiMap::Free(map);
    map = nullptr;
  }
}

void KernelMesh::FreeAll(Kernel& k) {
  MeshStore& m = k.mesh;

  // Grids and multimaps belong to their own concerns, which know their inner layout.
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::FreeSurfaceGrid(k);
  KernelMesh::FreeMultiMaps(k);
  KernelMesh::FreeTessellationGrids(k);

  // Vertices.
  Allocator::Release(m.coordinates);
  Allocator::Release(m.metric);
  Allocator::Release(m.backSizes);
  Allocator::Release(m.vertexSizes);
  Allocator::Release(m.vertexLayerTags);
  Allocator::Release(m.vertexLayerOrigins);
  Allocator::Release(m.vertexFlags);
  Allocator::Release(m.sizeRecords);
  Allocator::Release(m.incidentTetraCounts);

  // Edges.
  Allocator::Release(m.edgeVertices);
  Allocator::Release(m.edgeSplitVertex);
  Allocator::Release(m.edgeSplitUseCount);
  Allocator::Release(m.edgeFlags);

  // Triangles.
  Allocator::Release(m.triangleVertices);
  Allocator::Release(m.triangleLabels);
  Allocator::Release(m.triangleFlags);
  Allocator::Release(m.triangleSideDomains[0]);
  Allocator::Release(m.triangleSideDomains[1]);
  Allocator::Release(m.triangleSurfaceComplex);

  // Tetrahedra and their caches.
  Allocator::Release(m.tetraVertices);
  Allocator::Release(m.tetraDomains);
  Allocator::Release(m.tetraNeighbours);
  Allocator::Release(m.tetraFaceTriangles);
  Allocator::Release(m.vertexTetra);
  Allocator::Release(m.tetraFlags);
  Allocator::Release(m.circumcentres);
  Allocator::Release(m.circumradii2);
  Allocator::Release(m.tetraVolumes);
  Allocator::Release(m.tetraQualities);

  ReleaseComplexTable(m.surfaceComplexes);
  ReleaseComplexTable(m.volumeComplexes);

  Allocator::Release(m.edgeHash.heads);
  Allocator::Release(m.edgeHash.next);
  // A size left non-zero would describe buckets whose heads are gone.
  m.edgeHash.size = 0;
  Allocator::Release(m.triangleHash.heads);
  Allocator::Release(m.triangleHash.next);
  m.triangleHash.size = 0;
  ReleaseOwnerLists(m.vertexEdges);
  ReleaseOwnerLists(m.edgeTriangles);

  ReleaseKeyTable(m.triangleKeys);
  ReleaseKeyTable(m.edgeKeys);

  // Marks and stamps.
  Allocator::Release(m.vertexMarks);
  Allocator::Release(m.edgeMarks);
  Allocator::Release(m.triangleMarks);
  Allocator::Release(m.tetraMarks);
  Allocator::Release(m.tetraByteStamps);
  Allocator::Release(m.tetraByteMarks);
  Allocator::Release(m.triangleByteMarks);
  Allocator::Release(m.edgeByteMarks);

  // The constructor allocates this list and nothing here allocates it again, so a store used after
  // FreeAll has a null scratch list until one is created.
  if (m.scratchList != nullptr) {
    IntList::Free(m.scratchList);
    m.scratchList = nullptr;
  }
  ReleaseKeyTable(m.workSets.triangles);
  ReleaseKeyTable(m.workSets.edges);
  ReleaseKeyTable(m.workSets.vertices);
}

}  // namespace kyt::kernel
