// The quality-band optimisation of the volume optimizer: a band of the worst tetrahedra
// sized from a histogram, its vertices and tetrahedra improved with randomised
// acceptance.
#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "optimization/tetra_sweep.hpp"
#include "optimization/volume_optimizer.hpp"
#include "optimization/volume_support.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr int kBins = 1000;

// The bounds of a band as two comparisons: an open end (a lower bound not above 0, an
// upper bound not below 1) excludes nothing.
struct Bounds {
  double lo, hi;
  Bounds(double a, double b) : lo(a > 0.0 ? a : -HUGE_VAL), hi(b < 1.0 ? b : HUGE_VAL) {}
  bool Inside(double q) const { return !(q < lo) && !(q > hi); }
};

// Whether a cached quality puts its tetrahedron outside the band: computed, and not inside.
// With no lower end and the mark of a quality not computed inside the band (the bands of
// the schedule), that is a quality above the upper end.
struct OutsideTest {
  Bounds bounds;
  bool above;
  explicit OutsideTest(const Bounds& b)
      : bounds(b), above(b.lo == -HUGE_VAL && b.Inside(kernel::kQualityNotComputed)) {}
  bool operator()(double q) const {
    return above ? q > bounds.hi : q != kernel::kQualityNotComputed && !bounds.Inside(q);
  }
};

// The band [a, b] and the counts of its last counting sweep.
struct Band {
  double a = 0.0, b = 1.0;
  double w = 0.0, scale = 0.0;
  int n = 0, m = 0;  // the eligible tetrahedra (-1: not counted), those inside
  bool Inside(double q) const { return Bounds(a, b).Inside(q); }
};

// The test "live, of the domain stamp, in no complex" with the presence of each array it
// reads tested once: a sweep that holds one reads the mesh's arrays once per call instead
// of once per tetrahedron (nothing in its loop may move them).
struct LiveTest {
  bool complexes, stamped, none, cached;
  LiveTest(const Kernel& k, int stamp)
      : complexes(k.mesh.volumeComplexes != nullptr && k.mesh.volumeComplexes->elementComplex != nullptr),
        stamped(stamp != 0),
        none(stamp != 0 && k.mesh.tetraByteStamps == nullptr),  // no tetrahedron of the stamp
        cached(k.mesh.tetraQualities != nullptr) {}
  bool Live(const Kernel& k, int t, int stamp) const {
    return !none && !KernelMesh::IsTetraDeleted(k, t) && !(complexes && sweep::TetraComplex(k, t) != 0) &&
           !(stamped && TetraByteStamp(k.mesh, t) != stamp);
  }
};

inline bool LiveBandTetra(const Kernel& k, int t, int stamp) { return LiveTest(k, stamp).Live(k, t, stamp); }

// One vertex of t may still move (the others were left untouched by the fill).
inline bool TouchesMovableVertex(const Kernel& k, int t) {
  return !sweep::AllVerticesUntouched(k.mesh, TetraVertices(k.mesh, t));
}

// The first tetrahedron from t to `count` that is eligible for the band (live, of the
// stamp, in no complex, touched) and inside it or of a quality not cached yet (count + 1
// when none). The quality, read first, passes most tetrahedra without the other tests.
// Free of calls and writes.
int NextBandCandidate(const Kernel& k, int t, int count, int stamp, const Bounds& bounds) {
  const MeshStore& m = k.mesh;
  const LiveTest test(k, stamp);
  if (test.none) return count + 1;
  const bool cached = test.cached;
  const OutsideTest outside(bounds);
  for (; t <= count; ++t) {
    if (cached && outside.above) {
      t = sweep::NextQualityNotAbove(m, t, count, bounds.hi);
      if (t > count) break;
    } else if (cached && outside(TetraQuality(m, t))) {
      continue;
    }
    if (test.Live(k, t, stamp) && TouchesMovableVertex(k, t)) break;
  }
  return t;
}

// The tetrahedra eligible for a band of `stamp` (live, of the stamp, in no complex,
// touched), whatever their quality.
int CountEligible(const Kernel& k, int stamp) {
  const LiveTest test(k, stamp);
  if (test.none) return 0;
  int n = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (test.Live(k, t, stamp) && TouchesMovableVertex(k, t)) ++n;
  }
  return n;
}

// Going down from t, the first tetrahedron that passes the final sweep's tests (live, of
// the stamp, in no complex, inside the band, touched) or that is live with a quality not
// cached yet (the caller then tests it); 0 when none. The quality, read first, passes most
// tetrahedra. Free of calls and writes, as above.
int PreviousBandCandidate(const Kernel& k, int t, int stamp, const Bounds& bounds) {
  const MeshStore& m = k.mesh;
  const LiveTest test(k, stamp);
  if (test.none) return 0;
  if (!test.cached) return t;
  const OutsideTest outside(bounds);
  for (; t >= 1; --t) {
    if (outside.above) {
      t = sweep::PreviousQualityNotAbove(m, t, bounds.hi);
      if (t < 1) break;
    }
    const double q = TetraQuality(m, t);
    if (outside(q) || !test.Live(k, t, stamp)) continue;
    if (q == kernel::kQualityNotComputed || TouchesMovableVertex(k, t)) return t;
  }
  return 0;
}

// Adds t (of quality q, inside the band) to the histogram and its vertices to the list.
int CountInBand(Kernel& k, int t, double q, int mark, Band& band, int* bins, IntList* vertices) {
  MeshStore& m = k.mesh;
  const double x = std::clamp(std::trunc((q - band.a) * band.scale), 0.0, static_cast<double>(kBins - 1));
  ++bins[static_cast<int>(x)];
  ++band.m;
  for (int i = 0; i < 4; ++i) {
    const int v = TetraVertices(m, t)[i];
    if (m.vertexMarks == nullptr || VertexMark(m, v) == mark) continue;
    VertexMark(m, v) = mark;
    if (IntList::Append(vertices, v) == 0) return kNoMemory;
  }
  return 0;
}

// The histogram, its tetrahedra and vertices of the current band. The first sweep of a
// band walks every tetrahedron and keeps the ids inside the band, in id order, in
// `inside`; a narrowing sweep (the mesh unchanged, the band only shrinking) walks those
// alone, so both see the same tetrahedra in the same order.
int CountingSweep(Kernel& k, int stamp, Band& band, int* bins, IntList* vertices, std::vector<int>& inside,
                  bool narrowing) {
  MeshStore& m = k.mesh;
  band.w = (band.b - band.a) / kBins;
  band.scale = band.w > 0.0 ? 1.0 / band.w : 0.0;
  std::fill_n(bins, kBins, 0);
  IntList::Clear(vertices);
  const int mark = KernelMesh::NewVertexStamp(k);
  band.m = 0;
  if (narrowing) {
    std::size_t kept = 0;
    for (const int t : inside) {
      const double q = sweep::TetraQuality(k, t);
      if (!band.Inside(q)) continue;
      inside[kept++] = t;
      if (const int code = CountInBand(k, t, q, mark, band, bins, vertices)) return code;
    }
    inside.resize(kept);
    return 0;
  }
  inside.clear();
  const int count = m.tetraCount;
  const Bounds bounds(band.a, band.b);
  for (int t = NextBandCandidate(k, 1, count, stamp, bounds); t <= count;
       t = NextBandCandidate(k, t + 1, count, stamp, bounds)) {
    const double q = sweep::TetraQuality(k, t);
    if (!bounds.Inside(q)) continue;
    inside.push_back(t);
    if (const int code = CountInBand(k, t, q, mark, band, bins, vertices)) return code;
  }
  return 0;
}

struct Histogram {
  int* bins = kernel::Allocator::AllocZeroed<int>(kBins);
  ~Histogram() { kernel::Allocator::Free(bins); }
  Histogram() = default;
  Histogram(const Histogram&) = delete;
  Histogram& operator=(const Histogram&) = delete;
};

}  // namespace

int VolumeOptimizer::OptimizeQualityBand(int stamp, double lower, double upper, double targetFactor,
                                         double maxReduction, double effort, const VolumePassSettings* settings,
                                         BandChain* chain) {
  if (settings == nullptr) return kFailed;
  Kernel& k = *kernel_;
  const MeshStore& mesh = k.mesh;
  int code = 0;
  struct MemoScope {
    FailureMemo& memo;
    ~MemoScope() { memo.End(); }
  } scope{memo_};
  const bool linked = chain != nullptr && chain->linked;
  memo_.Begin(stamp, settings, linked);
  insertions_.Begin(stamp, settings, linked);
  if (chain != nullptr) chain->linked = false;
  try {
    Histogram histogram;
    if (histogram.bins == nullptr) return kNoMemory;
    code = support::EnsureOperatorArrays(k);
    IntList::Clear(vertices_);
    Band band;
    band.a = lower;
    band.b = upper;
    const double gradation = mesh.options.volumeGradation;
    if (gradation > 2.0) {
      band.a /= gradation - 1.0;
      band.b /= gradation - 1.0;
    }
    const bool verbose = k.params.verbose.isSet && k.params.verbose.value > 1;
    const bool quiet = k.params.verbose.isSet && k.params.verbose.value == 0;
    int target = 3, first = 0;
    double r = 1.0;
    const double d = maxReduction;
    std::vector<int> inside;
    // The target for n eligible tetrahedra: n^0.87 times the factor, at least 3.
    auto targetOf = [targetFactor](int n) {
      const double x = std::trunc(std::pow(static_cast<double>(n), 0.87) * targetFactor);
      return static_cast<int>(std::clamp(x, 3.0, 2.0e9));
    };
    // The target is the floor whatever the count of eligible tetrahedra when it is so for
    // the largest count there can be (it grows with the count).
    const bool floorTarget = targetOf(std::max(mesh.tetraCount, 0)) == 3;
    // A linked band on the mesh of the last first sweep, with its stamp and lower bound and
    // an upper bound not larger, finds that sweep's tetrahedra inside its own band.
    const FirstSweep& last = firstSweep_;
    const bool reuse = sweepMemo_ && linked && last.valid && last.stamp == stamp && last.a == band.a &&
                       band.b <= last.b && last.changes == changes_ && last.tetraCount == mesh.tetraCount;
    if (!linked) firstSweep_.valid = false;
    auto sweep = [&](bool initial) {
      int rc = 0;
      if (initial && reuse) {
        inside = last.inside;
        rc = CountingSweep(k, stamp, band, histogram.bins, vertices_, inside, true);
        band.n = last.eligible;
      } else {
        rc = CountingSweep(k, stamp, band, histogram.bins, vertices_, inside, !initial);
        if (initial) band.n = -1;
      }
      if (rc != 0) return rc;
      if (initial) {
        // The eligible tetrahedra are counted only for a target that is read: an empty band
        // reads none (its message does).
        if (band.n < 0 && !floorTarget && (band.m > 0 || verbose)) band.n = CountEligible(k, stamp);
        target = floorTarget || band.n < 0 ? 3 : targetOf(band.n);
        first = band.m;
        if (!reuse && sweepMemo_) {
          firstSweep_ = FirstSweep{true, stamp, band.n, mesh.tetraCount, band.a, band.b, changes_, inside};
        }
      }
      if (verbose) {
        std::ostringstream out;
        out << "number of elements between " << band.a << " and " << band.b << ": " << band.m << " tetra, "
            << vertices_->count << " vertices (target = " << target << ", remaing_interval_ratio = " << r
            << ", max_reduction_ratio = " << d << ")";
        kernel::SendMessage(k, 0, kernel::Severity::Log, out.str());
      }
      return 0;
    };
    const bool knownEmpty = linked && chain->empty && chain->stamp == stamp && chain->a == band.a &&
                            band.b <= chain->b && !verbose;
    if (chain != nullptr && !knownEmpty) chain->empty = false;
    if (knownEmpty) {
      band.m = 0;  // `first` and `target` are read only with a tetrahedron in the band
    } else if (code == 0) {
      code = sweep(true);
      if (code == 0 && chain != nullptr && band.m == 0) *chain = BandChain{false, true, stamp, band.a, band.b};
    }
    // Narrowing: r falls at every step and stops it at 1 - d.
    while (code == 0 && band.m > target && d > 0.0 && r > 1.0 - d && band.a <= 0.0) {
      int bin = kBins;
      long sum = histogram.bins[0];
      for (int i = 1; i < kBins; ++i) {
        sum += histogram.bins[i];
        if (sum > target) {
          bin = i;
          break;
        }
      }
      if (bin >= kBins - 1) {
        if (r * 999.0 / 1000.0 <= 1.0 - d) break;
        band.b -= band.w;
        r = r * 999.0 / 1000.0;
      } else {
        const double narrowed = (bin + 1) * r / 1000.0;
        if (narrowed > 1.0 - d) {
          band.b = band.a + (bin + 1) * band.w;
          r = narrowed;
        } else {
          band.b = band.a + (1.0 - d) * (band.b - band.a) / r;
          r = 1.0 - d;
        }
      }
      code = sweep(false);
    }
    // The last sweep stands for the final one while the mesh stays as it found it.
    const std::uint64_t swept = changes_;
    if (code == 0) {
      const double p = band.m > 0 ? static_cast<double>(target) / band.m : targetFactor;
      const double g = p > 1.0 ? p * effort : effort;
      const double vertexProbability = p * effort;
      if (!quiet) {
        std::ostringstream out;
        out << "optimization between " << band.a << " and " << band.b << ": " << band.m << " tetra (" << first << "), "
            << vertices_->count << " vertices with p=" << p << " and adje=" << g;
        kernel::SendMessage(k, 0, kernel::Severity::Log, out.str());
      }
      PrintQualityStatistics(stamp);
      for (int round = 0; round < 3 && code == 0; ++round) {
        bool success = false;
        for (int i = 1; i <= vertices_->count && code == 0; ++i) {
          const int v = IntList::At(vertices_, i);
          if (!IsLiveVertex(k.mesh, v) || KernelMesh::RandomAccept(k, vertexProbability) == 0) continue;
          int count = 0;
          code = OptimizeVertex(v, stamp, settings, &count);
          success = success || count != 0;
        }
        if (!success) break;
      }
      // An empty band has no vertex to optimise, so the mesh is the one its counting sweep
      // found no tetrahedron in: the final sweep would find none either.
      if (code == 0) PrintQualityStatistics(stamp);
      if (code == 0 && band.m > 0) {
        std::size_t next = inside.size();  // the band's tetrahedra not yet passed, from the back
        const Bounds bounds(band.a, band.b);
        for (int t = mesh.tetraCount; t >= 1 && code == 0; --t) {
          if (sweepMemo_ && changes_ == swept) {
            // Those that pass the three tests below.
            while (next > 0 && inside[next - 1] > t) --next;
            if (next == 0) break;
            t = inside[--next];
          } else {
            t = PreviousBandCandidate(k, std::min(t, mesh.tetraCount), stamp, bounds);
            if (t == 0) break;
            if (!LiveBandTetra(k, t, stamp)) continue;
            if (!bounds.Inside(sweep::TetraQuality(k, t))) continue;
            if (!TouchesMovableVertex(k, t)) continue;
          }
          if (KernelMesh::RandomAccept(k, p) == 0) continue;
          int improved = 0;
          code = OptimizeTetra(t, stamp, settings, g, &improved);
        }
      }
      if (code == 0) PrintQualityStatistics(stamp);
    }
  } catch (const std::bad_alloc&) {
    code = kNoMemory;
  }
  if ((settings->passOptions & kPassNoCompression) == 0) {
    const int count = mesh.tetraCount, deleted = mesh.deletedTetraCount;
    const int compressed = KernelMesh::CompressTetrahedraIfNeeded(k);
    if (code == 0) code = compressed;
    if (mesh.tetraCount != count || mesh.deletedTetraCount != deleted) MeshChanged();  // new tetrahedron ids
  }
  if (chain != nullptr) chain->linked = code == 0;
  return code;
}

namespace {

// The record of the ball of v: record 4 for a boundary-layer vertex, else record 3.
const kernel::BallOperatorCriteria* MoveRecord(const Kernel& k, const VolumePassSettings& s, int v) {
  return support::IsLayerVertex(k, v) ? &s.layerMove : &s.move;
}

// The ball of `centre` in `lists`, closed only unless `open`.
int BuildBallOf(kernel::KernelWorkLists& lists, int centre, int stamp, bool open,
                const kernel::BallOperatorCriteria* record, int* built) {
  kernel::KernelWorkLists::Clear(lists);
  lists.vertex = centre;
  lists.startTetra = 0;
  lists.stampFilter = stamp;
  lists.flags = static_cast<std::uint8_t>(open ? lists.flags | kernel::kBallMayBeOpen
                                               : lists.flags & ~kernel::kBallMayBeOpen);
  return KernelMesh::BuildBall(lists, record, built);
}

}  // namespace

int VolumeOptimizer::OptimizeVertex(int v, int stamp, const VolumePassSettings* settings, int* count) {
  if (settings == nullptr || count == nullptr) return kFailed;
  *count = 0;
  try {
    return VertexWork(v, stamp, *settings, count);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int VolumeOptimizer::VertexWork(int v, int stamp, const VolumePassSettings& s, int* count) {
  Kernel& k = *kernel_;
  MeshStore& m = k.mesh;
  if (!IsLiveVertex(k.mesh, v)) return 0;
  const int options = s.passOptions;
  kernel::KernelWorkLists& ball = firstLists_;
  int built = 0;
  const kernel::BallOperatorCriteria* own = MoveRecord(k, s, v);
  if (const int code = BuildBallOf(ball, v, stamp, true, own, &built)) return code;
  if (!built) return 0;
  const bool closed = (ball.flags & kernel::kBallIsOpen) == 0;
  const kernel::BallOperatorCriteria* recent = &s.insertion;
  if ((options & kPassMove) && closed) {
    int moved = 0;
    if (const int code = KernelMesh::OptimizeBallDefault(ball, own, &moved)) return code;
    recent = own;
    if (moved) {
      ++*count;
      MeshChanged();
    }
  }
  // The ball's vertices and tetrahedra as built: the swaps below end the routine as soon
  // as they change the mesh.
  std::vector<int> around(ball.ballVertices->data, ball.ballVertices->data + ball.ballVertices->count);
  std::vector<int> tetras(ball.ballTetras->data, ball.ballTetras->data + ball.ballTetras->count);
  if (options & (kPassSwapAllEdges | kPassSwapEdges)) {
    for (const int u : around) {
      const int pair[2] = {v, u};
      if ((s.swap.flags & kernel::kShellRefuseSurfaceEdge) && IsSurfaceVertex(k.mesh, v) &&
          IsSurfaceVertex(k.mesh, u) && KernelMesh::FindEdge(k, pair) != 0) {
        continue;
      }
      if (m.workSets.edges != nullptr && KernelMesh::FindPairInHashTable(k, pair) != 0) continue;
      shells_->Reset();
      shells_->a = v;
      shells_->b = u;
      shells_->tagFilter = stamp;
      int shell = 0;
      if (const int code = shells_->BuildShell(&shell)) return code;
      if (!shell) continue;
      int operations = 0, swapped = 0;
      if (const int code = shells_->BuildAndSwapShell(&s.swap, 1, 111, &operations, &swapped)) return code;
      // Face swaps inside a large shell change the mesh even when the edge stays.
      if (swapped || operations > 0) {
        ++*count;
        MeshChanged();
        return 0;
      }
    }
  }
  if (options & kPassSwapFaces) {
    if (m.tetraMarks == nullptr || m.tetraNeighbours == nullptr) return kFailed;
    const int mark = KernelMesh::NewTetraStamp(k);
    kernel::KernelRef ref(&k);
    for (const int t : tetras) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      TetraMark(m, t) = mark;
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(m, t)[f - 1];
        if (n <= 0 || TetraMark(m, n) == mark) continue;
        if (stamp != 0 && (m.tetraByteStamps == nullptr || TetraByteStamp(m, n) != stamp)) continue;
        if (memo_.FaceFailed(t, f, stamp, s)) continue;
        int swapped = 0;
        if (const int code = KernelMesh::SwapTetraFaceWithTag(&ref, t, f, stamp, &s.swap, &swapped)) return code;
        if (swapped) {
          ++*count;
          MeshChanged();
          return 0;
        }
        memo_.SetFaceFailed(t, f);
      }
    }
  }
  if (options & kPassRestar) {
    for (const int u : around) {
      if (!IsLiveVertex(k.mesh, u) || m.vertexTetra == nullptr || VertexTetra(m, u) <= 0) continue;
      if (memo_.Failed(u, FailureMemo::kRestar, stamp, s)) continue;
      kernel::IndexMap::Clear(*cavity_);
      cavity_->vertex = u;
      cavity_->startTetra = VertexTetra(m, u);
      cavity_->byteTag = static_cast<std::uint8_t>(stamp);
      int cavity = 0, starred = 0;
      if (const int code = KernelMesh::BuildCavityDefault(k, *cavity_, &s.insertion, &cavity)) return code;
      if (!cavity) {
        memo_.SetFailed(u, FailureMemo::kRestar);
        continue;
      }
      if (const int code = KernelMesh::StarCavity(k, *cavity_, &starred)) return code;
      MeshChanged();
      if (starred) {
        ++*count;
        return 0;
      }
    }
  }
  auto movable = [&](int u) {
    return IsLiveVertex(k.mesh, u) && !IsSurfaceVertex(k.mesh, u) && !IsFrozenVertex(k.mesh, u);
  };
  if (options & kPassMove) {
    for (const int u : around) {
      if (!movable(u)) continue;
      const kernel::BallOperatorCriteria* record = MoveRecord(k, s, u);
      if (memo_.Failed(u, FailureMemo::kMove, stamp, s)) {  // its ball was built, and did not move
        recent = record;
        continue;
      }
      int neighbour = 0, moved = 0;
      if (const int code = BuildBallOf(secondLists_, u, stamp, false, record, &neighbour)) return code;
      if (!neighbour) continue;
      recent = record;
      if (const int code = KernelMesh::OptimizeBallDefault(secondLists_, record, &moved)) return code;
      if (moved) {
        ++*count;
        MeshChanged();
      } else {
        memo_.SetFailed(u, FailureMemo::kMove);
      }
    }
  }
  if ((options & kPassCollapse) && closed) {
    for (const int u : around) {
      if (!movable(u) || support::IsLayerVertex(k, u) || KernelMesh::VertexKind(k, u) == kernel::kKindVolume) continue;
      int neighbour = 0, kept = 0;
      if (const int code = BuildBallOf(secondLists_, u, stamp, false, recent, &neighbour)) return code;
      if (!neighbour) continue;
      if (const int code = KernelMesh::CollapseBallDefault(secondLists_, &s.collapse, &kept)) return code;
      if (kept) {
        KernelMesh::RetireVertex(k, u);
        ++*count;
        MeshChanged();
        return 0;
      }
    }
  }
  return 0;
}

}  // namespace kyt::volume
