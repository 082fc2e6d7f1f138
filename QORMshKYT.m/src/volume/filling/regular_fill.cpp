/*
 * Fills the volume by an advancing front: each front face proposes an ideal point, which is
 * thinned, inserted through a cavity and checked for having formed the wanted tetrahedron on its
 * face. Fill::Run repeats this in rounds: filter, insertion passes, propagation, optional
 * enforcement and optimization, final propagation, new front. The steps share the record array,
 * the list of tetrahedra closed in the round, and the byte stamps, which turn from inside to
 * closed on acceptance. That list holds tetrahedron ids which Compact does not renumber, so
 * Compact may run only while the list is empty.
 */
#include "volume/filling/regular_fill.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/hilbert_curve.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "vertex/point_sizes.hpp"
#include "volume/filling/regular_candidate_filter.hpp"
#include "volume/filling/regular_front_optimization.hpp"
#include "volume/filling/regular_ideal_point.hpp"
#include "volume/filling/regular_local_operation.hpp"
#include "volume/filling/regular_size_logs.hpp"

namespace kyt::volume::Regular {

namespace {

using kernel::IntList;
using kernel::Kernel;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

// Longest metric edge, where 1 is an edge of exactly the wanted size, at which a tetrahedron is
// taken as it stands; AcceptanceThreshold multiplies it for older records.
constexpr double kSqrt2 = 1.4142135623730951;
// Looser than kSqrt2, because a pocket has no inside neighbour left through which the front could
// still improve it.
constexpr double kPocketLength = 2.0;
constexpr int kInterruptionPeriod = 27000;

// Multipliers of kSqrt2 indexed by a record's generation, the last entry serving all later ones.
// ModeParameters repeats each array's length as thresholdCount, so the two must change together.
constexpr double kFactorsIso[11] = {1, 1, 1.01, 1.05, 1.1, 1.2, 1.5, 2, 4, 5, 11};
constexpr double kFactorsAniso[5] = {2, 5, 11, 21, 101};
constexpr double kFactorsMode0[5] = {1, 1.01, 1.1, 1.3, 1.5};
constexpr double kFactorsOther[3] = {1, 1, 1.01};

// The cavity rows of the four insertion passes.
kernel::BallOperatorCriteria PassCriteria(int pass) {
  constexpr int kAll = 0x7FFFFFFF;
  constexpr double kSizeFactor = 1.0 / 32768.0;
  // Pass 0 has the 1e-8 volume floor and no relative one; passes 1 and 2 share their floors and
  // differ only in the limit of 1111 on pass 2; pass 3 drops to 1e-12, again without a relative
  // floor.
  const double tolerance[4] = {1e-8, 1e-9, 1e-9, 1e-12};
  const double factor[4] = {0.0, kSizeFactor, kSizeFactor, 0.0};
  const int limit = pass == 2 ? 1111 : kAll;
  kernel::BallOperatorCriteria c{};
  c.minVolume = tolerance[pass];
  c.relativeVolume = factor[pass];
  c.maxCavitySize = limit;
  c.unused10 = limit;
  c.maxRemovals = limit;
  c.maxAdditions = limit;
  c.options = 0x303F8;
  return c;
}

// Sorts refusals by whether a later pass may try again. A reason listed here flags the record as
// rejected, so the remaining passes skip it and FinalPropagation drops it; for other reasons the
// next pass retries with its own criteria.
bool RejectedForGood(int reason) {
  switch (reason) {
    case kernel::kCavityReasonNotLocated:
    case kernel::kCavityReasonLocatedByteTag:
    case kernel::kCavityReasonLocatedEdge:
    case kernel::kCavityReasonLocatedTriangle:
    case kernel::kCavityReasonLocatedComplex:
    case kernel::kCavityReasonGivenComplex:
      return true;
    default:
      return false;
  }
}

// The work arrays of one fill, released on every exit. On an anisotropic kernel `sizes`
// holds record i's size at entry i: whatever moves a record moves its size with it.
struct FillArrays {
  FrontRecord* records = nullptr;
  kernel::FlaggedSizeRecord* sizes = nullptr;  // capacity entries; null on an isotropic kernel
  // Entries that may be used in both arrays; either array can be longer than this after a refused
  // resize, but neither is shorter.
  int capacity = 0;
  int count = 0;
  // Tetrahedra closed in the current round, each listed once. Propagate empties the list, the
  // later steps append to it, and NewFront consumes it.
  IntList* closed = nullptr;
  ~FillArrays() {
    kernel::Allocator::Free(records);
    kernel::Allocator::Free(sizes);
    IntList::Free(closed);
  }
  // Clears record i, and its size record when there are some.
  FrontRecord& Clear(int i) {
    std::memset(static_cast<void*>(&records[i]), 0, sizeof(FrontRecord));
    if (sizes != nullptr) std::memset(static_cast<void*>(&sizes[i]), 0, sizeof(kernel::FlaggedSizeRecord));
    return records[i];
  }
  // Record i (and its size) at index j <= i.
  void MoveTo(int i, int j, const FrontRecord& r) {
    // Since j <= i, a forward sweep can pack the kept records into the front of the array without
    // overwriting one it has still to read.
    records[j] = r;
    if (sizes != nullptr && j != i) sizes[j] = sizes[i];
  }
  // The array p (capacity entries) at `wanted` entries, those past capacity zeroed; false
  // (p kept) without room.
  template <class T>
  bool Resized(T*& p, int wanted) const {
    T* q = kernel::Allocator::Resize(p, static_cast<std::size_t>(wanted));
    if (q == nullptr) return false;
    // Only the entries past the old capacity are zeroed, so the callers change capacity after both
    // arrays have been resized, not between them.
    if (wanted > capacity)
      std::memset(static_cast<void*>(q + capacity), 0, sizeof(T) * static_cast<std::size_t>(wanted - capacity));
    p = q;
    return true;
  }
  // Room for one more record: grown to (int)(capacity * 1.2 + 11), new records zeroed.
  bool Reserve() {
    if (count < capacity) return true;
    // The constant term lets even a capacity of 0 grow: 0 gives 11, and 100 gives 131.
    const int grown = static_cast<int>(capacity * 1.2 + 11.0);
    // If the sizes cannot grow after the records did, capacity keeps its old value and still
    // describes both arrays.
    if (!Resized(records, grown) || (sizes != nullptr && !Resized(sizes, grown))) return false;
    capacity = grown;
    return true;
  }
  // Gives back the room of a front that has become smaller, keeping 11 spare entries: 500 records
  // in a capacity of 2000 leave 511. A refused resize is harmless, as the longer array stays in
  // use.
  void Shrink() {
    const int wanted = count + 11;
    if (wanted > capacity) return;
    if (!Resized(records, wanted)) return;
    if (sizes != nullptr) Resized(sizes, wanted);  // refused, it only stays longer
    capacity = wanted;
  }
};

// The state of one fill. It is built as an aggregate in InsertVolumeVertices, so the order of the
// members must match the initializer there.
struct Fill {
  const RegularContext& context;
  Kernel& k;
  RegularModeParameters mode;
  bool isotropic;
  FillArrays arrays;
  VertexSizeLogs logs;

  int Label(int t) const { return k.mesh.tetraDomains != nullptr ? TetraDomain(k.mesh, t) : 0; }
  // The front starts in no such tetrahedron, and a face against one counts as front even when both
  // sides are stamped inside.
  bool Untouched(int t) const { return KernelMesh::AreTetraVerticesMarked(k, t); }
  bool Maximal() const { return k.params.GetVerbose() >= kernel::kVerboseMaximal; }

  // The local index (1..4) of t among n's neighbours, 0 when none.
  int LocalIndexOf(int n, int t) const {
    // The index found also names n's vertex opposite the shared face, because neighbour j lies
    // across face j and vertex j is the one that face leaves out. Callers must handle 0 before
    // using it as j - 1.
    for (int j = 1; j <= 4; ++j) {
      if (TetraNeighbours(k.mesh, n)[j - 1] == t) return j;
    }
    return 0;
  }

  // Prefetches for the loops over tetrahedra and their neighbours: the neighbour record
  // of the entry two ahead, then the stamp, neighbours and vertices of each neighbour of
  // the entry one ahead (whose record the step before fetched).
  void PrefetchNeighbours(int t) const { __builtin_prefetch(TetraNeighbours(k.mesh, t)); }
  void PrefetchAround(int t) const { kernel::PrefetchNeighbourRecords(k.mesh, t, false, true); }
  void PrefetchClosed(int i) const {  // for the loop over arrays.closed at entry i (1-based)
    const IntList* list = arrays.closed;
    if (i + 2 <= list->count) PrefetchNeighbours(IntList::At(list, i + 2));
    if (i + 1 <= list->count) PrefetchAround(IntList::At(list, i + 1));
  }
  // The same for the loop over the front records at index i: the tetrahedron behind a
  // record's face, then its neighbours, vertices and stamp.
  void PrefetchRecords(int i) const {
    if (i + 2 < arrays.count && arrays.records[i + 2].outsideTetra != 0) {
      PrefetchNeighbours(arrays.records[i + 2].outsideTetra);
    }
    if (i + 1 < arrays.count) {
      const FrontRecord& r = arrays.records[i + 1];
      if (r.outsideTetra != 0 && r.outsideFace >= 1 && r.outsideFace <= 4) {
        const int t = TetraNeighbours(k.mesh, r.outsideTetra)[r.outsideFace - 1];
        __builtin_prefetch(TetraNeighbours(k.mesh, t));
        __builtin_prefetch(TetraVertices(k.mesh, t));
        __builtin_prefetch(&TetraByteStamp(k.mesh, t));
      }
    }
  }

  // Metric lengths from vertex q, each MetricEdgeLength's (HUGE_VAL when a size is
  // missing): q's size and point are read once and, on an isotropic kernel, the logs of
  // the sizes are taken from the fill's kept ones, or taken and kept.
  class LengthsFrom {
   public:
    // q is a vertex of a live tetrahedron.
    LengthsFrom(Fill& fill, int q) : fill_(fill), q_(q), p0_(VertexPoint(fill.k.mesh, q)) {
      // Without a size at q each length becomes HUGE_VAL, so a tetrahedron with an unknown size
      // fails the length tests instead of passing them by accident.
      if (KernelMesh::GetVertexMetric(fill.k, q, &mq_) != 0) mq_ = nullptr;
      if (mq_ != nullptr) {
        from_ = kernel::IsoEdgeLengths(fill.logs.Of(q, mq_[0]));
        // Remembers whether q's log was already kept, so that the destructor stores only a log
        // computed during this object's life.
        lent_ = from_.Near().HasLog();
      }
    }
    LengthsFrom(const LengthsFrom&) = delete;
    LengthsFrom& operator=(const LengthsFrom&) = delete;
    ~LengthsFrom() {
      if (mq_ != nullptr && !lent_ && from_.Near().HasLog()) fill_.logs.Keep(q_, from_.Near());
    }
    double To(int w) {
      double* mw = nullptr;
      if (mq_ == nullptr || KernelMesh::GetVertexMetric(fill_.k, w, &mw) != 0 || mw == nullptr) return HUGE_VAL;
      const double* p1 = VertexPoint(fill_.k.mesh, w);
      if (fill_.isotropic) {
        kernel::IsoSize end = fill_.logs.Of(w, mw[0]);
        const bool lent = end.HasLog();
        // Computing the length may fill in the log of either end; w's is kept at once, q's when
        // this object is destroyed.
        const double l = from_.Of(std::sqrt(kernel::SquaredDistance3(p0_, p1)), end);
        if (!lent && end.HasLog()) fill_.logs.Keep(w, end);
        return l;
      }
      double l = 0.0;
      if (KernelMesh::MetricEdgeLength(fill_.k, p0_, mq_, p1, mw, 1.0, &l, 1) != 0) return HUGE_VAL;
      return l;
    }

   private:
    Fill& fill_;
    int q_;
    const double* p0_;  // q's point
    double* mq_ = nullptr;
    kernel::IsoEdgeLengths from_{0.0};
    bool lent_ = false;  // q's log came from the fill's kept ones
  };
  // Every metric length from q to the other vertices of t is at most `bound`.
  bool Fits(int t, int q, double bound) {
    // Measures only the three edges that meet at q. The edges of the opposite face belong to the
    // front already and are not judged again.
    const int* tv = TetraVertices(k.mesh, t);
    LengthsFrom from(*this, q);
    for (int j = 0; j < 4; ++j) {
      if (tv[j] != q && from.To(tv[j]) > bound) return false;
    }
    return true;
  }

  void Send(const std::string& text) const {
    if (Maximal()) kernel::SendMessage(k, 0, kernel::Severity::Log, text);
  }

  // A record of face f of tetrahedron t (seen from t), its outside tetrahedron `outside`
  // across face `outsideFace`; false when no point could be computed (nothing kept).
  bool MakeRecord(int i, int t, int f, int outside, int outsideFace) {
    // The slot may still hold a record dropped in an earlier round, hence the clearing. On failure
    // the slot stays half written, but the caller does not raise count, so the next record made
    // there clears it again.
    FrontRecord& r = arrays.Clear(i);
    const int* tv = TetraVertices(k.mesh, t);
    // The face table numbers vertices from 1, the vertex array from 0.
    r.a = tv[kernel::kFaceTableA[f][0] - 1];
    r.b = tv[kernel::kFaceTableA[f][1] - 1];
    r.c = tv[kernel::kFaceTableA[f][2] - 1];
    r.frontTetra = t;
    r.frontFace = static_cast<std::uint8_t>(f);
    r.outsideTetra = outside;
    r.outsideFace = static_cast<std::uint8_t>(outsideFace);
    if (arrays.sizes != nullptr) return ComputeIdealPoint(context, r.a, r.b, r.c, r.point, &arrays.sizes[i], t) == 1;
    kernel::FlaggedSizeRecord size{};
    if (ComputeIdealPoint(context, r.a, r.b, r.c, r.point, &size, t) != 1) return false;
    r.size = size.record.tensor[0];
    return true;
  }

  // The apex's size as a record's size.
  void CopyApexSize(int i, int q) {
    // A vertex without a metric leaves the cleared, zero size in place; InitialFront calls this
    // only after three finite lengths from q, which already need its metric.
    double* m = nullptr;
    if (KernelMesh::GetVertexMetric(k, q, &m) != 0 || m == nullptr) return;
    if (isotropic) {
      arrays.records[i].size = m[0];
      return;
    }
    kernel::VertexSizeRecord& r = arrays.sizes[i].record;
    for (int j = 0; j < 6; ++j) r.tensor[j] = m[j];
    r.flags = kernel::VertexSizeRecord::kTensorValid;
  }

  // Collects the faces from which the fill starts, looking from the inside tetrahedron of each. A
  // face whose opposite vertex is already well placed reuses that vertex; any other gets a
  // computed point, and a face for which no point can be computed gives no record.
  int InitialFront() {
    int computed = 0, existing = 0;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      const int* tv = TetraVertices(k.mesh, t);
      // A first vertex of 0 marks a deleted slot.
      if (tv[0] == 0) continue;
      if (TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
      const int label = Label(t);
      // Only a valid domain index can exclude a tetrahedron here; one with an invalid label goes
      // on to the stamp test.
      if (TopoModel::IsValidTopoDomainIndex(k, label) && !TopoModel::IsDomainToKeep(k, label)) continue;
      if (TetraByteStamp(k.mesh, t) != context.inside || Untouched(t)) continue;
      if (KernelMesh::HasComplexes(k) && KernelMesh::GetTetraComplex(k, t) != 0) continue;
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(k.mesh, t)[f - 1];
        // A face is left out only if the tetrahedra on both sides are open to filling and nothing
        // lies on the face. No neighbour, a neighbour not stamped inside, an occupied face or an
        // untouched neighbour each make it a front face.
        if (n != 0 && TetraByteStamp(k.mesh, n) == context.inside && KernelMesh::IsTetraFaceFree(k, t, f) && !Untouched(n))
          continue;
        if (!arrays.Reserve()) return kNoMemory;
        int outside = 0, outsideFace = 0;
        if (n != 0) {
          const int nl = Label(n);
          if (TopoModel::IsValidTopoDomainIndex(k, nl) && TopoModel::IsDomainInfinite(k, nl)) {
            // Only a neighbour in an infinite domain is stored as outside tetrahedron. For other
            // faces it stays 0, and the insertion starts its search from a tetrahedron of vertex a
            // instead.
            outside = n;
            outsideFace = LocalIndexOf(n, t);
          }
        }
        FrontRecord& r = arrays.Clear(arrays.count);
        const int q = tv[f - 1];
        r.a = tv[kernel::kFaceTableA[f][0] - 1];
        r.b = tv[kernel::kFaceTableA[f][1] - 1];
        r.c = tv[kernel::kFaceTableA[f][2] - 1];
        LengthsFrom from(*this, q);
        // The apex is within reach of all three face vertices, so no new point is needed. Flagged
        // as inserted, the record passes through the filter and the insertion untouched, and
        // Propagate can close the tetrahedron on it.
        if (from.To(r.a) <= kSqrt2 && from.To(r.b) <= kSqrt2 && from.To(r.c) <= kSqrt2) {
          r.frontTetra = t;
          r.frontFace = static_cast<std::uint8_t>(f);
          r.outsideTetra = outside;
          r.outsideFace = static_cast<std::uint8_t>(outsideFace);
          std::memcpy(r.point, VertexPoint(k.mesh, q), sizeof(r.point));
          CopyApexSize(arrays.count, q);
          r.vertex = q;
          r.flags = kRecordInserted;
          ++existing;
          ++arrays.count;
        } else if (MakeRecord(arrays.count, t, f, outside, outsideFace)) {
          ++computed;
          ++arrays.count;
        }
      }
    }
    kernel::LogLine(k, 2, "   initialisation : ", arrays.count, " vertices computed (", computed, "+", existing, ")");
    return 0;
  }

  // Renumbers the records' outside tetrahedra after a compaction and frees the map.
  void Renumber(kernel::CompressionOutput& out) {
    // Only outsideTetra is carried over. frontTetra keeps the number it had when the record was
    // made and must not be used as a current id after a compaction.
    if (out.map != nullptr && out.oldCount > 0 && out.oldCount - out.removed > 0) {
      for (int i = 0; i < arrays.count; ++i) {
        int& o = arrays.records[i].outsideTetra;
        if (o > 0 && o <= out.oldCount) o = out.map[o];
      }
    }
    kernel::FreeCompressionMap(out);
  }

  // Once the mesh outgrows the processor's caches (the context's floor), the records go in
  // the order of their points along the Hilbert curve of the kernel box (ties keep their
  // order): consecutive insertions then work on neighbouring tetrahedra and vertices, and
  // the new ones get neighbouring ids. A smaller mesh keeps the order the front was built in.
  void SortAlongCurve() {
    const int n = arrays.count;
    // Deleted slots are subtracted, so the floor is compared with the live tetrahedra only.
    if (n < 2 || k.mesh.tetraCount - k.mesh.deletedTetraCount < context.curveOrderFloor) return;
    const kernel::HilbertBox box(k.mesh.boxMin, k.mesh.boxMax, kernel::kCurveOrderBits);
    std::vector<std::uint64_t> order(static_cast<std::size_t>(n));
    // The key fills the upper 32 bits and the record's index the lower 32, so equal keys sort by
    // index and the index can be masked out afterwards. With key 5, record 7 comes before record
    // 9.
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = box.Key(arrays.records[i].point) << 32 | static_cast<std::uint32_t>(i);
    kernel::SortCurveEntries(order, kernel::kCurveOrderBits);
    // Gathered into a new array of the same capacity, its slack zeroed (every record is
    // cleared before it is made), which takes the old one's place; without room for it the
    // order stays. (Keeping the old array for the next gathering saves nothing: the
    // mesh's own arrays, grown meanwhile, can then less often grow where they lie.)
    FrontRecord* sorted = kernel::Allocator::Alloc<FrontRecord>(static_cast<std::size_t>(arrays.capacity));
    if (sorted == nullptr) return;
    kernel::FlaggedSizeRecord* sortedSizes = nullptr;
    if (arrays.sizes != nullptr) {
      // Both new arrays are obtained before either old one is released, so a failure here leaves
      // records and sizes in their old, matching order.
      sortedSizes = kernel::Allocator::Alloc<kernel::FlaggedSizeRecord>(static_cast<std::size_t>(arrays.capacity));
      if (sortedSizes == nullptr) {
        kernel::Allocator::Free(sorted);
        return;
      }
    }
    // The records sit at random in the old array: each is fetched some gathers ahead.
    constexpr int kAhead = 8;
    for (int i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        const char* ahead = reinterpret_cast<const char*>(
            arrays.records + (order[static_cast<std::size_t>(i + kAhead)] & 0xffffffffu));
        for (std::size_t b = 0; b < sizeof(FrontRecord); b += 64) __builtin_prefetch(ahead + b);
        __builtin_prefetch(ahead + sizeof(FrontRecord) - 1);
      }
      sorted[i] = arrays.records[order[static_cast<std::size_t>(i)] & 0xffffffffu];
    }
    std::memset(static_cast<void*>(sorted + n), 0, sizeof(FrontRecord) * static_cast<std::size_t>(arrays.capacity - n));
    kernel::Allocator::Free(arrays.records);
    arrays.records = sorted;
    if (sortedSizes == nullptr) return;
    // The same permutation as for the records, which keeps size i with record i.
    for (int i = 0; i < n; ++i) sortedSizes[i] = arrays.sizes[order[static_cast<std::size_t>(i)] & 0xffffffffu];
    std::memset(static_cast<void*>(sortedSizes + n), 0,
                sizeof(kernel::FlaggedSizeRecord) * static_cast<std::size_t>(arrays.capacity - n));
    kernel::Allocator::Free(arrays.sizes);
    arrays.sizes = sortedSizes;
  }

  int Compact() {
    kernel::CompressionOutput out;
    const int code = KernelMesh::CompressTetrahedraWithMap(k, &out);
    // Runs even when the compaction reports a failure, because it also frees the map.
    Renumber(out);
    return code;
  }

  // The stamp is what keeps a tetrahedron from being listed twice: callers test it first and call
  // this only for one not yet closed.
  int CloseTetra(int t) {
    TetraByteStamp(k.mesh, t) = static_cast<std::uint8_t>(context.closed);
    return IntList::Append(arrays.closed, t) == 0 ? kNoMemory : kOk;
  }

  struct PassTotals {
    int inserted = 0;       // the iteration's total
    // Overwritten by each pass, unlike inserted; Enforce derives its failure limit from it.
    int lastInserted = 0;   // the last pass's
    // Leaves out the points rejected for good; Run compares it with the inserted total to decide
    // on a front optimization.
    int lastRejected = 0;
  };

  // Tries each pending point in up to four passes with changing criteria, a later pass taking only
  // what the earlier ones refused. A nonzero code from the kernel ends the fill, while ok == 0 is
  // merely a refusal of this point.
  int InsertionPasses(kernel::IndexMap& map, int iteration, PassTotals& totals) {
    int attempts = 0;
    for (int pass = 0; pass < 4; ++pass) {
      const kernel::BallOperatorCriteria criteria = PassCriteria(pass);
      int inserted = 0, rejected = 0, outside = 0;
      for (int i = 0; i < arrays.count; ++i) {
        FrontRecord& r = arrays.records[i];
        if ((r.flags & (kRecordFiltered | kRecordInserted | kRecordRejected)) != 0) continue;
        PrefetchRecords(i);
        // Attempts are counted across all four passes, so an interruption is looked for once every
        // 27000 insertions tried, however they are spread over the passes.
        if (++attempts % kInterruptionPeriod == 0) kernel::CheckInterruption(k);
        // The seed is read through the outside tetrahedron's neighbour table, not from frontTetra:
        // earlier insertions may have replaced the tetrahedron in front of the face, while the
        // table names the present one.
        const int seed = r.outsideTetra != 0 ? TetraNeighbours(k.mesh, r.outsideTetra)[r.outsideFace - 1]
                                             : (k.mesh.vertexTetra != nullptr ? VertexTetra(k.mesh, r.a) : 0);
        double scale = 0.0;
        if (isotropic) {
          scale = r.size * r.size;
        } else {
          double form[6] = {};
          KernelMesh::CopyVertexSize(k, &arrays.sizes[i], form);
          const double s = form[0] * form[0] + form[1] * form[2] + form[5] * form[5];
          scale = s > 0.0 ? 3.0 / s : 0.0;
        }
        // One map serves all insertions. Vertex, start and scale are set anew for each record, the
        // byte tag once in Run, and the reason is read back after a refusal.
        map.vertex = r.vertex;
        map.startTetra = seed;
        map.volumeScale = scale;
        int ok = 0;
        int code = KernelMesh::InsertVertex(k, map, &criteria, &ok);
        if (code != 0) return code;
        if (ok != 0) {
          r.flags |= kRecordInserted;
          ++inserted;
        } else {
          r.flags &= static_cast<std::uint8_t>(~kRecordInserted);
          if (RejectedForGood(map.reason)) {
            r.flags |= kRecordRejected;
          } else {
            ++rejected;
            if (KernelMesh::IsVertexOutsideBoxOrNotInterior(k, r.vertex) != 0) ++outside;
          }
        }
        // Done after each attempt, before the next record's seed is looked up, so that the
        // records' outside ids follow any renumbering. The closed list is empty during the passes
        // and needs no update.
        code = Compact();
        if (code != 0) return code;
      }
      kernel::LogLine(k, 1, "   iteration ", iteration, " : ", inserted, " vertices inserted and ", rejected, " (",
                      outside, ") rejected");
      totals.inserted += inserted;
      totals.lastInserted = inserted;
      totals.lastRejected = rejected;
      // Points rejected for good are not in this count, so they alone do not cause another pass.
      if (rejected == 0) return 0;
    }
    // Points still refused after the last pass leave the vertex grid (their vertices stay
    // in the kernel, unconnected).
    for (int i = 0; i < arrays.count; ++i) {
      // The rejected flag is not tested, so points refused for good are taken out here too.
      const FrontRecord& r = arrays.records[i];
      if ((r.flags & (kRecordFiltered | kRecordInserted)) != 0 || r.vertex == 0 || k.mesh.vertexGrid == nullptr)
        continue;
      const double* x = VertexPoint(k.mesh, r.vertex);
      kernel::BucketGrid::Remove(k.mesh.vertexGrid, 0, r.vertex, x, x, 0);
    }
    return 0;
  }

  struct Propagation {
    int closed = 0, open = 0, rejected = 0;
  };

  // Checks for each record whether the insertions produced the tetrahedron formed by its face and
  // its vertex. If so, record and tetrahedron are closed; if not, the record counts as open and is
  // left to Enforce and FinalPropagation.
  int Propagate(Propagation& p) {
    IntList::Clear(arrays.closed);
    for (int i = 0; i < arrays.count; ++i) {
      FrontRecord& r = arrays.records[i];
      if ((r.flags & kRecordRejected) != 0) {
        ++p.rejected;
        continue;
      }
      // The point was merged with a corner of its own face, so face and vertex cannot span a
      // tetrahedron. The record is closed without closing any tetrahedron.
      if ((r.flags & kRecordFiltered) != 0 && (r.vertex == r.a || r.vertex == r.b || r.vertex == r.c)) {
        r.flags |= kRecordClosed;
        ++p.closed;
        continue;
      }
      PrefetchRecords(i);
      int t = 0, apex = 0;
      const int code = LocateFrontFace(context, r, &t, &apex);
      if (code != 0) return code;
      if (t != 0 && apex == r.vertex) {
        r.flags |= kRecordClosed;
        ++p.closed;
        // Several records can meet in one tetrahedron, each from its own face; the stamp test
        // lists it only for the first.
        if (TetraByteStamp(k.mesh, t) != context.closed && CloseTetra(t) != 0) return kNoMemory;
      } else {
        ++p.open;
      }
    }
    std::ostringstream text;
    text << "   Front structure propagation : " << p.closed << " vs " << p.open << " (" << p.rejected << ")";
    Send(text.str());
    return 0;
  }

  // For open records whose vertex is connected, tries to bring the missing tetrahedron about by
  // local operations on the three triangles that join the face to the vertex.
  int Enforce(int lastInserted) {
    Send("   Front structure enforcement");
    int code = KernelMesh::CreateWorkSets(k, 11, 11, 11);
    if (code != 0) return code;
    // The number of failures allowed before records older than the mode's start generation are
    // passed over: 5 insertions in the last pass still allow 11, 40 allow 43.
    const int limit = std::max(11, lastInserted + 3);
    int failures = 0;
    LocalOperationShells shells;
    shells.manifold = true;  // the fill's mesh triangulates its whole box
    for (int i = 0; i < arrays.count && code == 0; ++i) {
      FrontRecord& r = arrays.records[i];
      if ((r.flags & kRecordClosed) != 0) continue;
      const int v = r.vertex;
      // The vertex must already be part of the mesh: either inserted for this record, or an
      // existing vertex that has a tetrahedron and is not flagged untouched.
      const bool eligible = (r.flags & kRecordInserted) != 0 ||
                            ((r.flags & kRecordFiltered) != 0 && v > 0 && k.mesh.vertexTetra != nullptr &&
                             VertexTetra(k.mesh, v) != 0 && (VertexFlags(k.mesh, v) & kernel::kVertexUntouched) == 0);
      if (!eligible || !IsSelectedForEnforcement(mode, r.generation, failures, limit)) continue;
      KernelMesh::ClearWorkSets(k);
      // The three side faces of the wanted tetrahedron. Its base a, b, c is the front face itself
      // and is not requested.
      const int sides[3][3] = {{r.a, r.c, v}, {r.b, v, r.c}, {r.a, v, r.b}};
      for (const auto& s : sides) {
        // Errors leave the loops by break rather than return, so that the work sets are freed
        // below in every case.
        code = KernelMesh::AddWorkSetTriangle(k, s);
        if (code != 0) break;
      }
      if (code != 0) break;
      int missingEdges = 0, missingTriangles = 0;
      code = LocalOperation(context, context.inside, shells, &missingEdges, &missingTriangles);
      if (code != 0) break;
      if (missingEdges > 0 || missingTriangles > 0) {
        ++failures;
        continue;
      }
      int t = 0, apex = 0;
      code = LocateFrontFace(context, r, &t, &apex);
      if (code != 0) break;
      // Having all edges and triangles is not taken as proof: the tetrahedron is closed only if
      // the one found on the face really has v as its apex.
      if (t != 0 && apex == v) {
        r.flags |= kRecordClosed;
        if (TetraByteStamp(k.mesh, t) != context.closed) code = CloseTetra(t);
      }
    }
    KernelMesh::FreeWorkSets(k);
    return code;
  }

  struct Final {
    int closed = 0, accepted = 0, pockets = 0, refused = 0, rejected = 0;
  };

  // Settles each record: closed and rejected ones go, a tetrahedron with another apex is accepted
  // if its edges fit, and the rest stay for the next round. Closing then spreads to well-shaped
  // neighbours and finally to enclosed pockets.
  int FinalPropagation(Final& s) {
    int kept = 0;
    for (int i = 0; i < arrays.count; ++i) {
      // A copy, since MoveTo may write it to a lower index with its generation raised.
      FrontRecord r = arrays.records[i];
      PrefetchRecords(i);
      if ((r.flags & kRecordRejected) != 0) {
        ++s.rejected;
        continue;
      }
      if ((r.flags & kRecordClosed) != 0) {
        ++s.closed;
        continue;
      }
      int t = 0, q = 0;
      const int code = LocateFrontFace(context, r, &t, &q);
      if (code != 0) return code;
      // The face was not found in the mesh now. The record is kept with its flags, so a point
      // already inserted or filtered is not inserted a second time, while a pending one gets a
      // vertex from the next filtering.
      if (t == 0) {
        ++r.generation;
        arrays.MoveTo(i, kept++, r);
        continue;
      }
      bool justClosed = false;
      // Reached when enforcement or optimization formed the wanted tetrahedron after Propagate had
      // counted the record as open.
      if (q == r.vertex) {
        r.flags |= kRecordClosed;
        ++s.closed;
        justClosed = true;
      }
      // The tetrahedron was already closed through another face, so this face is no longer front
      // and the record is dropped.
      if (TetraByteStamp(k.mesh, t) == context.closed) continue;
      if (justClosed) {
        if (CloseTetra(t) != 0) return kNoMemory;
        continue;
      }
      // Another vertex stands over the face. The bound grows with the generation, so a face that
      // keeps failing accepts longer edges in later rounds.
      if (!Fits(t, q, AcceptanceThreshold(mode, r.generation))) {
        ++s.refused;
        // Only a face in front of a tetrahedron still stamped inside is worth another round;
        // otherwise the refused record disappears.
        if (TetraByteStamp(k.mesh, t) == context.inside) {
          ++r.generation;
          arrays.MoveTo(i, kept++, r);
        }
        continue;
      }
      ++s.accepted;
      if (CloseTetra(t) != 0) return kNoMemory;
    }
    arrays.count = kept;

    // Neighbours of the closed tetrahedra whose far vertex already fits.
    for (int i = 1; i <= arrays.closed->count; ++i) {
      const int t = IntList::At(arrays.closed, i);
      PrefetchClosed(i);
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(k.mesh, t)[f - 1];
        if (n == 0 || TetraByteStamp(k.mesh, n) == context.closed) continue;
        const int j = LocalIndexOf(n, t);
        // The vertex tested is the neighbour's far one, opposite the shared face. The bound is the
        // plain kSqrt2, whatever the generation of the records nearby.
        if (j == 0 || !Fits(n, TetraVertices(k.mesh, n)[j - 1], kSqrt2)) continue;
        ++s.accepted;
        if (CloseTetra(n) != 0) return kNoMemory;
      }
    }
    // Pockets: neighbours left with no inside neighbour.
    const int listed = arrays.closed->count;
    for (int i = 1; i <= listed; ++i) {
      const int t = IntList::At(arrays.closed, i);
      PrefetchClosed(i);
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(k.mesh, t)[f - 1];
        if (n == 0 || TetraByteStamp(k.mesh, n) == context.closed) continue;
        bool enclosed = true;
        for (int g = 1; g <= 4 && enclosed; ++g) {
          const int m = TetraNeighbours(k.mesh, n)[g - 1];
          // A missing neighbour also rules out a pocket: all four must exist and none may be
          // stamped inside.
          enclosed = m != 0 && TetraByteStamp(k.mesh, m) != context.inside;
        }
        const int j = LocalIndexOf(n, t);
        if (!enclosed || j == 0 || !Fits(n, TetraVertices(k.mesh, n)[j - 1], kPocketLength)) continue;
        // Stamped directly instead of through CloseTetra: with no inside neighbour, a pocket has
        // no face to add to the new front and is not listed.
        TetraByteStamp(k.mesh, n) = static_cast<std::uint8_t>(context.closed);
        ++s.pockets;
      }
    }
    std::ostringstream text;
    text << "   Final front structure propagation : " << s.closed << " | " << s.accepted << " | " << s.pockets
         << " vs " << s.refused << " (" << s.rejected << ")";
    Send(text.str());
    return 0;
  }

  // Empties the closed list from its end and makes a record for each face between a closed
  // tetrahedron and one that is not. These follow the records FinalPropagation kept.
  int NewFront() {
    IntList* list = arrays.closed;
    while (list->count > 0) {
      const int t = list->data[--list->count];
      if (list->count >= 2) PrefetchNeighbours(list->data[list->count - 2]);
      if (list->count >= 1) PrefetchAround(list->data[list->count - 1]);
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(k.mesh, t)[f - 1];
        if (n == 0 || TetraByteStamp(k.mesh, n) == context.closed) continue;
        const int j = LocalIndexOf(n, t);
        if (j == 0) continue;
        if (!arrays.Reserve()) return kNoMemory;
        // The record is seen from the open neighbour n, with the closed t as its outside
        // tetrahedron; this is what later gives the insertion its seed across the face.
        if (MakeRecord(arrays.count, n, j, t, f)) ++arrays.count;
      }
    }
    IntList::SetCapacity(list, list->count);
    return 0;
  }

  // Returns 0 when the front is used up or makes no more progress, and the first nonzero code
  // otherwise. Records may remain in the second case; their vertices are not added by force.
  int Run() {
    kernel::Log(k, 1, "Inserting volume vertices using regular hybrid frontal-Delaunay");
    int code = KernelMesh::CompressTetrahedraIfNeeded(k);
    if (code != 0) return code;
    KernelMesh::UseAlternateQualityMeasures(k);
    kernel::IndexMap map(k, 333);
    map.byteTag = static_cast<std::uint8_t>(context.inside);

    // A first estimate from the surface triangles; Reserve enlarges the arrays when the front
    // needs more.
    arrays.capacity = k.mesh.triangleCount + 11;
    arrays.records = kernel::Allocator::AllocZeroed<FrontRecord>(static_cast<std::size_t>(arrays.capacity));
    if (arrays.records == nullptr) return kNoMemory;
    if (!isotropic) {
      arrays.sizes = kernel::Allocator::AllocZeroed<kernel::FlaggedSizeRecord>(static_cast<std::size_t>(arrays.capacity));
      if (arrays.sizes == nullptr) return kNoMemory;
    }
    arrays.closed = IntList::Create(arrays.capacity);
    if (arrays.closed == nullptr) return kNoMemory;

    code = InitialFront();
    // An empty first front is a success: there is nothing to fill.
    if (code != 0 || arrays.count == 0) return code;
    SortAlongCurve();

    int idle = 0, sinceOptimization = 0;
    for (int iteration = 1;; ++iteration) {
      kernel::CheckInterruption(k);
      arrays.Shrink();
      code = FilterCandidates(context, arrays.records, arrays.sizes, arrays.count);
      if (code != 0) return code;
      PassTotals totals;
      code = InsertionPasses(map, iteration, totals);
      if (code != 0) return code;
      Propagation p;
      code = Propagate(p);
      if (code != 0) return code;
      // Skipped without open records, as enforcement has no other work.
      if (mode.enforce && p.open > 0) {
        code = Enforce(totals.lastInserted);
        if (code != 0) return code;
      }
      // At least four rounds lie between two optimizations, and the front must also be doing
      // badly. With 100 points inserted, 4 refusals in the last pass suffice (4 > 0.03 * 104 =
      // 3.12), 3 do not (3 < 3.09).
      if (++sinceOptimization > 3 &&
          (totals.lastRejected > 0.03 * (totals.lastRejected + totals.inserted) || p.open > 0.7 * (p.closed + p.open))) {
        Send("   Front optimization");
        sinceOptimization = 0;
        code = OptimizeFront(context, arrays.records, arrays.count, context.inside);
        if (code != 0) return code;
      }
      Final s;
      code = FinalPropagation(s);
      if (code != 0) return code;
      code = NewFront();
      if (code != 0) return code;
      SortAlongCurve();
      // Must follow NewFront, which has used up the ids in the closed list; the outside ids of the
      // new records are renumbered here.
      code = Compact();
      if (code != 0) return code;
      if (totals.inserted == 0) {
        ++idle;
        // A round without insertions may still close tetrahedra and open a new front, so it gets
        // one more chance. The fill stops at once if nothing was closed either, or at the second
        // such round in a row.
        if (s.closed + s.accepted + s.pockets == 0 || idle >= 2) return 0;
      } else {
        idle = 0;
      }
      if (arrays.count == 0) return 0;
    }
  }
};

}  // namespace

// Mode 0 and the default ignore the kernel's metric, while 1, 2 and 3 start from the isotropic or
// anisotropic table. Modes 2 and 3 enforce the front only on an isotropic kernel.
RegularModeParameters ModeParameters(int mode, bool isotropic) {
  const RegularModeParameters iso{0, 0, 0, 11, kFactorsIso, false};
  const RegularModeParameters aniso{0, 0, 0, 5, kFactorsAniso, false};
  RegularModeParameters m = isotropic ? iso : aniso;
  switch (mode) {
    case 0:
      return {0, 0, 0, 5, kFactorsMode0, false};
    case 1:
      return m;
    case 2:
      m.start = 3;
      m.denseLimit = 4;
      m.sparsePeriod = 5;
      m.enforce = isotropic;
      return m;
    case 3:
      m.denseLimit = 2;
      m.sparsePeriod = 5;
      m.enforce = isotropic;
      return m;
    default:
      return {0, 11, 2, 3, kFactorsOther, true};
  }
}

double AcceptanceThreshold(const RegularModeParameters& mode, int generation) {
  // With the isotropic table, generation 0 gives 1.41, generation 7 gives 1.41 * 2 = 2.83, and
  // from generation 10 on the index is held at the last factor, 11, giving 15.56.
  return kSqrt2 * mode.factors[std::min(generation, mode.thresholdCount - 1)];
}

// Picks the generations worth an attempt. In mode 2 (start 3, dense limit 4, period 5) these are
// 3, 4, 5, 10, 15 and so on; once the failures exceed the limit only generation 3 remains. A
// period of 0 ends the attempts at the dense limit.
bool IsSelectedForEnforcement(const RegularModeParameters& mode, int generation, int failures, int limit) {
  if (generation < mode.start) return false;
  if (generation > mode.denseLimit && (mode.sparsePeriod == 0 || generation % mode.sparsePeriod != 0)) return false;
  return !(failures > limit && generation > mode.start);
}

int InsertVolumeVertices(const RegularContext& context) {
  if (context.kernel == nullptr) return kFailed;
  Kernel& k = *context.kernel;
  try {
    // The arrays belong to this local object, so they are released on each return and also when an
    // exception passes through. Only std::bad_alloc is turned into a code; any other exception
    // goes on to the caller.
    Fill fill{context, k, ModeParameters(k.mesh.options.internalLevel, k.mesh.options.metricSize == 1),
              k.mesh.options.metricSize == 1, {}, {}};
    return fill.Run();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace kyt::volume::Regular
