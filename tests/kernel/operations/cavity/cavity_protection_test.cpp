// Stored surface triangles against cavities: protected ones are never swallowed, and
// unprotected ones that a cavity swallows are reported exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_fixture.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"

namespace kyt::kernel::cavity_test {
namespace {

// The 2 x 2 x 2 lattice box over [0, kSide]^3 with every lattice point a surface vertex
// and the faces of the middle plane z = kSide / 2 stored as triangles.
struct MidPlaneMesh : CavityKernel {
  std::vector<std::array<int, 3>> plane;

  MidPlaneMesh() {
    test::BuildLatticeBox(k, 2, 2, 2);
    for (int i = 0; i < 3 * k.mesh.vertexCount; ++i) k.mesh.coordinates[i] *= kSide / 2;
    for (int v = 0; v < k.mesh.vertexCount; ++v) {
      k.mesh.vertexFlags[v] = static_cast<std::uint8_t>((k.mesh.vertexFlags[v] & ~kVertexKindMask) | kKindSurface);
    }
    std::set<std::array<int, 3>> faces;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      const int* tv = Tetra(k, t);
      for (int f = 1; f <= 4; ++f) {
        std::array<int, 3> ids = {tv[kFaceTableB[f][0] - 1], tv[kFaceTableB[f][1] - 1], tv[kFaceTableB[f][2] - 1]};
        if (std::all_of(ids.begin(), ids.end(), [&](int v) { return Coord(k, v)[2] == kSide / 2; })) {
          std::sort(ids.begin(), ids.end());
          faces.insert(ids);
        }
      }
    }
    for (const auto& ids : faces) {
      const int tri = KernelMesh::AppendTriangle(k);
      for (int i = 0; i < 3; ++i) TriangleVertices(k.mesh, tri)[i] = ids[i];
      plane.push_back(ids);
    }
    EXPECT_EQ(plane.size(), 8u);
    EXPECT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    Prepare();
    EXPECT_EQ(KernelMesh::RequestTetraFaceCache(k), 0);
  }

  // Stored triangles that are no longer a face of any live tetrahedron.
  int LostTriangles() const {
    std::set<std::array<int, 3>> faces;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (!Live(k, t)) continue;
      const int* tv = Tetra(k, t);
      for (int f = 1; f <= 4; ++f) {
        std::array<int, 3> ids = {tv[kFaceTableB[f][0] - 1], tv[kFaceTableB[f][1] - 1], tv[kFaceTableB[f][2] - 1]};
        std::sort(ids.begin(), ids.end());
        faces.insert(ids);
      }
    }
    return static_cast<int>(std::count_if(plane.begin(), plane.end(), [&](const auto& f) { return !faces.count(f); }));
  }

  // Stored triangles on faces between two tetrahedra of the cavity just built.
  std::set<int> SwallowedByBruteForce() const {
    std::set<int> out;
    for (int i = 0; i < map->cavity->count; ++i) {
      const int t = map->cavity->data[i];
      for (int f = 1; f <= 4; ++f) {
        const int n = NeighbourOf(k, t, f);
        if (n == 0 || !KernelMesh::IsTetraStampCurrent(k, *map, n)) continue;
        const int* tv = Tetra(k, t);
        const int tri = KernelMesh::FindTriangleOfSurfaceVertices(k, tv[kFaceTableB[f][0] - 1],
                                                                  tv[kFaceTableB[f][1] - 1], tv[kFaceTableB[f][2] - 1]);
        if (tri != 0) out.insert(tri);
      }
    }
    return out;
  }
};

TEST(CavityProtection, ProtectedTrianglesAreNeverSwallowed) {
  MidPlaneMesh mesh;
  BallOperatorCriteria criteria = DelaunayCriteria();
  criteria.options = kCavityProtectSurfaceTriangles;
  int inserted = 0;
  for (const Point& p : RandomPoints(300, 1e-3 * kSide, (1 - 1e-3) * kSide, 21)) {
    mesh.map->vertex = mesh.AddPoint(p);
    mesh.map->optionsB = kCavityCollectSwallowed;
    int ok = 0;
    ASSERT_EQ(KernelMesh::BuildCavity(mesh.k, *mesh.map, nullptr, &criteria, &ok), 0);
    if (!ok) continue;  // a cavity that would have to cross the plane may be refused
    EXPECT_EQ(mesh.map->swallowedTriangles->count, 0);
    ASSERT_EQ(KernelMesh::StarCavity(mesh.k, *mesh.map, &ok), 0);
    ++inserted;
  }
  EXPECT_GT(inserted, 250);
  EXPECT_EQ(mesh.LostTriangles(), 0);
  EXPECT_EQ(CountInvertedTetras(mesh.k), 0);
  EXPECT_MESH_VALID(mesh.k);
}

TEST(CavityProtection, UnprotectedTrianglesThatACavitySwallowsAreReported) {
  MidPlaneMesh mesh;
  const BallOperatorCriteria criteria = DelaunayCriteria();
  int reported = 0;
  for (const Point& p : RandomPoints(100, 1e-3 * kSide, (1 - 1e-3) * kSide, 21)) {
    mesh.map->vertex = mesh.AddPoint(p);
    mesh.map->optionsB = kCavityCollectSwallowed;
    int ok = 0;
    ASSERT_EQ(KernelMesh::BuildCavity(mesh.k, *mesh.map, nullptr, &criteria, &ok), 0);
    ASSERT_EQ(ok, 1);
    const KeyTable1* table = mesh.map->swallowedTriangles;
    const std::set<int> got(table->keys + 1, table->keys + 1 + table->count);
    EXPECT_EQ(got, mesh.SwallowedByBruteForce());
    reported += table->count;
    ASSERT_EQ(KernelMesh::StarCavity(mesh.k, *mesh.map, &ok), 0);
  }
  EXPECT_EQ(reported, 8);  // each stored triangle goes once
  EXPECT_EQ(mesh.LostTriangles(), 8);
}

}  // namespace
}  // namespace kyt::kernel::cavity_test
