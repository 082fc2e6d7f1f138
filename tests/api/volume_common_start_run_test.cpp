// The volume step's common start and stop through a whole run: two domains in BREP
// mode on the master kernel of an initialised mesher become TETRA labels, the domains
// and the to-keep topology are consolidated, and the vertices without tetrahedra go.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/region_fixtures.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

TEST(VolumeCommonStartRunTest, TwoBrepDomainsAreLabelledAndConsolidated) {
  ClearOverrideEnvironment();
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  ASSERT_EQ(mesher.Init(), QOR_S_OK);  // internal version 5
  kernel::Bridge& k = BlockOf(mesher)->Master();
  k.params.maxNumberOfProcesses.Set(1);

  // Two slabs of a 2 x 1 x 1 lattice separated by the plane x = 1, each its own domain,
  // and one vertex no tetrahedron uses.
  BuildLatticeBox(k, 2, 1, 1);
  RegisterBoxFaces(k, {1, 0, 0, 1, 1, 1});
  AddVertex(k, 5, 5, 5, kernel::kKindSurface);
  TopoModel::CreateDefaultTopoRecords(k);
  const int a = TopoModel::NewTopoDomain(k, nullptr, nullptr, true, false, false);
  const int b = TopoModel::NewTopoDomain(k, nullptr, nullptr, true, false, false);
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  TopoModel::SwitchToDomainTetraMode(k);
  LabelInside(k, {0, 0, 0, 1, 1, 1}, a);
  LabelInside(k, {1, 0, 0, 2, 1, 1}, b);
  TopoModel::SwitchToDomainBrepMode(k);
  ASSERT_EQ(k.mesh.domainMode, kernel::kDomainModeBrep);

  Core::helper h(mesher);
  ASSERT_EQ(h.CreateMesh([&] { h.DispatchVolumeAlgorithms(); }), QOR_S_OK);
  EXPECT_TRUE(host.Has(Master("Switching to domain TETRA mode")));
  EXPECT_TRUE(host.Has(Master("Consolidating domains ...")));

  EXPECT_EQ(k.mesh.domainMode, kernel::kDomainModeTetra);
  EXPECT_NE(k.mesh.domainsValid, 0);
  EXPECT_TRUE(k.topology.surfaceTopologyValid);
  EXPECT_TRUE(k.topology.toKeepTopologyValid);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    const int d = k.mesh.tetraDomains[t - 1];
    ASSERT_TRUE(TopoModel::IsValidTopoDomainIndex(k, d)) << t;
    EXPECT_TRUE(k.topology.topoDomains[d - 1].inserted) << t;
    EXPECT_EQ(d, TetraInside(k, t, {0, 0, 0, 1, 1, 1}) ? a : b) << t;
  }
  std::vector<bool> used(k.mesh.vertexCount + 1, false);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    for (int i = 0; i < 4; ++i) used[TetraVertices(k.mesh, t)[i]] = true;
  }
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    EXPECT_TRUE(KernelMesh::IsVertexDeleted(k, v) || used[v]) << "vertex " << v << " has no tetrahedron";
  }
  EXPECT_EQ(k.mesh.vertexCount, 12) << "the lone last vertex is dropped";
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test
