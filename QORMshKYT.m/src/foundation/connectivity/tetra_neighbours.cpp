/*
 * Finds, for each face of each live tetrahedron, the tetrahedron on the other side. Every face is
 * entered in a temporary map keyed by its three vertices, with the tetrahedron and local face as
 * the item; two items under one key are neighbours. Building allocates the table and fills it,
 * while filling alone recomputes a table that already exists.
 */
#include "foundation/connectivity/tetra_neighbours.hpp"

#include <algorithm>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {
namespace {

// The first two (tetra, face) items of key entry e: slot order, then chain order.
int FirstTwoItems(const LegacyMultiMap3& map, int e, int items[4]) {
  // Each item takes two places: items[0] and items[1] for the first tetrahedron and face, items[2]
  // and items[3] for the second.
  int found = 0;
  for (int s = 0; s < map.width && found < 2; ++s) {
    for (int i = map.rows[(e - 1) * map.width + s]; i != 0 && found < 2; i = map.itemNext[i]) {
      items[2 * found] = map.items[2 * i];
      items[2 * found + 1] = map.items[2 * i + 1];
      ++found;
    }
  }
  return found;
}

}  // namespace

int KernelMesh::BuildTetraNeighbours(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours != nullptr) return 0;
  // Sized by capacity, so tetrahedra added later within it have their four entries.
  m.tetraNeighbours = Allocator::AllocZeroed<int>(4L * (m.tetraCapacity + 1L));
  if (m.tetraNeighbours == nullptr) return kNoMemory;
  const int rc = FillTetraNeighbours(k);
  // A failed fill drops the table, so after a build a non-null table is a filled one.
  if (rc != 0) FreeTetraNeighbours(k);
  return rc;
}

int KernelMesh::FillTetraNeighbours(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr || m.tetraCount == 0) return 0;
  const int size = std::max(3 * m.tetraCount + 1, 11);
  LegacyMultiMap3* map = LegacyMultiMap3::Create(size, size, 2, 2);
  if (map == nullptr) return kNoMemory;
  // Faces carried by more than two tetrahedra leave the others' entries unwritten: start
  // from the hull everywhere rather than from the previous fill.
  std::fill(m.tetraNeighbours, m.tetraNeighbours + 4L * m.tetraCount, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    if (tv[0] == 0) continue;
    for (int face = 1; face <= 4; ++face) {
      const int key[3] = {tv[kFaceTableB[face][0] - 1], tv[kFaceTableB[face][1] - 1], tv[kFaceTableB[face][2] - 1]};
      const int item[2] = {t, face};
      if (LegacyMultiMap3::AddItem(map, key, item) != 0) {
        LegacyMultiMap3::Free(map);
        return kNoMemory;
      }
    }
  }
  for (int e = 1; e <= map->keys->count; ++e) {
    int items[4];
    const int n = FirstTwoItems(*map, e, items);
    if (n == 0) continue;
    if (n == 2) {
      // The link is written from both sides: items {5, 2, 9, 4} put 9 on face 2 of tetrahedron 5
      // and 5 on face 4 of tetrahedron 9.
      TetraNeighbours(m, items[0])[items[1] - 1] = items[2];
      TetraNeighbours(m, items[2])[items[3] - 1] = items[0];
    } else {
      TetraNeighbours(m, items[0])[items[1] - 1] = 0;
    }
  }
  LegacyMultiMap3::Free(map);
  return 0;
}

void KernelMesh::FreeTetraNeighbours(Kernel& k) {
  Allocator::Free(k.mesh.tetraNeighbours);
  k.mesh.tetraNeighbours = nullptr;
}

}  // namespace kyt::kernel
