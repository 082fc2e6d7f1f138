// The volume-topology debug mesh file: triangles with their topological faces and the
// tetrahedra on each of their sides with the side domains.
#include <vector>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/debug/debug_fixture.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::testing {
namespace {

using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;
using tarnvelt_gamma::ReadGammaFile;

class VolumeTopologyFileTest : public DebugFileTest {
 protected:
  // BuildCube with its neighbours and links, and the triangles
  //   t1 (1,2,4): on the hull, tetrahedron 2 on its positive side; topo face 3
  //   t2 (1,4,6): inside, tetrahedron 2 positive, tetrahedron 1 negative; no topo face
  //   t3 deleted;  t4 (1,2,8): no tetrahedron has it; topo face 9
  // with side domains (5, 6), (7, 8), -, (1, 2).
  void SetUp() override {
    DebugFileTest::SetUp();
    Kernel& k = *kernel_;
    BuildCube(k);
    ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
    ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
    ASSERT_EQ(KernelMesh::RequestTetraMarks(k), 0);
    AddTriangle(k, 1, 2, 4);
    AddTriangle(k, 1, 4, 6);
    AddTriangle(k, 5, 6, 8);
    AddTriangle(k, 1, 2, 8);
    k.mesh.triangleFlags[2] |= kTriangleDeleted;
    ++k.mesh.deletedTriangleCount;
    KernelMesh::SetTriangleTopoFace(k, 1, 3);
    KernelMesh::SetTriangleTopoFace(k, 4, 9);
  }
  void AddSideDomains() {
    MeshStore& m = kernel_->mesh;
    const int sides[2][4] = {{5, 7, 0, 1}, {6, 8, 0, 2}};
    for (int s = 0; s < 2; ++s) {
      if (m.triangleSideDomains[s] == nullptr) m.triangleSideDomains[s] = Allocator::AllocZeroed<int>(m.triangleCapacity);
      for (int t = 0; t < 4; ++t) m.triangleSideDomains[s][t] = sides[s][t];
    }
  }

  std::unique_ptr<Kernel> kernel_ = test::NewKernel();
};

TEST_F(VolumeTopologyFileTest, WritesTheTetrahedraOnEachSideWithTheSideDomain) {
  AddSideDomains();
  Kernel& k = *kernel_;
  EXPECT_EQ(KernelMesh::WriteVolumeTopologyFile(k, PathOf("v.meshb").c_str()), 0);
  const GammaMesh g = ReadGammaFile(PathOf("v.meshb"));
  EXPECT_EQ(g.VertexCount(), 9);
  EXPECT_EQ(g.Of(GammaKind::kTriangles).vertices, (std::vector<int>{1, 2, 4, 1, 4, 6, 1, 2, 8}));
  EXPECT_EQ(g.Of(GammaKind::kTriangles).refs, (std::vector<int>{3, 0, 9}));
  std::vector<int> tetras;
  for (const int t : {2, 2, 1}) {
    const auto ids = Ids(k.mesh.tetraVertices, 4, t);
    tetras.insert(tetras.end(), ids.begin(), ids.end());
  }
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).vertices, tetras);
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{5, 7, 8}));
  EXPECT_EQ(g.Of(GammaKind::kEdges).Count(), 0);
  EXPECT_MESH_VALID(k);
}

TEST_F(VolumeTopologyFileTest, WithoutSideDomainsOrNameNoFileIsMade) {
  Kernel& k = *kernel_;
  EXPECT_EQ(KernelMesh::WriteVolumeTopologyFile(k, PathOf("v.meshb").c_str()), 0);
  // One side array alone is not enough either.
  k.mesh.triangleSideDomains[0] = Allocator::AllocZeroed<int>(k.mesh.triangleCapacity);
  EXPECT_EQ(KernelMesh::WriteVolumeTopologyFile(k, PathOf("w.meshb").c_str()), 0);
  AddSideDomains();  // the first array exists: only the second is made
  EXPECT_EQ(KernelMesh::WriteVolumeTopologyFile(k, nullptr), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(VolumeTopologyFileTest, MissingSearchArraysThrowBeforeAnyFile) {
  AddSideDomains();
  Kernel& k = *kernel_;
  Allocator::Free(k.mesh.tetraNeighbours);
  k.mesh.tetraNeighbours = nullptr;
  EXPECT_THROW(KernelMesh::WriteVolumeTopologyFile(k, PathOf("v.meshb").c_str()), KernelException);
  EXPECT_FALSE(Exists("v.meshb"));
}

}  // namespace
}  // namespace kyt::kernel::testing
