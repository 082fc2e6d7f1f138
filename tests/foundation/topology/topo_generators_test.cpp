// The topology walks: triangles covered by box constraints (by imported tag and by face
// handle) and the record trees below a domain or topo face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/topo_generators.hpp"
#include "foundation/topology/topology_fixture.hpp"

namespace kyt::kernel {
namespace {

using testing::CapturedKernel;

// Every value of a walk, following the consumer's order of calls.
std::vector<int> Drain(Generator<int> g) {
  std::vector<int> out;
  g.resume();
  while (!g.done()) {
    out.push_back(g.value());
    g.resume();
  }
  return out;
}

void AddBoxByTag(Kernel& k, int handle, int times = 1) {
  auto& entry = k.constraints.boxByTag[SidedHandle{Handle<int>{handle}, 0}];
  for (int i = 0; i < times; ++i) entry.records.push_back(EmptyRecord{});
}
void AddBoxByFace(Kernel& k, int handle, int times = 1) {
  auto& entry = k.constraints.boxByFace[SidedHandle{Handle<int>{handle}, 0}];
  for (int i = 0; i < times; ++i) entry.records.push_back(EmptyRecord{});
}

// The cube's twelve triangles over four topo faces:
//   1..4  face A (original id 101, ref 1; triangle 2 removed)
//   5..8  face B (original id 102, ref 2)
//   9..10 a parent of A and B (no original id, ref 0)
//   11    no topo face, 12 a topo face id past the records.
// Imported tags: handle 501 -> index 1, 502 -> 2, 504 -> 3 (carried by no face), and 503
// mapped to index 7, past the table.
struct BoxKernel : CapturedKernel {
  BoxKernel() {
    Kernel& k = **this;
    testing::BuildCubeSurface(k, 0);
    const int idA = 101, idB = 102, tagA = 11, tagB = 22;
    const int a = TopoModel::NewTopoFaceWithRef(k, &idA, &tagA, 1);
    const int b = TopoModel::NewTopoFaceWithRef(k, &idB, &tagB, 2);
    const int ab = TopoModel::NewParentTopoFaceOfTwo(k, a, b);
    for (int t = 1; t <= 4; ++t) KernelMesh::SetTriangleTopoFace(k, t, a);
    for (int t = 5; t <= 8; ++t) KernelMesh::SetTriangleTopoFace(k, t, b);
    for (int t = 9; t <= 10; ++t) KernelMesh::SetTriangleTopoFace(k, t, ab);
    KernelMesh::SetTriangleTopoFace(k, 12, 99);
    k.mesh.triangleFlags[2 - 1] |= kTriangleDeleted;
    k.importedTags = {{501, 11}, {502, 22}, {504, 33}};
    k.importedTagIndex = {{501, 1}, {502, 2}, {504, 3}, {503, 7}};
  }
};

TEST(TopoFaceGenerator, YieldsTheLiveTrianglesOfEachBoxConstraint) {
  struct Case {
    const char* name;
    void (*record)(Kernel&);
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"no box constraint", [](Kernel&) {}, {}},
      {"by tag", [](Kernel& k) { AddBoxByTag(k, 501); }, {1, 3, 4}},
      {"by tag, recorded twice", [](Kernel& k) { AddBoxByTag(k, 501, 2); }, {1, 3, 4, 1, 3, 4}},
      {"by a tag no topo face carries", [](Kernel& k) { AddBoxByTag(k, 504); }, {}},
      {"by a tag never imported", [](Kernel& k) { AddBoxByTag(k, 777); }, {}},
      {"by a tag whose index is past the table", [](Kernel& k) { AddBoxByTag(k, 503); }, {}},
      {"by face", [](Kernel& k) { AddBoxByFace(k, 102); }, {5, 6, 7, 8}},
      {"by face, recorded twice", [](Kernel& k) { AddBoxByFace(k, 101, 2); }, {1, 3, 4, 1, 3, 4}},
      {"by a face no topo face stands for", [](Kernel& k) { AddBoxByFace(k, 555); }, {}},
      {"tags before faces",
       [](Kernel& k) {
         AddBoxByFace(k, 101);
         AddBoxByTag(k, 502);
       },
       {5, 6, 7, 8, 1, 3, 4}},
      {"a key with no record", [](Kernel& k) { AddBoxByTag(k, 501, 0); }, {}},
      {"box constraints on a whole mesh are not walked",
       [](Kernel& k) { k.constraints.boxByMesh[Handle<int>{501}].records.push_back(EmptyRecord{}); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxKernel k;
    c.record(*k);
    EXPECT_EQ(Drain(TopoFaceGenerator::Make(*k)), c.expected);
  }
}

TEST(TopoFaceGenerator, ComparesOnlyTheTrianglesOwnTopoFace) {
  BoxKernel k;
  // A parent of one record takes its ref, so its triangles count for the tag, but it has
  // no original id, so not for the face; the parent of two has neither.
  const int single = TopoModel::NewParentTopoFace(*k, 1);
  KernelMesh::SetTriangleTopoFace(*k, 3, single);
  AddBoxByTag(*k, 501);
  EXPECT_EQ(Drain(TopoFaceGenerator::Make(*k)), (std::vector<int>{1, 3, 4}));
  k->constraints.Clear();
  AddBoxByFace(*k, 101);
  EXPECT_EQ(Drain(TopoFaceGenerator::Make(*k)), (std::vector<int>{1, 4}));
}

TEST(TopoFaceGenerator, StoppingEarlyAndWalkingAgain) {
  BoxKernel k;
  AddBoxByTag(*k, 501);
  AddBoxByFace(*k, 102);
  {
    Generator<int> g = TopoFaceGenerator::Make(*k);
    g.resume();
    ASSERT_FALSE(g.done());
    EXPECT_EQ(g.value(), 1);
  }
  EXPECT_EQ(Drain(TopoFaceGenerator::Make(*k)), (std::vector<int>{1, 3, 4, 5, 6, 7, 8}));
}

// ---- record trees -------------------------------------------------------------------

// Appends records with the given parts lists (ids as they will be numbered).
void AddRecords(std::vector<TopoRecord>& records, const std::vector<std::vector<int>>& parts) {
  for (const std::vector<int>& p : parts) {
    TopoRecord r;
    r.parts = p;
    records.push_back(r);
  }
}

TEST(TopoTreeGenerators, PreOrderWithTheLastPartFirst) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> records;
    int root;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"root without parts", {{}, {}}, 2, {2}},
      // 1 = root [2, 3], 2 = a, 3 = b [4], 4 = c
      {"root, b, c, a", {{2, 3}, {}, {4}, {}}, 1, {1, 3, 4, 2}},
      // 1 = root [2, 3], 2 [4], 3 [4]: record 4 once per path
      {"shared part", {{2, 3}, {4}, {4}, {}}, 1, {1, 3, 4, 2, 4}},
      {"root outside the records", {{}}, 5, {}},
      {"root 0", {{}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedKernel k;
    AddRecords(k->topology.topoDomains, c.records);
    AddRecords(k->topology.topoFaces, c.records);
    EXPECT_EQ(Drain(TopoDomainTreeGenerator::Make(*k, c.root)), c.expected);
    EXPECT_EQ(Drain(TopoFaceTreeGenerator::Make(*k, c.root)), c.expected);
  }
}

TEST(TopoTreeGenerators, ARecordListingItselfTwiceIsReportedAsACycle) {
  struct Case {
    bool domains;
    const char* text;
  };
  for (const Case c : {Case{true, "Cyclic topoDomain tree"}, Case{false, "Cyclic topoFace tree"}}) {
    SCOPED_TRACE(c.text);
    CapturedKernel k;
    AddRecords(c.domains ? k->topology.topoDomains : k->topology.topoFaces, {{}, {2, 2}});
    Generator<int> g = c.domains ? TopoDomainTreeGenerator::Make(*k, 2) : TopoFaceTreeGenerator::Make(*k, 2);
    // Each value takes one id off and puts two on: after n values n + 1 are pending.
    int values = 0;
    std::string error;
    try {
      g.resume();
      while (!g.done()) {
        ASSERT_EQ(g.value(), 2);
        ++values;
        g.resume();
      }
    } catch (const KernelException& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
    EXPECT_EQ(values, 1000000);
    EXPECT_TRUE(g.done());
  }
}

TEST(TopoTreeGenerators, DestroyedMidWalk) {
  CapturedKernel k;
  AddRecords(k->topology.topoDomains, {{2, 3}, {}, {}});
  Generator<int> g = TopoDomainTreeGenerator::Make(*k, 1);
  g.resume();
  EXPECT_EQ(g.value(), 1);
  g.resume();
  EXPECT_EQ(g.value(), 3);
}

}  // namespace
}  // namespace kyt::kernel
