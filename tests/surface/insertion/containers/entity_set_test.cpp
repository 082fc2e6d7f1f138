// The missing-entity set: list growth, the lazily built position index, removal and
// compaction, and the walks, whose shuffled order must follow the kernel's generator
// draw for draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/entity_table.hpp"
#include "foundation/containers/key_table.hpp"
#include "support/mesh_fixtures.hpp"
#include "surface/insertion/containers/entity_set.hpp"

namespace kyt::surface {
namespace {

using kernel::EntityTable;
using kernel::ScopedAllocFailure;

class EntitySetTest : public ::testing::Test {
 protected:
  std::unique_ptr<kernel::Kernel> kernel_ = test::NewKernel();
  EntitySet set_{*kernel_};

  void AddEdges(const std::vector<int>& ids) {
    for (const int id : ids) EntitySet::AddMissingEdge(set_, id);
  }
  std::vector<int> EdgeIds() const { return {set_.edges.ids, set_.edges.ids + set_.edges.count}; }
  // Every position a sequential walk visits.
  std::vector<int> SequentialEdgeWalk() {
    EntityWalk w{&set_, 0, 0};
    std::vector<int> out;
    while (const int p = EntityWalk::NextEdge(w)) out.push_back(p);
    EXPECT_EQ(w.position, 0);
    return out;
  }
};

TEST_F(EntitySetTest, StartsEmptyWithIndexesReadyButNotBuilt) {
  for (const EntityList* list : {&set_.edges, &set_.triangles}) {
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->capacity, 0);
    EXPECT_EQ(list->ids, nullptr);
    EXPECT_FALSE(list->indexBuilt);
    EXPECT_EQ(list->index.bucketCount, 10001);
    EXPECT_EQ(list->index.capacity, 10001);
    EXPECT_EQ(list->index.valueCapacity, 10001);
  }
  EXPECT_EQ(EntitySet::FindEdge(set_, 3), 0);  // no array: no index build either
  EXPECT_FALSE(set_.edges.indexBuilt);
}

TEST_F(EntitySetTest, ListsGrowByATenthPlusEleven) {
  std::vector<int> capacities;
  for (int id = 1; id <= 40; ++id) {
    EXPECT_EQ(EntitySet::AddMissingTriangle(set_, id), id);
    if (capacities.empty() || capacities.back() != set_.triangles.capacity) {
      capacities.push_back(set_.triangles.capacity);
    }
  }
  EXPECT_EQ(capacities, (std::vector<int>{11, 23, 36, 50}));
  EXPECT_EQ(set_.edges.count, 0);  // the other list is untouched
}

TEST_F(EntitySetTest, FindBuildsTheIndexOnceAndAdditionsKeepItUpToDate) {
  AddEdges({40, 7, 12, 7});
  EXPECT_FALSE(set_.edges.indexBuilt);
  EXPECT_EQ(EntitySet::FindEdge(set_, 12), 3);
  EXPECT_TRUE(set_.edges.indexBuilt);
  EXPECT_EQ(EntitySet::FindEdge(set_, 7), 4);  // the later of two positions
  EXPECT_EQ(EntitySet::FindEdge(set_, 40), 1);
  EXPECT_EQ(EntitySet::FindEdge(set_, 8), 0);
  // Built to count - removed + 1 buckets.
  EXPECT_EQ(set_.edges.index.bucketCount, 5);
  EXPECT_EQ(EntitySet::AddMissingEdge(set_, 99), 5);
  EXPECT_TRUE(set_.edges.indexBuilt);
  EXPECT_EQ(EntitySet::FindEdge(set_, 99), 5);
  EXPECT_EQ(EntitySet::FindTriangle(set_, 99), 0);
}

TEST_F(EntitySetTest, RemovedEntriesAreSkippedUntilCompactionShiftsThePositions) {
  AddEdges({5, 6, 7, 8, 9});
  EntitySet::RemoveEdge(set_, 7);
  EntitySet::RemoveEdge(set_, 5);
  EntitySet::RemoveEdge(set_, 7);   // already cleared
  EntitySet::RemoveEdge(set_, 70);  // never listed
  EXPECT_EQ(set_.edges.removed, 2);
  EXPECT_EQ(EdgeIds(), (std::vector<int>{0, 6, 0, 8, 9}));
  EXPECT_EQ(EntitySet::FindEdge(set_, 7), 0);
  EXPECT_EQ(EntitySet::FindEdge(set_, 9), 5);
  EXPECT_EQ(SequentialEdgeWalk(), (std::vector<int>{2, 4, 5}));

  EntitySet::CompactEdges(set_);
  EXPECT_EQ(EdgeIds(), (std::vector<int>{6, 8, 9}));
  EXPECT_EQ(set_.edges.removed, 0);
  EXPECT_FALSE(set_.edges.indexBuilt);
  EXPECT_EQ(set_.edges.index.count, 0);
  EXPECT_EQ(EntitySet::FindEdge(set_, 9), 3);  // rebuilt with the new positions
  EXPECT_EQ(EntitySet::FindEdge(set_, 6), 1);
  EXPECT_TRUE(set_.edges.indexBuilt);
  EXPECT_EQ(SequentialEdgeWalk(), (std::vector<int>{1, 2, 3}));
  // Nothing to squeeze: the index stays.
  EntitySet::CompactEdges(set_);
  EXPECT_TRUE(set_.edges.indexBuilt);
}

TEST(EntitySetUnindex, TheMovedLastKeyKeepsItsOwnValue) {
  EntityTable t(7, 4);
  EntityTable::SetValue(t, 10, 100);
  EntityTable::SetValue(t, 20, 200);
  EntityTable::SetValue(t, 30, 300);
  EXPECT_EQ(EntitySet::Unindex(t, 20), 2);
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(EntityTable::ValueOf(t, 30), 300);
  EXPECT_EQ(EntityTable::ValueOf(t, 10), 100);
  EXPECT_EQ(EntityTable::ValueOf(t, 20, -1), -1);
  EXPECT_EQ(EntitySet::Unindex(t, 30), 2);  // now the last entry
  EXPECT_EQ(EntitySet::Unindex(t, 30), 0);
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(EntityTable::ValueOf(t, 10), 100);
}

// The kernel generator and the walk rule, written out independently of the code under
// test: a draw is (12345 - x * 1043968403) with bit 31 cleared (0 when it equals x); an
// acceptance test with probability q accepts when q >= (draw mod 10^6) / 10^6.
struct ReplicaWalk {
  std::uint32_t state;

  std::uint32_t Draw() {
    const std::uint32_t next = (12345u - state * 1043968403u) & 0x7fffffffu;
    state = next == state ? 0u : next;
    return next;
  }
  int Next(int position, const std::vector<int>& ids) {
    const int n = static_cast<int>(ids.size());
    const bool skip = n >= 17 || 0.25 >= std::min(1.0, (Draw() % 1000000u) / 1e6);
    int r = 0;
    if (skip && n / 4 + 1 > 1) r = static_cast<int>(Draw() % static_cast<std::uint32_t>(n / 4 + 1));
    int p = position + r;
    for (int i = 0; i < n; ++i) {
      p = p + 1 > n ? p + 1 - n : p + 1;
      if (ids[p - 1] > 0) return p;
    }
    return 0;
  }
};

TEST_F(EntitySetTest, ShuffledWalksFollowTheKernelGeneratorDrawForDraw) {
  struct Case {
    std::vector<int> ids;
    std::uint32_t seed;
  };
  std::vector<int> sixteen(16), seventeen(17), sparse(19);
  for (int i = 0; i < 16; ++i) sixteen[i] = 100 + i;
  for (int i = 0; i < 17; ++i) seventeen[i] = 200 + i;
  for (int i = 0; i < 19; ++i) sparse[i] = i % 4 == 1 ? 0 : 300 + i;
  for (const Case& c : {Case{sixteen, 12345u}, Case{seventeen, 777777u}, Case{sparse, 0u}}) {
    SCOPED_TRACE(c.ids.size());
    EntitySet set(*kernel_);
    for (const int id : c.ids) EntitySet::AddMissingTriangle(set, id);
    kernel_->mesh.options.rngState = c.seed;
    ReplicaWalk replica{c.seed};
    EntityWalk w{&set, 0, 1};
    int expected = 0, plainSteps = 0, jumps = 0;
    for (int call = 0; call < 60; ++call) {
      const int before = expected;
      expected = replica.Next(expected, c.ids);
      ASSERT_EQ(EntityWalk::NextTriangle(w), expected) << "call " << call;
      ASSERT_EQ(w.position, expected);
      ASSERT_EQ(kernel_->mesh.options.rngState, replica.state) << "call " << call;
      (expected == before % static_cast<int>(c.ids.size()) + 1 ? plainSteps : jumps) += 1;
    }
    // Both branches of the rule were taken (with 17 entries a skip may still draw 0).
    EXPECT_GT(jumps, 0);
    if (c.ids.size() == 16) {
      EXPECT_GT(plainSteps, 0);
    }
  }
}

TEST_F(EntitySetTest, WalksOverNothingLive) {
  // An empty list leaves the walk where it was, without a draw.
  EntityWalk w{&set_, 3, 1};
  kernel_->mesh.options.rngState = 99;
  EXPECT_EQ(EntityWalk::NextEdge(w), 0);
  EXPECT_EQ(w.position, 3);
  EXPECT_EQ(kernel_->mesh.options.rngState, 99u);
  // Entries that are all cleared (or not positive) give 0 and reset the position.
  AddEdges({0, -4, 0});
  for (const int shuffle : {0, 1}) {
    EntityWalk z{&set_, 2, shuffle};
    EXPECT_EQ(EntityWalk::NextEdge(z), 0);
    EXPECT_EQ(z.position, 0);
  }
  // A position left past the end by a compaction is still a valid start.
  EntitySet::AddMissingEdge(set_, 8);
  EntityWalk late{&set_, 40, 1};
  EXPECT_EQ(EntityWalk::NextEdge(late), 4);
  EntityWalk lateSequential{&set_, 40, 0};
  EXPECT_EQ(EntityWalk::NextEdge(lateSequential), 0);
}

TEST_F(EntitySetTest, FailedAllocationsThrowAndLeaveTheSetUsable) {
  // Growth of a list.
  {
    ScopedAllocFailure fail(1);
    EXPECT_THROW(EntitySet::AddMissingEdge(set_, 1), std::bad_alloc);
  }
  EXPECT_EQ(set_.edges.count, 0);
  AddEdges({1, 2, 3});
  // The index build (its bucket array).
  {
    ScopedAllocFailure fail(1);
    EXPECT_THROW(EntitySet::FindEdge(set_, 2), std::bad_alloc);
  }
  EXPECT_FALSE(set_.edges.indexBuilt);
  EXPECT_EQ(EntitySet::FindEdge(set_, 2), 2);
  // An addition whose index entry cannot be stored is taken back from the list too.
  EntityList& list = set_.edges;
  while (list.index.count < list.index.capacity) EntitySet::AddMissingEdge(set_, 1000 + list.count);
  const int count = list.count;
  for (int k = 1; k <= 3; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_THROW(EntitySet::AddMissingEdge(set_, 5), std::bad_alloc) << k;
    EXPECT_EQ(list.count, count);
    EXPECT_EQ(EntitySet::FindEdge(set_, 5), 0);
  }
  EXPECT_EQ(EntitySet::AddMissingEdge(set_, 5), count + 1);
  EXPECT_EQ(EntitySet::FindEdge(set_, 5), count + 1);
  // Construction: each of the two indexes' four arrays.
  for (int k = 1; k <= 8; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_THROW({ EntitySet s(*kernel_); }, std::bad_alloc) << k;
  }
}

}  // namespace
}  // namespace kyt::surface
