// The default road (cad, vertex, surface and volume dispatches, the optimizer on) on the
// least closed surface, the unit corner tetrahedron: imported as a user's mesh it is
// meshed with nothing lost; left in the kernel without an import, or open, it has no
// inside, and the run fails with a clear message while the surface keeps its vertices.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/mesh/mesh_access.hpp"
#include "api/mesher_run.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/off_reader.hpp"
#include "support/volume_mesh_checks.hpp"

namespace kyt::test {
namespace {

namespace KM = kernel::KernelMesh;

class TetrahedronSurfaceRun : public ::testing::Test, protected MesherRun {
 protected:
  // The sizes of the api runs on this surface, and the whole road.
  QORMshStatus RunTheRoad() {
    kernel::Bridge& k = MasterKernel();
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    k.params.numericalResolution.Set(1e-6);
    k.params.volumeMinSize.Set(0.1);
    k.params.volumeMaxSize.Set(2.0);
    return Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
      Helper().DispatchVolumeAlgorithms();
    });
  }
  // Every live triangle names three live vertices.
  void ExpectTrianglesOnLiveVertices() {
    const kernel::Kernel& k = MasterKernel();
    int live = 0;
    for (int t = 1; t <= k.mesh.triangleCount; ++t) {
      if (KM::IsTriangleDeleted(k, t)) continue;
      ++live;
      for (int i = 0; i < 3; ++i) {
        const int v = TriangleVertices(k.mesh, t)[i];
        ASSERT_TRUE(v >= 1 && v <= k.mesh.vertexCount) << "triangle " << t << " names vertex " << v;
        EXPECT_FALSE(KM::IsVertexDeleted(k, v)) << "triangle " << t << " uses deleted vertex " << v;
      }
    }
    EXPECT_GT(live, 0);
  }
  bool Failed(const std::string& text) const { return host.Mentions(text); }
};

TEST_F(TetrahedronSurfaceRun, AnImportedSurfaceIsMeshedWithTheOptimizerOn) {
  const OffMesh off = TetrahedronSurfaceOff();
  input = ImportTetrahedronSurface(MasterKernel());
  ASSERT_EQ(RunTheRoad(), QOR_S_OK);
  EXPECT_EQ(Ran("Volume-Optimization"), 1);
  const kernel::Kernel& k = MasterKernel();
  const VolumeMeshCheck check = CheckVolumeMesh(k, &off);
  EXPECT_TRUE(check.ok()) << check.Text();
  EXPECT_GT(check.tetraCount, 0);
  EXPECT_EQ(check.boundaryCount, 4);
  ExpectTrianglesOnLiveVertices();
  // The fill's vertex grid still lists the vertices the common stop deleted.
  KM::FreeVertexGrid(MasterKernel());
  EXPECT_MESH_VALID(k);
}

// The surface in the kernel but never imported: the plans insert nothing, and the box
// mesh around it is all outside. Going on, the fill would find nothing, the common stop
// would delete the four surface vertices and the optimizer's compressions would zero the
// triangles' vertex ids, all under a success status.
TEST_F(TetrahedronSurfaceRun, ASurfaceWithoutAnInsideFailsAndKeepsItsVertices) {
  LoadTetrahedronSurface(MasterKernel());
  EXPECT_EQ(RunTheRoad(), QOR_E_FAIL);
  EXPECT_TRUE(Failed("KYTVolume-Exception : No inside found : the surface encloses no domain to mesh"));
  EXPECT_EQ(Ran("Volume-Regular"), 0);
  EXPECT_EQ(Ran("Volume-Optimization"), 0);
  ExpectTrianglesOnLiveVertices();
  for (int v = 1; v <= 4; ++v) EXPECT_FALSE(KM::IsVertexDeleted(MasterKernel(), v)) << v;
  KM::FreeVertexGrid(MasterKernel());
  EXPECT_MESH_VALID(MasterKernel());
}

// An open surface (one triangle dropped) is recovered, but the inside leaks to the box.
TEST_F(TetrahedronSurfaceRun, AnOpenSurfaceFailsWithTheSameMessage) {
  OffMesh off = TetrahedronSurfaceOff();
  off.faces.pop_back();
  input = std::make_unique<QORMshMesh>();
  FillHostMesh(off, *input);
  ASSERT_EQ(Core::helper::ImportMeshWork(MasterKernel(), input.get()), 1);
  EXPECT_EQ(RunTheRoad(), QOR_E_FAIL);
  EXPECT_TRUE(Failed("KYTVolume-Exception : No inside found : the surface encloses no domain to mesh"));
  EXPECT_EQ(Ran("Surface-Insertion"), 1);
  ExpectTrianglesOnLiveVertices();
  KM::FreeVertexGrid(MasterKernel());
  EXPECT_MESH_VALID(MasterKernel());
}

}  // namespace
}  // namespace kyt::test
