// Optimization of a stubborn edge's shell around its vertices: face swaps between shell
// tetrahedra shrink the shell, and small relocations of the five vertices of a face pair
// (or, for a shell of three, of the final three-to-two swap) make the tetrahedra that
// the next swap would create thick enough. An optional plane keeps every relocated vertex
// on its own side.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shells/shell_support.hpp"

namespace kyt::kernel {

using shells::ShellTetra;

namespace {

constexpr int kMaxIterations = 111;
constexpr int kTriesPerVertex = 4;
constexpr int kSweeps = 8;
constexpr int kBundleCapacity = 101;

double Distance(const double* p, const double* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Five vertices and the two or three tetrahedra that the next swap would create. The
// last two vertices are the opposite pair (ot, ou of a face pair, or a, b of the shell),
// the first three the face or ring vertices.
struct Configuration {
  int vertices[5];
  int tetras[3][4];
  int tetraCount;
};

// The work bundle of the vertex balls, made on first use and freed with the run.
struct BallBundle {
  KernelWorkLists lists{};
  bool made = false;
  ~BallBundle() {
    if (made) KernelWorkLists::Free(lists);
  }
  int Ensure(Kernel& k) {
    if (made) return 0;
    try {
      KernelWorkLists::Create(lists, &k, kBundleCapacity);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    made = true;
    return 0;
  }
};

struct Relocation {
  Kernel& k;
  const ShellSwapper& swapper;
  BallBundle& bundle;
  const BallOperatorCriteria& criteria;
  const double* plane[3];  // all null when the plane rule is off
  double tau;              // target volume of the current pass

  bool PlaneOn() const { return plane[0] != nullptr; }
  double PlaneSide(const double* p) const { return OrientedVolume(plane[0], plane[1], plane[2], p); }

  // The configuration's penalty for tau with x at `at` (x unmoved when null); stops
  // adding once the sum reaches `cutoff`.
  double Penalty(const Configuration& c, int x, const double* at, double cutoff) const {
    double sum = 0.0;
    for (int t = 0; t < c.tetraCount; ++t) {
      const double* p[4];
      for (int j = 0; j < 4; ++j) p[j] = at != nullptr && c.tetras[t][j] == x ? at : VertexPoint(k.mesh, c.tetras[t][j]);
      const double v = OrientedVolume(p[0], p[1], p[2], p[3]);
      if (v < tau) sum += tau - v;
      if (sum >= cutoff) break;
    }
    return sum;
  }

  // Every tetrahedron of the built ball of x stays at or above tau with x at `at`.
  bool BallKeepsTau(int x, const double* at) const {
    const IntList* ball = bundle.lists.ballTetras;
    for (int i = 1; i <= ball->count; ++i) {
      const int* tv = TetraVertices(k.mesh, IntList::At(ball, i));
      const double* p[4];
      for (int j = 0; j < 4; ++j) p[j] = tv[j] == x ? at : VertexPoint(k.mesh, tv[j]);
      if (OrientedVolume(p[0], p[1], p[2], p[3]) < tau) return false;
    }
    return true;
  }

  // One try of vertex `index` of the configuration: a pattern search on the grid of step
  // h around it, then one move to the best point found. `moved` says whether it moved.
  int TryVertex(const Configuration& c, int index, int* moved) {
    *moved = 0;
    const int x = c.vertices[index];
    const double penalty0 = Penalty(c, x, nullptr, std::numeric_limits<double>::infinity());
    if (penalty0 <= 0.0) return 0;
    const double* px = VertexPoint(k.mesh, x);
    const double side = PlaneOn() && PlaneSide(px) < 0.0 ? -1.0 : 1.0;
    const int o1 = c.vertices[3], o2 = c.vertices[4];
    const double h = index >= 3 ? 0.005 * Distance(VertexPoint(k.mesh, o1), VertexPoint(k.mesh, o2))
                                : 0.0025 * (Distance(px, VertexPoint(k.mesh, o1)) + Distance(px, VertexPoint(k.mesh, o2)));
    if (!(h > 0.0)) return 0;

    if (const int code = bundle.Ensure(k); code != 0) return code;
    KernelWorkLists& lists = bundle.lists;
    KernelWorkLists::Clear(lists);
    lists.vertex = x;
    lists.startTetra = 0;
    lists.stampFilter = swapper.tagFilter;
    lists.tetraLabel = swapper.tetraLabel;
    lists.flags = 0;
    int built = 0;
    if (const int code = KernelMesh::BuildBall(lists, &criteria, &built); code != 0) return code;
    if (built == 0) return 0;

    double centre[3] = {px[0], px[1], px[2]};
    double best[3] = {px[0], px[1], px[2]};
    double bestPenalty = penalty0;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
      bool improved = false;
      for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
          for (int l = -1; l <= 1; ++l) {
            if (i == 0 && j == 0 && l == 0) continue;
            const double y[3] = {centre[0] + h * i, centre[1] + h * j, centre[2] + h * l};
            if (PlaneOn() && !(side * PlaneSide(y) > 0.0)) continue;
            const double penalty = Penalty(c, x, y, bestPenalty);
            if (penalty >= bestPenalty || !BallKeepsTau(x, y)) continue;
            bestPenalty = penalty;
            best[0] = y[0], best[1] = y[1], best[2] = y[2];
            improved = true;
          }
        }
      }
      if (!improved) break;
      centre[0] = best[0], centre[1] = best[1], centre[2] = best[2];
    }
    if (!(bestPenalty < penalty0)) return 0;
    return KernelMesh::MoveBallUnit(lists, best, &criteria, moved);
  }

  // Tries the non-surface vertices of the configuration in turn, each at most four
  // times, until a move brings the penalty to 0 (ready = 1) or a round moves nothing.
  int Relocate(const Configuration& c, int* ready) {
    *ready = 0;
    if (Penalty(c, 0, nullptr, std::numeric_limits<double>::infinity()) <= 0.0) return 0;
    for (int round = 0; round < kTriesPerVertex; ++round) {
      bool anyMove = false;
      for (int index = 0; index < 5; ++index) {
        if (IsSurfaceVertex(k.mesh, c.vertices[index])) continue;
        int moved = 0;
        if (const int code = TryVertex(c, index, &moved); code != 0) return code;
        if (moved == 0) continue;
        anyMove = true;
        if (Penalty(c, 0, nullptr, std::numeric_limits<double>::infinity()) <= 0.0) {
          *ready = 1;
          return 0;
        }
      }
      if (!anyMove) break;
    }
    return 0;
  }
};

// The face pair of t across local face f with its neighbour u: the face in outward order,
// t's apex and u's apex, and the three tetrahedra of their 2-3 swap.
Configuration FacePairConfiguration(const Kernel& k, int t, int f, int u) {
  Configuration c{};
  const int* tv = TetraVertices(k.mesh, t);
  for (int j = 0; j < 3; ++j) c.vertices[j] = tv[kFaceTableB[f][j] - 1];
  c.vertices[3] = tv[f - 1];
  const int* uv = TetraVertices(k.mesh, u);
  for (int j = 0; j < 4; ++j) {
    const int w = uv[j];
    if (w != c.vertices[0] && w != c.vertices[1] && w != c.vertices[2]) c.vertices[4] = w;
  }
  const int ot = c.vertices[3], ou = c.vertices[4];
  for (int j = 0; j < 3; ++j) {
    const int tetra[4] = {ot, c.vertices[j], c.vertices[(j + 1) % 3], ou};
    for (int i = 0; i < 4; ++i) c.tetras[j][i] = tetra[i];
  }
  c.tetraCount = 3;
  return c;
}

// The three-to-two swap of a closed shell of three: ring read from `offset`, then a, b.
Configuration FinalConfiguration(const ShellSwapper& s, int offset) {
  Configuration c{};
  for (int j = 0; j < 3; ++j) c.vertices[j] = shells::RingVertex(s, (offset + j) % 3 + 1);
  c.vertices[3] = s.a;
  c.vertices[4] = s.b;
  const int first[4] = {s.a, c.vertices[0], c.vertices[1], c.vertices[2]};
  const int second[4] = {c.vertices[0], c.vertices[1], c.vertices[2], s.b};
  for (int i = 0; i < 4; ++i) {
    c.tetras[0][i] = first[i];
    c.tetras[1][i] = second[i];
  }
  c.tetraCount = 2;
  return c;
}

}  // namespace

int ShellSwapper::OptimizeAroundPoint(const double* p0, const double* p1, const double* p2,
                                      const ShellSwapOptions* options, int* changed, int* swapped) {
  if (options == nullptr || changed == nullptr || swapped == nullptr) return kFailed;
  *changed = 0;
  *swapped = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr || m.tetraNeighbours == nullptr || k.measures.volume == nullptr) return kFailed;
  const ShellSwapOptions& o = *options;

  // Shell options 0x100..0x2000 become the ball options 0x40..0x800.
  const BallOperatorCriteria criteria{
      .minVolume = o.volumeFloor,
      .qualityFactor = o.qualityFactor >= 1.0 ? o.qualityFactor : 0.0,
      .options = kBallRefuseSurfaceCentre | kBallRefuseFrozenCentre | kBallRefuseWorkSetCentre |
                 ((o.flags >> 2) & 0xfc0u)};
  BallBundle bundle;
  const bool planeOn = p0 != nullptr && p1 != nullptr && p2 != nullptr;
  Relocation relocation{k, *this, bundle, criteria, {planeOn ? p0 : nullptr, planeOn ? p1 : nullptr,
                                                     planeOn ? p2 : nullptr}, 0.0};
  KernelRef ref(&k);

  // Search, flip and commit of the current shell; `done` = 1 when it was replaced.
  auto swapShell = [&](int* done) {
    *done = 0;
    int found = 0;
    if (const int code = SearchTriangulation(options, &found); code != 0 || found == 0) return code;
    if (const int code = FlipSurfaceEdge(); code != 0) return code;
    if (const int code = CommitTriangulation(); code != 0) return code;
    *done = 1;
    *changed = 1;
    *swapped = 1;
    return 0;
  };

  bool finalPhase = false;
  int offset = 0;
  for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
    if (iteration >= 2) {
      seedTetra = 0;
      int built = 0;
      if (const int code = BuildShell(&built); code != 0 || built == 0) return code;
      int done = 0;
      if (const int code = swapShell(&done); code != 0 || done != 0) return code;
    }
    const int size = shellTetras->count;
    if (size < 1) return 0;
    const int stamp = KernelMesh::NewTetraStamp(k);
    double tau = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= size; ++i) {
      const int t = ShellTetra(*this, i);
      TetraMark(m, t) = stamp;
      const double v = KernelMesh::CachedTetraMeasure(k, t);
      if (v < tau) tau = v;
    }
    if (tau > o.volumeFloor) tau = o.volumeFactor > 0.0 ? std::max(o.volumeFloor, o.volumeFactor * tau) : o.volumeFloor;
    relocation.tau = tau;
    offset = EffectiveSearchMode(o) == kShellFirstAcceptableFromRandom && size >= 2 ? KernelMesh::RandomIndex(k, size)
                                                                                    : 0;
    if (size < 4) {
      finalPhase = true;
      break;
    }

    // Plain face swaps between shell tetrahedra, each pair from its lower id.
    bool swappedFace = false;
    for (int i = 0; i < size && !swappedFace; ++i) {
      const int t = ShellTetra(*this, (offset + i) % size + 1);
      for (int f = 1; f <= 4 && !swappedFace; ++f) {
        const int u = TetraNeighbours(k.mesh, t)[f - 1];
        if (u <= t || TetraMark(m, u) != stamp) continue;
        int ok = 0;
        if (const int code = KernelMesh::SwapTetraFaceDefault(&ref, t, f, options, &ok); code != 0) return code;
        swappedFace = ok != 0;
      }
    }
    // Relocations around each pair until one of them swaps.
    for (int i = 0; i < size && !swappedFace; ++i) {
      const int t = ShellTetra(*this, (offset + i) % size + 1);
      for (int f = 1; f <= 4 && !swappedFace; ++f) {
        const int u = TetraNeighbours(k.mesh, t)[f - 1];
        if (u <= t || TetraMark(m, u) != stamp) continue;
        int ready = 0;
        if (const int code = relocation.Relocate(FacePairConfiguration(k, t, f, u), &ready); code != 0) return code;
        if (ready == 0) continue;
        int ok = 0;
        if (const int code = KernelMesh::SwapTetraFaceDefault(&ref, t, f, options, &ok); code != 0) return code;
        swappedFace = ok != 0;
      }
    }
    if (!swappedFace) return 0;
    *changed = 1;
  }

  // A closed shell of three: relocate for the three-to-two swap, then make it. Open
  // shells of fewer than four tetrahedra have no such swap and end the run.
  if (!finalPhase || shellTetras->count != 3 || ringVertices->count != 3 || (flags & kShellIsOpen) != 0) return 0;
  int ready = 0;
  if (const int code = relocation.Relocate(FinalConfiguration(*this, offset), &ready); code != 0 || ready == 0) {
    return code;
  }
  int done = 0;
  return swapShell(&done);
}

}  // namespace kyt::kernel
