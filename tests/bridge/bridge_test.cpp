// Handles of the minimal bridge and the copy semantics of the constraint store.
#include <gtest/gtest.h>

#include "bridge/bridge.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/mesh/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

TEST(BridgeTest, ElementHandlesNumberEdgesThenTrianglesThenTetrahedra) {
  Bridge b;
  EXPECT_EQ(b.handleCounter, 0);
  for (int i = 0; i < 2; ++i) ASSERT_GT(KernelMesh::AppendEdge(b), 0);
  for (int i = 0; i < 3; ++i) ASSERT_GT(KernelMesh::AppendTriangle(b), 0);
  ASSERT_GT(KernelMesh::NewTetra(b), 0);
  EXPECT_EQ(b.GetElementHandle(0), 0);
  EXPECT_EQ(b.GetElementHandle(7), 0);
  EXPECT_EQ(b.handleCounter, 0);  // out of range costs no handle

  EXPECT_EQ(b.GetElementHandle(4), 1);  // triangle 2
  EXPECT_EQ(KernelMesh::GetTriangleTopoFace(b, 2), 0);
  EXPECT_EQ(b.vectors.triangleTracking.at(1), 1);
  EXPECT_EQ(b.GetElementHandle(6), 2);  // the tetrahedron
  EXPECT_EQ(b.vectors.tetraTracking.at(0), 2);
  EXPECT_EQ(b.GetElementHandle(1), 3);  // edge 1
  EXPECT_EQ(b.vectors.edgeTracking.at(0), 3);
  EXPECT_EQ(b.GetElementHandle(4), 1);  // kept once given
  EXPECT_EQ(b.NextHandle(), 4);          // one counter for every handle
}

TEST(UserConstraintsTest, StoreIsCopiedWholeAndStartsEmptyInAFork) {
  Bridge b;
  KernelMesh::PushProcessId(b, 1);
  b.params.verbose.Set(0);
  b.constraints.boundaryLayerGeometric.byFace[SidedHandle{Handle<int>{7}, -1}].records.push_back(
      {0.1, 1.2, 1.5, 0.0, 3, 0, true, false});
  b.constraints.facePriorities[SidedHandle{Handle<int>{7}, 0}].records.push_back(2u);
  EXPECT_TRUE(b.constraints.HasBoundaryLayerConstraints());

  UserConstraints copy = b.constraints;
  EXPECT_EQ(copy.boundaryLayerGeometric.byFace.size(), 1u);
  EXPECT_EQ(copy.boundaryLayerGeometric.byFace.count(SidedHandle{Handle<int>{7}, 1}), 0u);  // sides differ
  EXPECT_EQ(copy.facePriorities.at(SidedHandle{Handle<int>{7}, 0}).records.at(0), 2u);

  auto worker = b.Fork();
  EXPECT_FALSE(worker->constraints.HasBoundaryLayerConstraints());
  EXPECT_TRUE(worker->constraints.facePriorities.empty());

  copy.Clear();
  EXPECT_FALSE(copy.HasBoundaryLayerConstraints());
  EXPECT_TRUE(b.constraints.HasBoundaryLayerConstraints());
}

}  // namespace
}  // namespace kyt::kernel
