// The tetrahedron worker of the quality-band optimisation: a bad tetrahedron replaced by
// re-starring a vertex near it or by inserting a new point (at fixed candidates, by
// splitting one of its edges, then at random offsets), followed by a clean-up around its
// vertices.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "optimization/volume_optimizer.hpp"
#include "optimization/volume_support.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {

struct ListDeleter {
  void operator()(IntList* list) const { IntList::Free(list); }
};

// A candidate position of the new point; `edge` is its edge row (1 to 6), 0 for the
// centroids.
struct Candidate {
  double p[3];
  int edge;
};

// One uniform draw in [-1, 1) of the kernel generator.
double UniformDraw(Kernel& k) {
  const double u = 2.0 * static_cast<double>(KernelMesh::NextRandom(k) % 1000000u) / 1000000.0;
  return std::min(u, 2.0) - 1.0;
}

// A standard normal value by the polar method. Pairs at radius 0 are drawn again too (the
// method divides by the radius); after many rejected pairs the value is 0.
double NormalDraw(Kernel& k) {
  for (int tries = 0; tries < 1000; ++tries) {
    const double x = UniformDraw(k), y = UniformDraw(k);
    const double r2 = x * x + y * y;
    if (r2 >= 1.0 || r2 == 0.0) continue;
    return x * std::sqrt(-2.0 * std::log(r2) / r2);
  }
  return 0.0;
}

// A 64-bit finaliser (the one of MurmurHash3).
std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// The tetrahedron worker's state for one call.
class TetraSteps {
 public:
  TetraSteps(Kernel& k, kernel::IndexMap& cavity, kernel::ShellSwapper& shells, int t, int stamp,
            const VolumePassSettings& s, IntList* start, FailureMemo& memo)
      : k_(k), m_(k.mesh), cavity_(cavity), shells_(shells), t_(t), stamp_(stamp), s_(s), start_(start),
        local_(s.swap), memo_(memo) {
    std::copy_n(TetraVertices(m_, t), 4, tv_);
  }

  const int* Vertices() const { return tv_; }

  // The cavity of vertex `v` from the list {T} (or from its located tetrahedra only),
  // starred when built. `withT` asks, for the form without the list, that T be in it.
  // Without the list it is the re-star of VertexWork (the cavity of v located from v's
  // tetrahedron): the band's memo of failed re-stars serves both.
  int StarFrom(int v, int startTetra, bool fromList, bool withT, int* starred) {
    *starred = 0;
    if (!fromList && memo_.Failed(v, FailureMemo::kRestar, stamp_, s_)) return 0;
    kernel::IndexMap::Clear(cavity_);
    cavity_.vertex = v;
    cavity_.startTetra = startTetra;
    cavity_.byteTag = static_cast<std::uint8_t>(stamp_);
    int built = 0;
    if (const int code = KernelMesh::BuildCavity(k_, cavity_, fromList ? start_ : nullptr, &s_.insertion, &built)) {
      return code;
    }
    if (!built) {
      if (!fromList) memo_.SetFailed(v, FailureMemo::kRestar);
      return 0;
    }
    if (withT && !KernelMesh::IsTetraStampCurrent(k_, cavity_, t_)) return 0;
    return KernelMesh::StarCavity(k_, cavity_, starred);
  }

  // The ball (within the stamp, possibly open) of T's vertex in `slot`.
  int BuildBallOfCorner(kernel::KernelWorkLists& ball, int slot, int* built) {
    kernel::KernelWorkLists::Clear(ball);
    ball.vertex = tv_[slot];
    ball.startTetra = 0;
    ball.stampFilter = stamp_;
    ball.flags = static_cast<std::uint8_t>(ball.flags | kernel::kBallMayBeOpen);
    return KernelMesh::BuildBall(ball, nullptr, built);
  }

  // Re-star: the vertices of the balls of T's four vertices, other than T's own. A vertex
  // in several of these balls is tried once: a re-star that fails leaves the mesh as it
  // was (and the first success ends the step), so a second try would fail the same way.
  int Restar(kernel::KernelWorkLists& ball, int* improved) {
    std::vector<int> tried;
    for (int slot = 0; slot < 4; ++slot) {
      int built = 0;
      if (const int code = BuildBallOfCorner(ball, slot, &built)) return code;
      if (!built) continue;
      const std::vector<int> around(ball.ballVertices->data, ball.ballVertices->data + ball.ballVertices->count);
      for (const int u : around) {
        if (std::find(tv_, tv_ + 4, u) != tv_ + 4 || m_.vertexTetra == nullptr || VertexTetra(m_, u) <= 0) {
          continue;
        }
        if (std::find(tried.begin(), tried.end(), u) != tried.end()) continue;
        tried.push_back(u);
        int starred = 0;
        if (const int code = StarFrom(u, VertexTetra(m_, u), true, false, &starred)) return code;
        if (!starred) {
          if (const int code = StarFrom(u, VertexTetra(m_, u), false, true, &starred)) return code;
        }
        if (starred) {
          *improved = 1;
          return 0;
        }
      }
    }
    return 0;
  }

  // The signature of T's surroundings: every tetrahedron of the balls of T's vertices
  // (within the stamp), by its vertices and their positions, in any order. 0 (unknown)
  // when one of the balls cannot be built.
  int Signature(kernel::KernelWorkLists& ball, std::uint64_t* signature) {
    std::uint64_t sum = 0;
    for (int slot = 0; slot < 4; ++slot) {
      int built = 0;
      if (const int code = BuildBallOfCorner(ball, slot, &built)) return code;
      if (!built) {
        *signature = 0;
        return 0;
      }
      for (int i = 1; i <= ball.ballTetras->count; ++i) {
        const int* v = TetraVertices(m_, IntList::At(ball.ballTetras, i));
        std::uint64_t h = 0;
        for (int j = 0; j < 4; ++j) {
          h = Mix(h + static_cast<std::uint32_t>(v[j]));
          for (int a = 0; a < 3; ++a) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &VertexPoint(m_, v[j])[a], sizeof bits);
            h = Mix(h ^ bits);
          }
        }
        sum += h;
      }
    }
    *signature = sum != 0 ? sum : 1;
    return 0;
  }

  // The candidates: the centroid, the edge midpoints, the face centroids.
  std::vector<Candidate> Candidates() const {
    std::vector<Candidate> out;
    Candidate c{{0.0, 0.0, 0.0}, 0};
    for (const int v : tv_) {
      for (int a = 0; a < 3; ++a) c.p[a] += 0.25 * VertexPoint(m_, v)[a];
    }
    out.push_back(c);
    for (int row = 1; row <= 6; ++row) {
      const int pair[2] = {tv_[kernel::kEdgeTable[row][0] - 1], tv_[kernel::kEdgeTable[row][1] - 1]};
      if (IsSurfaceVertex(k_.mesh, pair[0]) && IsSurfaceVertex(k_.mesh, pair[1]) &&
          KernelMesh::FindEdge(k_, pair) != 0) {
        continue;
      }
      Candidate e{{0.0, 0.0, 0.0}, row};
      for (int a = 0; a < 3; ++a) e.p[a] = 0.5 * (VertexPoint(m_, pair[0])[a] + VertexPoint(m_, pair[1])[a]);
      out.push_back(e);
    }
    for (int f = 1; f <= 4; ++f) {
      int triple[3];
      for (int i = 0; i < 3; ++i) triple[i] = tv_[kernel::kFaceTableA[f][i] - 1];
      if (IsSurfaceVertex(k_.mesh, triple[0]) && IsSurfaceVertex(k_.mesh, triple[1]) &&
          IsSurfaceVertex(k_.mesh, triple[2]) && KernelMesh::FindTriangle(k_, triple) != 0) {
        continue;
      }
      Candidate g{{0.0, 0.0, 0.0}, 0};
      for (const int v : triple) {
        for (int a = 0; a < 3; ++a) g.p[a] += VertexPoint(m_, v)[a] / 3.0;
      }
      out.push_back(g);
    }
    return out;
  }

  // The point insertion at vertex `nv`; `attempts` the attempt factor. A `repeat` (an
  // insertion that failed with these attempts in the same surroundings) tries nothing but
  // draws the random numbers the attempts would draw, so the rest of the run keeps its
  // random stream. So do the random placements of a row of bands whose random placements
  // do not pay (see `InsertionMemo`).
  int Insert(int nv, double attempts, bool repeat, InsertionMemo& memo, int* improved) {
    const std::vector<Candidate> candidates = Candidates();
    const int n = static_cast<int>(candidates.size());
    double largest = 0.0, mean = 0.0;
    for (const int v : tv_) {
      double d2 = 0.0;
      for (int a = 0; a < 3; ++a)
        d2 += (VertexPoint(m_, v)[a] - candidates[0].p[a]) * (VertexPoint(m_, v)[a] - candidates[0].p[a]);
      largest = std::max(largest, std::sqrt(d2));
      mean += 0.25 * std::sqrt(d2);
    }
    const double maxOffset = 2.1 * largest, spread = 0.01 * mean;
    const int tries = static_cast<int>(std::max(1.0, std::floor(std::min(attempts, 1.0e6))));
    const int i0 = KernelMesh::RandomIndex(k_, n);
    int starred = 0;
    // Placement at the candidates.
    for (int i = 0; i <= tries && i < n && !repeat; ++i) {
      Place(nv, candidates[(i0 + i) % n].p);
      if (const int code = StarFrom(nv, t_, true, false, &starred)) return code;
      if (starred) return Inserted(nv, improved);
    }
    // Splits of the edges among the candidates.
    int j = 0;
    for (; j <= tries && j < n; ++j) {
      const Candidate& c = candidates[(i0 + j) % n];
      if (c.edge == 0 || repeat) continue;
      shells_.Reset();
      shells_.a = tv_[kernel::kEdgeTable[c.edge][0] - 1];
      shells_.b = tv_[kernel::kEdgeTable[c.edge][1] - 1];
      shells_.seedTetra = t_;
      shells_.tagFilter = stamp_;
      int built = 0, split = 0;
      if (const int code = shells_.BuildShell(&built)) return code;
      if (!built) continue;
      Place(nv, c.p);
      if (const int code = shells_.ProcessEdge(nv, &local_, &split)) return code;
      if (split) return Inserted(nv, improved);
    }
    // Random offsets around random candidates.
    for (int i = j + 1; i <= tries; ++i) {
      const Candidate& c = candidates[KernelMesh::RandomIndex(k_, n)];
      double p[3];
      for (int a = 0; a < 3; ++a) {
        const double offset = spread > 0.0 ? std::clamp(NormalDraw(k_) * spread, -maxOffset, maxOffset) : 0.0;
        p[a] = c.p[a] + offset;
      }
      if (repeat || !memo.RandomPlacementsPay()) continue;
      Place(nv, p);
      if (const int code = StarFrom(nv, t_, true, false, &starred)) return code;
      memo.RandomPlacementTried(starred != 0);
      if (starred) return Inserted(nv, improved);
    }
    KernelMesh::RetireVertex(k_, nv);
    return 0;
  }

 private:
  void Place(int v, const double* p) {
    for (int a = 0; a < 3; ++a) VertexPoint(m_, v)[a] = p[a];
  }
  int Inserted(int nv, int* improved) {
    *improved = 1;
    return support::AverageMetricOf(k_, nv, tv_, 4);
  }

  Kernel& k_;
  MeshStore& m_;
  kernel::IndexMap& cavity_;
  kernel::ShellSwapper& shells_;
  int t_, stamp_;
  const VolumePassSettings& s_;
  IntList* start_;
  kernel::ShellSwapOptions local_;
  FailureMemo& memo_;
  int tv_[4];
};

}  // namespace

int VolumeOptimizer::OptimizeTetra(int t, int stamp, const VolumePassSettings* settings, double attempts,
                                   int* improved) {
  if (settings == nullptr || improved == nullptr) return kFailed;
  *improved = 0;
  try {
    return TetraWork(t, stamp, settings, attempts, improved);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int VolumeOptimizer::TetraWork(int t, int stamp, const VolumePassSettings* settings, double attempts, int* improved) {
  Kernel& k = *kernel_;
  MeshStore& m = k.mesh;
  if (t < 1 || t > m.tetraCount || KernelMesh::IsTetraDeleted(k, t)) return 0;
  const VolumePassSettings& s = *settings;
  const int options = s.passOptions;
  kernel::KernelWorkLists::Clear(firstLists_);
  shells_->Reset();
  std::unique_ptr<IntList, ListDeleter> start(IntList::Create(1));
  if (start == nullptr || IntList::Append(start.get(), t) == 0) return kNoMemory;
  TetraSteps work(k, *cavity_, *shells_, t, stamp, s, start.get(), memo_);
  int provisional = 0;
  for (int i = 0; i < 4; ++i) provisional += KernelMesh::VertexKind(k, work.Vertices()[i]) == kernel::kKindProvisional;
  const bool insertion = (options & kPassInsert) != 0 && provisional < 3;
  // A repeat of an insertion that failed in the same surroundings: the re-star before it
  // failed then too (it draws no random number, and a failed one changes nothing).
  const InsertionMemo::Key key = InsertionMemo::MakeKey(work.Vertices());
  std::uint64_t signature = 0;
  bool repeat = false;
  if (insertion && insertions_.Enabled()) {
    if (const int code = work.Signature(firstLists_, &signature)) return code;
    repeat = insertions_.Tried(key, signature, attempts);
  }
  if ((options & kPassRestar) && !repeat) {
    if (const int code = work.Restar(firstLists_, improved)) return code;
    if (*improved) {
      MeshChanged();
      return 0;
    }
  }
  int added = 0;
  if (options & kPassInsert) {
    if (!insertion) return 0;
    added = KernelMesh::AppendVertex(k, kernel::kKindProvisional);
    if (added == 0) return kNoMemory;
    // A point that is not inserted leaves the mesh as it was (the vertex holds no
    // tetrahedron and is retired again).
    const int code = work.Insert(added, attempts, repeat, insertions_, improved);
    if (code == 0 && insertions_.Enabled()) {
      if (*improved) {
        insertions_.Forget(key);
      } else {
        insertions_.SetFailed(key, signature, attempts);
      }
    }
    if (*improved) MeshChanged();
    if (code != 0) {
      if (!*improved) KernelMesh::RetireVertex(k, added);
      return code;
    }
    if (!*improved) added = 0;
  }
  // The clean-up around the new vertex and T's vertices.
  int entries[5] = {added, work.Vertices()[0], work.Vertices()[1], work.Vertices()[2], work.Vertices()[3]};
  auto live = [&](int v) { return v != 0 && IsLiveVertex(k.mesh, v); };
  auto eligible = [&](int v) {
    return live(v) && !IsSurfaceVertex(k.mesh, v) && !IsFrozenVertex(k.mesh, v) &&
           !support::IsLayerVertex(k, v);
  };
  auto optimizeAll = [&]() {
    for (const int v : entries) {
      if (!live(v)) continue;
      int count = 0;
      if (const int code = OptimizeVertex(v, stamp, settings, &count)) return code;
    }
    return 0;
  };
  // v's closed ball within the stamp, in the second lists.
  auto buildBall = [&](int v, int* built) {
    kernel::KernelWorkLists::Clear(secondLists_);
    secondLists_.vertex = v;
    secondLists_.startTetra = 0;
    secondLists_.stampFilter = stamp;
    secondLists_.flags = static_cast<std::uint8_t>(secondLists_.flags & ~kernel::kBallMayBeOpen);
    return KernelMesh::BuildBall(secondLists_, &s.move, built);
  };
  auto moveAll = [&]() {
    for (const int v : entries) {
      if (!eligible(v)) continue;
      int built = 0, moved = 0;
      if (const int code = buildBall(v, &built)) return code;
      if (!built) continue;
      if (const int code = KernelMesh::OptimizeBallDefault(secondLists_, &s.move, &moved)) return code;
      if (moved) MeshChanged();
    }
    return 0;
  };
  if (const int code = optimizeAll()) return code;
  if (options & kPassMove) {
    if (const int code = moveAll()) return code;
  }
  if (const int code = optimizeAll()) return code;
  if (options & kPassCollapse) {
    bool collapsed = false;
    for (int& v : entries) {
      if (!eligible(v)) continue;
      int built = 0, kept = 0;
      if (const int code = buildBall(v, &built)) return code;
      if (!built) continue;
      if (const int code = KernelMesh::CollapseBallDefault(secondLists_, &s.collapse, &kept)) return code;
      if (kept) {
        KernelMesh::RetireVertex(k, v);
        MeshChanged();
        v = 0;
        collapsed = true;
      }
    }
    if (collapsed) {
      *improved = 1;
      if (const int code = optimizeAll()) return code;
      if (const int code = moveAll()) return code;
    }
  }
  return 0;
}

}  // namespace kyt::volume
