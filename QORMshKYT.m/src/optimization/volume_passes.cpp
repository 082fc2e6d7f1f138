// The volume optimizer's pass loop: the re-star, swap, move and insert phases over the
// tetrahedra that the previous pass created.
#include <algorithm>
#include <new>
#include <sstream>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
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
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "optimization/tetra_sweep.hpp"
#include "optimization/visited_sets.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The largest pass count whose marks fit the byte counter after a reset.
constexpr int kMaxPasses = 252;

// Successes and failures of the five operations of one pass.
struct PassCounts {
  int restar[2] = {}, swap[2] = {}, move[2] = {}, collapse[2] = {}, insert[2] = {};
  int Successes() const { return restar[0] + swap[0] + move[0] + collapse[0] + insert[0]; }
};

struct Visited {
  VisitedVertices vertices;
  VisitedPairs edges;
};

using WorkLists = kernel::OwnedWorkLists;

// One call of the pass loop.
class PassLoop {
 public:
  PassLoop(VolumeOptimizer& optimizer, int stamp, const VolumePassSettings& s, bool measuresCurrent)
      : optimizer_(optimizer),
        k_(optimizer.GetKernel()),
        m_(k_.mesh),
        stamp_(stamp),
        s_(s),
        work_(k_, 71),
        shells_(k_, 21),
        ref_(&k_),
        cavity_(k_, 333),
        measuresCurrent_(measuresCurrent) {}

  int Run(int maxPasses) {
    const bool compress = (s_.passOptions & kPassNoCompression) == 0;
    int code = compress ? CompressIfNeeded() : 0;
    if (code == 0) code = Prepare();
    if (code == 0) code = Passes(std::clamp(maxPasses, 0, kMaxPasses));
    if (compress) {
      const int vertices = KernelMesh::CompressVertices(k_);
      const int tetrahedra = KernelMesh::CompressTetrahedra(k_);
      if (code == 0) code = vertices != 0 ? vertices : tetrahedra;
    }
    return code;
  }

 private:
  int CompressIfNeeded() {
    for (int round = 0; round < 2; ++round) {
      if (const int code = KernelMesh::CompressVerticesIfNeeded(k_)) return code;
      if (const int code = KernelMesh::CompressTetrahedraIfNeeded(k_)) return code;
    }
    return 0;
  }

  int Prepare() {
    int (*const builds[])(Kernel&) = {KernelMesh::BuildTetraNeighbours, KernelMesh::BuildVertexToTetra,
                                       KernelMesh::BuildVertexTetraCounts, KernelMesh::RequestTetraMarks,
                                       KernelMesh::RequestVertexMarks,     KernelMesh::RequestTetraByteMarks};
    for (auto build : builds) {
      if (const int code = build(k_)) return code;
    }
    // Current caches are kept: re-evaluating every tetrahedron would give the same values.
    const bool keep = measuresCurrent_ && !KernelMesh::HasComplexes(k_) && m_.tetraVolumes != nullptr &&
                      m_.tetraQualities != nullptr;
    if (!keep) {
      if (const int code = KernelMesh::ResetTetraVolumeCache(k_)) return code;
      if (const int code = KernelMesh::ResetTetraQualityCache(k_)) return code;
    }
    visited_.vertices.Reserve(m_.vertexCount);
    visited_.edges.Reserve(m_.vertexCount);
    return 0;
  }

  // Gives every live tetrahedron its first pass value, or 0 when it is untouched or of
  // another domain stamp; reserves the values of `n` passes.
  void MarkTetrahedra(int n) {
    int c = m_.tetraByteMark;
    if (c + n + 1 > 254) {
      c = 0;
      if (m_.tetraByteMarks != nullptr) std::fill_n(m_.tetraByteMarks, m_.tetraCount + 1, std::uint8_t{0});
    }
    first_ = m_.tetraByteMarks != nullptr ? c + 2 : 1;
    m_.tetraByteMark = static_cast<std::uint8_t>(c + n + 1);
    if (m_.tetraByteMarks == nullptr) return;
    // The marks of a block of tetrahedra are worked out in a local array, then copied in:
    // a byte stored into the mesh could be any of the arrays the loop reads, which would
    // then be read again after every store. A deleted tetrahedron keeps its mark.
    const MeshStore& m = m_;
    const int count = m.tetraCount, stamp = stamp_;
    const bool noStamps = m.tetraByteStamps == nullptr;
    const auto value = static_cast<std::uint8_t>(first_);
    constexpr int kBlock = 256;
    std::uint8_t block[kBlock];
    for (int from = 1; from <= count; from += kBlock) {
      const int n = std::min(kBlock, count - from + 1);
      for (int i = 0; i < n; ++i) {
        const int t = from + i;
        if (IsTetraDeleted(m, t)) {
          block[i] = TetraByteMark(m, t);
          continue;
        }
        const int* tv = TetraVertices(m, t);
        const bool untouched = sweep::AllVerticesUntouched(m, tv);
        const bool otherDomain = stamp != 0 && (noStamps || TetraByteStamp(m, t) != stamp);
        block[i] = untouched || otherDomain ? 0 : value;
      }
      std::copy_n(block, n, &TetraByteMark(m_, from));
    }
  }

  int Passes(int n) {
    optimizer_.PrintQualityStatistics(stamp_);
    MarkTetrahedra(n);
    const double gradation = m_.options.volumeGradation;
    restarThreshold_ = PhaseThreshold(s_.restar.qualitySkipBound, gradation);
    swapThreshold_ = PhaseThreshold(s_.swap.qualityTarget, gradation);
    moveThreshold_ = PhaseThreshold(s_.move.qualitySkipBound, gradation);
    insertThreshold_ = PhaseThreshold(s_.insertion.qualitySkipBound, gradation);
    const int options = s_.passOptions;
    for (int p = 1; p <= n; ++p) {
      v_ = first_ + p - 1;
      if (p > 1) {
        if ((options & kPassNoCompression) == 0) {
          if (const int code = CompressIfNeeded()) return code;
        }
        visited_.vertices.Clear();
        visited_.edges.Clear();
      }
      PassCounts counts;
      if (options & kPassRestar) {
        if (const int code = RestarPhase(counts)) return code;
      }
      if (options & (kPassSwapAllEdges | kPassSwapEdges | kPassSwapFaces)) {
        if (const int code = SwapPhase(counts)) return code;
      }
      if (options & (kPassMove | kPassCollapse)) {
        if (const int code = MovePhase(counts)) return code;
      }
      if (options & kPassInsert) {
        if (const int code = InsertPhase(counts)) return code;
      }
      if (k_.params.verbose.isSet && k_.params.verbose.value > 1) SendPassLine(p, counts);
      optimizer_.PrintQualityStatistics(stamp_);
      if (counts.Successes() < 1) break;
    }
    return 0;
  }

  // The quality of t for a phase, or false when t is not eligible: live, its complex's
  // first tetrahedron marked at least v (exactly v with `exact`), in no complex unless
  // `complexes` (the complex's quality then), and its quality at most the threshold.
  // In line in the four sweeps: a call per tetrahedron costs more than the test.
  [[gnu::always_inline]] bool Eligible(int t, double threshold, bool exact, bool complexes) {
    if (KernelMesh::IsTetraDeleted(k_, t) || m_.tetraByteMarks == nullptr) return false;
    const auto marked = [&](int head) {
      const int mark = TetraByteMark(m_, head);
      return exact ? mark == v_ : mark >= v_;
    };
    const int c = m_.volumeComplexes != nullptr ? sweep::TetraComplex(k_, t) : 0;
    if (c == 0) return marked(t) && sweep::TetraQuality(k_, t) <= threshold;  // its own mark and quality
    if (!complexes) return false;
    const int head = KernelMesh::GetFirstTetraOfComplex(k_, c);
    return head != 0 && marked(head) && KernelMesh::EvaluateComplexQuality(k_, c) <= threshold;
  }

  // The first tetrahedron from t to `count` that Eligible (with the same arguments) may
  // accept, count + 1 when none: those it passes fail its tests, read in a loop free of
  // calls and writes (a live complex's tetrahedron, or a quality not cached yet, is left to
  // Eligible). Without complexes a tetrahedron is eligible only with its own mark, so a run
  // of unmarked ones is passed sixteen marks at a time.
  int NextCandidate(int t, int count, double threshold, bool exact, bool complexes) const {
    if (m_.tetraByteMarks == nullptr) return count + 1;
    const bool table = m_.volumeComplexes != nullptr && m_.volumeComplexes->elementComplex != nullptr;
    const bool cached = m_.tetraQualities != nullptr;
    if (!table && cached) {
      // The same tests, the quality before the deleted one (most marked tetrahedra fail
      // it); the quality of one not computed yet passes a threshold not below its mark.
      const bool plain = kernel::kQualityNotComputed <= threshold;
      for (; t <= count; ++t) {
        const int mark = TetraByteMark(m_, t);
        if (exact ? mark != v_ : mark < v_) {
          t = sweep::NextMarked(m_, t + 1, count, v_, exact) - 1;
          continue;
        }
        const double q = kernel::TetraQuality(m_, t);
        if (!(q <= threshold) && (plain || q != kernel::kQualityNotComputed)) continue;
        if (!KernelMesh::IsTetraDeleted(k_, t)) return t;
      }
      return count + 1;
    }
    for (; t <= count; ++t) {
      if (table && sweep::TetraComplex(k_, t) != 0) {
        if (complexes && !KernelMesh::IsTetraDeleted(k_, t)) return t;
        continue;
      }
      const int mark = TetraByteMark(m_, t);
      if (exact ? mark != v_ : mark < v_) {
        if (!table) t = sweep::NextMarked(m_, t + 1, count, v_, exact) - 1;  // the next marked one
        continue;
      }
      if (KernelMesh::IsTetraDeleted(k_, t)) continue;
      if (!cached) return t;
      const double q = kernel::TetraQuality(m_, t);
      if (q == kernel::kQualityNotComputed || q <= threshold) return t;
    }
    return count + 1;
  }

  int RestarPhase(PassCounts& counts) {
    const int count = m_.tetraCount;
    for (int t = NextCandidate(1, count, restarThreshold_, false, false); t <= count;
         t = NextCandidate(t + 1, count, restarThreshold_, false, false)) {
      if (!Eligible(t, restarThreshold_, false, false)) continue;
      for (int i = 0; i < 4 && !KernelMesh::IsTetraDeleted(k_, t); ++i) {
        PrepareCavity(TetraVertices(m_, t)[i], t);
        int built = 0, starred = 0;
        if (const int code = KernelMesh::BuildCavityDefault(k_, cavity_, &s_.restar, &built)) return code;
        if (!built) {
          ++counts.restar[1];
          continue;
        }
        if (const int code = KernelMesh::StarCavity(k_, cavity_, &starred)) return code;
        ++counts.restar[starred ? 0 : 1];
      }
    }
    return 0;
  }

  int SwapPhase(PassCounts& counts) {
    const int options = s_.passOptions;
    const bool surfaceEdgesOnly = (options & (kPassSwapAllEdges | kPassSwapEdges)) == kPassSwapEdges;
    const int count = m_.tetraCount;
    for (int t = NextCandidate(1, count, swapThreshold_, false, false); t <= count;
         t = NextCandidate(t + 1, count, swapThreshold_, false, false)) {
      if (!Eligible(t, swapThreshold_, false, false)) continue;
      if (options & (kPassSwapAllEdges | kPassSwapEdges)) {
        int tv[4];
        std::copy_n(TetraVertices(m_, t), 4, tv);
        for (int row = 1; row <= 6; ++row) {
          const int a = tv[kernel::kEdgeTable[row][0] - 1], b = tv[kernel::kEdgeTable[row][1] - 1];
          if (surfaceEdgesOnly &&
              (KernelMesh::VertexKind(k_, a) != kernel::kKindSurface || KernelMesh::VertexKind(k_, b) != kernel::kKindSurface)) {
            continue;
          }
          if (!visited_.edges.Insert(a, b)) continue;
          shells_.Reset();
          shells_.a = a;
          shells_.b = b;
          shells_.seedTetra = KernelMesh::IsTetraDeleted(k_, t) ? 0 : t;
          shells_.tagFilter = stamp_;
          shells_.tetraLabel = v_ + 1;
          int built = 0, swapped = 0;
          if (const int code = shells_.BuildShell(&built)) return code;
          if (!built) continue;
          if (const int code = shells_.SwapShell(&s_.swap, &swapped)) return code;
          ++counts.swap[swapped ? 0 : 1];
          if (swapped) break;
        }
      }
      if ((options & kPassSwapFaces) && !KernelMesh::IsTetraDeleted(k_, t) && m_.tetraNeighbours != nullptr) {
        for (int f = 1; f <= 4; ++f) {
          if (TetraNeighbours(m_, t)[f - 1] <= 0) continue;
          int swapped = 0;
          if (const int code = KernelMesh::SwapTetraFace(&ref_, t, f, stamp_, v_ + 1, &s_.swap, &swapped)) return code;
          ++counts.swap[swapped ? 0 : 1];
          if (swapped) break;
        }
      }
    }
    return 0;
  }

  bool Movable(int v) const {
    if (v < 1 || v > m_.vertexCount) return false;
    const std::uint8_t flags = VertexFlags(m_, v);
    if (flags & (kernel::kVertexDeleted | kernel::kVertexFrozen)) return false;
    if ((flags & kernel::kVertexKindMask) == kernel::kKindSurface) return false;
    return m_.vertexTetra != nullptr && VertexTetra(m_, v) > 0;
  }

  int MovePhase(PassCounts& counts) {
    const bool keepComplexes =
        (s_.move.options & kBallKeepComplexes) != 0 && (s_.layerMove.options & kBallKeepComplexes) != 0;
    const int count = m_.tetraCount;
    kernel::KernelWorkLists& lists = work_.lists;
    for (int t = NextCandidate(1, count, moveThreshold_, false, !keepComplexes); t <= count;
         t = NextCandidate(t + 1, count, moveThreshold_, false, !keepComplexes)) {
      if (!Eligible(t, moveThreshold_, false, !keepComplexes)) continue;
      int tv[4];
      std::copy_n(TetraVertices(m_, t), 4, tv);
      for (const int v : tv) {
        if (!Movable(v) || !visited_.vertices.Insert(v)) continue;
        const bool layer = m_.vertexLayerTags != nullptr && VertexLayerTag(m_, v) != 0;
        const BallOperatorCriteria* record = layer ? &s_.layerMove : &s_.move;
        kernel::KernelWorkLists::Clear(lists);
        lists.vertex = v;
        lists.startTetra = VertexTetra(m_, v);
        lists.stampFilter = stamp_;
        lists.tetraLabel = v_ + 1;
        lists.flags = static_cast<std::uint8_t>(lists.flags & ~kernel::kBallMayBeOpen);
        int built = 0;
        if (const int code = KernelMesh::BuildBall(lists, record, &built)) return code;
        if (!built) continue;
        if (s_.passOptions & kPassMove) {
          int moved = 0;
          if (const int code = KernelMesh::OptimizeBallDefault(lists, record, &moved)) return code;
          ++counts.move[moved ? 0 : 1];
        }
        if (s_.passOptions & kPassCollapse) {
          int kept = 0;
          if (const int code = KernelMesh::CollapseBallDefault(lists, &s_.collapse, &kept)) return code;
          ++counts.collapse[kept ? 0 : 1];
          if (kept) RemoveVertex(v);  // the centre is left without tetrahedra
        }
      }
    }
    return 0;
  }

  int InsertPhase(PassCounts& counts) {
    const int count = m_.tetraCount;
    for (int t = NextCandidate(1, count, insertThreshold_, true, false); t <= count;
         t = NextCandidate(t + 1, count, insertThreshold_, true, false)) {
      if (!Eligible(t, insertThreshold_, true, false)) continue;
      const int nv = KernelMesh::AppendVertex(k_, kernel::kKindVolume);
      if (nv == 0) return kNoMemory;
      const int* tv = TetraVertices(m_, t);
      for (int a = 0; a < 3; ++a) {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) sum += VertexPoint(m_, tv[i])[a];
        VertexPoint(m_, nv)[a] = 0.25 * sum;
      }
      PrepareCavity(nv, t);
      int built = 0, starred = 0;
      int code = KernelMesh::BuildCavityDefault(k_, cavity_, &s_.insertion, &built);
      if (code == 0 && built) {
        if (m_.metric != nullptr) {
          const int ids[4] = {tv[0], tv[1], tv[2], tv[3]};
          code = kernel::AverageMetric(k_, nv, ids, 4);
        }
        if (code == 0) code = KernelMesh::StarCavity(k_, cavity_, &starred);
      } else if (code == 0) {
        ++counts.insert[1];
      }
      if (starred) {
        ++counts.insert[0];
      } else {
        RemoveVertex(nv);
      }
      if (code != 0) return code;
    }
    return 0;
  }

  void PrepareCavity(int vertex, int startTetra) {
    kernel::IndexMap::Clear(cavity_);
    cavity_.vertex = vertex;
    cavity_.startTetra = startTetra;
    cavity_.byteTag = static_cast<std::uint8_t>(stamp_);
    cavity_.byteMark = static_cast<std::uint8_t>(v_ + 1);
  }

  // A vertex that holds no tetrahedron any more: the last one is dropped, another one
  // deleted in place.
  void RemoveVertex(int v) {
    if (v == m_.vertexCount) {
      --m_.vertexCount;
    } else {
      ++m_.deletedVertexCount;
      VertexFlags(m_, v) |= kernel::kVertexDeleted;
    }
  }

  void SendPassLine(int p, const PassCounts& c) {
    std::ostringstream out;
    out << "pass " << p << " : restar " << c.restar[0] << " - " << c.restar[1] << "  | swap " << c.swap[0] << " - "
        << c.swap[1] << " | move " << c.move[0] << " - " << c.move[1] << " | collapse " << c.collapse[0] << " - "
        << c.collapse[1] << " | insert " << c.insert[0] << " - " << c.insert[1];
    kernel::SendMessage(k_, 0, kernel::Severity::Log, out.str());
  }

  VolumeOptimizer& optimizer_;
  Kernel& k_;
  MeshStore& m_;
  int stamp_;
  const VolumePassSettings& s_;
  WorkLists work_;
  kernel::ShellSwapper shells_;
  kernel::KernelRef ref_;
  kernel::IndexMap cavity_;
  bool measuresCurrent_;
  Visited visited_;
  int first_ = 1;
  int v_ = 1;
  double restarThreshold_ = 1.0, swapThreshold_ = 1.0, moveThreshold_ = 1.0, insertThreshold_ = 1.0;
};

}  // namespace

int VolumeOptimizer::RunPasses(int stamp, const VolumePassSettings& settings, int maxPasses, bool measuresCurrent) {
  try {
    PassLoop loop(*this, stamp, settings, measuresCurrent);
    return loop.Run(maxPasses);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace kyt::volume
