#pragma once
// Domain regions on lattice meshes: triangles registered on the sides of boxes of the
// lattice, so that they separate the tetrahedra into regions, and the domain labels and
// side domains those regions carry.
#include <array>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::test {

using Box = std::array<double, 6>;  // lower x, y, z, then upper x, y, z

// Registers, with KernelMesh::NewTriangle (the edge and triangle hashes are built first
// when absent), every tetrahedron face lying in one side of `box`, and gives its vertices
// kind 3. A flat box (lower = upper on an axis) is a piece of a grid plane. Returns the
// new triangles in the order made; faces already registered are skipped.
std::vector<int> RegisterBoxFaces(kernel::Kernel& k, const Box& box);

// The live triangles whose three vertices lie in `box` (closed), in id order.
std::vector<int> TrianglesInside(const kernel::Kernel& k, const Box& box);

// The centroid of tetrahedron t lies strictly inside `box`.
bool TetraInside(const kernel::Kernel& k, int t, const Box& box);

// The live tetrahedra whose centroid lies strictly inside `box`.
std::vector<int> TetrahedraInside(const kernel::Kernel& k, const Box& box);

// Every live tetrahedron inside `box` (centroid) gets `label` (TETRA mode labels).
void LabelInside(kernel::Kernel& k, const Box& box, int label);

// The side of triangle f where tetrahedron t lies: 0 positive, 1 negative (the local
// permutation of the triangle's stored triple in t).
int SideTowards(const kernel::Kernel& k, int t, int f);

}  // namespace kyt::test
