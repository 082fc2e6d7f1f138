// Initial surface topology on a triangulated cube: feature sides share one new topo edge
// over the box edge; sides inside one smooth face get none.
#include <gtest/gtest.h>

#include <bit>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/topology_fixture.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

// Vertex ids start at 1 and i is 0 or 1, the two ends of the edge; the predicates below rely on
// both.
int End(const Kernel& k, int e, int i) { return EdgeVertices(k.mesh, e)[i]; }
// Cube corners are x + 2y + 4z + 1: an edge of the cube joins corners one bit apart.
bool IsCubeEdge(const Kernel& k, int e) {
  // Corners 1 and 2 give 0 ^ 1 = 1, one bit, so a cube edge. Corners 2 and 3 give 1 ^ 2 = 3, two
  // bits, so a diagonal that splits a face into triangles.
  return std::popcount(static_cast<unsigned>((End(k, e, 0) - 1) ^ (End(k, e, 1) - 1))) == 1;
}
bool IsOctahedronEdge(const Kernel&, int) { return true; }
bool IsEquatorEdge(const Kernel& k, int e) { return End(k, e, 0) <= 4 && End(k, e, 1) <= 4; }
bool NoEdge(const Kernel&, int) { return false; }

struct SurfaceCase {
  const char* name;
  bool cube;          // else the octahedron
  int faces;          // 0: no topo face; 1: one face; 2: octahedron halves on two faces
  // Set against the angle between neighbouring triangles: at 60 the octahedron's 70.5 makes every
  // side a feature, at 80 none, so with two faces at 80 only the change of face can make one.
  double ridgeAngle;  // degrees: the cube's ridges are 90, the octahedron's 70.5
  // A cube has 12 edges plus one diagonal on each of its 6 faces, 18 in all; the octahedron has
  // 12.
  int meshEdges;
  bool (*feature)(const Kernel&, int);
};

TEST(SurfaceTopology, FeatureSidesShareOneNewEdgeOverTheBoxEdge) {
  const SurfaceCase cases[] = {
      {"cube on one face", true, 1, 45.0, 18, IsCubeEdge},
      {"cube on no face", true, 0, 45.0, 18, IsCubeEdge},
      {"octahedron on one face, sharp", false, 1, 60.0, 12, IsOctahedronEdge},
      {"octahedron on one face, smooth", false, 1, 80.0, 12, NoEdge},
      {"octahedron on two faces, smooth", false, 2, 80.0, 12, IsEquatorEdge},
  };
  for (const SurfaceCase& c : cases) {
    testing::CapturedKernel k;
    // Must come first: the box edge is then the one topo edge present, and the sizes 1 and 2
    // tested below count from it.
    TopoModel::CreateBoxTopology(*k);
    const int one = 1, two = 2;
    // With faces 0 both ids are 0, which means no face; with 1 the two halves get the same id.
    const int f1 = c.faces >= 1 ? TopoModel::NewTopoFace(*k, &one, nullptr) : 0;
    const int f2 = c.faces == 2 ? TopoModel::NewTopoFace(*k, &two, nullptr) : f1;
    if (c.cube) {
      testing::BuildCubeSurface(*k, f1);
    } else {
      testing::BuildOctahedronSurface(*k, f1, f2);
    }
    k->mesh.options.surfaceRidgeAngle = c.ridgeAngle;
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(*k), 0);
    ASSERT_EQ(k->mesh.edgeCount, c.meshEdges) << c.name;
    ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(*k), 0);
    // Drops what the setup logged, so that the count of descriptions at the end covers the
    // initialization alone.
    k.capture.Clear();

    TopoModel::InitializeSurfaceTopology(*k);

    int shared = 0, labelled = 0;
    for (int e = 1; e <= k->mesh.edgeCount; ++e) {
      const int te = KernelMesh::GetEdgeTopoEdge(*k, e);
      // Compared as an equality, so a feature side without a label and a smooth side with one both
      // fail.
      EXPECT_EQ(te != 0, c.feature(*k, e)) << c.name << ": edge " << End(*k, e, 0) << "-" << End(*k, e, 1);
      if (te == 0) continue;
      ++labelled;
      if (shared == 0) shared = te;
      EXPECT_EQ(te, shared) << c.name << ": one topo edge for every feature side";
    }
    if (labelled == 0) {
      EXPECT_EQ(k->topology.topoEdges.size(), 1u) << c.name << ": no shared edge made";
    } else {
      ASSERT_EQ(k->topology.topoEdges.size(), 2u) << c.name;
      // Topo ids start at 1 and the vector at 0, hence the shift.
      const TopoRecord& r = k->topology.topoEdges[shared - 1];
      EXPECT_EQ(r.parts, std::vector<int>{k->topology.boxEdge}) << c.name;
      EXPECT_FALSE(r.inserted);
      EXPECT_TRUE(TopoModel::IsTopoEdgeArtificial(*k, shared)) << c.name;
    }
    EXPECT_EQ(k.capture.Descriptions().size(), 1u) << c.name << ": only the opening line";
    EXPECT_MESH_VALID(*k);
  }
}

TEST(SurfaceTopology, SidesThatAlreadyHaveATopoEdgeKeepIt) {
  testing::CapturedKernel k;
  TopoModel::CreateBoxTopology(*k);
  testing::BuildCubeSurface(*k, 0);
  k->mesh.options.surfaceRidgeAngle = 45.0;
  // Only the hashes are built here, which FindEdgeByIds needs; the triangle lists are left out on
  // purpose.
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(*k), 0);
  const int id = 5;
  const int own = TopoModel::NewTopoEdge(*k, &id, nullptr);
  const int e = KernelMesh::FindEdgeByIds(*k, 1, 2);
  ASSERT_NE(e, 0);
  KernelMesh::SetEdgeTopoEdge(*k, e, own);

  // The edge -> triangle lists are built on demand when missing.
  TopoModel::InitializeSurfaceTopology(*k);
  EXPECT_TRUE(KernelMesh::HasEdgeTriangleLists(*k));
  EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(*k, e), own);
  // Edge 1-3 is a cube edge as well (0 ^ 2 = 2), so it must get a label, but the shared new one
  // and not the label already set on edge 1-2.
  EXPECT_NE(KernelMesh::GetEdgeTopoEdge(*k, KernelMesh::FindEdgeByIds(*k, 1, 3)), own);
  EXPECT_NE(KernelMesh::GetEdgeTopoEdge(*k, KernelMesh::FindEdgeByIds(*k, 1, 3)), 0);
}

}  // namespace
}  // namespace kyt::kernel
