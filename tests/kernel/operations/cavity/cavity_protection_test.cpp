// Stored surface triangles against cavities: protected ones are never swallowed, and
// unprotected ones that a cavity swallows are reported exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_fixture.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"

namespace kyt::kernel::cavity_test {
namespace {

// The 2 x 2 x 2 lattice box over [0, kSide]^3 with the faces of the middle plane
// z = kSide / 2 stored as triangles; every lattice point is a surface vertex, or only
// those of the plane, and the tetrahedra may keep the face cache of the triangles.
struct MidPlaneMesh : CavityKernel {
  std::vector<std::array<int, 3>> plane;

  explicit MidPlaneMesh(bool onlyThePlaneOnTheSurface = false, bool faceCache = true) {
    test::BuildLatticeBox(k, 2, 2, 2);
    for (int i = 0; i < 3 * k.mesh.vertexCount; ++i) k.mesh.coordinates[i] *= kSide / 2;
    for (int v = 0; v < k.mesh.vertexCount; ++v) {
      if (onlyThePlaneOnTheSurface && Coord(k, v + 1)[2] != kSide / 2) continue;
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
    if (faceCache) {
      EXPECT_EQ(KernelMesh::RequestTetraFaceCache(k), 0);
    }
  }

  // Edges of the stored triangles that are no longer an edge of any live tetrahedron.
  int LostEdges() const {
    std::set<std::array<int, 2>> edges;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (!Live(k, t)) continue;
      const int* tv = Tetra(k, t);
      for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) edges.insert({std::min(tv[i], tv[j]), std::max(tv[i], tv[j])});
      }
    }
    std::set<std::array<int, 2>> lost;
    for (const auto& f : plane) {  // sorted ids
      for (const auto& e : {std::array<int, 2>{f[0], f[1]}, {f[0], f[2]}, {f[1], f[2]}}) {
        if (!edges.count(e)) lost.insert(e);
      }
    }
    return static_cast<int>(lost.size());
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

// Only the plane's vertices on the surface and no face cache: the surface tables alone
// guard the plane, and most tetrahedra the cavities reach have no surface vertex at all.
TEST(CavityProtection, TheSurfaceTablesAloneKeepTheProtectedTrianglesAndEdges) {
  struct Case {
    std::uint32_t options;
    bool triangles;  // the triangles are kept (else their edges)
  };
  for (const Case& c : {Case{kCavityProtectSurfaceTriangles, true}, Case{kCavityProtectSurfaceEdges, false}}) {
    SCOPED_TRACE(c.options);
    MidPlaneMesh mesh(true, false);
    BallOperatorCriteria criteria = DelaunayCriteria();
    criteria.options = c.options;
    int inserted = 0;
    for (const Point& p : RandomPoints(300, 1e-3 * kSide, (1 - 1e-3) * kSide, 23)) {
      int ok = 0;
      ASSERT_EQ(mesh.Insert(p, criteria, &ok), 0);
      inserted += ok;
    }
    EXPECT_GT(inserted, 150);
    if (c.triangles) {
      EXPECT_EQ(mesh.LostTriangles(), 0);
    }
    EXPECT_EQ(mesh.LostEdges(), 0);
    EXPECT_EQ(CountInvertedTetras(mesh.k), 0);
    EXPECT_MESH_VALID(mesh.k);
  }
}

// Work sets are read as they stand at each insertion: created empty they protect nothing
// (the mesh grows as without them), and the triangles put in them later are kept.
TEST(CavityProtection, WorkSetTrianglesAreKeptFromTheInsertionAfterTheyJoin) {
  MidPlaneMesh mesh(false, false), twin(false, false);
  ASSERT_EQ(KernelMesh::CreateWorkSets(mesh.k, 10, 10, 10), 0);
  BallOperatorCriteria criteria = DelaunayCriteria();
  criteria.options = kCavityProtectWorkSetTriangles | kCavityProtectWorkSetEdges;
  const std::vector<Point> points = RandomPoints(300, 1e-3 * kSide, (1 - 1e-3) * kSide, 29);
  const int first = 12;
  for (int i = 0; i < first; ++i) {
    int ok = 0, twinOk = 0;
    ASSERT_EQ(mesh.Insert(points[i], criteria, &ok), 0);
    ASSERT_EQ(twin.Insert(points[i], criteria, &twinOk), 0);
    ASSERT_EQ(ok, twinOk);
  }
  ASSERT_EQ(mesh.k.mesh.tetraCount, twin.k.mesh.tetraCount);
  EXPECT_TRUE(std::equal(mesh.k.mesh.tetraVertices, mesh.k.mesh.tetraVertices + 4 * mesh.k.mesh.tetraCount,
                         twin.k.mesh.tetraVertices));
  ASSERT_GT(mesh.LostTriangles(), 0);  // nothing guarded the plane so far

  // The plane's triangles still in the mesh join the work set.
  std::set<std::array<int, 3>> faces;
  for (int t = 1; t <= mesh.k.mesh.tetraCount; ++t) {
    if (!Live(mesh.k, t)) continue;
    const int* tv = Tetra(mesh.k, t);
    for (int f = 1; f <= 4; ++f) {
      std::array<int, 3> ids = {tv[kFaceTableB[f][0] - 1], tv[kFaceTableB[f][1] - 1], tv[kFaceTableB[f][2] - 1]};
      std::sort(ids.begin(), ids.end());
      faces.insert(ids);
    }
  }
  std::vector<std::array<int, 3>> kept;
  for (const auto& f : mesh.plane) {
    if (faces.count(f) == 0) continue;
    ASSERT_EQ(KernelMesh::AddWorkSetTriangle(mesh.k, f.data()), 0);
    kept.push_back(f);
  }
  ASSERT_FALSE(kept.empty());
  const int lostBefore = mesh.LostTriangles();
  int inserted = 0;
  for (int i = first; i < 300; ++i) {
    int ok = 0;
    ASSERT_EQ(mesh.Insert(points[i], criteria, &ok), 0);
    inserted += ok;
  }
  EXPECT_GT(inserted, 150);
  EXPECT_EQ(mesh.LostTriangles(), lostBefore);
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
