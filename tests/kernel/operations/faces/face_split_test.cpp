// The face split: three tetrahedra on a hull face, six on an interior face, with their
// neighbours, links and counts; the refusals; the memory error leaving the mesh as it was.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/faces/face_fixture.hpp"
#include "kernel/operations/faces/face_ops.hpp"

namespace kyt::kernel::facetest {
namespace {

// A vertex that no tetrahedron holds yet.
int AddSplitVertex(Kernel& k, double x, double y, double z) { return test::AddVertex(k, x, y, z); }

// Tetra 1 and tetra 2 share the face (1, 2, 3). The split marks both deleted, which leaves their
// slots in place, and appends the new tetrahedra as 3 to 8: first the three on the side of tetra
// 1, then the three on the side of tetra 2.
TEST(FaceSplit, InteriorFaceGivesSixTetrahedra) {
  FaceKernel fk;
  Kernel& k = fk.k();
  BuildFacePair(k);
  // The pair has five vertices, so p is 6. It must exist before PrepareVolume so that the derived
  // arrays, such as the incident counts read below, are built with it.
  const int p = AddSplitVertex(k, 0.25, 0.25, 0.0);
  PrepareVolume(k);
  ASSERT_EQ(KernelMesh::RequestTetraFlags(k), 0);
  k.mesh.tetraFlags[0] = 0x40;  // an unused flag bit travels with the side
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  // Stamps are indexed by the tetra number itself, while tetraFlags uses t - 1. Both tetrahedra
  // need stamp 5 because the call below passes 5 as its tag filter.
  k.mesh.tetraByteStamps[1] = k.mesh.tetraByteStamps[2] = 5;
  // Set on all six vertices beforehand, so that finding it cleared later proves the split touched
  // both apexes and p as well as the face corners.
  for (int v = 1; v <= 6; ++v) k.mesh.vertexFlags[v - 1] |= kVertexUntouched;
  const double volume = TotalVolume(k);

  ShellSwapOptions options;
  int split = -1;
  ASSERT_EQ(KernelMesh::SplitTetraFace(&fk.ref, 1, 4, p, 5, &options, &split), 0);
  EXPECT_EQ(split, 1);
  EXPECT_EQ(LiveTetraCount(k), 6);
  EXPECT_EQ(k.mesh.deletedTetraCount, 2);
  EXPECT_FALSE(Live(k, 1));
  EXPECT_FALSE(Live(k, 2));
  // Face (a0, a1, a2) = (1, 2, 3), apexes 4 above and 5 below.
  EXPECT_EQ(Tetra(k, 3), (std::array<int, 4>{2, 3, p, 4}));
  EXPECT_EQ(Tetra(k, 4), (std::array<int, 4>{3, 1, p, 4}));
  EXPECT_EQ(Tetra(k, 5), (std::array<int, 4>{1, 2, p, 4}));
  // Below the face the first two corners are exchanged, (3, 2) against (2, 3) above, because apex
  // 5 lies on the other side and the oriented volume must stay positive.
  EXPECT_EQ(Tetra(k, 6), (std::array<int, 4>{3, 2, p, 5}));
  EXPECT_EQ(Tetra(k, 7), (std::array<int, 4>{1, 3, p, 5}));
  EXPECT_EQ(Tetra(k, 8), (std::array<int, 4>{2, 1, p, 5}));
  for (int t = 3; t <= 5; ++t) EXPECT_EQ(k.mesh.tetraFlags[t - 1], 0x40) << "tetra " << t;
  for (int t = 6; t <= 8; ++t) EXPECT_EQ(k.mesh.tetraFlags[t - 1], 0) << "tetra " << t;
  for (int t = 3; t <= 8; ++t) EXPECT_EQ(k.mesh.tetraByteStamps[t], 5) << "tetra " << t;
  EXPECT_EQ(k.mesh.incidentTetraCounts[p - 1], 6);
  for (int v = 1; v <= 6; ++v) EXPECT_FALSE(k.mesh.vertexFlags[v - 1] & kVertexUntouched) << "vertex " << v;
  EXPECT_NEAR(TotalVolume(k), volume, 1e-12);
  ExpectAllPositive(k);
  EXPECT_MESH_VALID(k);
}

TEST(FaceSplit, HullFaceGivesThreeTetrahedra) {
  FaceKernel fk;
  Kernel& k = fk.k();
  BuildFacePair(k);
  // Face 3 of tetra 1 is (1, 4, 2), on the hull; split it at its centroid.
  const int p = AddSplitVertex(k, (0.0 + 0.3 + 1.0) / 3.0, 0.3 / 3.0, 1.0 / 3.0);
  PrepareVolume(k);
  // Entry 4 * (1 - 1) + (3 - 1) = 2 is face 3 of tetra 1; a zero neighbour marks the hull.
  ASSERT_EQ(k.mesh.tetraNeighbours[2], 0);
  ShellSwapOptions options;
  int split = -1;
  ASSERT_EQ(KernelMesh::SplitTetraFace(&fk.ref, 1, 3, p, 0, &options, &split), 0);
  EXPECT_EQ(split, 1);
  EXPECT_EQ(LiveTetraCount(k), 4);
  // Two original slots plus three appended make 5. One of them is deleted, so tetra 2 and the
  // three new ones are the 4 live.
  EXPECT_EQ(k.mesh.tetraCount, 5);
  EXPECT_EQ(k.mesh.deletedTetraCount, 1);
  EXPECT_EQ(k.mesh.incidentTetraCounts[p - 1], 3);
  ExpectAllPositive(k);
  EXPECT_MESH_VALID(k);

  // With a tag filter a hull face is refused even when the tetrahedron carries it.
  const int q = AddSplitVertex(k, 0.1, 0.5, 0.1);
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraByteStamps[t] = 3;
  int hull = 0, face = 0;
  // Live skips the deleted tetra 1. The inner loop runs on after a hit, so face ends as the last
  // hull face of the first live tetrahedron that has one.
  for (int t = 1; t <= k.mesh.tetraCount && hull == 0; ++t) {
    for (int f = 1; f <= 4 && Live(k, t); ++f) {
      if (TetraNeighbours(k.mesh, t)[(f - 1)] == 0) hull = t, face = f;
    }
  }
  ASSERT_NE(hull, 0);
  ASSERT_EQ(KernelMesh::SplitTetraFace(&fk.ref, hull, face, q, 3, &options, &split), 0);
  EXPECT_EQ(split, 0);
}

// A refusal is not an error: the call returns 0, reports split = 0 and leaves the mesh equal to
// its snapshot.
TEST(FaceSplit, Refusals) {
  struct Case {
    const char* name;
    std::array<double, 3> at;
    std::function<void(Kernel&, ShellSwapOptions&, int& tag)> setup;
    int vertex = 0;  // 0: the new vertex at `at`
  };
  auto nothing = [](Kernel&, ShellSwapOptions&, int&) {};
  // Puts a surface triangle on the shared face (1, 2, 3). The hashes are built last, once the
  // corners are stored. A failing ASSERT leaves only this lambda, not the test.
  auto storeFaceTriangle = [](Kernel& k, std::uint8_t flags) {
    for (int v = 1; v <= 3; ++v) k.mesh.vertexFlags[v - 1] = kKindSurface;
    const int tri = KernelMesh::AppendTriangle(k);
    ASSERT_NE(tri, 0);
    const int ids[3] = {1, 2, 3};
    std::copy(ids, ids + 3, k.mesh.triangleVertices);
    k.mesh.triangleFlags[0] = flags;
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  };
  // In the last case, the three shares of a split tetrahedron add up to one, so they cannot all
  // exceed a third; at this point they are 1/2, 1/4 and 1/4.
  const Case cases[] = {
      {"the vertex lies outside the face", {1.0, 1.0, 0.0}, nothing},
      {"the vertex is one of the face's own", {0.0, 0.0, 0.0}, nothing, 1},
      {"a locked neighbour", {0.25, 0.25, 0.0},
       [](Kernel& k, ShellSwapOptions&, int&) {
         ASSERT_EQ(KernelMesh::RequestTetraFlags(k), 0);
         k.mesh.tetraFlags[1] = kTetraLocked;
       }},
      {"the neighbour lacks the tag filter", {0.25, 0.25, 0.0},
       [](Kernel& k, ShellSwapOptions&, int& tag) {
         ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
         k.mesh.tetraByteStamps[1] = 4;
         tag = 4;
       }},
      {"a frozen surface triangle on the face", {0.25, 0.25, 0.0},
       [&](Kernel& k, ShellSwapOptions&, int&) { storeFaceTriangle(k, kTriangleFrozen); }},
      {"a surface triangle with the surface bit", {0.25, 0.25, 0.0},
       [&](Kernel& k, ShellSwapOptions& o, int&) {
         // Without the frozen flag, it is the option bit set next that makes this triangle a
         // reason to refuse.
         storeFaceTriangle(k, 0);
         o.flags |= kShellRefuseSurfaceFace;
       }},
      {"the volume factor asks for more than a third", {0.25, 0.25, 0.0},
       [](Kernel&, ShellSwapOptions& o, int&) { o.volumeFactor = 0.5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceKernel fk;
    Kernel& k = fk.k();
    BuildFacePair(k);
    const int added = AddSplitVertex(k, c.at[0], c.at[1], c.at[2]);
    const int p = c.vertex != 0 ? c.vertex : added;
    PrepareVolume(k);
    ShellSwapOptions options;
    int tag = 0;
    c.setup(k, options, tag);
    // Taken after the setup, so that the changes a case makes itself count as part of the expected
    // state.
    const MeshSnapshot before(k);
    int split = -1;
    EXPECT_EQ(KernelMesh::SplitTetraFace(&fk.ref, 1, 4, p, tag, &options, &split), 0);
    EXPECT_EQ(split, 0);
    EXPECT_TRUE(MeshSnapshot(k) == before);
  }
}

TEST(FaceSplit, ArgumentAndMemoryErrors) {
  FaceKernel fk;
  Kernel& k = fk.k();
  BuildFacePair(k);
  const int p = AddSplitVertex(k, 0.25, 0.25, 0.0);
  PrepareVolume(k);
  ShellSwapOptions options;
  int split = -1;
  EXPECT_EQ(KernelMesh::SplitTetraFace(&fk.ref, 1, 4, p, 0, nullptr, &split), -1);
  EXPECT_EQ(KernelMesh::SplitTetraFace(&fk.ref, 1, 4, p, 0, &options, nullptr), -1);
  EXPECT_EQ(KernelMesh::SplitTetraFace(&fk.ref, 1, 4, 99, 0, &options, &split), -1);

  // Cuts the tetra capacity down to the count in use, so the split has no spare slots and must
  // allocate.
  ASSERT_EQ(KernelMesh::ReallocEntities(k, 0, 0, 0, k.mesh.tetraCount), 0);
  const MeshSnapshot before(k);
  {
    // The failure lasts only for this block; the checks after it run with allocation working
    // again.
    ScopedAllocFailure fail(1, 1000);
    EXPECT_EQ(KernelMesh::SplitTetraFace(&fk.ref, 1, 4, p, 0, &options, &split), -5);
  }
  // split started at -1, so a 0 here was written by the operator.
  EXPECT_EQ(split, 0);
  EXPECT_TRUE(MeshSnapshot(k) == before);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel::facetest
