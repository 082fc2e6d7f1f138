// The wrap steps' component flood (FloodTetraComponent) and the older engine's form
// (GrowWrapRegion) on a 4 x 4 x 4 lattice: which faces they cross, which classes and stop
// lists keep tetrahedra out, and their answers for missing and empty lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_fixtures.hpp"

namespace kyt::kernel {
namespace {

using test::Box;

constexpr int kCells = 4;
constexpr int kAll = kCells * kCells * kCells * 6;
const Box kInner = {1, 1, 1, 3, 3, 3};  // 8 cells inside the closed surface
constexpr int kInnerCount = 8 * 6;

struct List {
  IntList* list = IntList::Create(4);
  ~List() { IntList::Free(list); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  explicit List(const std::vector<int>& ids) {
    for (const int t : ids) IntList::Append(list, t);
  }
  std::vector<int> Ids() const { return std::vector<int>(list->data, list->data + list->count); }
};

std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A lattice with neighbours; without `surface`, no triangle.
std::unique_ptr<Kernel> Lattice() {
  auto k = test::NewWrapGrid(kCells, kCells, kCells);
  EXPECT_EQ(KernelMesh::BuildTetraNeighbours(*k), 0);
  return k;
}

// A new original domain record, and a parent of two new ones.
int Domain(Kernel& k, bool artificial) {
  const int original = static_cast<int>(k.topology.topoDomains.size()) + 10;
  return TopoModel::NewTopoDomain(k, &original, nullptr, false, false, artificial);
}
int ParentDomain(Kernel& k, bool firstArtificial, bool secondArtificial) {
  const int parts[2] = {Domain(k, firstArtificial), Domain(k, secondArtificial)};
  return TopoModel::NewParentDomainOfParts(k, parts, 2);
}

int FirstInside(const Kernel& k, const Box& box) { return test::TetrahedraInside(k, box).front(); }

// The side domains of the closed surface around kInner, and whether a flood from inside
// may leave through it: only between domains that are all artificial, at least one named.
struct SurfaceCase {
  const char* name;
  int inside;   // 0 none, 1 plain, 2 artificial, 3 parent of two artificial, 4 parent of mixed
  int outside;
  bool crossable;
};

int MakeSide(Kernel& k, int kind) {
  switch (kind) {
    case 1: return Domain(k, false);
    case 2: return Domain(k, true);
    case 3: return ParentDomain(k, true, true);
    case 4: return ParentDomain(k, true, false);
    default: return 0;
  }
}

TEST(WrapFlood, CrossesALiveTriangleOnlyBetweenAllArtificialDomains) {
  const SurfaceCase cases[] = {
      {"plain both sides", 1, 1, false},
      {"artificial inside, plain outside", 2, 1, false},
      {"plain inside, artificial outside", 1, 2, false},
      {"artificial both sides", 2, 2, true},
      {"artificial inside, no domain outside", 2, 0, true},
      {"no domain on either side", 0, 0, false},
      {"parent of artificial parts", 3, 2, true},
      {"parent of one plain part", 4, 2, false},
  };
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto k = Lattice();
    const int inside = MakeSide(*k, c.inside);
    const int outside = MakeSide(*k, c.outside);
    test::AddClosedBox(*k, kInner, TopoModel::NewEmptyTopoFace(*k), inside, outside);
    const int seed = FirstInside(*k, kInner);
    const std::vector<int> inner = Sorted(test::TetrahedraInside(*k, kInner));
    ASSERT_EQ(static_cast<int>(inner.size()), kInnerCount);
    for (const bool cross : {false, true}) {
      SCOPED_TRACE(cross ? "crossing artificial" : "not crossing");
      const bool through = cross && c.crossable;
      List grown({seed});
      ASSERT_EQ(KernelMesh::GrowWrapRegion(*k, grown.list, nullptr, false, cross), 0);
      const std::vector<int> ids = grown.Ids();
      const std::vector<int> sorted = Sorted(ids);
      EXPECT_EQ(ids.front(), seed);
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a tetrahedron entered twice";
      EXPECT_EQ(static_cast<int>(ids.size()), through ? kAll : kInnerCount);
      if (!through) {
        EXPECT_EQ(sorted, inner);
      }
      // The general form with the same choices walks the same list.
      List flooded({seed});
      ASSERT_EQ(KernelMesh::FloodTetraComponent(*k, flooded.list, nullptr, nullptr, kAnyTetraClass, false, false,
                                                false, cross),
                0);
      EXPECT_EQ(flooded.Ids(), ids);
    }
  }
}

// Classes by slab of x: slab 1 (1 < x < 2) takes the class under test, the others class 1.
// A flood from slab 0 stays there when slab 1 is kept out, else reaches everything.
struct ClassCase {
  const char* name;
  int slabClass;
  int required;
  bool nonDomain, domain, gap;
  bool blocked;
};

TEST(WrapFlood, ClassFiltersKeepTheirClassesOut) {
  const ClassCase cases[] = {
      {"no filter", 4, kAnyTetraClass, false, false, false, false},
      {"non-domain 4", 4, kAnyTetraClass, true, false, false, true},
      {"non-domain 7", 7, kAnyTetraClass, true, false, false, true},
      {"non-domain lets 3", 3, kAnyTetraClass, true, false, false, false},
      {"domain 2", 2, kAnyTetraClass, false, true, false, true},
      {"domain 3", 3, kAnyTetraClass, false, true, false, true},
      {"domain lets 4", 4, kAnyTetraClass, false, true, false, false},
      {"gap 5", 5, kAnyTetraClass, false, false, true, true},
      {"gap 6", 6, kAnyTetraClass, false, false, true, true},
      {"gap lets 7", 7, kAnyTetraClass, false, false, true, false},
      {"required other class", 2, 1, false, false, false, true},
      {"required same class", 1, 1, false, false, false, false},
  };
  auto k = Lattice();
  const Box slab0 = {0, 0, 0, 1, kCells, kCells};
  const Box slab1 = {1, 0, 0, 2, kCells, kCells};
  const std::vector<int> first = Sorted(test::TetrahedraInside(*k, slab0));
  const int seed = first.front();
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> classes(k->mesh.tetraCount + 1, 1);
    for (const int t : test::TetrahedraInside(*k, slab1)) classes[t] = c.slabClass;
    List grown({seed});
    ASSERT_EQ(KernelMesh::FloodTetraComponent(*k, grown.list, nullptr, classes.data(), c.required, c.nonDomain,
                                              c.domain, c.gap, false),
              0);
    if (c.blocked) {
      EXPECT_EQ(Sorted(grown.Ids()), first);
    } else {
      EXPECT_EQ(static_cast<int>(grown.Ids().size()), kAll);
    }
    // The older form's skip-classes flag is the non-domain filter.
    if (c.required == kAnyTetraClass && !c.domain && !c.gap) {
      List wrapped({seed});
      ASSERT_EQ(KernelMesh::GrowWrapRegion(*k, wrapped.list, classes.data(), c.nonDomain, false), 0);
      EXPECT_EQ(wrapped.Ids(), grown.Ids());
    }
  }
}

TEST(WrapFlood, StopListIsNeverEntered) {
  auto k = Lattice();
  const Box slab0 = {0, 0, 0, 1, kCells, kCells};
  const std::vector<int> first = Sorted(test::TetrahedraInside(*k, slab0));
  const List stop(test::TetrahedraInside(*k, {1, 0, 0, 2, kCells, kCells}));
  List grown({first.front()});
  ASSERT_EQ(KernelMesh::FloodTetraComponent(*k, grown.list, stop.list, nullptr, kAnyTetraClass, false, false, false,
                                            false),
            0);
  EXPECT_EQ(Sorted(grown.Ids()), first);
}

TEST(WrapFlood, MissingEmptyAndBadLists) {
  auto k = Lattice();
  EXPECT_EQ(KernelMesh::GrowWrapRegion(*k, nullptr, nullptr, false, false), -1);
  EXPECT_EQ(KernelMesh::FloodTetraComponent(*k, nullptr, nullptr, nullptr, kAnyTetraClass, false, false, false, false),
            -1);
  List empty({});
  EXPECT_EQ(KernelMesh::GrowWrapRegion(*k, empty.list, nullptr, false, true), 0);
  EXPECT_EQ(empty.list->count, 0);
  List outOfRange({k->mesh.tetraCount + 1});
  EXPECT_EQ(KernelMesh::GrowWrapRegion(*k, outOfRange.list, nullptr, false, false), -1);
  EXPECT_EQ(outOfRange.Ids(), std::vector<int>{k->mesh.tetraCount + 1});
}

// The armor points outside the input bounds (kind 1) join those inside (kind 2) before
// the precise wrap; no other kind changes, and the bits above the kind stay.
TEST(WrapVertexKinds, KindOneBecomesKindTwoWithItsOtherBits) {
  auto k = Lattice();
  MeshStore& m = k->mesh;
  const std::uint8_t high = static_cast<std::uint8_t>(~kVertexKindMask);
  std::vector<std::uint8_t> before(m.vertexCount + 1);
  for (int v = 1; v <= m.vertexCount; ++v) {
    const int kind = v % 8;
    VertexFlags(m, v) = static_cast<std::uint8_t>(((v * 37) & high) | kind);
    before[v] = VertexFlags(m, v);
  }
  EXPECT_EQ(KernelMesh::ChangeKindOneToTwo(*k), 0);
  for (int v = 1; v <= m.vertexCount; ++v) {
    SCOPED_TRACE(v);
    const int kind = before[v] & kVertexKindMask;
    EXPECT_EQ(VertexFlags(m, v) & high, before[v] & high);
    EXPECT_EQ(VertexFlags(m, v) & kVertexKindMask, kind == kKindArmorOutside ? kKindAuxiliary : kind);
  }
}

}  // namespace
}  // namespace kyt::kernel
