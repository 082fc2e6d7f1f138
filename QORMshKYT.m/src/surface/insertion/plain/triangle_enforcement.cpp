// The two enforcements of a missing input triangle, their crossing list and the check of
// a piercing input edge.
#include "surface/insertion/plain/triangle_enforcement.hpp"

#include <cstdint>
#include <new>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/crossing_predicates.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;
using kernel::KeyTable2;

// Whether the light variant keeps what an iteration that swapped nothing found (the test
// seam turns it off).
thread_local bool gReuse = true;

// A crossing list stops taking ring edges of the sides' shells at this size, and its
// extension from the listed edges' shells runs while it holds at most one less.
constexpr int kListLimit = 72;

bool HasNoTetra(const Kernel& k, int v) {
  return kernel::KernelMesh::IsVertexDeleted(k, v) || VertexTetra(k.mesh, v) == 0;
}

using kernel::KernelMesh::TetraHolds;

// The first of `count` tetrahedra that holds u and w, 0 when none does; the built
// shell's first such tetrahedron.
int TetraHoldingEdge(const Kernel& k, const int* tetras, std::size_t count, int u, int w) {
  for (std::size_t i = 0; i < count; ++i) {
    if (TetraHolds(k, tetras[i], u, w)) return tetras[i];
  }
  return 0;
}
int ShellTetraHolding(const Kernel& k, const kernel::ShellSwapper& shell, int u, int w) {
  return TetraHoldingEdge(k, shell.shellTetras->data, static_cast<std::size_t>(shell.shellTetras->count), u, w);
}

// The sides (t0, t1), (t1, t2), (t2, t0) of the triangle that are mesh edges, each with a
// tetrahedron holding it (0 for a missing side).
struct Sides {
  int holder[3] = {0, 0, 0};
  int present = 0;
};

int FindSides(Kernel& k, Insertion::Context& c, const int* tri, Sides* sides) {
  sides->present = 0;
  for (int e = 0; e < 3; ++e) {
    KYT_CHECK(c.ballMemo.FindTetra(k, tri[e], tri[(e + 1) % 3], 0, 0, &sides->holder[e]));
    if (sides->holder[e] != 0) ++sides->present;
  }
  return 0;
}

// The check of a piercing edge (a, b) of two surface vertices that is an input edge,
// against the input triangle. `stop` is set when the call must end (done = 0).
int CheckPiercingEdge(Kernel& k, const RecoveryParams& p, Insertion::Context& c, const int* tri, int inputTriangle,
                      int a, int b, bool* stop) {
  *stop = false;
  if (inputTriangle == 0 || Insertion::IsFreeVertex(k, a) || Insertion::IsFreeVertex(k, b)) return 0;
  const int ab[2] = {a, b};
  const int edge = kernel::KernelMesh::FindEdge(k, ab);
  if (edge == 0) return 0;
  if (Insertion::IntersectionsTolerated(p)) {
    *stop = true;
    return 0;
  }
  if (EdgeCrossesTriangle(k, ab, tri) == 0) return 0;
  Insertion::MarkIntersectingTriangle(k, inputTriangle);
  Insertion::MarkIntersectingEdge(k, edge);
  return Insertion::ReportEdgeFaceIntersection(k, c, ab, tri);
}

// The weighted list of the edges that may pierce the triangle, over the context's steiner
// records, with edge table 1 keeping each unordered pair once.
class CrossingList {
 public:
  explicit CrossingList(Insertion::Context& c) : records_(c.steinerRecords), pairs_(c.edgeTable1.get()) {}

  void Clear() {
    records_.Clear();
    KeyTable2::Clear(pairs_);
  }
  int Count() const { return records_.count; }
  SteinerRecord& At(int i) { return records_.data[i]; }
  bool Listed(int a, int b) const {
    const int key[2] = {a, b};
    return KeyTable2::Find(pairs_, key) != 0;
  }
  // Appends (a, b) unless it is listed. 0, or -5 when the records or the pair table
  // cannot grow (the list is as it was then).
  int Add(int a, int b, int tet, double weight) {
    const int key[2] = {a, b};
    if (KeyTable2::Find(pairs_, key) != 0) return 0;
    if (records_.count == records_.capacity) {
      try {
        records_.Reserve(records_.capacity + records_.capacity / 3 + 21);
      } catch (const std::bad_alloc&) {
        return kNoMemory;
      }
    }
    if (KeyTable2::FindOrInsert(pairs_, key) == 0) return kNoMemory;
    records_.data[records_.count++] = SteinerRecord{a, b, tet, weight};
    return 0;
  }
  // Removes record i: the last record takes its slot, and its pair leaves the table.
  void Remove(int i) {
    const int key[2] = {records_.data[i].a, records_.data[i].b};
    KeyTable2::Remove(pairs_, key);
    records_.data[i] = records_.data[records_.count - 1];
    --records_.count;
  }

 private:
  SteinerRecords& records_;
  KeyTable2* pairs_;
};

// The crossing weights of the segments (u, w) against one triangle, each computed once:
// an open-addressing table over ordered pairs, valid while no vertex moves or changes id.
class WeightMemo {
 public:
  // The weight of (u, w) from the table, or from `compute` the first time.
  template <class Compute>
  double Get(int u, int w, const Compute& compute) {
    if (slots_.empty()) slots_.resize(kFirstSize);
    std::size_t i = Slot(u, w);
    while (slots_[i].u != 0) {
      if (slots_[i].u == u && slots_[i].w == w) return slots_[i].weight;
      i = (i + 1) & (slots_.size() - 1);
    }
    const double weight = compute(u, w);
    slots_[i] = Entry{u, w, weight};
    if (2 * ++count_ > slots_.size()) Grow();
    return weight;
  }

 private:
  struct Entry {
    int u = 0, w = 0;  // u = 0: a free slot
    double weight = 0.0;
  };
  static constexpr std::size_t kFirstSize = 32;

  std::size_t Slot(int u, int w) const {
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(u)) << 32) |
                              static_cast<std::uint32_t>(w);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Entry> old(2 * slots_.size());
    old.swap(slots_);
    for (const Entry& e : old) {
      if (e.u == 0) continue;
      std::size_t i = Slot(e.u, e.w);
      while (slots_[i].u != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = e;
    }
  }

  std::vector<Entry> slots_;
  std::size_t count_ = 0;
};

// The enforcement of one triangle, both variants over one frame.
class TriangleEnforcement {
 public:
  TriangleEnforcement(Kernel& k, const int* tri, const RecoveryParams& p, Insertion::Context& c, bool repairing)
      : k_(k), tri_(tri), p_(p), c_(c), repairing_(repairing), list_(c) {}

  int Run(int* done) {
    inputTriangle_ = kernel::KernelMesh::FindTriangleOfSurfaceVertexArray(k_, tri_);
    if (inputTriangle_ != 0 && p_.resilientRound != 0) return 0;
    const double q = 1.0 - p_.vertexOptimisationProbability;
    int limit = 8;
    // Set after an iteration of the light variant that swapped nothing: the triangle is
    // still no face, and the sides and their holders are those found.
    bool unchanged = false;
    for (int iteration = 1;; ++iteration) {
      if (!unchanged) {
        int face = 0;
        KYT_CHECK(c_.ballMemo.FindTetra(k_, tri_[0], tri_[1], tri_[2], 0, &face));
        if (face != 0) {
          *done = 1;
          return 0;
        }
      }
      if (iteration > limit) return 0;
      if (!unchanged) KYT_CHECK(FindSides(k_, c_, tri_, &sides_));
      // The side shells the last iteration kept are still those of the mesh.
      const bool reuseSides = unchanged;
      unchanged = false;
      const int n = sides_.present;
      if (repairing_) {
        if (n < 3 && !kernel::KernelMesh::RandomAccept(k_, 0.001)) return 0;
        limit = n <= 1 ? 3 : n == 2 ? 8 : 71;
      } else {
        if (n == 0) return 0;
        limit = n == 1 ? 3 : n == 2 ? 8 : 31;
      }
      if (iteration == 1 && q < 1.0) {
        bool swapped = false;
        for (int i = 0; i < 3 && !swapped; ++i) {
          if (!kernel::KernelMesh::RandomAccept(k_, 1.0 - q)) continue;
          int one = 0;
          KYT_CHECK(Insertion::SwapVertexEdge(k_, tri_[i], 0, &p_, c_, &one));
          swapped = one != 0;
        }
        if (swapped) continue;
      }
      bool stop = false, next = false;
      if (repairing_) {
        KYT_CHECK(RepairPiercingEdges(&stop));
      } else {
        KYT_CHECK(SwapPiercingEdges(reuseSides, &stop, &next));
      }
      if (stop) return 0;
      if (next) continue;
      int productive = 0;
      // The light variant reaches this point only when nothing was swapped since FindSides.
      KYT_CHECK(OptimiseSides(!repairing_ && gReuse, &productive));
      if (iteration >= 3 && productive == 0) return 0;
      unchanged = !repairing_ && gReuse && productive == 0;
    }
  }

 private:
  double Weight(int u, int w) const {
    return SegmentTriangleCrossingWeight(k_, u, w, tri_[0], tri_[1], tri_[2]);
  }

  // The light variant: every ring edge of a side's shell that may pierce the triangle is
  // taken with its weight as probability and its shell swapped at once; `next` after a
  // swap. It only swaps, so the weights of the whole run are kept. Each side's shell is
  // built from its holder and kept, or with `reuse` taken as the last iteration kept it.
  int SwapPiercingEdges(bool reuse, bool* stop, bool* next) {
    kernel::ShellSwapper& side = c_.shell1;
    kernel::ShellSwapper& piercing = c_.shell2;
    for (int e = 0; e < 3; ++e) {
      SideShell& kept = sideShells_[e];
      if (!reuse) {
        kept.tetras.clear();
        kept.ring.clear();
        if (sides_.holder[e] == 0) continue;
        int built = 0;
        KYT_CHECK(Insertion::BuildShellOf(side, tri_[e], tri_[(e + 1) % 3], sides_.holder[e], &built));
        if (built == 0) continue;
        kept.tetras.assign(side.shellTetras->data, side.shellTetras->data + side.shellTetras->count);
        kept.ring.assign(side.ringVertices->data, side.ringVertices->data + side.ringVertices->count);
      }
      const std::vector<int>& ring = kept.ring;
      if (ring.size() < 3) continue;
      const int m = static_cast<int>(ring.size());
      for (int i = 0; i < m; ++i) {
        const int u = ring[static_cast<std::size_t>(i)], w = ring[static_cast<std::size_t>((i + 1) % m)];
        const double weight = weights_.Get(u, w, [this](int a, int b) { return Weight(a, b); });
        if (!(weight > 0.0) || !kernel::KernelMesh::RandomAccept(k_, weight)) continue;
        KYT_CHECK(CheckPiercingEdge(k_, p_, c_, tri_, inputTriangle_, u, w, stop));
        if (*stop) return 0;
        const int seed = TetraHoldingEdge(k_, kept.tetras.data(), kept.tetras.size(), u, w);
        if (seed == 0) continue;
        int shellBuilt = 0;
        KYT_CHECK(Insertion::BuildShellOf(piercing, u, w, seed, &shellBuilt));
        if (shellBuilt == 0) continue;
        int swapped = 0;
        KYT_CHECK(piercing.SwapShell(&p_.shellOptions, &swapped));
        if (swapped != 0) {
          *next = true;
          return 0;
        }
      }
    }
    return 0;
  }

  // The repairing variant: the crossing list, built from the sides' shells and worked
  // through twice, each pass followed by its revalidation and extension.
  int RepairPiercingEdges(bool* stop) {
    list_.Clear();
    kernel::ShellSwapper& side = c_.shell1;
    for (int e = 0; e < 3 && list_.Count() < kListLimit; ++e) {
      if (sides_.holder[e] == 0) continue;
      int built = 0;
      KYT_CHECK(Insertion::BuildShellOf(side, tri_[e], tri_[(e + 1) % 3], sides_.holder[e], &built));
      const IntList* ring = side.ringVertices;
      if (built == 0 || ring->count < 3) continue;
      const int m = ring->count;
      for (int i = 1; i <= m && list_.Count() < kListLimit; ++i) {
        const int u = IntList::At(ring, i), w = IntList::At(ring, i % m + 1);
        const double weight = Weight(u, w);
        if (weight > 0.0) KYT_CHECK(list_.Add(u, w, ShellTetraHolding(k_, side, u, w), weight));
      }
    }
    for (int pass = 1; pass <= 2; ++pass) {
      KYT_CHECK(WorkThroughList(pass == 2, stop));
      if (*stop) return 0;
      KYT_CHECK(Revalidate());
      KYT_CHECK(Extend());
    }
    return 0;
  }

  // One pass over the crossing list. Every record is visited once: a removed record's
  // slot takes the last record, which is visited next.
  int WorkThroughList(bool second, bool* stop) {
    kernel::ShellSwapper& piercing = c_.shell2;
    int i = 0;
    while (i < list_.Count()) {
      const SteinerRecord r = list_.At(i);
      if (HasNoTetra(k_, r.a) || HasNoTetra(k_, r.b)) {
        list_.Remove(i);
        continue;
      }
      KYT_CHECK(CheckPiercingEdge(k_, p_, c_, tri_, inputTriangle_, r.a, r.b, stop));
      if (*stop) return 0;
      int moved = 0;
      KYT_CHECK(Insertion::PushEdgeOffTriangle(k_, r.a, r.b, tri_[0], tri_[1], tri_[2], &p_, c_, &moved));
      if (!kernel::KernelMesh::RandomAccept(k_, r.weight)) {
        ++i;
        continue;
      }
      int seed = TetraHolds(k_, r.tet, r.a, r.b) ? r.tet : 0;
      if (seed == 0) KYT_CHECK(c_.ballMemo.FindTetra(k_, r.a, r.b, 0, 0, &seed));
      if (seed == 0) {
        list_.Remove(i);
        continue;
      }
      int built = 0;
      KYT_CHECK(Insertion::BuildShellOf(piercing, r.a, r.b, seed, &built));
      if (built == 0) {
        ++i;
        continue;
      }
      int swapped = 0;
      KYT_CHECK(piercing.SwapShell(&p_.shellOptions, &swapped));
      if (swapped != 0) {
        list_.Remove(i);
        continue;
      }
      if (second) {
        int collapsed = 0;
        KYT_CHECK(CollapseFreeEnds(r.a, r.b, &collapsed));
        if (collapsed != 0) {
          list_.Remove(i);
          continue;
        }
        int repaired = 0;
        KYT_CHECK(Insertion::RepairTriangleCrossing(k_, piercing, tri_, sides_.present, &p_, c_, &repaired));
        if (repaired != 0) {
          list_.Remove(i);
          continue;
        }
      }
      ++i;
    }
    return 0;
  }

  // Collapses each free end of (a, b) onto t0, then t1, then t2; a collapsed vertex is
  // retired and `collapsed` set.
  int CollapseFreeEnds(int a, int b, int* collapsed) {
    *collapsed = 0;
    kernel::KernelWorkLists& bundle = c_.workLists3.lists;
    for (const int x : {a, b}) {
      if (!Insertion::IsFreeVertex(k_, x)) continue;
      kernel::KernelWorkLists::Clear(bundle);
      bundle.vertex = x;
      bundle.startTetra = 0;
      int built = 0;
      KYT_CHECK(kernel::KernelMesh::BuildBall(bundle, &p_.collapseOptions, &built));
      if (built == 0) continue;
      for (int j = 0; j < 3; ++j) {
        if (tri_[j] == x) continue;
        int kept = 0;
        KYT_CHECK(kernel::KernelMesh::CollapseBall(bundle, tri_[j], &p_.collapseOptions, &kept));
        if (kept != 0) {
          kernel::KernelMesh::RetireVertex(k_, x);
          *collapsed = 1;
          return 0;
        }
      }
    }
    return 0;
  }

  // Drops the records whose edge left the mesh and re-seats the others' tetrahedron.
  int Revalidate() {
    int i = 0;
    while (i < list_.Count()) {
      SteinerRecord& r = list_.At(i);
      if (HasNoTetra(k_, r.a) || HasNoTetra(k_, r.b)) {
        list_.Remove(i);
        continue;
      }
      if (!TetraHolds(k_, r.tet, r.a, r.b)) {
        int holder = 0;
        KYT_CHECK(c_.ballMemo.FindTetra(k_, r.a, r.b, 0, 0, &holder));
        if (holder == 0) {
          list_.Remove(i);
          continue;
        }
        r.tet = holder;
      }
      ++i;
    }
    return 0;
  }

  // Extends the list from the shells of its records, last to first: the edges from each
  // ring vertex to the record's ends, then the consecutive ring edges, each when it may
  // pierce the triangle and is not listed yet.
  int Extend() {
    kernel::ShellSwapper& shell = c_.shell2;
    const auto room = [&] { return list_.Count() <= kListLimit - 1; };
    for (int j = list_.Count() - 1; j >= 0 && room(); --j) {
      const SteinerRecord r = list_.At(j);
      int built = 0;
      KYT_CHECK(Insertion::BuildShellOf(shell, r.a, r.b, r.tet, &built));
      if (built == 0) continue;
      const IntList* ring = shell.ringVertices;
      const int m = ring->count;
      for (int i = 1; i <= m && room(); ++i) {
        const int u = IntList::At(ring, i);
        for (const int x : {r.a, r.b}) {
          if (!room() || list_.Listed(u, x)) continue;
          const double weight = Weight(u, x);
          if (weight > 0.0) KYT_CHECK(list_.Add(u, x, ShellTetraHolding(k_, shell, u, x), weight));
        }
      }
      for (int i = 1; i <= m && room(); ++i) {
        const int u = IntList::At(ring, i), w = IntList::At(ring, i % m + 1);
        if (list_.Listed(u, w)) continue;
        const double weight = Weight(u, w);
        if (weight > 0.0) KYT_CHECK(list_.Add(u, w, ShellTetraHolding(k_, shell, u, w), weight));
      }
    }
    return 0;
  }

  // Insertion::BuildShellOf(shell, u, w, 0, built), its look-up of the first tetrahedron
  // answered by the ball memo.
  int BuildShellThroughMemo(kernel::ShellSwapper& shell, int u, int w, int* built) {
    if (u == w) return Insertion::BuildShellOf(shell, u, w, 0, built);
    int found = 0;
    KYT_CHECK(c_.ballMemo.FindTetra(k_, u, w, 0, 0, &found));
    shell.Reset();
    shell.a = u;
    shell.b = w;
    return shell.BuildShellFound(found, built);
  }

  // Vertex swap rounds on the shell of each side; `productive` counts the shells whose
  // rounds swapped something. With `sidesFound` the mesh is as SwapPiercingEdges left it
  // after building every side's shell from its holder, so each side's shell is the one
  // kept there until a round swaps.
  int OptimiseSides(bool sidesFound, int* productive) {
    *productive = 0;
    kernel::ShellSwapper& side = c_.shell1;
    for (int e = 0; e < 3; ++e) {
      const IntList* tetras = side.shellTetras;
      IntList kept{};
      if (sidesFound) {
        std::vector<int>& shell = sideShells_[e].tetras;
        if (shell.empty()) continue;
        kept.count = kept.capacity = static_cast<int>(shell.size());
        kept.data = shell.data();
        tetras = &kept;
      } else {
        int built = 0;
        KYT_CHECK(BuildShellThroughMemo(side, tri_[e], tri_[(e + 1) % 3], &built));
        if (built == 0) continue;
      }
      int count = 0;
      KYT_CHECK(Insertion::OptimiseShellVertices(k_, tetras, &p_, c_, &count));
      if (count > 0) {
        ++*productive;
        sidesFound = false;
      }
    }
    return 0;
  }

  Kernel& k_;
  const int* tri_;
  const RecoveryParams& p_;
  Insertion::Context& c_;
  const bool repairing_;
  CrossingList list_;
  WeightMemo weights_;  // the light variant's
  // The light variant's side shells of the current iteration: the tetrahedra (none: not
  // built) and the ring.
  struct SideShell {
    std::vector<int> tetras, ring;
  };
  SideShell sideShells_[3];
  Sides sides_;
  int inputTriangle_ = 0;
};

}  // namespace

void Insertion::SetTriangleEnforcementReuseForTesting(bool reuse) { gReuse = reuse; }

int Insertion::EnforceTriangle(Kernel& k, const int* tri, const RecoveryParams* p, Context& c, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  if (tri == nullptr || p == nullptr) return kFailed;
  return TriangleEnforcement(k, tri, *p, c, false).Run(done);
}

int Insertion::EnforceTriangleRepairing(Kernel& k, const int* tri, const RecoveryParams* p, Context& c, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  if (tri == nullptr || p == nullptr) return kFailed;
  return TriangleEnforcement(k, tri, *p, c, true).Run(done);
}

}  // namespace kyt::surface
