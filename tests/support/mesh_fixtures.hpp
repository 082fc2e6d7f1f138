#pragma once
// Small generated meshes for kernel tests. Every tetrahedron is written positively
// oriented (OrientedVolume > 0); vertices get the kinds given.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::test {

std::unique_ptr<kernel::Kernel> NewKernel();

// Appends a vertex of `kind` at (x, y, z); returns its id.
int AddVertex(kernel::Kernel& k, double x, double y, double z, int kind = kernel::kKindVolume);
// Appends tetrahedron (a, b, c, d), swapping c and d when it would be negative.
int AddTetra(kernel::Kernel& k, int a, int b, int c, int d);
// Append edge (a, b) / triangle (a, b, c) with `flags`, registered nowhere (no hash, no
// owner list), as an import stores them; return the id, throw std::bad_alloc when the
// store cannot grow.
int AddEdge(kernel::Kernel& k, int a, int b, std::uint8_t flags = 0);
int AddTriangle(kernel::Kernel& k, int a, int b, int c, std::uint8_t flags = 0);

// The unit cube [0,1]^3 split into five tetrahedra (one central, four corners).
// Vertices 1..8 are the corners in the order (x + 2y + 4z) + 1, kind 0.
void BuildCubeFiveTets(kernel::Kernel& k);

// An n x n x n lattice of cubes over [0, n]^3, each split into six tetrahedra around
// its main diagonal (a conforming Kuhn triangulation). Interior lattice points are
// moved by up to `perturb` (in lattice units) per axis with a fixed seed; boundary
// points get kind 3, interior points kind 6. Vertex (i, j, l) has id
// 1 + i + (n + 1) * (j + (n + 1) * l).
void BuildLatticeMesh(kernel::Kernel& k, int n, double perturb = 0.0, std::uint32_t seed = 12345);

// Six times the signed volume of tetrahedron t.
double TetraVolume6(const kernel::Kernel& k, int t);

// One tetrahedron on (0,0,0), (1,0,0), (0,1,0), (0,0,1): vertices 1..4 of `kind`.
void BuildSingleTetra(kernel::Kernel& k, int kind = kernel::kKindSurface);

// Two unit cubes of five tetrahedra each that touch at one vertex only: [0,1]^3 (corner
// vertices 1..8, tetrahedra 1..5) and [1,2]^3 (tetrahedra 6..10), whose lowest corner is
// vertex 8 and whose other corners are 9..15, all in the order (x + 2y + 4z) of
// BuildCubeFiveTets, kind 3. The ball of vertex 8 is split in two parts that share no
// face. Returns the shared vertex.
int BuildCubesSharingVertex(kernel::Kernel& k);

// As BuildLatticeMesh without perturbation, over nx x ny x nz cubes ([0,nx] x [0,ny] x
// [0,nz]); vertex (i, j, l) has id 1 + i + (nx + 1) * (j + (ny + 1) * l).
void BuildLatticeBox(kernel::Kernel& k, int nx, int ny, int nz);

// The surface of the unit corner tetrahedron, four surface vertices (origin first) and
// its four outward triangles, no tetrahedron: the least model a meshing run scales.
void LoadTetrahedronSurface(kernel::Kernel& k);

}  // namespace kyt::test
