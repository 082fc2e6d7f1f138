// The component reduction: created triangles on the border edges of a polygon's
// components absorbed into them.
#include "surface/insertion/polygon/component_reduction.hpp"

#include <string>
#include <vector>

#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::surface {

using kernel::KernelException;
using kernel::KeyTable3;

namespace {

// The state of one run. The components live in polygon_ and outlast it; index_, reduced_ and
// order_ go with the object. Each change to a loop also passes index_ along, because
// OnAnotherFront relies on it to know the vertices in use.
class Reduction {
 public:
  Reduction(ReductionPolygon& polygon, const KeyTable3* created)
      : polygon_(polygon), kernel_(*polygon.kernel), created_(created), debug_(kernel_.params.IsDebug()) {}

  bool Run() {
    const int* abc = polygon_.triangle;
    const int first = ++polygon_.componentCounter;
    const PolygonComponent& component =
        polygon_.components.insert_or_assign(first, PolygonComponent(first, polygon_.loop)).first->second;
    ComponentIndex::AddComponent(component, index_);
    if (debug_) kernel::LogLine(kernel_, 2, "Reduction : InitBorder ", abc[0], " ", abc[1], " ", abc[2]);
    // Components a split creates are appended and walked in turn: the map itself is not
    // iterated while it grows.
    order_.push_back(first);
    for (std::size_t i = 0; i < order_.size(); ++i) {
      // k is held by reference while Walk may add components through a split, so the map has to
      // keep its elements in place as it grows.
      PolygonComponent& k = polygon_.components.at(order_[i]);
      if (k.closed != 0) continue;
      if (!Walk(k)) return false;
    }
    if (debug_) kernel::KernelMesh::LogTextInt2(kernel_, 2, "NB OF REDUCED TRI : ", reduced_->count);
    return true;
  }

 private:
  ReductionPolygon& polygon_;
  kernel::Kernel& kernel_;
  const KeyTable3* created_;
  const bool debug_;
  ComponentIndex index_;
  // Faces already absorbed in this run. A face can be met again from another of its edges, and
  // this table stops it from being cut off twice.
  Owned<KeyTable3> reduced_{kReducedTableSize, kReducedTableSize};
  std::vector<int> order_;

  // The level-2 line `what` p q r " by edge = " p q, and its `tail`.
  template <class... Tail>
  void Trace(const char* what, int p, int q, int r, const Tail&... tail) {
    if (debug_) kernel::LogLine(kernel_, 2, what, p, " ", q, " ", r, " by edge = ", p, " ", q, tail...);
  }

  // Visits the loop edge by edge and looks in the ring of each edge for a created face (p, q, r).
  // Where r lies decides the case: on this loop, OnLoop shrinks, closes or splits it; elsewhere, r
  // may join it through More. A failed shell build ends the whole reduction.
  bool Walk(PolygonComponent& k) {
    int slot = k.loop.head;
    while (slot != 0 && k.closed == 0) {
      const int p = k.loop.Value(slot);
      const int q = k.loop.Value(CyclicNext(k.loop, slot));
      if (!polygon_.BuildShell(p, q)) return false;
      bool absorbed = false, advance = true;
      const kernel::IntList* ring = polygon_.shell->ringVertices;
      for (int i = 1; i <= ring->count && !absorbed; ++i) {
        const int r = kernel::IntList::At(ring, i);
        const int face[3] = {p, q, r};
        if (created_ == nullptr || KeyTable3::Find(created_, face) == 0) continue;
        if (KeyTable3::Find(reduced_, face) != 0) continue;
        if (PolygonComponent::FindVertex(k, r) != 0) {
          absorbed = true;
          advance = false;
          slot = OnLoop(k, slot, p, q, r);
        } else if (Inside(k, p, q, r) && !OnAnotherFront(k, r)) {
          absorbed = true;
          More(k, p, q, r);
        }
        if (absorbed) KeyTable3::InsertRecovery(reduced_, face);
      }
      // After OnLoop the slot it returned is taken as it stands, because p or q may have left the
      // loop; 0 ends the walk.
      if (!advance || k.closed != 0) continue;
      slot = k.loop.Next(slot);
    }
    return true;
  }

  // The face (p, q, r) with r on K's loop; the slot the walk goes on from.
  int OnLoop(PolygonComponent& k, int slot, int p, int q, int r) {
    const IdList& loop = k.loop;
    int size = 0;
    for (int s = loop.head; s != 0; s = loop.Next(s)) ++size;
    // With three vertices left, the face is the loop itself, so nothing of the component remains
    // open.
    if (size == 3) {
      k.closed = 1;
      for (const int v : {p, q, r}) RetireVertex(k, v, index_);
      Trace("Closed tri inserted = ", p, q, r);
      return 0;
    }
    // Edge (q, r) is on the loop as well, so the face cuts off corner q: p q r s becomes p r s.
    const int qSlot = PolygonComponent::FindVertex(k, q);
    if (loop.Value(CyclicNext(loop, qSlot)) == r || loop.Value(CyclicPrev(loop, qSlot)) == r) {
      RetireVertex(k, q, index_);
      Trace("2E1 last tri inserted = ", p, q, r, " removed = ", q);
      return PolygonComponent::FindVertex(k, r);
    }
    // The mirrored case, with (r, p) on the loop: corner p goes and s r p q becomes s r q.
    int direction = 0, rSlot = 0;
    if (PolygonComponent::EdgeDirection(k, r, p, &direction, &rSlot)) {
      RetireVertex(k, p, index_);
      Trace("2E0 last tri inserted = ", p, q, r, " removed = ", p);
      return PolygonComponent::FindVertex(k, r);
    }
    // Only (p, q) is on the loop, so the face divides it. With p q a r b, the parts left are q a r
    // and r b p. The id of the new component is queued for Run to walk.
    order_.push_back(SplitAtEdge(polygon_.components, polygon_.componentCounter, k, p, q, r, index_));
    Trace("Split tri inserted = ", p, q, r);
    return slot;
  }

  // The centroid of (p, q, r) and r itself inside K's loop.
  bool Inside(const PolygonComponent& k, int p, int q, int r) {
    const double* x[3] = {polygon_.Point(p), polygon_.Point(q), polygon_.Point(r)};
    double g[3];
    for (int i = 0; i < 3; ++i) g[i] = (x[0][i] + x[1][i] + x[2][i]) / 3.0;
    // Testing r alone is not enough: beside a notch in the loop, r can lie inside while much of
    // the face lies outside.
    if (polygon_.ContainsProjected(g, k.loop) && polygon_.ContainsProjected(x[2], k.loop)) return true;
    Trace("last tri tried = ", p, q, r);
    return false;
  }

  // r is or was on a loop: it may not join K.
  bool OnAnotherFront(const PolygonComponent& k, int r) {
    // Walk has already ruled out r being on K's own loop, so an entry here means another component
    // or a retired vertex. An entry with an empty set refuses r too, and the log then shows 0.
    const auto entry = index_.sets.find(r);
    if (entry == index_.sets.end()) return false;
    if (debug_) {
      const int least = entry->second.empty() ? 0 : *entry->second.begin();
      kernel::KernelMesh::LogTextIntTextInt2(kernel_, 2, "Can't connect two or more comp : ", least,
                                             " / comp actuel ", k.id);
    }
    return true;
  }

  // r joins K's loop between p and q.
  void More(PolygonComponent& k, int p, int q, int r) {
    int direction = 0, slot = 0;
    // Walk has just read p and q as neighbours on this loop, so a miss means that the loop is
    // inconsistent.
    if (!PolygonComponent::EdgeDirection(k, p, q, &direction, &slot)) throw KernelException("Bad comp");
    PolygonComponent::InsertVertex(k, slot, direction, r, index_);
    Trace("More tri inserted = ", p, q, r);
  }
};

}  // namespace

bool ReducePolygon(ReductionPolygon& polygon, const KeyTable3* created) {
  return Reduction(polygon, created).Run();
}

}  // namespace kyt::surface
