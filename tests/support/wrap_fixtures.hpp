#pragma once
// Wrap models on a lattice grid, so that a wrap test needs no meshing run: the lattice of
// BuildLatticeBox stands for the kernel mesh of the bounding box, and chosen grid faces
// become the input surface (surface triangles of kind-3 vertices, with a topological face
// and a domain on each side). Class arrays are then set by hand in the tests.
#include <memory>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "support/operation_fixtures.hpp"
#include "support/region_fixtures.hpp"

namespace kyt::test {

// A quiet kernel (NewQuietKernel) holding an nx x ny x nz lattice of unit cells
// (BuildLatticeBox): its outer lattice points are box
// vertices (kind 0), the inner ones volume points (kind 6). The box topology is created,
// the domain mode is BREP and the triangles will carry side domains.
std::unique_ptr<kernel::Kernel> NewWrapGrid(int nx, int ny, int nz);

// A topological face record (its implicit flag as given) and a domain record; `originalId`
// > 0 makes an original record. Returns the id.
int AddWrapTopoFace(kernel::Kernel& k, int originalId, bool implicit = false);
struct WrapDomain {
  int originalId = 1;
  bool implicit = false;
  bool toWrap = false;
  bool wrapped = false;
};
int AddWrapDomain(kernel::Kernel& k, const WrapDomain& domain);

// Enters every grid face on a side of `box` (a flat box: a piece of a grid plane) as a
// surface triangle of topological face `face`; its side facing the point `toward` gets
// domain `towardDomain`, the other `awayDomain`. Returns the new triangles in order.
std::vector<int> AddWrapSurface(kernel::Kernel& k, const Box& box, const double* toward, int face, int towardDomain,
                                int awayDomain);

// The shapes the wrap tests start from. Each returns the triangles it entered.
// A closed box of cells: `inside` on the inner sides, `outside` on the outer ones.
std::vector<int> AddClosedBox(kernel::Kernel& k, const Box& box, int face, int inside, int outside);
// Two plates parallel to z = 0, the lower one the flat box `lower`, the upper one `d` cells
// above it, of faces lowerFace and upperFace; the sides facing each other get `between`,
// the outer sides `outside`.
std::vector<int> AddParallelPlates(kernel::Kernel& k, const Box& lower, int d, int lowerFace, int upperFace,
                                   int between, int outside);
// A closed box whose upper side (z = box[5]) misses a square of w x w cells at its
// middle (at least one cell of the side left on every hand of it).
std::vector<int> AddBoxWithHole(kernel::Kernel& k, const Box& box, int w, int face, int inside, int outside);

// The two side-domain arrays of the triangles, allocated (all 0) when absent.
void EnsureSideDomains(kernel::MeshStore& m);

// Triangles whose deleted flag is clear (the live tetrahedra: LiveTetraCount of
// operation_fixtures.hpp).
int LiveTriangleCount(const kernel::Kernel& k);

}  // namespace kyt::test
