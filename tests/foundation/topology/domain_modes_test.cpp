// The domain-mode switches, the consolidation marks and the deletion of the vertices
// that no tetrahedron uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/topology/domain_modes.hpp"
#include "foundation/topology/topo_records.hpp"
#include "foundation/topology/topology_fixture.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

// Counts messages that equal the whole text, prefix included, so a longer message that merely
// contains the text is not counted.
int Count(const test::MessageCapture& capture, const std::string& text) {
  const std::vector<std::string> all = capture.Descriptions();
  return static_cast<int>(std::count(all.begin(), all.end(), "pid -  : " + text));
}

TEST(DomainModesTest, SwitchesSetTheModeAndLeaveTheArraysOfTheirMode) {
  testing::CapturedKernel k;
  test::BuildCubeFiveTets(*k);
  testing::BuildCubeSurface(*k, 0);
  // The switch to TETRA mode throws while the version has no value, so this has to come before the
  // first switch.
  k->params.version.Set(6);

  TopoModel::SwitchToDomainTetraMode(*k);
  EXPECT_EQ(k->mesh.domainMode, kDomainModeTetra);
  ASSERT_NE(k->mesh.tetraDomains, nullptr);
  for (int t = 1; t <= k->mesh.tetraCount; ++t) EXPECT_EQ(k->mesh.tetraDomains[t - 1], 0);
  // New labels are all 0, so a nonzero value on tetrahedron 3 (index 2) shows whether the second
  // switch allocates or clears the array again.
  k->mesh.tetraDomains[2] = 4;  // a label the mesh import gave
  TopoModel::SwitchToDomainTetraMode(*k);
  EXPECT_EQ(k->mesh.tetraDomains[2], 4) << "switching to the current mode keeps the labels";
  // Two calls but one message: a switch to the mode already set returns without announcing itself.
  EXPECT_EQ(Count(k.capture, "Switching to domain TETRA mode"), 1);

  TopoModel::SwitchToDomainBrepMode(*k);
  EXPECT_EQ(k->mesh.domainMode, kDomainModeBrep);
  // BREP mode keeps its labels per triangle side, in two arrays indexed by triangle, and both
  // start at 0.
  for (int side = 0; side < 2; ++side) {
    ASSERT_NE(k->mesh.triangleSideDomains[side], nullptr);
    for (int t = 1; t <= k->mesh.triangleCount; ++t) EXPECT_EQ(k->mesh.triangleSideDomains[side][t - 1], 0);
  }
  TopoModel::SwitchToDomainBrepMode(*k);
  EXPECT_EQ(Count(k.capture, "Switching to domain BREP mode"), 1);
  EXPECT_MESH_VALID(*k);
}

// No version is set here. The exception has to come before any change to the mesh, so the mode and
// the label array are checked afterwards to be as they were.
TEST(DomainModesTest, TetraSwitchNeedsTheVersion) {
  testing::CapturedKernel k;
  test::BuildSingleTetra(*k);
  try {
    TopoModel::SwitchToDomainTetraMode(*k);
    FAIL() << "no exception";
  } catch (const KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for version");
  }
  EXPECT_EQ(k->mesh.domainMode, kDomainModeNone);
  EXPECT_EQ(k->mesh.tetraDomains, nullptr);
}

// The marks are ordered: domains, then surface topology, then to-keep topology. Setting an earlier
// one clears those after it, because they were built on what it replaces.
TEST(DomainModesTest, ConsolidationsSetTheirMarkOnceAndClearTheLaterOnes) {
  testing::CapturedKernel k;
  TopoModel::ConsolidateToKeepTopology(*k);
  TopoModel::ConsolidateSurfaceTopology(*k);  // clears the to-keep mark again
  EXPECT_TRUE(k->topology.surfaceTopologyValid);
  EXPECT_FALSE(k->topology.toKeepTopologyValid);

  TopoModel::ConsolidateToKeepTopology(*k);
  TopoModel::ConsolidateDomains(*k);  // clears both
  EXPECT_NE(k->mesh.domainsValid, 0);
  EXPECT_FALSE(k->topology.surfaceTopologyValid);
  EXPECT_FALSE(k->topology.toKeepTopologyValid);

  // The domains mark is still set from above. Surface comes before to-keep because the reverse
  // order would clear the to-keep mark, and all three must be set for the silent repeats below.
  TopoModel::ConsolidateSurfaceTopology(*k);
  TopoModel::ConsolidateToKeepTopology(*k);
  // Drops the messages of the calls that did set marks, so that only the three repeated calls can
  // fail the check.
  k.capture.Clear();
  TopoModel::ConsolidateDomains(*k);
  TopoModel::ConsolidateSurfaceTopology(*k);
  TopoModel::ConsolidateToKeepTopology(*k);
  EXPECT_TRUE(k.capture.Descriptions().empty()) << "a set mark makes each consolidation return at once";

  TopoModel::InvalidateDomains(*k);
  EXPECT_EQ(k->mesh.domainsValid, 0);
  EXPECT_EQ(Count(k.capture, "Invalidating domains"), 1);
}

TEST(DomainModesTest, DanglingVerticesAreDeletedOrDroppedFromTheEnd) {
  testing::CapturedKernel k;
  test::BuildCubeFiveTets(*k);  // vertices 1..8
  const int lone = test::AddVertex(*k, 0.5, 0.5, 2.0);
  test::AddVertex(*k, 0.5, 0.5, 3.0);
  ASSERT_EQ(k->mesh.vertexCount, 10);
  // The links are built after the two extra vertices are added, so they cover slots 9 and 10,
  // which no tetrahedron uses.
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(*k), 0);

  KernelMesh::DeleteDanglingVertices(*k);
  // Vertex 9 is retired while 10 is still the last slot, so it is flagged and counted. Vertex 10
  // is then last and shrinks the count from 10 to 9. A walk from the end would drop both and leave
  // 8.
  EXPECT_EQ(k->mesh.vertexCount, 9) << "the last slot is dropped";
  EXPECT_TRUE(KernelMesh::IsVertexDeleted(*k, lone)) << "the one before it becomes last, but is marked";
  EXPECT_EQ(k->mesh.deletedVertexCount, 1);
  for (int v = 1; v <= 8; ++v) EXPECT_FALSE(KernelMesh::IsVertexDeleted(*k, v)) << v;
  EXPECT_MESH_VALID(*k);
}

TEST(DomainModesTest, DanglingVerticesBuildTheLinksTheyNeed) {
  testing::CapturedKernel k;
  // Takes slot 1, so the tetrahedron uses 2 to 5. The unused vertex is never the last slot, which
  // is why it is flagged and the count stays at 5.
  test::AddVertex(*k, 0.5, 0.5, 2.0);  // before the tetrahedron's vertices
  const int a = test::AddVertex(*k, 0, 0, 0), b = test::AddVertex(*k, 1, 0, 0);
  const int c = test::AddVertex(*k, 0, 1, 0), d = test::AddVertex(*k, 0, 0, 1);
  test::AddTetra(*k, a, b, c, d);
  // Confirms the starting state: the vertex links do not exist yet, so the deletion has to build
  // them before it can tell which vertices are unused.
  ASSERT_EQ(k->mesh.vertexTetra, nullptr);

  KernelMesh::DeleteDanglingVertices(*k);
  EXPECT_TRUE(KernelMesh::IsVertexDeleted(*k, 1));
  EXPECT_EQ(k->mesh.vertexCount, 5);
  EXPECT_EQ(k->mesh.deletedVertexCount, 1);
  EXPECT_MESH_VALID(*k);
}

}  // namespace
}  // namespace kyt::kernel
