// Every container built and grown with its k-th allocation failing, for each k in turn
// until a run meets no failure: a throwing container either finishes or throws
// std::bad_alloc (never swallowing a failure), and what it holds afterwards is what the
// calls that returned put in it; a C-style id-list call returns 0 or null and leaves the
// list as it was. The sanitizer build checks that nothing leaks on any of these paths.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/entity_table.hpp"
#include "foundation/containers/key_table.hpp"
#include "support/mesh_fixtures.hpp"
#include "surface/insertion/containers/entity_multi_table.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/containers/id_list.hpp"
#include "surface/insertion/containers/key_table5.hpp"
#include "surface/insertion/containers/valued_key_table2.hpp"

namespace kyt::surface {
namespace {

using kernel::AllocFailureInjector;
using kernel::ScopedAllocFailure;

constexpr int kMaxSweep = 2000;

// Runs `body` under a failure of allocation k = 1, 2, ... and `check` after each run.
// Stops at the first k that `body` does not reach; a run that reached it must have
// thrown std::bad_alloc. Returns the number of allocations of a whole run.
template <class Body, class Check>
int SweepThrowing(Body body, Check check) {
  for (int k = 1; k <= kMaxSweep; ++k) {
    SCOPED_TRACE(k);
    bool threw = false;
    int attempts = 0;
    {
      ScopedAllocFailure fail(k);
      try {
        body();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      attempts = AllocFailureInjector::Attempts();
    }
    check();
    if (attempts < k) {
      EXPECT_FALSE(threw);
      return attempts;
    }
    EXPECT_TRUE(threw) << "a failed allocation went unreported";
    if (!threw) return attempts;
  }
  ADD_FAILURE() << "the sweep did not end";
  return 0;
}

TEST(AllocationFailureSweep, EntitySet) {
  auto kernel = test::NewKernel();
  std::optional<EntitySet> set;
  std::vector<int> removed;
  const int allocations = SweepThrowing(
      [&] {
        set.reset();
        removed.clear();
        set.emplace(*kernel);
        for (int id = 1; id <= 40; ++id) EntitySet::AddMissingEdge(*set, id);
        EntitySet::FindEdge(*set, 5);
        for (int id = 41; id <= 45; ++id) EntitySet::AddMissingEdge(*set, id);
        for (const int id : {3, 7, 41}) {
          EntitySet::RemoveEdge(*set, id);
          removed.push_back(id);
        }
        EntitySet::CompactEdges(*set);
        EntitySet::FindEdge(*set, 45);
        for (int id = 1; id <= 30; ++id) EntitySet::AddMissingTriangle(*set, id);
        EntitySet::FindTriangle(*set, 30);
      },
      [&] {
        if (!set) return;
        // Every listed id is found at its position, every removed one nowhere.
        const EntityList& edges = set->edges;
        int zeros = 0;
        for (int p = 1; p <= edges.count; ++p) {
          if (edges.At(p) == 0) {
            ++zeros;
          } else {
            EXPECT_EQ(EntitySet::FindEdge(*set, edges.At(p)), p);
          }
        }
        EXPECT_EQ(zeros, edges.removed);
        EXPECT_LE(edges.count, edges.capacity);
        for (const int id : removed) EXPECT_EQ(EntitySet::FindEdge(*set, id), 0);
        for (int p = 1; p <= set->triangles.count; ++p) {
          EXPECT_EQ(EntitySet::FindTriangle(*set, set->triangles.At(p)), p);
        }
      });
  // Two indexes of four arrays, four and three list growths, three index builds.
  EXPECT_GE(allocations, 18);
}

TEST(AllocationFailureSweep, ValuedTablesAndKeyTables) {
  // What each table held after the last call that returned.
  std::optional<kernel::EntityTable> ones;
  std::optional<KeyTable2> pairs;
  KeyTable5* fives = nullptr;
  kernel::KeyTable4* fours = nullptr;
  int onesDone = 0, pairsDone = 0, fivesDone = 0, foursDone = 0;
  const auto release = [&] {
    ones.reset();
    pairs.reset();
    KeyTable5::Free(fives);
    kernel::KeyTable4::Free(fours);
    fives = nullptr;
    fours = nullptr;
    onesDone = pairsDone = fivesDone = foursDone = 0;
  };
  const int allocations = SweepThrowing(
      [&] {
        release();
        ones.emplace(3, 1);
        for (int i = 1; i <= 50; ++i, ++onesDone) kernel::EntityTable::SetValue(*ones, i, -i);
        pairs.emplace(3, 1);
        for (int i = 1; i <= 50; ++i, ++pairsDone) {
          const int key[] = {i, 1000 - i};
          KeyTable2::SetValue(*pairs, key, i);
        }
        KeyTable2::Reserve(*pairs, 101, 200);
        fives = KeyTable5::Create(0, 0);
        if (fives == nullptr) throw std::bad_alloc();
        KeyTable5::Resize(fives, 7, 1);
        for (int i = 1; i <= 50; ++i, ++fivesDone) {
          const int key[] = {i, i + 1, i + 2, i + 3, i + 4};
          KeyTable5::Insert(fives, key);
        }
        fours = kernel::KeyTable4::Create(0, 0);
        if (fours == nullptr) throw std::bad_alloc();
        kernel::KeyTable4::Resize(fours, 5, 0);
        for (int i = 1; i <= 50; ++i, ++foursDone) {
          const int key[] = {i, 1, 2, 3};
          kernel::KeyTable4::Insert(fours, key);
        }
      },
      [&] {
        if (ones) {
          EXPECT_EQ(ones->count, onesDone);
          for (int i = 1; i <= onesDone; ++i) EXPECT_EQ(kernel::EntityTable::ValueOf(*ones, i), -i);
        }
        if (pairs) {
          EXPECT_EQ(pairs->count, pairsDone);
          for (int i = 1; i <= pairsDone; ++i) {
            const int key[] = {1000 - i, i};
            const int e = KeyTable2::Find(&*pairs, key);
            ASSERT_GT(e, 0);
            EXPECT_EQ(pairs->values[e], i);
          }
        }
        if (fives != nullptr) {
          EXPECT_EQ(fives->count, fivesDone);
          for (int i = 1; i <= fivesDone; ++i) {
            const int key[] = {i + 1, i, i + 4, i + 3, i + 2};
            EXPECT_EQ(KeyTable5::Find(fives, key), i);
          }
        }
        if (fours != nullptr) {
          EXPECT_EQ(fours->count, foursDone);
          for (int i = 1; i <= foursDone; ++i) {
            const int key[] = {i, 3, 2, 1};
            EXPECT_EQ(kernel::KeyTable4::Find(fours, key), i);
          }
        }
      });
  EXPECT_GE(allocations, 20);
  release();
}

TEST(AllocationFailureSweep, EntityMultiTable) {
  std::optional<EntityMultiTable> table;
  std::vector<std::vector<int>> added;  // key, first, second, item
  const int allocations = SweepThrowing(
      [&] {
        table.reset();
        added.clear();
        table.emplace(3, 1, 2, 1);
        for (int key = 1; key <= 20; ++key) {
          for (int j = 0; j < 3; ++j) {
            const int pair[] = {key + j, j};
            const int item = EntityMultiTable::Add(*table, key, pair);
            added.push_back({key, pair[0], pair[1], item});
          }
        }
      },
      [&] {
        if (!table) return;
        EXPECT_EQ(table->itemCount, static_cast<int>(added.size()));
        for (const auto& a : added) {
          const int pair[] = {a[1], a[2]};
          EXPECT_EQ(EntityMultiTable::Find(*table, a[0], pair), a[3]);
        }
      });
  EXPECT_GE(allocations, 10);
}

TEST(AllocationFailureSweep, IdLists) {
  // The checked calls throw.
  std::optional<IdList> checked;
  int appended = 0;
  const int allocations = SweepThrowing(
      [&] {
        checked.reset();
        appended = 0;
        checked.emplace(2);
        for (int v = 1; v <= 60; ++v, ++appended) IdList::AppendChecked(*checked, v);
        IdList::ResizeChecked(*checked, 500);
      },
      [&] {
        if (!checked) return;
        int v = 0;
        for (int s = checked->head; s != 0; s = checked->Next(s)) EXPECT_EQ(checked->Value(s), ++v);
        EXPECT_EQ(v, appended);
      });
  EXPECT_GE(allocations, 9);

  // The C-style calls report by their result and leave the list as it was.
  const auto contents = [](const IdList& l) {
    std::vector<int> out;
    for (int s = l.head; s != 0; s = l.Next(s)) out.push_back(l.Value(s));
    return out;
  };
  for (int k = 1; k <= kMaxSweep; ++k) {
    SCOPED_TRACE(k);
    int failures = 0;
    int attempts = 0;
    IdList* list = nullptr;
    {
      ScopedAllocFailure fail(k);
      list = IdList::Create(2);
      if (list == nullptr) {
        ++failures;
      } else {
        for (int v = 1; v <= 60; ++v) {
          const std::vector<int> before = contents(*list);
          const int capacity = list->capacity;
          IdCursor c{list, list->head, 1};
          const int slot = v % 3 == 0 ? IdList::Prepend(*list, v)
                                      : (v % 3 == 1 ? IdList::Append(*list, v) : IdCursor::InsertAfter(c, v));
          if (slot == 0) {
            ++failures;
            EXPECT_EQ(contents(*list), before);
            EXPECT_EQ(list->capacity, capacity);
          }
        }
      }
      attempts = AllocFailureInjector::Attempts();
    }
    IdList::Free(list);
    if (attempts < k) {
      EXPECT_EQ(failures, 0);
      break;
    }
    EXPECT_EQ(failures, 1);
  }
}

}  // namespace
}  // namespace kyt::surface
