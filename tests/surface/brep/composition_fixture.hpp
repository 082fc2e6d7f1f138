#pragma once
// Lattice kernels for the domain-composition tests: a box of unit cubes with the box
// topology, the tetrahedron neighbours and version 5; regions bounded by registered
// triangles and labelled through the domain modes, so that every triangle side carries
// the label of the tetrahedra on it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/topology_fixture.hpp"
#include "support/region_fixtures.hpp"
#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation::testing {

using kernel::KernelMesh::GetTriangleTopoFace;
using kernel::TopoModel;
using test::Box;

struct LatticeComposition {
  kernel::testing::CapturedKernel k;

  LatticeComposition(int nx, int ny, int nz) {
    test::BuildLatticeBox(*k, nx, ny, nz);
    TopoModel::CreateDefaultTopoRecords(*k);
    EXPECT_EQ(kernel::KernelMesh::BuildTetraNeighbours(*k), 0);
    k->params.version.Set(5);
  }
  Kernel& operator*() { return *k; }
  Kernel* operator->() { return k.kernel.get(); }

  // A domain record with `handle` as its original id (0: none).
  int NewDomain(int handle = 0, bool implicit = false) {
    return implicit ? TopoModel::NewImplicitTopoDomain(*k, handle != 0 ? &handle : nullptr, true, false, false)
                    : TopoModel::NewTopoDomain(*k, handle != 0 ? &handle : nullptr, nullptr, true, false, false);
  }
  int NewFace(int handle = 0, bool implicit = false) {
    const int f = TopoModel::NewTopoFace(*k, handle != 0 ? &handle : nullptr, nullptr);
    k->topology.topoFaces[f - 1].flags[kernel::kFaceImplicit] = implicit ? 1 : 0;
    return f;
  }

  // Gives each region its label (tetrahedra whose centroid lies in the box; later pairs
  // win), then writes the labels on the triangle sides (BREP mode).
  void Label(const std::vector<std::pair<Box, int>>& regions) {
    TopoModel::SwitchToDomainTetraMode(*k);
    for (const auto& [box, label] : regions) test::LabelInside(*k, box, label);
    TopoModel::SwitchToDomainBrepMode(*k);
  }
  // The label on the side of triangle T where tetrahedron t lies.
  int& SideLabel(int t, int T) { return kernel::TriangleSideDomain(k->mesh, T, test::SideTowards(*k, t, T)); }
};

// The component of the tetrahedra inside `box` (the same for all of them, else 0 with a
// failure).
inline int ComponentOf(const Composition& c, const Kernel& k, const Box& box) {
  const std::vector<int> tetras = test::TetrahedraInside(k, box);
  EXPECT_FALSE(tetras.empty());
  if (tetras.empty()) return 0;
  const int id = c.tetraComponents[tetras.front()];
  for (const int t : tetras) EXPECT_EQ(c.tetraComponents[t], id) << "tetra " << t;
  return id;
}

}  // namespace kyt::surface::BrepConsolidation::testing
