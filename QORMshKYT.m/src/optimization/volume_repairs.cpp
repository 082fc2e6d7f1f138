// The two topological repairs of the volume optimizer: inner edges outside the kernel's
// volume edge-length bounds split at their midpoint or collapsed, and over-constrained
// tetrahedra (an inner edge between two surface vertices, or several faces on the
// surface) split by a new point.
#include <algorithm>
#include <limits>
#include <new>
#include <sstream>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "optimization/volume_optimizer.hpp"
#include "optimization/volume_support.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The result stays squared because it is only compared with squared bounds, so no root is taken.
double SquaredLength(const MeshStore& m, int a, int b) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = VertexPoint(m, a)[i] - VertexPoint(m, b)[i];
    sum += d * d;
  }
  return sum;
}

// Writes three coordinates to p, which the caller must provide with room for them.
void Midpoint(const MeshStore& m, int a, int b, double* p) {
  for (int i = 0; i < 3; ++i) p[i] = 0.5 * (VertexPoint(m, a)[i] + VertexPoint(m, b)[i]);
}

using WorkLists = kernel::OwnedWorkLists;

// Counts of one sweep of the edge repair.
struct EdgeSweep {
  // A failed collapse counts one end of an edge, so a short edge whose two ends both fail adds 2
  // to failedCollapses, while a long edge adds at most 1 to failedSplits.
  int splits = 0, failedSplits = 0, collapses = 0, failedCollapses = 0;
};

// Keeps references to the kernel and the settings, so both must outlive it. The work lists and the
// cavity map are members so that one set serves every tetrahedron of all sweeps.
class EdgeRepair {
 public:
  EdgeRepair(Kernel& k, int stamp, int newMark, const VolumePassSettings& s)
      : k_(k), m_(k.mesh), stamp_(stamp), newMark_(newMark), s_(s), work_(k, 333), cavity_(k, 333) {
    // Unset bounds become values that no length can violate: a minimum of 0 or less gives 0, and
    // no squared length is below 0; a maximum of 0 or less gives infinity. The options hold
    // squares already.
    minSquare_ = std::max(m_.options.volumeMinEdgeLength2, 0.0);
    maxSquare_ = m_.options.volumeMaxEdgeLength2 > 0.0 ? m_.options.volumeMaxEdgeLength2
                                                        : std::numeric_limits<double>::infinity();
  }

  // The work on candidate t: its six edges until one split or collapse.
  int Tetra(int t, EdgeSweep& sweep) {
    int tv[4];
    // A copy of the vertex numbers lets the loop go on after a failed attempt without relying on
    // the tetrahedron array staying in place.
    std::copy_n(TetraVertices(m_, t), 4, tv);
    // The rows of the edge table and the vertex positions in it both count from 1, hence the
    // subtraction below.
    for (int row = 1; row <= 6; ++row) {
      const int pair[2] = {tv[kernel::kEdgeTable[row][0] - 1], tv[kernel::kEdgeTable[row][1] - 1]};
      // An edge of the surface mesh is left alone whatever its length. Two surface vertices are
      // not enough to prove one, since an inner edge can join them too, so the edge is looked up
      // as well.
      if (IsSurfaceVertex(k_.mesh, pair[0]) && IsSurfaceVertex(k_.mesh, pair[1]) &&
          KernelMesh::FindEdge(k_, pair) != 0) {
        continue;
      }
      const double length2 = SquaredLength(m_, pair[0], pair[1]);
      // Both comparisons are strict: with a squared maximum of 4, an edge of length 2 stays and
      // one of length 3 (square 9) is split.
      if (length2 > maxSquare_) {
        if ((s_.passOptions & kPassInsert) == 0) continue;
        double p[3];
        Midpoint(m_, pair[0], pair[1], p);
        int inserted = 0;
        if (const int code = support::InsertPointFromTetra(k_, cavity_, t, p, kernel::kKindVolume, stamp_, newMark_,
                                                           &s_.insertion, &inserted)) {
          return code;
        }
        // After a success the copied vertices may no longer describe t, so the visit ends; a
        // rejected point is no error and the next edge is tried.
        if (inserted) {
          ++sweep.splits;
          return 0;
        }
        ++sweep.failedSplits;
      } else if (length2 < minSquare_ && (s_.passOptions & (kPassMove | kPassCollapse)) != 0) {
        for (const int end : pair) {
          bool collapsed = false;
          if (const int code = Collapse(end, t, sweep, &collapsed)) return code;
          if (collapsed) return 0;
        }
      }
    }
    return 0;
  }

 private:
  // The return value carries errors only; a ball that cannot be built or collapsed still returns 0
  // and leaves *collapsed false, so that the caller can try the other end.
  int Collapse(int centre, int t, EdgeSweep& sweep, bool* collapsed) {
    kernel::KernelWorkLists& lists = work_.lists;
    // The lists still hold the previous ball, so they are cleared before the new inputs are set.
    kernel::KernelWorkLists::Clear(lists);
    lists.vertex = centre;
    lists.startTetra = t;
    lists.stampFilter = stamp_;
    lists.tetraLabel = newMark_;
    lists.flags = static_cast<std::uint8_t>(lists.flags & ~kernel::kBallMayBeOpen);
    int built = 0;
    if (const int code = KernelMesh::BuildBall(lists, &s_.move, &built)) return code;
    if (!built) {
      ++sweep.failedCollapses;
      return 0;
    }
    // Without kPassCollapse a ball that was built changes neither count.
    if ((s_.passOptions & kPassCollapse) == 0) return 0;
    int kept = 0;
    if (const int code = KernelMesh::CollapseBallDefault(lists, &s_.collapse, &kept)) return code;
    if (kept) {
      // The centre is left without tetrahedra.
      KernelMesh::RetireVertex(k_, centre);
      ++sweep.collapses;
      *collapsed = true;
    } else {
      ++sweep.failedCollapses;
    }
    return 0;
  }

  Kernel& k_;
  MeshStore& m_;
  int stamp_, newMark_;
  const VolumePassSettings& s_;
  WorkLists work_;
  kernel::IndexMap cavity_;
  double minSquare_ = 0.0, maxSquare_ = 0.0;
};

// The number of t's faces that are surface triangles.
int SurfaceFaceCount(const Kernel& k, const int* tv) {
  // Each triple leaves out one vertex, in the order 3, 2, 1, 0.
  static constexpr int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  int b = 0;
  for (const auto& f : kTriples) {
    if (KernelMesh::FindTriangleOfSurfaceVertices(k, tv[f[0]], tv[f[1]], tv[f[2]]) != 0) ++b;
  }
  return b;
}

}  // namespace

// Sweeps the candidates up to three times. The outputs may be null and are written only on
// success: 5 splits with 2 failures, then a sweep with 0 splits and 1 failure, give doneTotal 5
// and failedLast 1.
int VolumeOptimizer::SplitAndCollapseEdges(int stamp, int lowestMark, int newMark, const VolumePassSettings* settings,
                                           int* doneTotal, int* failedLast) {
  if (settings == nullptr) return kFailed;
  Kernel& k = *kernel_;
  if (const int code = support::EnsureOperatorArrays(k)) return code;
  try {
    EdgeRepair repair(k, stamp, newMark, *settings);
    EdgeSweep total, sweep;
    for (int round = 1; round <= 3; ++round) {
      sweep = EdgeSweep{};
      // Going down from the count at the start leaves tetrahedra appended during the sweep to the
      // next one.
      for (int t = k.mesh.tetraCount; t >= 1; --t) {
        // The count is tested first so that an index past a shortened array is never looked up.
        if (t > k.mesh.tetraCount || !support::IsRepairCandidate(k, t, stamp, lowestMark)) continue;
        if (const int code = repair.Tetra(t, sweep)) return code;
      }
      total.splits += sweep.splits;
      total.failedSplits += sweep.failedSplits;
      total.collapses += sweep.collapses;
      total.failedCollapses += sweep.failedCollapses;
      if (sweep.splits > 0) {
        KernelMesh::LogTextIntTextIntTextIntTextIntText(k, 1, "Splitted ", sweep.splits, " oversized edges, failed for ",
                                                        sweep.failedSplits, " (total : ", total.splits,
                                                        ", failed for ", total.failedSplits, ")");
      }
      if (sweep.collapses > 0) {
        KernelMesh::LogTextIntTextIntTextIntTextIntText(k, 1, "Collapsed ", sweep.collapses,
                                                        " undersized edges, failed for ", sweep.failedCollapses,
                                                        " (total : ", total.collapses, ", failed for ",
                                                        total.failedCollapses, ")");
      }
      // Compression waits until the sweep is over, because renumbering would upset the loop index,
      // and it comes before the break so that the last sweep gets it too.
      if ((settings->passOptions & kPassNoCompression) == 0) {
        if (const int code = KernelMesh::CompressTetrahedraIfNeeded(k)) return code;
      }
      // Failures alone do not earn another sweep.
      if (sweep.splits + sweep.collapses == 0) break;
    }
    if (doneTotal != nullptr) *doneTotal = total.splits + total.collapses;
    if (failedLast != nullptr) *failedLast = sweep.failedSplits + sweep.failedCollapses;
    return 0;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

// Both modes are only tested against zero. Errors return at once, leaving the outputs unwritten
// and the splits already made in place.
int VolumeOptimizer::SplitConstrainedTetras(int stamp, int lowestMark, int newMark, const VolumePassSettings* settings,
                                            int edgeMode, int faceMode, int* total, int* failedLast) {
  if (settings == nullptr) return kFailed;
  Kernel& k = *kernel_;
  MeshStore& m = k.mesh;
  if (const int code = support::EnsureOperatorArrays(k)) return code;
  try {
    kernel::IndexMap cavity(k, 3333);
    int splitTotal = 0, failed = 0;
    for (int round = 1; round <= 21; ++round) {
      int splits = 0;
      failed = 0;
      // The count is read again at each step, so tetrahedra appended by a split are visited in the
      // same round if they qualify.
      for (int t = 1; t <= m.tetraCount; ++t) {
        if (!support::IsRepairCandidate(k, t, stamp, lowestMark)) continue;
        int tv[4];
        std::copy_n(TetraVertices(m, t), 4, tv);
        const int b = faceMode != 0 ? SurfaceFaceCount(k, tv) : 0;
        bool tried = false, done = false;
        // Two surface faces share one edge, and the opposite edge lies in neither: faces 0-1-2 and
        // 0-1-3 leave edge 2-3, whose midpoint separates them. The search below finds it as the
        // edge missing from the surface.
        if (edgeMode != 0 || b == 2) {
          for (int row = 1; row <= 6 && !done; ++row) {
            const int x = tv[kernel::kEdgeTable[row][0] - 1], y = tv[kernel::kEdgeTable[row][1] - 1];
            if (!IsSurfaceVertex(k.mesh, x) || !IsSurfaceVertex(k.mesh, y) ||
                KernelMesh::FindEdgeOfSurfaceVertices(k, x, y) != 0) {
              continue;
            }
            tried = true;
            double p[3];
            Midpoint(m, x, y, p);
            int inserted = 0;
            if (const int code = support::InsertPointFromTetra(k, cavity, t, p, kernel::kKindVolume, stamp, newMark,
                                                               &settings->insertion, &inserted)) {
              return code;
            }
            done = inserted != 0;
          }
        } else if (b >= 3) {
          // Three faces of a tetrahedron already contain all six of its edges, so the new point
          // goes to the centroid instead of an edge.
          tried = true;
          double p[3] = {0.0, 0.0, 0.0};
          for (const int v : tv) {
            for (int a = 0; a < 3; ++a) p[a] += 0.25 * VertexPoint(m, v)[a];
          }
          int inserted = 0;
          if (const int code = support::InsertPointFromTetra(k, cavity, t, p, kernel::kKindVolume, stamp, newMark,
                                                             &settings->insertion, &inserted)) {
            return code;
          }
          done = inserted != 0;
        }
        // A tetrahedron counts once however many edges were tried, and one with nothing to try
        // counts in neither number.
        if (done) {
          ++splits;
        } else if (tried) {
          ++failed;
        }
      }
      splitTotal += splits;
      // The line is logged unless verbosity was explicitly set to 0; an unset value still logs.
      if (!(k.params.verbose.isSet && k.params.verbose.value == 0)) {
        std::ostringstream out;
        out << "Splitted " << splits << " constrained tetra (total : " << splitTotal << ", failed for " << failed
            << " tetra)";
        kernel::SendMessage(k, 0, kernel::Severity::Log, out.str());
      }
      if (splits == 0) break;
    }
    if (total != nullptr) *total = splitTotal;
    // The failures are reset each round, so this is the last round's number, while the splits are
    // summed over all rounds.
    if (failedLast != nullptr) *failedLast = failed;
    return 0;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace kyt::volume
