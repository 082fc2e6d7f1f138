// Composite records of merged entities, for edges, triangles and vertices alike: the
// atoms of both records, one record per set of atoms reused by later merges, only the
// first entity re-associated; the unmarking of a triangle's topology; and the merges as
// the hash build makes them for duplicate triangles.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/topology/composite_records.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
namespace KM = kernel::KernelMesh;

// One kind: its entities, their association, its records and its merge.
struct Kind {
  const char* name;
  std::function<int(Kernel&)> addEntity;
  int (*get)(const Kernel&, int);
  void (*set)(Kernel&, int, int);
  void (*merge)(Kernel&, int, int);
  std::function<std::vector<int>&(Kernel&, int)> parts;
  std::function<bool&(Kernel&, int)> inserted;
  std::function<std::size_t(Kernel&)> count;
  std::function<void(Kernel&, int)> resize;
};

std::vector<Kind> Kinds() {
  return {
      {"edges", [](Kernel& k) { return AddEdge(k, 1, 2); }, &KM::GetEdgeTopoEdge, &KM::SetEdgeTopoEdge,
       &KM::MergeEdgeTopoEdges, [](Kernel& k, int r) -> std::vector<int>& { return k.topology.topoEdges[r - 1].parts; },
       [](Kernel& k, int r) -> bool& { return k.topology.topoEdges[r - 1].inserted; },
       [](Kernel& k) { return k.topology.topoEdges.size(); }, [](Kernel& k, int n) { k.topology.topoEdges.resize(n); }},
      {"triangles", [](Kernel& k) { return AddTriangle(k, 1, 2, 3); }, &KM::GetTriangleTopoFace,
       &KM::SetTriangleTopoFace, &KM::MergeTriangleTopoFaces,
       [](Kernel& k, int r) -> std::vector<int>& { return k.topology.topoFaces[r - 1].parts; },
       [](Kernel& k, int r) -> bool& { return k.topology.topoFaces[r - 1].inserted; },
       [](Kernel& k) { return k.topology.topoFaces.size(); }, [](Kernel& k, int n) { k.topology.topoFaces.resize(n); }},
      {"vertices", [](Kernel& k) { return AddVertex(k, 0, 0, 0, kernel::kKindSurface); }, &KM::GetVertexTopoVertex,
       &KM::SetVertexTopoVertex, &KM::MergeVertexTopoVertices,
       [](Kernel& k, int r) -> std::vector<int>& { return k.topology.topoVertices[r - 1].parts; },
       [](Kernel& k, int r) -> bool& { return k.topology.topoVertices[r - 1].inserted; },
       [](Kernel& k) { return k.topology.topoVertices.size(); },
       [](Kernel& k, int n) { k.topology.topoVertices.resize(n); }},
  };
}

// Ten inserted atoms 1 .. 10 and six entities, the i-th on record `on[i]`.
struct Fixture {
  Fixture(const Kind& kind, std::vector<int> on) : kind(kind) {
    for (int i = 0; i < 3; ++i) AddVertex(*k, i, i * i, 0, kernel::kKindSurface);
    kind.resize(*k, 10);
    for (int r = 1; r <= 10; ++r) kind.inserted(*k, r) = true;
    for (const int r : on) {
      const int e = kind.addEntity(*k);
      kind.set(*k, e, r);
      entities.push_back(e);
    }
  }
  int Of(int i) const { return kind.get(*k, entities[static_cast<std::size_t>(i)]); }
  void Merge(int i, int j) { kind.merge(*k, entities[static_cast<std::size_t>(i)], entities[static_cast<std::size_t>(j)]); }
  std::set<int> Parts(int r) const {
    const std::vector<int>& p = kind.parts(*k, r);
    return {p.begin(), p.end()};
  }
  bool Inserted(int r) const { return kind.inserted(*k, r); }

  const Kind& kind;
  std::unique_ptr<Kernel> k = NewKernel();
  std::vector<int> entities;
};

class CompositeRecordsTest : public ::testing::TestWithParam<Kind> {};

TEST_P(CompositeRecordsTest, MergesShareOneRecordPerSetOfAtoms) {
  Fixture f(GetParam(), {4, 7, 7, 4, 9, 4});
  f.Merge(0, 1);  // atoms 4 and 7
  const int both = f.Of(0);
  ASSERT_EQ(both, 11);
  EXPECT_EQ(f.Parts(both), (std::set<int>{4, 7}));
  EXPECT_EQ(f.Of(1), 7);  // only the first entity is re-associated
  EXPECT_FALSE(f.Inserted(4));
  EXPECT_FALSE(f.Inserted(7));

  f.Merge(2, 3);  // atoms 7 and 4 again: the same record
  EXPECT_EQ(f.Of(2), both);
  EXPECT_EQ(f.kind.count(*f.k), 11u);

  f.Merge(0, 4);  // the composite gives its atoms, not itself
  const int three = f.Of(0);
  ASSERT_EQ(three, 12);
  EXPECT_EQ(f.Parts(three), (std::set<int>{4, 7, 9}));
  EXPECT_FALSE(f.Inserted(9));
  EXPECT_FALSE(f.Inserted(both));
}

TEST_P(CompositeRecordsTest, MergesThatChangeNothing) {
  Fixture f(GetParam(), {5, 5, 0, 0});
  f.Merge(0, 1);
  EXPECT_EQ(f.Of(0), 5);
  EXPECT_TRUE(f.Inserted(5));
  f.Merge(2, 3);
  EXPECT_EQ(f.Of(2), 0);
  EXPECT_EQ(f.kind.count(*f.k), 10u);
}

TEST_P(CompositeRecordsTest, AnEntityMergedWithOneWithoutRecordGetsTheCompositeOfItsOwnAtom) {
  Fixture f(GetParam(), {6, 0, 6, 0});
  f.Merge(0, 1);
  const int single = f.Of(0);
  ASSERT_EQ(single, 11);
  EXPECT_EQ(f.Parts(single), (std::set<int>{6}));
  EXPECT_FALSE(f.Inserted(6));
  f.Merge(2, 3);
  EXPECT_EQ(f.Of(2), single);
  EXPECT_EQ(f.kind.count(*f.k), 11u);
}

TEST_P(CompositeRecordsTest, AtomsAreTheTopsOfUnbranchedChains) {
  // 11 -> {8}: a chain over an atom is one atom itself; 12 -> {11, 3}; 13 -> {12}.
  Fixture f(GetParam(), {13, 5});
  f.kind.resize(*f.k, 13);
  f.kind.parts(*f.k, 11) = {8};
  f.kind.parts(*f.k, 12) = {11, 3};
  f.kind.parts(*f.k, 13) = {12};
  f.Merge(0, 1);
  EXPECT_EQ(f.Parts(f.Of(0)), (std::set<int>{11, 3, 5}));
}

std::string KindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, CompositeRecordsTest, ::testing::ValuesIn(Kinds()), KindName);

// A kernel whose messages (the hash build logs) may go out.
std::unique_ptr<Kernel> QuietKernel() {
  auto k = NewKernel();
  k->params.debug.Set(false);
  k->params.debugDeep.Set(false);
  return k;
}

TEST(UnmarkTriangleTopologyTest, ClearsTheFaceAndTheEdgesOfItsSurfaceSides) {
  auto k = QuietKernel();
  AddVertex(*k, 0, 0, 0, kernel::kKindSurface);
  AddVertex(*k, 1, 0, 0, kernel::kKindSurface);
  AddVertex(*k, 0, 1, 0, kernel::kKindVolume);
  const int t = AddTriangle(*k, 1, 2, 3);
  const int e12 = AddEdge(*k, 1, 2), e23 = AddEdge(*k, 2, 3), e31 = AddEdge(*k, 3, 1);
  ASSERT_EQ(KM::BuildEdgeFaceHashes(*k), 0);
  k->topology.topoFaces.resize(1);
  k->topology.topoEdges.resize(3);
  for (auto& r : k->topology.topoEdges) r.inserted = true;
  k->topology.topoFaces[0].inserted = true;
  KM::SetTriangleTopoFace(*k, t, 1);
  KM::SetEdgeTopoEdge(*k, e12, 1);
  KM::SetEdgeTopoEdge(*k, e23, 2);
  KM::SetEdgeTopoEdge(*k, e31, 3);
  KM::UnmarkTriangleTopology(*k, t);
  EXPECT_FALSE(k->topology.topoFaces[0].inserted);
  EXPECT_FALSE(k->topology.topoEdges[0].inserted);
  EXPECT_TRUE(k->topology.topoEdges[1].inserted);  // vertex 3 is not a surface vertex
  EXPECT_TRUE(k->topology.topoEdges[2].inserted);
}

// One triangle stored three times, on faces 4, 7 and 9 in that order, and another stored
// twice, on 7 then 4: the hash build merges each duplicate into the first copy.
TEST(CompositeRecordsHashBuildTest, DuplicateTrianglesGetAndReuseTheirComposites) {
  auto k = QuietKernel();
  for (int i = 0; i < 5; ++i) AddVertex(*k, i, i * i, 1, kernel::kKindSurface);
  k->topology.topoFaces.resize(10);
  const int faces[] = {4, 7, 9, 7, 4};
  const int corners[][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, {3, 4, 5}, {5, 4, 3}};
  for (int i = 0; i < 5; ++i) {
    const int t = AddTriangle(*k, corners[i][0], corners[i][1], corners[i][2]);
    KM::SetTriangleTopoFace(*k, t, faces[i]);
  }
  ASSERT_EQ(KM::BuildEdgeFaceHashes(*k), 0);
  const int first = KM::FindTriangle(*k, corners[0]);
  const int second = KM::FindTriangle(*k, corners[3]);
  ASSERT_EQ(first, 1);
  ASSERT_EQ(second, 4);
  const auto parts = [&](int r) {
    const std::vector<int>& p = k->topology.topoFaces[static_cast<std::size_t>(r - 1)].parts;
    return std::set<int>(p.begin(), p.end());
  };
  const int both = 11, three = 12;
  ASSERT_EQ(k->topology.topoFaces.size(), 12u);
  EXPECT_EQ(parts(both), (std::set<int>{4, 7}));
  EXPECT_EQ(parts(three), (std::set<int>{4, 7, 9}));
  EXPECT_EQ(KM::GetTriangleTopoFace(*k, first), three);
  EXPECT_EQ(KM::GetTriangleTopoFace(*k, second), both);
}

}  // namespace
}  // namespace kyt::test
