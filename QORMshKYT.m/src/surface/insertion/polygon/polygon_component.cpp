#include "surface/insertion/polygon/polygon_component.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "foundation/errors/exceptions.hpp"

namespace kyt::surface {

using kernel::KernelException;

namespace {

// s is 0 or a slot that the walk from the head reaches; anything else is a caller error
// (the users pass slots found by a search of the loop).
void RequireLoopSlot(const IdList& loop, int s) {
  if (s == 0) return;
  for (int x = loop.head; x != 0; x = loop.Next(x)) {
    if (x == s) return;
  }
  throw KernelException("Slot not on the component loop");
}

// The id leaves v's set, unless v is still on the loop further on (a vertex met twice).
void DropFromSet(const PolygonComponent& component, int v, ComponentIndex& index) {
  if (FindInLoop(component.loop, v) != 0) return;
  const auto it = index.sets.find(v);
  if (it != index.sets.end()) it->second.erase(component.id);
}

// A loop of the given capacity (none when it is 0: the first append allocates).
IdList LoopOfCapacity(int capacity) { return capacity > 0 ? IdList(capacity) : IdList(); }

}  // namespace

int FindInLoop(const IdList& loop, int v) {
  for (int s = loop.head; s != 0; s = loop.Next(s)) {
    if (loop.Value(s) == v) return s;
  }
  return 0;
}

void ComponentIndex::AddComponent(const PolygonComponent& component, ComponentIndex& index) {
  const IdList& loop = component.loop;
  for (int s = loop.head; s != 0; s = loop.Next(s)) index.sets[loop.Value(s)].insert(component.id);
}

PolygonComponent::PolygonComponent(int componentId, const IdList& source)
    : id(componentId), loop(LoopOfCapacity(source.capacity)) {
  for (int s = source.head; s != 0; s = source.Next(s)) IdList::AppendChecked(loop, source.Value(s));
}

PolygonComponent::PolygonComponent(const PolygonComponent& other) : id(other.id), closed(other.closed) {
  const IdList& from = other.loop;
  if (from.capacity > 0) {
    IdList::ResizeChecked(loop, from.capacity);
    std::copy_n(from.values, from.capacity, loop.values);
    std::copy_n(from.next, from.capacity, loop.next);
    std::copy_n(from.prev, from.capacity, loop.prev);
  }
  loop.used = from.used;
  loop.freeCount = from.freeCount;
  loop.head = from.head;
  loop.tail = from.tail;
  loop.freeHead = from.freeHead;
}

PolygonComponent& PolygonComponent::operator=(const PolygonComponent& other) {
  if (this != &other) {
    PolygonComponent copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool PolygonComponent::InsertVertex(PolygonComponent& component, int slot, int direction, int v,
                                    ComponentIndex& index) {
  IdList& loop = component.loop;
  RequireLoopSlot(loop, slot);
  int anchor = slot;
  if (direction < 0) anchor = slot == 0 ? loop.tail : CyclicPrev(loop, slot);
  // The cursor's insertion puts the new slot right after the anchor, before the head
  // from slot 0, and behind the tail as an append.
  IdCursor at{&loop, anchor, 1};
  if (IdCursor::InsertAfter(at, v) == 0) throw std::bad_alloc();
  index.sets[v].insert(component.id);
  return true;
}

bool PolygonComponent::RemoveVertex(PolygonComponent& component, int v, ComponentIndex& index) {
  const int s = FindInLoop(component.loop, v);
  if (s == 0) return false;
  IdList::Remove(component.loop, s);
  DropFromSet(component, v, index);
  return true;
}

bool PolygonComponent::Split(PolygonComponent& component, int slot, int end, int direction,
                             PolygonComponent& target, ComponentIndex& index) {
  IdList& loop = component.loop;
  RequireLoopSlot(loop, slot);
  const bool forward = direction >= 1;
  const auto first = [&] { return forward ? loop.head : loop.tail; };
  const auto after = [&](int s) { return s == 0 ? first() : (forward ? loop.Next(s) : loop.Prev(s)); };
  int current = slot;
  bool wrapped = false;
  for (;;) {
    int s = after(current);
    if (s == 0) {
      if (wrapped) throw KernelException(kSplitInfiniteLoopText);
      wrapped = true;
      s = first();
      if (s == 0) throw KernelException(kSplitNoNextText);
    }
    const int w = loop.Value(s);
    IdList::AppendChecked(target.loop, w);
    index.sets[w].insert(target.id);
    if (w == end) return true;
    // Go on from the slot that preceded w in the walk: the next one taken is the one
    // that followed w.
    current = forward ? loop.Prev(s) : loop.Next(s);
    IdList::Remove(loop, s);
    DropFromSet(component, w, index);
  }
}

bool PolygonComponent::EdgeDirection(const PolygonComponent& component, int a, int b, int* direction, int* slot) {
  const IdList& loop = component.loop;
  const int p = FindInLoop(loop, a);
  *slot = p;
  *direction = 0;
  if (p == 0) return false;
  if (loop.Value(CyclicNext(loop, p)) == b) {
    *direction = 1;
  } else if (loop.Value(CyclicPrev(loop, p)) == b) {
    *direction = -1;
  }
  return *direction != 0;
}

int PolygonComponent::FindVertex(const PolygonComponent& component, int v) { return FindInLoop(component.loop, v); }

bool RetireVertex(PolygonComponent& component, int v, ComponentIndex& index) {
  if (!PolygonComponent::RemoveVertex(component, v, index)) return false;
  std::set<int>& set = index.sets[v];
  if (set.empty()) set.insert(kFinishedVertex);
  return true;
}

int SplitAtEdge(ComponentMap& map, int& counter, PolygonComponent& component, int p, int q, int e,
                ComponentIndex& index) {
  int size = 0;
  for (int s = component.loop.head; s != 0; s = component.loop.Next(s)) ++size;
  const int id = ++counter;
  // References into an unordered map survive its rehashing: `component` stays valid.
  PolygonComponent& target = map.insert_or_assign(id, PolygonComponent(id, LoopOfCapacity(size))).first->second;
  int direction = 0, slot = 0;
  PolygonComponent::EdgeDirection(component, p, q, &direction, &slot);
  if (direction == 0 || slot == 0) throw KernelException(kComponentCoherenceText);
  // The run starts after the edge's earlier vertex along the next links.
  if (direction < 0) slot = FindInLoop(component.loop, q);
  PolygonComponent::Split(component, slot, e, 1, target, index);
  return id;
}

std::set<int> IntersectSets(std::set<int> a, std::set<int> b) {
  std::set<int> out;
  for (const int x : a) {
    if (b.count(x) != 0) out.insert(out.end(), x);
  }
  return out;
}

}  // namespace kyt::surface
