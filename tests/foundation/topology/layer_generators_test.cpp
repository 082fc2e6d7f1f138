// The layer-triangle walks: the triangles each form of boundary-layer constraint covers,
// with their sides and records, on a small scene whose constraints go through the
// recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "bridge/record_fixture.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/topology/layer_generators.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel::test {
namespace {

using UC = UserConstraints;
// (triangle, side, the record's layer count): the count tells the records apart.
using Item = std::tuple<int, int, int>;

template <class Record>
std::vector<LayerTriangle<Record>> Drain(Generator<LayerTriangle<Record>> g) {
  std::vector<LayerTriangle<Record>> out;
  for (g.resume(); !g.done(); g.resume()) out.push_back(g.value());
  return out;
}

std::vector<Item> Items(const std::vector<LayerTriangle<BoundaryLayerUniformRecord>>& values) {
  std::vector<Item> out;
  for (const auto& v : values) out.emplace_back(v.triangle, v.side, v.record.firstCount);
  return out;
}

std::vector<Item> Sorted(std::vector<Item> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// The scene, on the recorders' registry (body 1, volume 2, faces 3 and 4, tags 7 and 8):
//   vertices 1 (0,0,0), 2 (1,0,0), 3 (0,1,0), 4 (0,0,1), 5 (0,0,-1) on the surface and
//   6 (1,1,1) in the volume;
//   tetrahedra A (1,2,3,4) and B (1,2,3,5) in domain D1 (the volume's record), C (2,3,4,6)
//   in domain D2 (original id given by the test);
//   triangles t1 (1,2,3) on topo face F1 (face 3, ref 1), t2 (1,2,4), t3 (2,3,4) and
//   t5 (2,3,6) on F2 (face 4, ref 2), t4 (1,3,4) on F3, a parent of F1 without a ref.
// Every topo face carries the body's handle itself or through its part.
class LayerTriangleGenerators : public RecordFixture {
 protected:
  void BuildScene() {
    MeshStore& m = b.mesh;
    const double p[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 1, 1}};
    for (int v = 1; v <= 6; ++v) {
      for (int i = 0; i < 3; ++i) VertexPoint(m, v)[i] = p[v - 1][i];
      VertexFlags(m, v) = static_cast<std::uint8_t>(v == 6 ? kKindVolume : kKindSurface);
    }
    // The recorders' fixture made edges 1-3, triangles 1-2 and tetrahedron 1 empty.
    const int sides[3][2] = {{1, 2}, {2, 3}, {3, 1}};
    for (int e = 1; e <= 3; ++e) {
      EdgeVertices(m, e)[0] = sides[e - 1][0];
      EdgeVertices(m, e)[1] = sides[e - 1][1];
    }
    const int tris[5][3] = {{1, 2, 3}, {1, 2, 4}, {2, 3, 4}, {1, 3, 4}, {2, 3, 6}};
    for (int t = 1; t <= 5; ++t) {
      if (t > 2) {
        ASSERT_EQ(kyt::test::AddTriangle(b, 0, 0, 0), t);
      }
      for (int i = 0; i < 3; ++i) TriangleVertices(m, t)[i] = tris[t - 1][i];
    }
    const int a[4] = {1, 2, 3, 4};
    std::copy(a, a + 4, TetraVertices(m, 1));
    ASSERT_EQ(kyt::test::AddTetra(b, 1, 2, 3, 5), 2);
    ASSERT_EQ(kyt::test::AddTetra(b, 2, 3, 4, 6), 3);
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(b), 0);
    ASSERT_EQ(m.triangleCount, 5);

    const int face3 = 3, face4 = 4, bodyTag = 1;
    f1 = TopoModel::NewTopoFaceWithRef(b, &face3, &bodyTag, 1);
    f2 = TopoModel::NewTopoFaceWithRef(b, &face4, &bodyTag, 2);
    f3 = TopoModel::NewParentTopoFace(b, f1);
    TopoModel::Face(b, f3)->ref = 0;
    const int faceOf[5] = {f1, f2, f2, f3, f2};
    for (int t = 1; t <= 5; ++t) KernelMesh::SetTriangleTopoFace(b, t, faceOf[t - 1]);
    b.importedTags = {{7, 7}, {8, 8}};
    b.importedTagIndex = {{7, 1}, {8, 2}};

    const int volumeHandle = 2;
    d1 = TopoModel::NewTopoDomain(b, &volumeHandle, nullptr, true, false, false);
    d2 = TopoModel::NewTopoDomain(b, nullptr, nullptr, true, false, false);
    TopoModel::Domain(b, d1)->inserted = true;
    TopoModel::Domain(b, d2)->inserted = true;
    m.tetraDomains = Allocator::AllocZeroed<int>(static_cast<std::size_t>(m.tetraCapacity));
    ASSERT_NE(m.tetraDomains, nullptr);
    TetraDomain(m, 1) = d1;
    TetraDomain(m, 2) = d1;
    TetraDomain(m, 3) = d2;
  }

  // The side a tetrahedron gives the triangle on one of its faces, from the geometry: +1
  // when the triangle's stored normal points into the tetrahedron (toward the vertex off
  // the triangle).
  int SideFrom(int tetra, int t) const {
    const int* tv = TetraVertices(b.mesh, tetra);
    const int* s = TriangleVertices(b.mesh, t);
    const int off = *std::find_if(tv, tv + 4, [&](int v) { return std::find(s, s + 3, v) == s + 3; });
    const MeshStore& m = b.mesh;
    return OrientedVolume(VertexPoint(m, s[0]), VertexPoint(m, s[1]), VertexPoint(m, s[2]), VertexPoint(m, off)) > 0
               ? 1
               : -1;
  }

  // The only entry of a list keyed by plain handles.
  template <class List>
  static int OnlyKey(const List& list) {
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? 0 : list.begin()->first.id;
  }

  void Uniform(int count) { UC::AddBoundaryLayerUniformConstraint_Volume(b, volume, 0.1, count, false); }

  int f1 = 0, f2 = 0, f3 = 0, d1 = 0, d2 = 0;
};

TEST_F(LayerTriangleGenerators, EachFormCoversItsTriangles) {
  BuildScene();
  struct Row {
    std::string name;
    std::function<void()> record;
    std::function<std::vector<Item>()> expected;
  };
  const std::vector<Row> rows = {
      {"tag with orientation 2: side -1, own ref only (not the parent of F1)",
       [&] { UC::AddBoundaryLayerUniformConstraint_Tag(b, 7u, 2, 0.1, 1, false); },
       [&] { return std::vector<Item>{{1, -1, 1}}; }},
      {"tag with orientation 1: side +1",
       [&] { UC::AddBoundaryLayerUniformConstraint_Tag(b, 8u, 1, 0.1, 2, false); },
       [&] { return std::vector<Item>{{2, 1, 2}, {3, 1, 2}, {5, 1, 2}}; }},
      {"face on F1 covers the triangles of its parent F3, with the face's side",
       [&] { UC::AddBoundaryLayerUniformConstraint_Face(b, faces[0], -1, 0.1, 3, false); },
       [&] { return std::vector<Item>{{1, -1, 3}, {4, -1, 3}}; }},
      {"face list whose domain has no record yields nothing",
       [&] { UC::AddBoundaryLayerUniformConstraint_FaceList(b, {faces[0], faces[1]}, {1, -1}, 0.1, 4, false); },
       [&] { return std::vector<Item>{}; }},
      {"face list of domain D2: the surface faces of C only (t5 has a volume vertex)",
       [&] {
         UC::AddBoundaryLayerUniformConstraint_FaceList(b, {faces[0], faces[1]}, {1, -1}, 0.1, 5, false);
         TopoModel::Domain(b, d2)->originalId = OnlyKey(b.constraints.boundaryLayerUniform.byImplicitDomain);
       },
       [&] { return std::vector<Item>{{3, SideFrom(3, 3), 5}}; }},
      {"volume of A and B: the shared t1 from both sides",
       [&] { Uniform(6); },
       [&] {
         return std::vector<Item>{{1, SideFrom(1, 1), 6}, {1, SideFrom(2, 1), 6}, {2, SideFrom(1, 2), 6},
                                  {3, SideFrom(1, 3), 6}, {4, SideFrom(1, 4), 6}};
       }},
      {"two volume constraints: every face once per record",
       [&] {
         Uniform(7);
         Uniform(8);
       },
       [&] {
         std::vector<Item> out;
         for (int r : {7, 8}) {
           for (const auto& [tetra, t] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}, {1, 3}, {1, 4}}) {
             out.emplace_back(t, SideFrom(tetra, t), r);
           }
         }
         return out;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    b.constraints.boundaryLayerUniform.Clear();
    TopoModel::Domain(b, d2)->originalId = 0;
    row.record();
    const std::vector<Item> got = Items(Drain(UC::UniformLayerTriangles(b)));
    EXPECT_EQ(Sorted(got), Sorted(row.expected()));
    for (const Item& item : got) EXPECT_TRUE(std::get<1>(item) == 1 || std::get<1>(item) == -1);
  }
  // The sides the geometry gives the shared triangle differ, so the volume row saw both.
  EXPECT_EQ(SideFrom(1, 1), -SideFrom(2, 1));
}

TEST_F(LayerTriangleGenerators, BodyYieldsBothSidesOfEveryTriangleFaceByFace) {
  BuildScene();
  UC::AddBoundaryLayerUniformConstraint_Body(b, body, 0.1, 9, false);
  // F1: t1; F2: t2, t3, t5; F3 (through its part F1): t4; each +1 then -1.
  const std::vector<Item> expected = {{1, 1, 9}, {1, -1, 9}, {2, 1, 9}, {2, -1, 9}, {3, 1, 9},
                                      {3, -1, 9}, {5, 1, 9}, {5, -1, 9}, {4, 1, 9}, {4, -1, 9}};
  EXPECT_EQ(Items(Drain(UC::UniformLayerTriangles(b))), expected);
}

TEST_F(LayerTriangleGenerators, EachLawReadsOnlyItsOwnLists) {
  BuildScene();
  // Nothing recorded: every walk ends at its first resume.
  EXPECT_TRUE(Drain(UC::ArithmeticLayerTriangles(b)).empty());
  EXPECT_TRUE(Drain(UC::GeometricLayerTriangles(b)).empty());
  EXPECT_TRUE(Drain(UC::NullLayerTriangles(b)).empty());
  EXPECT_TRUE(Drain(UC::UniformLayerTriangles(b)).empty());

  UC::AddBoundaryLayerGeometricConstraint_VolumeExt(b, volume, 0.1, 1.2, 1.0, 0.5, 3, 0, false, true);
  UC::AddBoundaryLayerNullConstraint_Face(b, faces[1], 1);
  EXPECT_TRUE(Drain(UC::ArithmeticLayerTriangles(b)).empty());
  EXPECT_TRUE(Drain(UC::UniformLayerTriangles(b)).empty());
  const auto geometric = Drain(UC::GeometricLayerTriangles(b));
  ASSERT_EQ(geometric.size(), 5u);
  for (const auto& v : geometric) {
    EXPECT_EQ(v.record.fourthReal, 0.5);
    EXPECT_TRUE(v.record.secondFlag);
  }
  std::vector<int> nullTriangles;
  for (const auto& v : Drain(UC::NullLayerTriangles(b))) {
    EXPECT_EQ(v.side, 1);
    nullTriangles.push_back(v.triangle);
  }
  std::sort(nullTriangles.begin(), nullTriangles.end());
  EXPECT_EQ(nullTriangles, (std::vector<int>{2, 3, 5}));
}

// Destroyed between two values of the face form, and before its first resume: its tables
// go with it (the sanitizer build reports a leak otherwise).
TEST_F(LayerTriangleGenerators, UnfinishedWalkReleasesItsTables) {
  BuildScene();
  UC::AddBoundaryLayerUniformConstraint_Face(b, faces[0], 1, 0.1, 1, false);
  Uniform(2);
  {
    Generator<LayerTriangle<BoundaryLayerUniformRecord>> g = UC::UniformLayerTriangles(b);
    g.resume();
    ASSERT_FALSE(g.done());
    EXPECT_EQ(g.value().record.firstCount, 1);
  }
  { Generator<LayerTriangle<BoundaryLayerUniformRecord>> g = UC::UniformLayerTriangles(b); }
  // A walk into the volume form, stopped there.
  Generator<LayerTriangle<BoundaryLayerUniformRecord>> g = UC::UniformLayerTriangles(b);
  int seen = 0;
  for (g.resume(); !g.done() && g.value().record.firstCount == 1; g.resume()) ++seen;
  EXPECT_EQ(seen, 2);
  ASSERT_FALSE(g.done());
  EXPECT_EQ(g.value().record.firstCount, 2);
}

// A kernel without domain labels (BREP mode): the face-list and volume forms read every
// label as 0.
TEST_F(LayerTriangleGenerators, UnlabelledTetrahedraYieldNothingFromVolumes) {
  BuildScene();
  Uniform(1);
  Allocator::Free(b.mesh.tetraDomains);
  b.mesh.tetraDomains = nullptr;
  EXPECT_TRUE(Drain(UC::UniformLayerTriangles(b)).empty());
}

}  // namespace
}  // namespace kyt::kernel::test
