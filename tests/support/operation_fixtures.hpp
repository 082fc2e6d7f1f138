#pragma once
// Set-up shared by the tests of the local operators (balls, shells, faces, splits, the
// remeshing context): a kernel with debug checks off, the derived arrays the operators
// read and keep up to date, a stored hull surface, and independent geometric checks.
// Failures are reported through gtest; the helpers return early on the first one.
#include <array>
#include <memory>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::test {

// A kernel with debug and deep debug checks off, so that surface edits may log instead
// of aborting on the checks they trip on purpose.
std::unique_ptr<kernel::Kernel> NewQuietKernel();

// Default measure functions, tetra neighbours, vertex-to-tetra links, incident tetra
// counts, vertex and tetra marks, and emptied volume and quality caches.
void PrepareOperatorArrays(kernel::Kernel& k);

// PrepareOperatorArrays, then the tetra byte stamps with every tetrahedron given `stamp`.
void PrepareStampedOperatorArrays(kernel::Kernel& k, int stamp);

// PrepareOperatorArrays, then the circumsphere cache, the edge and face hashes, both
// owner lists and work sets of 10 entries each: all the local remeshing context reads.
void PrepareRemeshArrays(kernel::Kernel& k);

// Stores a triangle (flags 0) on every hull face of the live tetrahedra, in the outward
// order of its tetrahedron, then builds the hashes (which add the implicit side edges)
// and both owner lists. Needs the tetra neighbours.
void AddHullTriangles(kernel::Kernel& k);

// Appends a vertex of `kind` at x and inserts it by the plain Delaunay cavity (no volume
// floor, 1000 removals and additions). The new vertex id, or 0 when the cavity refused it
// (the vertex is then retired). Needs the arrays of PrepareOperatorArrays.
int InsertPlainPoint(kernel::Kernel& k, const std::array<double, 3>& x, int kind);

// Tetrahedra whose first vertex is not 0.
int LiveTetraCount(const kernel::Kernel& k);

// Every live tetrahedron is positively oriented, computed from the coordinates (not by
// the kernel's measure functions).
void ExpectAllPositive(const kernel::Kernel& k);

}  // namespace kyt::test
