#pragma once
// Kernels for the handover tests: TETRA-mode labels, the neighbours and edge hashes, and
// stored triangles made on chosen tetrahedron faces. Faces are local faces 1 to 4 of a
// tetrahedron (opposite its vertex of that number).
#include <array>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/topology/topology_fixture.hpp"
#include "support/region_fixtures.hpp"

namespace kyt::kernel::testing {

using Triple = std::array<int, 3>;

struct SwapKernel {
  CapturedKernel k;
  Kernel& operator*() { return *k; }
  Kernel* operator->() { return k.kernel.get(); }

  // The unit cube of five tetrahedra (tetrahedron 1 the central one), every vertex a
  // surface vertex.
  void BuildFiveTets();
  // An nx x ny x nz lattice with triangles on the sides of `surfaces`.
  void BuildLattice(int nx, int ny, int nz, const std::vector<test::Box>& surfaces);

  int NewDomain();
  Triple FaceOf(int t, int face) const;
  // The stored triangle on the face, 0 when none.
  int TriangleOn(int t, int face) const;
  int MakeTriangle(int t, int face);
  int Neighbour(int t, int face) const;
  int& Label(int t);
  // The hull faces (tetrahedron, face) holding both a and b.
  std::vector<std::array<int, 2>> HullFacesOn(int a, int b) const;

 private:
  void Finish();
};

}  // namespace kyt::kernel::testing
