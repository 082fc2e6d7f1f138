// Creation of the vertex grid and the surface grid from the kernel mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "connectivity_fixture.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "support/bucket_grid_checks.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using namespace testing;  // the connectivity fixture's kernels and builders

TEST(MeshGrids, VertexGridHoldsVerticesWithATetraOutsideKindTwo) {
  LoggedKernel lk;
  Kernel& k = *lk;
  BuildFiveTetraCube(k);
  k.mesh.vertexFlags[2] = kKindAuxiliary;  // vertex 3: in a tetra, but auxiliary
  AddVertex(k, 0.5, 0.5, 0.5);             // vertex 9: in no tetra
  EXPECT_EQ(KernelMesh::CreateVertexGrid(k), -1);  // needs the vertex links
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::CreateVertexGrid(k), 0);
  ASSERT_NE(k.mesh.vertexGrid, nullptr);
  EXPECT_EQ(k.mesh.vertexGrid->itemKind, 0);
  EXPECT_EQ(k.mesh.vertexGrid->rootTarget, 125000);
  EXPECT_EQ(k.mesh.vertexGrid->itemCount, 1 + 7);  // item 0 is reserved
  ASSERT_NE(k.mesh.vertexGridSearch[0], nullptr);
  ASSERT_NE(k.mesh.vertexGridSearch[1], nullptr);
  EXPECT_EQ(k.mesh.vertexGridSearch[1]->nearest, 1);
  EXPECT_EQ(KernelMesh::CreateVertexGrid(k), 0);  // built: nothing added
  EXPECT_EQ(k.mesh.vertexGrid->itemCount, 1 + 7);
  KernelMesh::FreeVertexGrid(k);
  EXPECT_EQ(k.mesh.vertexGrid, nullptr);
  EXPECT_EQ(k.mesh.vertexGridSearch[1], nullptr);
}

// The armor points left inside a region to fill join the grid on request: those whose
// linked tetrahedron carries the stamp, once each however often it is asked.
TEST(MeshGrids, AuxiliaryVerticesOfAStampedRegionJoinTheGridOnce) {
  LoggedKernel lk;
  Kernel& k = *lk;
  BuildFiveTetraCube(k);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  EXPECT_EQ(KernelMesh::EnterAuxiliaryVerticesInGrid(k, 7), -1);  // no grid yet
  k.mesh.vertexFlags[2] = kKindAuxiliary;  // vertex 3
  k.mesh.vertexFlags[4] = kKindAuxiliary;  // vertex 5
  ASSERT_EQ(KernelMesh::CreateVertexGrid(k), 0);
  EXPECT_EQ(KernelMesh::EnterAuxiliaryVerticesInGrid(k, 7), -1);  // no byte stamps yet
  k.mesh.tetraByteStamps = Allocator::AllocZeroed<std::uint8_t>(k.mesh.tetraCapacity + 1);
  // Vertex 3 lies in tetrahedron 2 alone, which alone gets the stamp; vertex 5 is not in it.
  ASSERT_EQ(k.mesh.vertexTetra[2], 2);
  ASSERT_NE(k.mesh.vertexTetra[4], 2);
  k.mesh.tetraByteStamps[2] = 7;
  auto count = [&](int v) {
    const std::vector<int> held = test::HeldGridVertices(k);
    return std::count(held.begin(), held.end(), v);
  };
  EXPECT_EQ(count(3), 0);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(KernelMesh::EnterAuxiliaryVerticesInGrid(k, 7), 0);
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(count(5), 0);
    for (int v : {1, 2, 4, 6, 7, 8}) EXPECT_EQ(count(v), 1) << v;
  }
  EXPECT_MESH_VALID(k);
}

// Out of memory anywhere in a build leaves no grid, so that the next request builds a
// complete one instead of taking the partial grid for done.
TEST(MeshGrids, FailedBuildsLeaveNoGrid) {
  struct Case { const char* name; bool surface; };
  for (const Case c : {Case{"vertex grid", false}, Case{"surface grid", true}}) {
    SCOPED_TRACE(c.name);
    for (int failAt = 1;; ++failAt) {
      SCOPED_TRACE(failAt);
      LoggedKernel lk;
      Kernel& k = *lk;
      BuildFiveTetraCube(k);
      RawTriangle(k, 1, 2, 3);
      RawEdge(k, 4, 8);
      ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
      int rc;
      {
        ScopedAllocFailure fail(failAt);
        rc = c.surface ? KernelMesh::CreateSurfaceGrid(k) : KernelMesh::CreateVertexGrid(k);
      }
      if (rc == 0) break;
      EXPECT_EQ(rc, -5);
      EXPECT_EQ(c.surface ? static_cast<void*>(k.mesh.surfaceGrid) : static_cast<void*>(k.mesh.vertexGrid), nullptr);
      EXPECT_EQ(k.mesh.surfaceGridSearch, nullptr);
      EXPECT_EQ(k.mesh.vertexGridSearch[0], nullptr);
      ASSERT_LT(failAt, 200);
    }
  }
}

TEST(MeshGrids, SurfaceGridSkipsSidesAndImplicitEdges) {
  LoggedKernel lk;
  Kernel& k = *lk;
  for (int i = 0; i < 5; ++i) AddVertex(k, i, i % 2, 0);
  RawTriangle(k, 1, 2, 3);
  RawEdge(k, 4, 5);                    // free explicit edge: in
  RawEdge(k, 1, 4, kEdgeImplicit);     // implicit: out
  RawEdge(k, 2, 4, kEdgeTriangleSide); // side: out
  RawEdge(k, 3, 4, kEdgeDeleted);      // deleted: out
  ++k.mesh.deletedEdgeCount;
  ASSERT_EQ(KernelMesh::CreateSurfaceGrid(k), 0);
  const SurfaceBucketGrid& g = *k.mesh.surfaceGrid;
  int edges = 0, triangles = 0;
  // One slot per covered cell: only the free explicit edge 1 may appear as kind 2.
  for (unsigned i = 1; i < g.itemCount; ++i) (g.items[i].kind == 2 ? edges : triangles) += 1;
  EXPECT_GT(triangles, 0);
  EXPECT_GT(edges, 0);
  for (unsigned i = 1; i < g.itemCount; ++i) {
    if (g.items[i].kind == 2) {
      EXPECT_EQ(g.items[i].id, 1);
    }
  }
  KernelMesh::FreeSurfaceGrid(k);
}

}  // namespace
}  // namespace kyt::kernel
