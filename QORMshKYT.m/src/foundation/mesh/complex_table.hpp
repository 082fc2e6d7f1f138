#pragma once
// Tables of complexes: groups of tetrahedra forming one pyramid, prism, hexahedron or
// polyhedron (volume table), or groups of triangles forming one quadrangle or polygon
// (surface table). Ids are 1-based; storage offsets are 1-based positions.
#include <cstdint>

namespace kyt::kernel {

// Volume kinds 0 tetra, 1 pyramid, 2 prism, 3 hexahedron, 4 polyhedron;
// surface kinds 0 triangle, 1 quadrangle, 2 polygon. Bit 0x10 marks a deleted complex.
inline constexpr std::uint8_t kComplexKindMask = 0x07;
inline constexpr std::uint8_t kComplexDeleted = 0x10;

struct ComplexTable {
  std::uint8_t* kinds;     // per complex
  int* references;         // per complex: the steps' value, 0 at creation
  int* vertexOffsets;      // per complex: first vertex (polyhedron/polygon: its count)
  int* vertexStorage;
  int* elementOffsets;     // per complex: position of the element count, then the ids; 0 = none
  int* elementStorage;
  int* elementComplex;     // volume table only: by tetra id (tetra capacity + 1), 0 for none;
                           // the surface table keeps its per-triangle ids in the mesh
  int count;
  int capacity;
  int deletedCount;
  int vertexStorageUsed, vertexStorageCapacity, vertexStorageFreed;
  int elementStorageUsed, elementStorageCapacity, elementStorageFreed;
};

}  // namespace kyt::kernel
