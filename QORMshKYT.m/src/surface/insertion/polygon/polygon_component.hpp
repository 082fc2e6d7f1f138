#pragma once
// Polygon components: the closed loops of mesh vertices that bound what is still
// uncovered of a missing triangle while faces are attached to it one by one (the
// component reduction and the local wrapping). Attaching a face inserts a vertex between
// two loop neighbours, cuts a vertex off, closes the loop or splits it in two.
//
// A loop is an IdList read cyclically: the successor of the tail is the head, the
// predecessor of the head the tail. Slot numbers name positions and are recycled through
// the list's free chain, so they do not follow loop order once the loop has been edited.
// Every search runs from the head along the next links and stops at the first slot that
// holds the vertex.
//
// The index maps a vertex to the ids of the components whose loop holds it. Its sets mean:
// absent = no entry; empty = known, on no loop; component ids; exactly {kFinishedVertex}
// = the vertex has left every loop and takes no further face (written only by the users,
// into a set that has become empty). The operations here keep the invariant: a component
// id is in v's set exactly when v lies on that component's loop (the end vertex of a
// split lies on both loops and is in both sets).
#include <cstdint>
#include <set>
#include <unordered_map>

#include "surface/insertion/containers/id_list.hpp"

namespace kyt::surface {

inline constexpr int kFinishedVertex = -1;

// The texts of an inconsistent loop met by PolygonComponent::Split.
inline constexpr const char* kSplitInfiniteLoopText = "We are in an infinite loop...";
inline constexpr const char* kSplitNoNextText = "There is no next element in component spliting...";
// An edge that should lie on a component's loop does not.
inline constexpr const char* kComponentCoherenceText = "Problem of component coherence";

struct PolygonComponent;

struct ComponentIndex {
  std::unordered_map<int, std::set<int>> sets;

  // Adds the component's id to the set of every vertex of its loop (creating the sets of
  // vertices without an entry).
  static void AddComponent(const PolygonComponent& component, ComponentIndex& index);
};

struct PolygonComponent {
  std::int32_t id = 0;     // 1 or more, unique in its component map
  std::uint8_t closed = 0;  // set to 1 by the user when a face closes the loop
  IdList loop;

  // A component with closed 0 whose loop holds the source's values in order (slot 1 the
  // first), at the source's capacity. std::bad_alloc when allocation fails.
  PolygonComponent(int id, const IdList& source);
  // A copy keeps id, flag and the loop slot for slot (free chain included).
  PolygonComponent(const PolygonComponent& other);
  PolygonComponent& operator=(const PolygonComponent& other);
  PolygonComponent(PolygonComponent&&) noexcept = default;
  PolygonComponent& operator=(PolygonComponent&&) noexcept = default;
  ~PolygonComponent() = default;

  // Inserts v next to slot s (0 = none): for d >= 0 after s (at the head when s is none),
  // for d < 0 before s (at the tail when s is none or the head, the same cyclic place).
  // The component's id joins v's set. True. s must be 0 or a slot of the loop;
  // std::bad_alloc when the loop cannot grow.
  static bool InsertVertex(PolygonComponent& component, int slot, int direction, int v, ComponentIndex& index);
  // Unlinks the first slot holding v onto the free chain; the id leaves v's set once v is
  // off the loop. False, and nothing changed, when v is not on the loop. The set may
  // become empty; marking the vertex finished is the caller's decision.
  static bool RemoveVertex(PolygonComponent& component, int v, ComponentIndex& index);
  // Moves the run that follows slot s (0 = none: from the head, or from the tail
  // backward) in direction d (forward along next links for d >= 1, backward otherwise),
  // up to and including the end vertex e, into the target, in walking order. Each moved
  // vertex but e leaves the source; e stays on both. The walk may wrap once past the end
  // of the list. True; KernelException kSplitInfiniteLoopText when e was not met after
  // the wrap, kSplitNoNextText when the list has no element to take. What was moved
  // before a failure stays moved.
  static bool Split(PolygonComponent& component, int slot, int end, int direction, PolygonComponent& target,
                    ComponentIndex& index);
  // The slot of a's first occurrence in *slot (0 when absent); *direction +1 when the
  // cyclic successor holds b, -1 when the predecessor does, else 0. True for +1 or -1.
  static bool EdgeDirection(const PolygonComponent& component, int a, int b, int* direction, int* slot);
  // The first slot holding v, 0 when absent.
  static int FindVertex(const PolygonComponent& component, int v);
};

// The components of one polygon by id, owned by their user.
using ComponentMap = std::unordered_map<int, PolygonComponent>;

// Takes v off the component's loop (PolygonComponent::RemoveVertex); when v's set is then
// empty, v is finished ({kFinishedVertex}). False when v was not on the loop.
bool RetireVertex(PolygonComponent& component, int v, ComponentIndex& index);

// Cuts the component along the chord from its loop edge (p, q) to its loop vertex e: a
// new component of id ++counter (an empty loop of the component's size) enters the map
// and takes the run from the edge's later vertex up to e, e staying on both loops; the
// component keeps (... earlier vertex, e ...). The new id. KernelException
// kComponentCoherenceText when (p, q) is no edge of the loop; the exceptions of
// PolygonComponent::Split for an inconsistent loop.
int SplitAtEdge(ComponentMap& map, int& counter, PolygonComponent& component, int p, int q, int e,
                ComponentIndex& index);

// The elements of a that are also in b, ascending.
std::set<int> IntersectSets(std::set<int> a, std::set<int> b);

// The slot after s along the loop, the head after the tail; before s, the tail before the
// head. s must be a slot of the list.
inline int CyclicNext(const IdList& loop, int s) {
  const int n = loop.Next(s);
  return n != 0 ? n : loop.head;
}
inline int CyclicPrev(const IdList& loop, int s) {
  const int p = loop.Prev(s);
  return p != 0 ? p : loop.tail;
}

// The first slot from the head holding v, 0 when absent.
int FindInLoop(const IdList& loop, int v);

}  // namespace kyt::surface
