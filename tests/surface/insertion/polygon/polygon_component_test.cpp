// Polygon components: the loop edits (insert, remove, split), the edge direction, the
// vertex -> component index and its invariant over random edit sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "surface/insertion/polygon/polygon_component.hpp"

namespace kyt::surface {
namespace {

using Sets = std::map<int, std::set<int>>;

// The loop from the head, checking that the prev links mirror the next links.
std::vector<int> Values(const IdList& l) {
  std::vector<int> out;
  // Slot 0 stands for no slot. It ends the walk and is also the prev link expected of the head, so
  // the first check needs no special case.
  int before = 0;
  for (int s = l.head; s != 0; s = l.Next(s)) {
    EXPECT_EQ(l.Prev(s), before) << "slot " << s;
    out.push_back(l.Value(s));
    before = s;
    // A broken next link could run in a circle for ever. A list cannot hold more values than its
    // capacity, so one value beyond it proves the fault, while a list filled exactly to capacity
    // still passes.
    if (out.size() > static_cast<std::size_t>(l.capacity)) {
      ADD_FAILURE() << "the loop does not end";
      break;
    }
  }
  // On an empty loop the walk leaves before at 0, so the tail must be 0 together with the head.
  EXPECT_EQ(l.tail, before);
  return out;
}

// The capacity is only a starting size: five values in the default 4 make AppendChecked grow the
// list, as the split tests do.
IdList ListOf(const std::vector<int>& values, int capacity = 4) {
  IdList l(capacity);
  for (const int v : values) IdList::AppendChecked(l, v);
  return l;
}

// The index stores component ids and not addresses, so the component may be returned by value
// after it was registered.
PolygonComponent Indexed(int id, const std::vector<int>& values, ComponentIndex& index) {
  PolygonComponent c(id, ListOf(values));
  ComponentIndex::AddComponent(c, index);
  return c;
}

// An ordered copy of its own: later edits of the index do not reach it, and two snapshots compare
// with ==, keys with empty sets included.
Sets Snapshot(const ComponentIndex& index) { return Sets(index.sets.begin(), index.sets.end()); }

// The invariant: a component id is in v's set exactly when v is on that loop.
void ExpectIndexMatches(const std::vector<const PolygonComponent*>& components, const ComponentIndex& index) {
  // This pass starts from the index and finds stale or missing ids of the given components, but it
  // cannot see a loop vertex that has no entry at all. The second pass starts from the loops to
  // catch that.
  for (const auto& [v, set] : index.sets) {
    for (const PolygonComponent* c : components) {
      const std::vector<int> loop = Values(c->loop);
      const bool on = std::find(loop.begin(), loop.end(), v) != loop.end();
      EXPECT_EQ(set.count(c->id) != 0, on) << "vertex " << v << ", component " << c->id;
    }
  }
  for (const PolygonComponent* c : components) {
    for (const int v : Values(c->loop)) {
      const auto it = index.sets.find(v);
      // The assertion protects the dereference below. It leaves only this helper, so a caller that
      // wants to stop has to ask for the failure itself.
      ASSERT_NE(it, index.sets.end()) << v;
      EXPECT_EQ(it->second.count(c->id), 1u) << v;
    }
  }
}

TEST(PolygonComponent, BuildsFromASourceInOrderAndCopiesDeeply) {
  IdList source = ListOf({5, 6, 7, 8}, 9);
  IdList::Remove(source, 1);
  IdCursor k{&source, 0, 1};
  IdCursor::InsertAfter(k, 4);  // slot 1 again, now at the head
  PolygonComponent c(3, source);
  EXPECT_EQ(c.id, 3);
  EXPECT_EQ(c.closed, 0);
  // The capacity is taken over from the source, 9, and not cut down to the four values present.
  EXPECT_EQ(c.loop.capacity, 9);
  EXPECT_EQ(Values(c.loop), (std::vector<int>{4, 6, 7, 8}));
  EXPECT_EQ(c.loop.head, 1);
  EXPECT_EQ(c.loop.Value(1), 4);

  ComponentIndex index;
  PolygonComponent copy = c;
  // The index is still empty here, since neither component was added to it. The result therefore
  // tells whether the vertex was on the loop, not whether the index knew it.
  ASSERT_TRUE(PolygonComponent::RemoveVertex(copy, 6, index));
  EXPECT_EQ(Values(c.loop), (std::vector<int>{4, 6, 7, 8}));
  EXPECT_EQ(Values(copy.loop), (std::vector<int>{4, 7, 8}));
  // The copy keeps the slots: a vertex is found at the same slot in both.
  EXPECT_EQ(PolygonComponent::FindVertex(copy, 8), PolygonComponent::FindVertex(c, 8));
}

// The start vertex stays on the source and the run begins with its neighbour in the given
// direction. With start 2, end 5 and direction 1 on 1 2 3 4 5, the vertices 3 and 4 move, 5 ends
// up on both loops, and the source keeps 1 2 5.
struct SplitCase {
  const char* name;
  int startVertex;  // 0: slot none
  int end;
  // 1 follows the next links; 0 and -1 both follow the prev links.
  int direction;
  std::vector<int> source;
  std::vector<int> target;
};

TEST(PolygonComponent, SplitMovesTheRunUpToTheEndVertex) {
  const std::vector<SplitCase> cases = {
      {"forward", 2, 5, 1, {1, 2, 5}, {3, 4, 5}},
      {"across the end of the list", 4, 2, 1, {2, 3, 4}, {5, 1, 2}},
      {"backward", 4, 1, -1, {1, 4, 5}, {3, 2, 1}},
      {"backward across the head", 2, 4, 0, {2, 3, 4}, {1, 5, 4}},
      {"from the head", 0, 3, 1, {3, 4, 5}, {1, 2, 3}},
      {"from the tail", 0, 3, -1, {1, 2, 3}, {5, 4, 3}},
      {"the next vertex only", 1, 2, 1, {1, 2, 3, 4, 5}, {2}},
  };
  for (const SplitCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    ComponentIndex index;
    PolygonComponent k = Indexed(1, {1, 2, 3, 4, 5}, index);
    // The target is not registered beforehand; Split itself enters its id for the vertices it
    // receives.
    PolygonComponent target(2, IdList(5));
    const int freeBefore = k.loop.freeCount;
    const int s = sc.startVertex != 0 ? PolygonComponent::FindVertex(k, sc.startVertex) : 0;
    EXPECT_TRUE(PolygonComponent::Split(k, s, sc.end, sc.direction, target, index));
    EXPECT_EQ(Values(k.loop), sc.source);
    EXPECT_EQ(Values(target.loop), sc.target);
    // Only vertices that leave the source free a slot. The end vertex keeps its own, so the case
    // that takes just the next vertex frees none.
    EXPECT_EQ(k.loop.freeCount - freeBefore, static_cast<int>(5 - sc.source.size()));
    ExpectIndexMatches({&k, &target}, index);
  }
  // The case of the reduction's split: 5 on both loops, 3 and 4 only on the target's.
  ComponentIndex index;
  PolygonComponent k = Indexed(1, {1, 2, 3, 4, 5}, index);
  PolygonComponent target(2, IdList(5));
  PolygonComponent::Split(k, PolygonComponent::FindVertex(k, 2), 5, 1, target, index);
  EXPECT_EQ(index.sets.at(5), (std::set<int>{1, 2}));
  EXPECT_EQ(index.sets.at(3), (std::set<int>{2}));
  EXPECT_EQ(index.sets.at(4), (std::set<int>{2}));
  EXPECT_EQ(index.sets.at(1), (std::set<int>{1}));
}

TEST(PolygonComponent, SplitOfAnInconsistentLoopThrowsAndKeepsWhatMoved) {
  ComponentIndex index;
  PolygonComponent k = Indexed(1, {1, 2, 3, 4, 5}, index);
  PolygonComponent target(2, IdList(5));
  try {
    PolygonComponent::Split(k, PolygonComponent::FindVertex(k, 2), 9, 1, target, index);
    ADD_FAILURE() << "an end vertex off the loop must throw";
  } catch (const kernel::KernelException& e) {
    // The text tells this failure from that of the empty loop below, as both arrive as the same
    // exception type.
    EXPECT_NE(std::string(e.what()).find(kSplitInfiniteLoopText), std::string::npos) << e.what();
  }
  // One full turn: every vertex was moved before the walk would wrap a second time.
  EXPECT_EQ(Values(k.loop), std::vector<int>{});
  // The walk starts behind vertex 2, so 2 itself is the last to move. The index has followed each
  // move, which is why it still matches after the throw.
  EXPECT_EQ(Values(target.loop), (std::vector<int>{3, 4, 5, 1, 2}));
  ExpectIndexMatches({&k, &target}, index);

  PolygonComponent empty(3, IdList(2));
  try {
    PolygonComponent::Split(empty, 0, 1, 1, target, index);
    ADD_FAILURE() << "an empty loop must throw";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find(kSplitNoNextText), std::string::npos) << e.what();
  }
}

struct InsertCase {
  const char* name;
  int atVertex;  // 0: slot none
  // -1 places the vertex before the slot, 0 and 1 after it. Slot none acts as a place between tail
  // and head: after it is the new head, before it the new tail.
  int direction;
  std::vector<int> loop;
};

TEST(PolygonComponent, InsertVertexPlacesTheVertexBesideTheSlot) {
  const std::vector<InsertCase> cases = {
      {"no slot, direction 0: the head", 0, 0, {9, 1, 2, 3}},
      {"no slot, direction -1: the tail", 0, -1, {1, 2, 3, 9}},
      {"after a slot", 2, 1, {1, 2, 9, 3}},
      {"after the tail", 3, 0, {1, 2, 3, 9}},
      {"before a slot", 2, -1, {1, 9, 2, 3}},
      {"before the head: behind the tail", 1, -1, {1, 2, 3, 9}},
  };
  for (const InsertCase& ic : cases) {
    SCOPED_TRACE(ic.name);
    ComponentIndex index;
    PolygonComponent k = Indexed(4, {1, 2, 3}, index);
    const int s = ic.atVertex != 0 ? PolygonComponent::FindVertex(k, ic.atVertex) : 0;
    EXPECT_TRUE(PolygonComponent::InsertVertex(k, s, ic.direction, 9, index));
    EXPECT_EQ(Values(k.loop), ic.loop);
    EXPECT_EQ(index.sets.at(9), (std::set<int>{4}));
  }
  // An empty loop takes the vertex as head and tail; a full one grows to 2 x 1 + 11.
  ComponentIndex index;
  PolygonComponent k(1, IdList(1));
  PolygonComponent::InsertVertex(k, 0, 0, 7, index);
  PolygonComponent::InsertVertex(k, PolygonComponent::FindVertex(k, 7), 1, 8, index);
  EXPECT_EQ(Values(k.loop), (std::vector<int>{7, 8}));
  EXPECT_EQ(k.loop.capacity, 13);
  // Slot 12 is within the grown capacity of 13 but holds no vertex, so comparing the slot with the
  // capacity would not be enough to refuse it.
  EXPECT_THROW(PolygonComponent::InsertVertex(k, 12, 1, 5, index), kernel::KernelException);
}

TEST(PolygonComponent, RemoveVertexFreesTheSlotOrChangesNothing) {
  ComponentIndex index;
  PolygonComponent k = Indexed(2, {1, 2, 3}, index);
  // The subscript creates an empty set for 8, while 5 stays unknown. The snapshot comparison would
  // also notice a failed removal that left an empty entry for 5.
  index.sets[8];  // known, on no loop
  const Sets before = Snapshot(index);
  EXPECT_FALSE(PolygonComponent::RemoveVertex(k, 8, index));
  EXPECT_FALSE(PolygonComponent::RemoveVertex(k, 5, index));
  EXPECT_EQ(Values(k.loop), (std::vector<int>{1, 2, 3}));
  // The list has room for 4 and holds 3, yet the count is 0: it counts slots given back, not
  // capacity never used.
  EXPECT_EQ(k.loop.freeCount, 0);
  EXPECT_EQ(Snapshot(index), before);

  for (const int v : {1, 3}) EXPECT_TRUE(PolygonComponent::RemoveVertex(k, v, index));
  EXPECT_EQ(Values(k.loop), std::vector<int>{2});
  EXPECT_EQ(k.loop.freeCount, 2);
  // The emptied set stays in the index under its vertex; at() would throw if the entry had been
  // erased.
  EXPECT_TRUE(index.sets.at(1).empty());
  EXPECT_TRUE(index.sets.at(3).empty());
  // The freed slots are taken again first.
  PolygonComponent::InsertVertex(k, 0, 0, 6, index);
  // Vertices 1 and 3 gave back slots 1 and 3 in that order, and the insertion takes 3: the slot
  // freed last is reused first.
  EXPECT_EQ(k.loop.head, 3);
}

TEST(PolygonComponent, EdgeDirectionReadsTheLoopCyclically) {
  ComponentIndex index;
  const PolygonComponent k = Indexed(1, {1, 2, 3, 4}, index);
  struct Case {
    int a, b, direction;
    bool neighbours;
  };
  for (const Case c : {Case{1, 2, 1, true}, Case{2, 1, -1, true}, Case{4, 1, 1, true}, Case{1, 4, -1, true},
                       Case{1, 3, 0, false}, Case{7, 1, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    // Neither start value is an expected result for the pair 1 3, so that case shows both outputs
    // being written even when the answer is false: direction 0 and the slot of 1.
    int direction = 5, slot = -1;
    EXPECT_EQ(PolygonComponent::EdgeDirection(k, c.a, c.b, &direction, &slot), c.neighbours);
    EXPECT_EQ(direction, c.direction);
    EXPECT_EQ(slot, PolygonComponent::FindVertex(k, c.a));
  }
  // One vertex is its own successor.
  const PolygonComponent one = Indexed(2, {6}, index);
  int direction = 0, slot = 0;
  EXPECT_TRUE(PolygonComponent::EdgeDirection(one, 6, 6, &direction, &slot));
  // Successor and predecessor are the same vertex here, and the forward direction wins.
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(slot, one.loop.head);
}

TEST(PolygonComponent, TheIndexMatchesTheLoopsAfterRandomEdits) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    ComponentIndex index;
    ComponentMap map;
    std::vector<int> start;
    for (int v = 1; v <= 12; ++v) start.push_back(v);
    std::shuffle(start.begin(), start.end(), rng);
    map.emplace(1, Indexed(1, start, index));
    // New vertices count up from 101, clear of the starting 1 to 12, so an insertion never puts a
    // duplicate on a loop.
    int counter = 1, fresh = 100;
    for (int step = 0; step < 200; ++step) {
      std::vector<int> ids;
      for (const auto& [id, c] : map) ids.push_back(id);
      // Sorting makes the choice independent of the map's iteration order, so the same draws reach
      // the same component.
      std::sort(ids.begin(), ids.end());
      PolygonComponent& c = map.at(ids[pick(static_cast<int>(ids.size()))]);
      const std::vector<int> loop = Values(c.loop);
      const int op = pick(3);
      // A loop with fewer than two vertices only receives insertions, so the other two branches
      // never call pick with 0, which would divide by zero.
      if (op == 0 || loop.size() < 2) {
        // The test for an empty loop comes first for the same reason. Otherwise one draw in four
        // uses slot none.
        const int at = loop.empty() || pick(4) == 0 ? 0 : PolygonComponent::FindVertex(c, loop[pick(static_cast<int>(loop.size()))]);
        PolygonComponent::InsertVertex(c, at, pick(3) - 1, ++fresh, index);
      } else if (op == 1) {
        PolygonComponent::RemoveVertex(c, loop[pick(static_cast<int>(loop.size()))], index);
      } else {
        const int s = PolygonComponent::FindVertex(c, loop[pick(static_cast<int>(loop.size()))]);
        // The end is drawn independently of the start and may be the same vertex; Split is
        // expected to succeed then too.
        const int end = loop[pick(static_cast<int>(loop.size()))];
        const int id = ++counter;
        // References into the map survive its growth.
        PolygonComponent& target = map.emplace(id, PolygonComponent(id, IdList(4))).first->second;
        EXPECT_TRUE(PolygonComponent::Split(c, s, end, pick(2) == 0 ? 1 : -1, target, index));
      }
      // The list is rebuilt after every step because a split adds a component, and its end vertex
      // then belongs to two loops.
      std::vector<const PolygonComponent*> all;
      for (const auto& [id, k] : map) all.push_back(&k);
      ExpectIndexMatches(all, index);
      // After the first mismatch the later steps would only repeat it, so the whole test ends,
      // remaining seeds included.
      if (HasFailure()) return;
    }
  }
}

TEST(IntersectSets, KeepsTheElementsOfTheFirstSetFoundInTheSecond) {
  // -1 is dropped because the second set lacks it, and 3 because the first does.
  EXPECT_EQ(IntersectSets({-1, 2, 5}, {2, 3, 5}), (std::set<int>{2, 5}));
  EXPECT_EQ(IntersectSets({kFinishedVertex}, {1, 2}), std::set<int>{});
  EXPECT_EQ(IntersectSets({}, {1}), std::set<int>{});
}

}  // namespace
}  // namespace kyt::surface
