// Creation, removal and split records of edges and triangles, with every derived
// structure kept exact.
#include <gtest/gtest.h>

#include "connectivity_fixture.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using testing::AddVertex;
using testing::LoggedKernel;

// Four surface vertices with the hashes and both kinds of list built on the empty mesh.
void PrepareTables(Kernel& k, int vertices = 4) {
  for (int i = 0; i < vertices; ++i) AddVertex(k, i % 3, (i / 3) % 3, i / 9);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  // The edge -> triangle lists need an edge to exist: seed one and remove it.
  int seed = 0;
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 1, 2, &seed), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_EQ(KernelMesh::RemoveEdge(k, seed), 0);
  ASSERT_EQ(k.mesh.edgeCount, 0);
}

int Triangle(Kernel& k, int a, int b, int c) {
  int t = 0;
  EXPECT_EQ(KernelMesh::NewTriangleFromIds(k, a, b, c, &t), 0);
  return t;
}

TEST(EntityCreation, NewTriangleCreatesOnlyItsMissingSides) {
  LoggedKernel lk;
  Kernel& k = *lk;
  PrepareTables(k);
  int e = 0;
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 2, 3, &e), 0);
  EXPECT_EQ(k.mesh.edgeFlags[e - 1], 0);  // an edge on its own makes no sides
  EXPECT_EQ(k.mesh.edgeCount, 1);

  const int t = Triangle(k, 1, 2, 3);
  EXPECT_EQ(k.mesh.edgeCount, 3);
  EXPECT_EQ(k.mesh.edgeFlags[e - 1], 0);  // existing edges are left as they are
  for (const auto& side : {std::pair{1, 2}, std::pair{3, 1}}) {
    const int s = KernelMesh::FindEdgeByIds(k, side.first, side.second);
    ASSERT_NE(s, 0);
    EXPECT_EQ(k.mesh.edgeFlags[s - 1], kEdgeImplicit | kEdgeTriangleSide);
    EXPECT_EQ(KernelMesh::GetEdgeTriangle(k, s, 1), t);
  }
  EXPECT_EQ(KernelMesh::CountVertexEdges(k, 1), 2);
  EXPECT_EQ(KernelMesh::FindTriangleOfSurfaceVertices(k, 3, 2, 1), t);
  EXPECT_MESH_VALID(k);

  const int null[2] = {0, 0};
  int out = 7;
  EXPECT_EQ(KernelMesh::NewEdge(k, nullptr, &out), -1);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(KernelMesh::NewEdge(k, null, nullptr), -1);
  EXPECT_EQ(KernelMesh::NewTriangle(k, nullptr, &out), -1);
}

TEST(EntityCreation, RemoveTriangleDeletesOnlyUnusedImplicitSides) {
  LoggedKernel lk;
  Kernel& k = *lk;
  PrepareTables(k);
  int explicitEdge = 0;
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 1, 4, &explicitEdge), 0);
  k.mesh.edgeFlags[explicitEdge - 1] |= kEdgeTriangleSide;
  const int a = Triangle(k, 1, 2, 3);
  const int b = Triangle(k, 1, 3, 4);
  const int shared = KernelMesh::FindEdgeByIds(k, 1, 3);
  EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, shared), 2);
  EXPECT_EQ(KernelMesh::GetEdgeTriangle(k, shared, 1), b);  // latest first
  EXPECT_EQ(KernelMesh::GetEdgeTriangle(k, shared, 2), a);
  EXPECT_EQ(KernelMesh::GetEdgeTriangle(k, shared, 3), 0);

  // Removing a: (1,2) and (2,3) go, the shared (1,3) stays with b.
  ASSERT_EQ(KernelMesh::RemoveTriangle(k, a), 0);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 1, 2), 0);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 2, 3), 0);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 1, 3), shared);
  EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, shared), 1);
  EXPECT_EQ(KernelMesh::CountVertexEdges(k, 2), 0);
  EXPECT_MESH_VALID(k);

  // Removing b: its implicit sides go, the explicit (1,4) only loses 0x08.
  ASSERT_EQ(KernelMesh::RemoveTriangle(k, b), 0);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 1, 3), 0);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 3, 4), 0);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 1, 4), explicitEdge);
  EXPECT_EQ(k.mesh.edgeFlags[explicitEdge - 1], 0);
  EXPECT_EQ(k.mesh.triangleCount - k.mesh.deletedTriangleCount, 0);
  EXPECT_EQ(k.mesh.edgeCount - k.mesh.deletedEdgeCount, 1);
  EXPECT_EQ(KernelMesh::RemoveTriangle(k, b), -1);  // already gone
  EXPECT_MESH_VALID(k);
}

TEST(EntityCreation, RemovingAnEdgeUnderTrianglesReleasesItsList) {
  LoggedKernel lk;
  Kernel& k = *lk;
  PrepareTables(k);
  Triangle(k, 1, 2, 3);
  Triangle(k, 1, 3, 4);
  const int shared = KernelMesh::FindEdgeByIds(k, 1, 3);
  const int freeBefore = k.mesh.edgeTriangles.freeHead;
  ASSERT_EQ(KernelMesh::RemoveEdge(k, shared), 0);
  EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, shared), 0);
  EXPECT_NE(k.mesh.edgeTriangles.freeHead, freeBefore);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 3, 1), 0);
  EXPECT_EQ(KernelMesh::RemoveEdge(k, shared), -1);
  EXPECT_MESH_VALID(k);
}

TEST(EntityCreation, RemoveTriangleKeepsSidesHeldBySplits) {
  LoggedKernel lk;
  Kernel& k = *lk;
  PrepareTables(k, 5);
  EXPECT_EQ(KernelMesh::RecordEdgeSplit(k, 1, 5), -1);  // no split tables yet
  const int t = Triangle(k, 1, 2, 3);
  ASSERT_EQ(KernelMesh::RequestEdgeSplitTables(k), 0);
  const int e12 = KernelMesh::FindEdgeByIds(k, 1, 2);
  const int e23 = KernelMesh::FindEdgeByIds(k, 2, 3);
  int half = 0;
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 1, 5, &half), 0);
  // Vertex 5 recorded on (1,2): the edge and its stored half (1,5) are in use.
  ASSERT_EQ(KernelMesh::RecordEdgeSplit(k, e12, 5), 0);
  EXPECT_EQ(KernelMesh::GetEdgeSplitVertex(k, e12), 5);
  EXPECT_EQ(k.mesh.edgeSplitUseCount[e12 - 1], 1);
  EXPECT_EQ(k.mesh.edgeSplitUseCount[half - 1], 1);
  const int pair[2] = {2, 1};
  EXPECT_EQ(KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k, pair), 0);
  k.mesh.edgeSplitUseCount[e23 - 1] = 1;  // (2,3) is the half of some other split

  ASSERT_EQ(KernelMesh::RemoveTriangle(k, t), 0);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 1, 2), e12);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 2, 3), e23);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 3, 1), 0);

  ASSERT_EQ(KernelMesh::ClearEdgeSplit(k, e12), 0);
  EXPECT_EQ(KernelMesh::GetEdgeSplitVertex(k, e12), 0);
  EXPECT_EQ(k.mesh.edgeSplitUseCount[e12 - 1], 0);
  EXPECT_EQ(k.mesh.edgeSplitUseCount[half - 1], 0);
  EXPECT_EQ(KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k, pair), e12);
  EXPECT_EQ(KernelMesh::ClearEdgeSplit(k, e12), 0);  // nothing recorded: no change
  EXPECT_EQ(k.mesh.edgeSplitUseCount[e12 - 1], 0);
  EXPECT_MESH_VALID(k);
}

TEST(EntityCreation, RemovalNeedsTheTriangleListsAndClearsInsertedFlags) {
  LoggedKernel lk;
  Kernel& k = *lk;
  for (int i = 0; i < 3; ++i) AddVertex(k, i, i * i, 0);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  const int t = Triangle(k, 1, 2, 3);
  // Without the lists a side's other triangles are unknown: nothing is removed.
  EXPECT_EQ(KernelMesh::RemoveTriangle(k, t), -1);
  EXPECT_EQ(KernelMesh::FindTriangleOfSurfaceVertices(k, 1, 2, 3), t);

  k.topology.topoFaces.resize(1);
  k.topology.topoFaces[0].inserted = true;
  k.topology.topoEdges.resize(1);
  k.topology.topoEdges[0].inserted = true;
  KernelMesh::SetTriangleTopoFace(k, t, 1);
  KernelMesh::SetEdgeTopoEdge(k, KernelMesh::FindEdgeByIds(k, 1, 2), 1);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_EQ(KernelMesh::RemoveTriangle(k, t), 0);
  EXPECT_FALSE(k.topology.topoFaces[0].inserted);
  EXPECT_FALSE(k.topology.topoEdges[0].inserted);
  EXPECT_EQ(k.mesh.triangleCount, 0);
  EXPECT_EQ(k.mesh.edgeCount - k.mesh.deletedEdgeCount, 0);
  EXPECT_MESH_VALID(k);
}

TEST(EntityCreation, OutOfMemoryReturnsMinusFiveWithoutAnId) {
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    LoggedKernel lk;
    Kernel& k = *lk;
    PrepareTables(k);
    int t = -1;
    int rc;
    {
      ScopedAllocFailure fail(failAt);
      rc = KernelMesh::NewTriangleFromIds(k, 1, 2, 3, &t);
    }
    if (rc == 0) {
      EXPECT_NE(t, 0);
      break;
    }
    EXPECT_EQ(rc, -5);
    EXPECT_EQ(t, 0);
    ASSERT_LT(failAt, 50);
  }
}

// With the entry pools of both kinds of list full, the registration of a new triangle
// and its sides has to grow them: a failure there must leave no half-registered
// triangle or side behind, only the mesh as it was.
TEST(EntityCreation, FailedRegistrationLeavesTheMeshAsItWas) {
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    LoggedKernel lk;
    Kernel& k = *lk;
    PrepareTables(k, 12);
    MeshStore& m = k.mesh;
    // Fill both pools exactly, so that the next triangle grows each.
    int next = 1;
    while (m.vertexEdges.used < m.vertexEdges.capacity - 1 || m.edgeTriangles.used < m.edgeTriangles.capacity - 2) {
      if (m.vertexEdges.used + 6 > m.vertexEdges.capacity || m.edgeTriangles.used + 3 > m.edgeTriangles.capacity ||
          next + 2 > 12) {
        break;
      }
      Triangle(k, next, next + 1, next + 2);
      next += 3;
    }
    const int triangles = m.triangleCount, edges = m.edgeCount;
    int t = -1;
    int rc;
    {
      ScopedAllocFailure fail(failAt);
      rc = KernelMesh::NewTriangleFromIds(k, 1, 5, 9, &t);
    }
    if (rc == 0) {
      EXPECT_NE(t, 0);
      EXPECT_MESH_VALID(k);
      break;
    }
    EXPECT_EQ(rc, -5);
    EXPECT_EQ(m.triangleCount - m.deletedTriangleCount, triangles);
    EXPECT_EQ(m.edgeCount - m.deletedEdgeCount, edges);
    EXPECT_EQ(KernelMesh::FindTriangleOfSurfaceVertices(k, 1, 5, 9), 0);
    EXPECT_MESH_VALID(k);
    ASSERT_LT(failAt, 50);
  }
}

// An entity naming a vertex outside the mesh has no box: with the surface grid present
// its creation is refused (-1, nothing kept) instead of filing it under an undefined box.
TEST(EntityCreation, EntitiesWithoutABoxStayOutOfTheSurfaceGrid) {
  LoggedKernel lk;
  Kernel& k = *lk;
  PrepareTables(k);
  ASSERT_EQ(KernelMesh::CreateSurfaceGrid(k), 0);
  const unsigned before = k.mesh.surfaceGrid->itemCount;
  int id = -1;
  EXPECT_EQ(KernelMesh::NewEdgeFromIds(k, 1, 99, &id), -1);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(KernelMesh::NewTriangleFromIds(k, 1, 2, 99, &id), -1);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(k.mesh.surfaceGrid->itemCount, before);
  EXPECT_EQ(k.mesh.edgeCount - k.mesh.deletedEdgeCount, 0);
  EXPECT_EQ(k.mesh.triangleCount - k.mesh.deletedTriangleCount, 0);
  EXPECT_MESH_VALID(k);
}

// The list calls index their heads by owner id: an owner that is no edge or vertex
// (0 from a failed lookup, or past the count) must neither be written nor read.
TEST(EntityCreation, ListCallsIgnoreOwnersOutsideTheMesh) {
  LoggedKernel lk;
  Kernel& k = *lk;
  PrepareTables(k);
  const int t = Triangle(k, 1, 2, 3);
  const int edges = k.mesh.edgeCount, vertices = k.mesh.vertexCount;
  for (int owner : {0, -3, edges + 1, 1 << 24}) {
    SCOPED_TRACE(owner);
    EXPECT_EQ(KernelMesh::AddEdgeTriangle(k, owner, t), 0);
    KernelMesh::RemoveEdgeTriangle(k, owner, t);
    EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, owner), 0);
    EXPECT_EQ(KernelMesh::GetEdgeTriangle(k, owner, 1), 0);
  }
  for (int owner : {0, -3, vertices + 1, 1 << 24}) {
    SCOPED_TRACE(owner);
    EXPECT_EQ(KernelMesh::AddVertexEdge(k, owner, 1), 0);
    KernelMesh::RemoveVertexEdge(k, owner, 1);
    EXPECT_EQ(KernelMesh::CountVertexEdges(k, owner), 0);
    EXPECT_EQ(KernelMesh::FirstVertexEdge(k, owner), 0);
  }
  EXPECT_MESH_VALID(k);
}

TEST(EntityCreation, TriangleValidityFollowsArtificialSideDomains) {
  LoggedKernel lk;
  Kernel& k = *lk;
  PrepareTables(k);
  const int t = Triangle(k, 1, 2, 3);
  EXPECT_FALSE(KernelMesh::IsTriangleValid(k, t));  // no side-domain arrays
  for (int side = 0; side < 2; ++side) k.mesh.triangleSideDomains[side] = Allocator::AllocZeroed<int>(k.mesh.triangleCapacity);
  auto& d = k.topology.topoDomains;
  d.resize(4);
  d[0].flags[kDomainArtificial] = 1;  // 1: artificial leaf
  d[2].parts = {1, 2};                // 3: over an artificial and a real domain
  d[3].parts = {2};                   // 4: shares part 2 with 3

  struct Case { const char* name; int sides[2]; int domain; bool valid, onDomain; };
  const Case cases[] = {
      {"no side in range", {0, 9}, 0, false, false},
      {"artificial side, other out of range", {1, 0}, 0, true, true},
      {"one side not artificial", {1, 2}, 0, false, false},
      {"composite with a real part", {3, 0}, 0, false, false},
      {"shares a part with the domain", {3, 0}, 4, false, true},
      {"second side shares a part", {0, 4}, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    k.mesh.triangleSideDomains[0][t - 1] = c.sides[0];
    k.mesh.triangleSideDomains[1][t - 1] = c.sides[1];
    EXPECT_EQ(KernelMesh::IsTriangleValid(k, t), c.valid);
    EXPECT_EQ(KernelMesh::IsTriangleOnDomain(k, t, c.domain), c.onDomain);
  }
  EXPECT_FALSE(KernelMesh::IsTriangleValid(k, 0));
}

TEST(EntityCreation, RemovingATriangleDeletesItsSurfaceComplex) {
  LoggedKernel lk;
  Kernel& k = *lk;
  PrepareTables(k);
  const int a = Triangle(k, 1, 2, 3);
  const int b = Triangle(k, 1, 3, 4);
  ASSERT_EQ(KernelMesh::BuildSurfaceComplexes(k), 0);
  const int quad[4] = {1, 2, 3, 4};
  const int c = KernelMesh::NewSurfaceComplex(k, 1, quad, 4);
  ASSERT_NE(c, 0);
  const int both[2] = {a, b};
  ASSERT_EQ(KernelMesh::SetSurfaceComplexTriangles(k, c, both, 2), 0);
  ASSERT_EQ(KernelMesh::GetTriangleSurfaceComplex(k, b), c);
  ASSERT_EQ(KernelMesh::RemoveTriangle(k, a), 0);
  EXPECT_EQ(k.mesh.surfaceComplexes->count, 0);  // the last element: dropped from the count
  EXPECT_EQ(KernelMesh::GetTriangleSurfaceComplex(k, b), 0);  // the other triangle is released
  EXPECT_EQ(KernelMesh::DeleteSurfaceComplex(k, c), -1);     // and not deleted twice
  EXPECT_MESH_VALID(k);
}

TEST(EntityCreation, SurfaceGridFollowsCreationAndRemoval) {
  LoggedKernel lk;
  Kernel& k = *lk;
  k.params.verbose.Set(2);
  // A strip of 2 x 100 surface vertices and its 198 small triangles.
  for (int i = 0; i < 200; ++i) AddVertex(k, i % 100, i / 100, 0);
  for (int i = 1; i < 100; ++i) {
    testing::RawTriangle(k, i, i + 1, i + 100);
    testing::RawTriangle(k, i + 1, i + 101, i + 100);
  }
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  int free = 0;
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 1, 200, &free), 0);
  ASSERT_EQ(KernelMesh::CreateSurfaceGrid(k), 0);
  EXPECT_TRUE(lk.Logged("   Creating surface grid with 125000 initial cells"));
  EXPECT_TRUE(lk.Logged("   Surface grid created with 125000 initial cells"));
  ASSERT_NE(k.mesh.surfaceGridSearch, nullptr);
  EXPECT_EQ(k.mesh.surfaceGrid->rootTarget, 125000);
  EXPECT_EQ(k.mesh.surfaceGrid->itemKind, 3);
  EXPECT_EQ(k.mesh.surfaceGrid->cubeMeasure, 1);
  const unsigned before = k.mesh.surfaceGrid->itemCount;
  const int t = Triangle(k, 1, 2, 102);
  EXPECT_GT(k.mesh.surfaceGrid->itemCount, before);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  EXPECT_EQ(KernelMesh::RemoveTriangle(k, t), 0);
  EXPECT_EQ(KernelMesh::CreateSurfaceGrid(k), 0);  // built: a no-op
  KernelMesh::FreeSurfaceGrid(k);
  EXPECT_EQ(k.mesh.surfaceGrid, nullptr);
  EXPECT_EQ(k.mesh.surfaceGridSearch, nullptr);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel
