// The background tessellation of the cube of data/meshes/cgal (eight surface vertices,
// twelve triangles on topo face 1, their eighteen edges in the hash): its arrays, its
// incidence lists, its three grids against a brute-force scan, the triangles it leaves out
// and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/topology_fixture.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/off_reader.hpp"
#include "topology/background_tessellation.hpp"
#include "vertex/vertex_grid_walks.hpp"

namespace kyt::kernel {
namespace {

// The cube as a kernel surface; vertex 1 carries topo vertex 1 and every edge the topo
// edge of its id, so that the copies of the associations can be told apart.
struct CubeKernel {
  testing::CapturedKernel k;
  CubeKernel() {
    const test::OffMesh off = test::ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/cube.off");
    Kernel& kr = *k;
    for (int v = 0; v < off.VertexCount(); ++v) {
      const double* x = &off.coordinates[3 * v];
      test::AddVertex(kr, x[0], x[1], x[2], kKindSurface);
    }
    const int face = TopoModel::NewEmptyTopoFace(kr);
    for (const auto& f : off.faces) {
      KernelMesh::SetTriangleTopoFace(kr, test::AddTriangle(kr, f[0] + 1, f[1] + 1, f[2] + 1), face);
    }
    KernelMesh::BuildEdgeFaceHashes(kr);
    KernelMesh::SetVertexTopoVertex(kr, 1, TopoModel::NewEmptyTopoVertex(kr));
    for (int e = 1; e <= kr.mesh.edgeCount; ++e) KernelMesh::SetEdgeTopoEdge(kr, e, TopoModel::NewEmptyTopoEdge(kr));
    double lo[3], hi[3];
    off.Box(lo, hi);
    for (int a = 0; a < 3; ++a) {
      kr.mesh.boxMin[a] = lo[a] - 0.5;
      kr.mesh.boxMax[a] = hi[a] + 0.5;
    }
  }
  const BackgroundTessellation& B() { return k->backgroundTessellation; }
};

// Every item of a multimap row of `key`, in chain order, repeats kept.
std::vector<int> Row(const LegacyMultiMap* map, int key) {
  std::vector<int> out;
  const int e = KeyTable1::Find(map->keys, &key);
  if (e == 0) return out;
  for (int j = 0; j < map->width; ++j) {
    for (int i = map->rows[(e - 1) * map->width + j]; i != 0; i = map->itemNext[i]) out.push_back(map->items[i]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

using Box = std::array<double, 6>;

bool Overlaps(const double* lo, const double* hi, const Box& q) {
  for (int a = 0; a < 3; ++a) {
    if (hi[a] < q[a] || lo[a] > q[a + 3]) return false;
  }
  return true;
}

// The box of item `id` of grid kind `kind`, from the tessellation's arrays.
void ItemBox(const Kernel& k, int kind, int id, double* lo, double* hi) {
  const BackgroundTessellation& b = k.backgroundTessellation;
  const int width = kind + 1;
  const int* ids = kind == 0 ? &id : (kind == 1 ? &b.segments[2 * (id - 1)] : &b.facets[3 * (id - 1)]);
  for (int a = 0; a < 3; ++a) {
    lo[a] = hi[a] = b.points[3 * (ids[0] - 1) + a];
    for (int i = 1; i < width; ++i) {
      lo[a] = std::min(lo[a], b.points[3 * (ids[i] - 1) + a]);
      hi[a] = std::max(hi[a], b.points[3 * (ids[i] - 1) + a]);
    }
  }
}

TEST(BackgroundTessellation, CubeBecomesEightPointsEighteenSegmentsTwelveFacets) {
  CubeKernel c;
  ASSERT_EQ(c.k->mesh.edgeCount, 18);
  c.k.capture.Clear();
  TopoModel::CreateBackgroundTessellation(*c.k);
  EXPECT_EQ(c.k.capture.Texts(), (std::vector<std::string>{"Creating background tessellation ... ",
                                                  "Geometry created (v=8, e=18, t=12)", "Tessellation created"}));
  const BackgroundTessellation& b = c.B();
  EXPECT_TRUE(b.built);
  ASSERT_EQ(b.points.size(), 24u);
  ASSERT_EQ(b.segments.size(), 36u);
  ASSERT_EQ(b.facets.size(), 36u);
  EXPECT_EQ(b.facetTopoFaces, std::vector<int>(12, 1));
  // Triangle 1's first vertex is kernel vertex 1, the first point made.
  EXPECT_EQ(b.pointTopoVertices, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(b.points.begin(), b.points.begin() + 3), (std::vector<double>{-1, -1, -1}));
  // Each segment carries the topo edge of its kernel edge: eighteen different records.
  EXPECT_EQ(std::set<int>(b.segmentTopoEdges.begin(), b.segmentTopoEdges.end()).size(), 18u);
  EXPECT_EQ(std::count(b.segmentTopoEdges.begin(), b.segmentTopoEdges.end(), 0), 0);

  const LegacyMultiMap* pointSegments = c.k->mesh.tessellationMaps[0];
  const LegacyMultiMap* segmentFacets = c.k->mesh.tessellationMaps[1];
  ASSERT_NE(pointSegments, nullptr);
  ASSERT_NE(segmentFacets, nullptr);
  for (int s = 1; s <= 18; ++s) {
    SCOPED_TRACE("segment " + std::to_string(s));
    const int pa = b.segments[2 * (s - 1)], pb = b.segments[2 * (s - 1) + 1];
    std::vector<int> users;
    for (int f = 1; f <= 12; ++f) {
      const int* fv = &b.facets[3 * (f - 1)];
      if (std::count(fv, fv + 3, pa) + std::count(fv, fv + 3, pb) == 2) users.push_back(f);
    }
    EXPECT_EQ(users.size(), 2u);
    EXPECT_EQ(Row(segmentFacets, s), users);
  }
  for (int p = 1; p <= 8; ++p) {
    SCOPED_TRACE("point " + std::to_string(p));
    std::vector<int> ending;
    for (int s = 1; s <= 18; ++s) {
      if (b.segments[2 * (s - 1)] == p || b.segments[2 * (s - 1) + 1] == p) ending.push_back(s);
    }
    EXPECT_EQ(Row(pointSegments, p), ending);  // sorted, so a repeat would show
  }
}

TEST(BackgroundTessellation, GridBoxQueriesAnswerLikeAScan) {
  CubeKernel c;
  TopoModel::CreateBackgroundTessellation(*c.k);
  TopoModel::CreateTessellationGrid(*c.k);
  const TessellationGrids& t = c.k->tessellationGrids;
  EXPECT_MESH_VALID(*c.k);  // the grids' own structure among the rest
  const Box queries[] = {
      {-2, -2, -2, 2, 2, 2}, {-1, -1, -1, -1, -1, -1}, {0.5, 0.5, 0.5, 2, 2, 2},
      {-0.2, -0.2, -2, 0.2, 0.2, 2}, {-2, -2, 0.9, 2, 2, 1.5}, {1.2, 1.2, 1.2, 2, 2, 2},
  };
  const int counts[3] = {8, 18, 12};
  for (int kind = 0; kind < 3; ++kind) {
    ASSERT_NE(t.grids[kind], nullptr);
    ASSERT_NE(t.searches[kind], nullptr);
    EXPECT_EQ(t.grids[kind]->itemKind, kind);
    EXPECT_EQ(t.grids[kind]->cubeMeasure, 1);
    for (const Box& q : queries) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " query x " + std::to_string(q[0]));
      std::set<int> scan;
      double lo[3], hi[3];
      for (int id = 1; id <= counts[kind]; ++id) {
        ItemBox(*c.k, kind, id, lo, hi);
        if (Overlaps(lo, hi, q)) scan.insert(id);
      }
      VertexGridBoxWalk walk{t.searches[kind], {}, {}};
      KernelMesh::SearchBoxStart(&walk, q.data(), q.data() + 3);
      std::set<int> found;
      for (int i = KernelMesh::SearchBoxNext(&walk); i != 0; i = KernelMesh::SearchBoxNext(&walk)) {
        const int id = t.grids[kind]->items[i].value;
        ItemBox(*c.k, kind, id, lo, hi);
        if (Overlaps(lo, hi, q)) found.insert(id);
      }
      EXPECT_EQ(found, scan);
    }
  }
  // The facet box routine is the one the facet grid was filled with.
  double lo[3], hi[3];
  TopoModel::TessTriangleBoundingBox(*c.k, 1, lo, hi);
  double elo[3], ehi[3];
  ItemBox(*c.k, 2, 1, elo, ehi);
  EXPECT_EQ(std::vector<double>(lo, lo + 3), std::vector<double>(elo, elo + 3));
  EXPECT_EQ(std::vector<double>(hi, hi + 3), std::vector<double>(ehi, ehi + 3));
}

TEST(BackgroundTessellation, TrianglesWithoutAValidTopoFaceAreLeftOut) {
  CubeKernel c;
  // Triangles 1 and 2 share the diagonal (2, 4) of side z = -1, which nothing else uses.
  KernelMesh::SetTriangleTopoFace(*c.k, 1, 0);
  KernelMesh::SetTriangleTopoFace(*c.k, 2, 99);
  c.k.capture.Clear();
  TopoModel::CreateBackgroundTessellation(*c.k);
  EXPECT_EQ(c.k.capture.Texts()[1], "Geometry created (v=8, e=17, t=10)");
  const BackgroundTessellation& b = c.B();
  const int diagonal = KernelMesh::FindEdgeByIds(*c.k, 2, 4);
  ASSERT_NE(diagonal, 0);
  const int diagonalTopoEdge = KernelMesh::GetEdgeTopoEdge(*c.k, diagonal);
  EXPECT_EQ(std::count(b.segmentTopoEdges.begin(), b.segmentTopoEdges.end(), diagonalTopoEdge), 0);
}

TEST(BackgroundTessellation, MinimalVerbositySendsNoneOfItsLines) {
  CubeKernel c;
  c.k->params.verbose.Set(0);
  c.k.capture.Clear();
  TopoModel::CreateBackgroundTessellation(*c.k);
  TopoModel::CreateTessellationGrid(*c.k);
  EXPECT_EQ(c.k.capture.Texts(), std::vector<std::string>{});
  EXPECT_EQ(c.B().facetTopoFaces.size(), 12u);
  EXPECT_NE(c.k->tessellationGrids.grids[2], nullptr);
}

TEST(BackgroundTessellation, SurfaceItemBoxOfACollapsedEdgeIsAPoint) {
  testing::CapturedKernel k;
  const int a = test::AddVertex(*k, 0.25, -1, 3, kKindSurface);
  const int b = test::AddVertex(*k, 0.25, -1, 3, kKindSurface);
  const int item[2] = {test::AddEdge(*k, a, b), 2};
  double lo[3] = {9, 9, 9}, hi[3] = {-9, -9, -9};
  KernelMesh::SurfaceItemBoundingBox(*k, item, lo, hi);
  EXPECT_EQ(std::vector<double>(lo, lo + 3), (std::vector<double>{0.25, -1, 3}));
  EXPECT_EQ(std::vector<double>(hi, hi + 3), (std::vector<double>{0.25, -1, 3}));
}

}  // namespace
}  // namespace kyt::kernel
