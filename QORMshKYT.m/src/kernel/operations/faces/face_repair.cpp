// Repair of a face pair whose 2-3 swap would make a flat or inverted tetrahedron: the
// free vertices among the five are nudged on a small lattice of offsets, each nudge a
// ball move that keeps the surrounding tetrahedra valid, until the three new tetrahedra
// clear the required volume; then the face is swapped.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/faces/face_support.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel {


namespace {

inline constexpr int kRepairIterations = 210;
inline constexpr int kStepDoublingPeriod = 21;  // every 21st iteration may double the step
// Vertex slots of the five: the face (a, b, c), then the apexes e and d.
enum : int { kA = 0, kB = 1, kC = 2, kE = 3, kD = 4 };

// How far the three tetrahedra (e, a, b, d), (e, b, c, d), (e, c, a, d) of the swap fall
// short of the volume `floor`, summed. `x` holds the five positions.
double Deficit(const double* const* x, double floor) {
  const double v[3] = {OrientedVolume(x[kE], x[kA], x[kB], x[kD]), OrientedVolume(x[kE], x[kB], x[kC], x[kD]),
                       OrientedVolume(x[kE], x[kC], x[kA], x[kD])};
  double sum = 0.0;
  for (double w : v) sum += std::max(0.0, floor - w);
  return sum;
}

struct Candidate {
  int vertex;  // slot 0..4
  double position[3];
  double deficit;
};

// The balls built during one repair, at most one per vertex slot, freed on every exit.
struct RepairBalls {
  KernelWorkLists bundles[5] = {};
  bool created[5] = {false, false, false, false, false};
  ~RepairBalls() {
    for (int i = 0; i < 5; ++i) {
      if (created[i]) KernelWorkLists::Free(bundles[i]);
    }
  }
};

int Repair(Kernel& k, KernelRef* ref, int t1, int face, const double* p, const double* q,
           const ShellSwapOptions& options, int* done, int* swapped) {
  const int t2 = TetraNeighbours(k.mesh, t1)[face - 1];
  if (t2 == 0) return 0;  // a hull face has nothing to swap with

  // The volume the three new tetrahedra must reach.
  const double vMin = std::min(KernelMesh::CachedTetraMeasure(k, t1), KernelMesh::CachedTetraMeasure(k, t2));
  double floor = vMin;
  if (options.volumeFloor < vMin) {
    floor = options.volumeFloor;
    if (options.volumeFactor > 0.0 && options.volumeFactor * vMin >= options.volumeFloor) {
      floor = options.volumeFactor * vMin;
    }
  }

  const int* v1 = TetraVertices(k.mesh, t1);
  const int* row = kFaceTableA[face];
  const int a = v1[row[0] - 1], b = v1[row[1] - 1], c = v1[row[2] - 1], d = v1[face - 1];
  int e = 0;
  const int* v2 = TetraVertices(k.mesh, t2);
  for (int j = 0; j < 4; ++j) {
    if (v2[j] != a && v2[j] != b && v2[j] != c) e = v2[j];
  }
  if (e == 0) return 0;
  if ((options.flags & kShellRefuseSurfaceFace) && KernelMesh::FindUnsplitTriangle(k, a, b, c) != 0) return 0;

  const int ids[5] = {a, b, c, e, d};
  bool movable[5];
  for (int i = 0; i < 5; ++i) movable[i] = !IsSurfaceVertex(k.mesh, ids[i]);
  const double* const x[5] = {VertexPoint(k.mesh, a), VertexPoint(k.mesh, b), VertexPoint(k.mesh, c),
                              VertexPoint(k.mesh, e), VertexPoint(k.mesh, d)};

  double deficit = Deficit(x, floor);
  const bool segment = p != nullptr && q != nullptr;
  const double crossing = segment ? SegmentTriangleIntersection(nullptr, p, q, x[kA], x[kB], x[kC]) : 0.0;

  const double de[3] = {x[kD][0] - x[kE][0], x[kD][1] - x[kE][1], x[kD][2] - x[kE][2]};
  double h = 0.01 * std::sqrt(de[0] * de[0] + de[1] * de[1] + de[2] * de[2]);

  BallOperatorCriteria criteria{};
  criteria.minVolume = floor;
  criteria.relativeVolume = options.volumeFactor;
  criteria.qualityFactor = options.qualityFactor >= 1.0 ? options.qualityFactor : 0.0;
  criteria.options = kBallRefuseSurfaceCentre | kBallRefuseFrozenCentre | kBallRefuseWorkSetCentre;
  if (options.flags & kShellUpperEdgeLength) criteria.options |= kBallUpperEdgeLength;
  if (options.flags & kShellLowerEdgeLength) criteria.options |= kBallLowerEdgeLength;

  RepairBalls balls;
  std::vector<Candidate> candidates;
  candidates.reserve(130);
  int lastMoveCode = 0;
  for (int iteration = 1; iteration <= kRepairIterations && deficit > 0.0; ++iteration) {
    if (iteration % kStepDoublingPeriod == 0 && KernelMesh::RandomAccept(k, 0.5)) h *= 2.0;
    const int r = static_cast<int>(KernelMesh::NextRandom(k) % 5u);

    // Every lattice offset of every free vertex that lowers the deficit (and, with a
    // segment, keeps the face crossed at least as cleanly).
    candidates.clear();
    for (int j = 0; j < 5; ++j) {
      const int i = (j + r) % 5;
      if (!movable[i]) continue;
      for (int ox = -1; ox <= 1; ++ox) {
        for (int oy = -1; oy <= 1; ++oy) {
          for (int oz = -1; oz <= 1; ++oz) {
            if (ox == 0 && oy == 0 && oz == 0) continue;
            Candidate cand{i, {x[i][0] + h * ox, x[i][1] + h * oy, x[i][2] + h * oz}, 0.0};
            const double* trial[5] = {x[0], x[1], x[2], x[3], x[4]};
            trial[i] = cand.position;
            cand.deficit = Deficit(trial, floor);
            if (cand.deficit >= deficit) continue;
            if (segment && SegmentTriangleIntersection(nullptr, p, q, trial[kA], trial[kB], trial[kC]) < crossing) {
              continue;
            }
            candidates.push_back(cand);
          }
        }
      }
    }
    if (candidates.empty()) break;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& l, const Candidate& r2) { return l.deficit < r2.deficit; });

    bool moved = false;
    for (const Candidate& cand : candidates) {
      const int i = cand.vertex;
      if (!movable[i]) continue;
      KernelWorkLists& bundle = balls.bundles[i];
      if (!balls.created[i]) {
        KernelWorkLists::Create(bundle, &k, kLocalCapacity);
        balls.created[i] = true;
        bundle.vertex = ids[i];
        int built = 0;
        const int code = KernelMesh::BuildBall(bundle, &criteria, &built);
        if (code != 0) return code;
        if (built == 0) {
          movable[i] = false;
          continue;
        }
      }
      int movedCount = 0;
      lastMoveCode = KernelMesh::MoveBallUnit(bundle, cand.position, &criteria, &movedCount);
      if (movedCount != 0) {
        deficit = cand.deficit;
        moved = true;
        break;
      }
    }
    if (!moved) break;
  }

  if (deficit > 0.0) return lastMoveCode;
  const int code = KernelMesh::SwapTetraFace(ref, t1, face, 0, 0, &options, swapped);
  if (code == 0) *done = 1;
  return code;
}

}  // namespace

int KernelMesh::RepairAndSwapFace(KernelRef* ref, int t1, int k1, const double* p, const double* q,
                                   const ShellSwapOptions* options, int* done, int* swapped) {
  if (options == nullptr || done == nullptr || swapped == nullptr) return kFailed;
  *done = 0;
  *swapped = 0;
  if (ref == nullptr || ref->kernel == nullptr) return kFailed;
  Kernel& k = *ref->kernel;
  if (k.mesh.tetraNeighbours == nullptr || !IsLiveTetra(k.mesh, t1) || k1 < 1 || k1 > 4) return kFailed;
  if (k.measures.volume == nullptr || k.measures.tetraQuality == nullptr) return kFailed;
  return CatchToLegacyCode([&] { return Repair(k, ref, t1, k1, p, q, *options, done, swapped); });
}

}  // namespace kyt::kernel
