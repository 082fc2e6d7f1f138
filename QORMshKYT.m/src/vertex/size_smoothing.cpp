// Size smoothing: a vertex whose size differs from a neighbour's faster than the
// gradation allows takes the size of the interval its neighbours' sizes grow into. The
// surface forms work on the surface vertices along mesh edges, the volume forms on the
// inner vertices over their balls; each has an isotropic and an anisotropic form.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <sstream>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "vertex/point_sizes.hpp"
#include "vertex/size_gradation.hpp"

namespace kyt::kernel {

namespace {

constexpr int kBallListCapacity = 171;
constexpr int kFirstBufferEntries = 1001;
constexpr int kSurfaceIterations = 22;
constexpr int kVolumeIterations = 211;
constexpr int kMaxTrials = 13;
constexpr double kSlopeMargin = 0.0001;
constexpr double kLateAllowance = 0.1;

// One neighbour of the vertex being smoothed.
struct Neighbour {
  int w;
  double d2;         // squared distance, then the distance once the vertex violates
  double size;       // the neighbour's scalar size
  bool explicitSize; // flag 0x40: a size given with the point
  VertexSizeRecord record;  // surface anisotropic form
};

// The ball lists and the neighbour buffer of one smoothing, released on every exit.
class SmoothingWork {
 public:
  explicit SmoothingWork(Kernel& k) : k_(k) {}
  SmoothingWork(const SmoothingWork&) = delete;
  SmoothingWork& operator=(const SmoothingWork&) = delete;
  ~SmoothingWork() {
    KernelWorkLists::Free(lists);
    Allocator::Free(buffer);
  }

  // The lists, the tetrahedron marks, the vertex links and the first buffer: 0 or the
  // first failing code.
  int Setup() {
    try {
      KernelWorkLists::Create(lists, &k_, kBallListCapacity);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    int code = KernelMesh::RequestTetraMarks(k_);
    if (code != 0) return code;
    // The ball construction also stamps vertices.
    if (k_.mesh.vertexMarks == nullptr && (code = KernelMesh::RequestVertexMarks(k_)) != 0) return code;
    code = KernelMesh::BuildVertexToTetra(k_);
    if (code != 0) return code;
    return Reserve(kFirstBufferEntries);
  }

  int Reserve(int n) {
    if (n <= capacity) return 0;
    Neighbour* grown = Allocator::Resize(buffer, static_cast<std::size_t>(n));
    if (grown == nullptr) return kNoMemory;
    buffer = grown;
    capacity = n;
    return 0;
  }

  // Builds v's ball: 1 when built, 0 when not found, or a negative code.
  int Ball(int v) {
    KernelWorkLists::Clear(lists);
    lists.vertex = v;
    lists.startTetra = 0;
    int built = 0;
    const int code = KernelMesh::BuildBall(lists, nullptr, &built);
    if (code != 0) return code;
    if (built == 0) return 0;
    const int rc = Reserve(lists.ballVertices->count);
    return rc != 0 ? rc : 1;
  }

  KernelWorkLists lists{};
  Neighbour* buffer = nullptr;
  int capacity = 0;

 private:
  Kernel& k_;
};

double Allowance(int it) { return it < 3 ? 0.07 : it < 12 ? 0.05 : it < 22 ? 0.02 : 0.5; }

bool IsLinked(const Kernel& k, int v) { return k.mesh.vertexTetra != nullptr && VertexTetra(k.mesh, v) != 0; }

double Distance2(const Kernel& k, int a, int b) {
  const double* x = VertexPoint(k.mesh, a);
  const double* y = VertexPoint(k.mesh, b);
  double s = 0.0;
  for (int i = 0; i < 3; ++i) s += (y[i] - x[i]) * (y[i] - x[i]);
  return s;
}

// The largest squared slope from the vertex's scalar sv to its neighbours' scalars
// (halved first when `half`).
double LargestSlope2(const Neighbour* nb, int n, double sv, bool half) {
  double s2 = 0.0;
  for (int i = 0; i < n; ++i) {
    if (nb[i].d2 <= 0.0) continue;
    const double diff = half ? (sv - nb[i].size) / 2 : nb[i].size - sv;
    s2 = std::max(s2, diff * diff / nb[i].d2);
  }
  return s2;
}

// The interval of scalar sizes the neighbours allow, the working gradation steepening
// from g towards the slope S while the interval is empty. The distances are in d2.
void ScalarInterval(const Neighbour* nb, int n, double g, double S, double* lo, double* hi) {
  for (int trial = 0; trial < kMaxTrials; ++trial) {
    *hi = std::numeric_limits<double>::infinity();
    *lo = 0.0;
    for (int i = 0; i < n; ++i) {
      *hi = std::min(*hi, nb[i].size + g * nb[i].d2);
      *lo = std::max(*lo, nb[i].size - g * nb[i].d2);
      if (*lo > *hi) break;
    }
    g += ((S - kSlopeMargin) - g) * 0.7;
    if (!(*hi < *lo && g < S - kSlopeMargin)) break;
  }
}

void ToDistances(Neighbour* nb, int n) {
  for (int i = 0; i < n; ++i) nb[i].d2 = std::sqrt(nb[i].d2);
}

VertexSizeRecord RecordOf(const double* tensor) {
  VertexSizeRecord r;
  VertexSizeRecord::Clear(&r);
  VertexSizeRecord::SetMetric(&r, tensor);
  VertexSizeRecord::EnsureEigenDecomposition(&r);
  return r;
}

// The sum of the two largest sizes of a record.
double UpperPair(VertexSizeRecord* r) {
  VertexSizeRecord::EnsureEigenDecomposition(r);
  return r->h[1] + r->h[2];
}

struct IterationCounts {
  int visited = 0;
  int violating = 0;
  int modified = 0;
};

void LogIteration(Kernel& k, const IterationCounts& c, int it) {
  if (k.params.GetVerbose() != kVerboseMaximal) return;
  std::ostringstream out;
  out << "    Modified " << c.modified << " / " << c.violating << " / " << c.visited << " sizes at iteration " << it;
  SendMessage(k, 0, Severity::Log, out.str());
}

void LogTotal(Kernel& k, int total, int iterations) {
  KernelMesh::LogTextIntTextIntText2(k, 1, "    Modified ", total, " sizes in ", iterations, " iterations");
}

// ---------------------------------------------------------------- surface forms

// The surface neighbours of v in its ball: not ignored, surface vertices on a mesh edge
// with v. Their count.
int SurfaceNeighbours(SurfaceSizeContext& ctx, SmoothingWork& work, int v) {
  Kernel& k = ctx.kernel;
  int n = 0;
  const IntList* ball = work.lists.ballVertices;
  for (int i = 1; i <= ball->count; ++i) {
    const int w = IntList::At(ball, i);
    if (ctx.ignored[w] != 0 || KernelMesh::VertexKind(k, w) != kKindSurface) continue;
    const int pair[2] = {v, w};
    if (KernelMesh::FindEdge(k, pair) == 0) continue;
    Neighbour& nb = work.buffer[n++];
    nb.w = w;
    nb.d2 = Distance2(k, v, w);
    nb.explicitSize = false;
  }
  return n;
}

void Reactivate(SurfaceSizeContext& ctx, const Neighbour* nb, int n, int v, int next) {
  ctx.smoothStamp[v] = static_cast<std::uint8_t>(next);
  VertexFlags(ctx.kernel.mesh, v) &= static_cast<std::uint8_t>(~kVertexSizeLocked);
  for (int i = 0; i < n; ++i) {
    if (ctx.locked[nb[i].w] == 0) ctx.smoothStamp[nb[i].w] = static_cast<std::uint8_t>(next);
  }
}

// The iterations of the surface forms; `visit` smooths one active vertex and returns 1
// when it changed it, 0 when not, or a negative code.
template <class Visit>
int RunSurfaceIterations(SurfaceSizeContext& ctx, const char* title, Visit&& visit) {
  Kernel& k = ctx.kernel;
  const MeshStore& m = k.mesh;
  SmoothingWork work(k);
  int code = work.Setup();
  if (code != 0) return code;
  if (ctx.smoothStamp == nullptr || ctx.locked == nullptr || ctx.ignored == nullptr) return kFailed;
  LogTextUIntText(k, 1, title, static_cast<unsigned int>(m.vertexCount), " vertices");
  int total = 0, iterations = 0;
  for (int it = 0, s = 2; it < kSurfaceIterations; ++it, ++s) {
    IterationCounts counts;
    const double delta = Allowance(it);
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (ctx.smoothStamp[v] < s || KernelMesh::IsVertexDeleted(k, v)) continue;
      if (KernelMesh::VertexKind(k, v) != kKindSurface || !IsLinked(k, v)) continue;
      ++counts.visited;
      const int built = work.Ball(v);
      if (built < 0) return built;
      if (built == 0) continue;
      const int n = SurfaceNeighbours(ctx, work, v);
      const int r = visit(work, v, n, delta, counts);
      if (r < 0) return r;
      if (r > 0) {
        ++counts.modified;
        Reactivate(ctx, work.buffer, n, v, s + 1);
      }
    }
    LogIteration(k, counts, it);
    total += counts.modified;
    iterations = it + 1;
    if (counts.modified == 0) break;
  }
  LogTotal(k, total, iterations);
  return 0;
}

// ---------------------------------------------------------------- volume forms

// The volume smoothing's own marks: 0 (not a neighbour) outside the box or for a box
// corner or outer armor vertex, 2 for a sized vertex, 1 for a size-free one; then 2 on
// every vertex of a tetrahedron holding a sized vertex.
std::uint8_t* VolumeMarks(Kernel& k) {
  const MeshStore& m = k.mesh;
  std::uint8_t* marks = Allocator::AllocZeroed<std::uint8_t>(static_cast<std::size_t>(m.vertexCount) + 1);
  if (marks == nullptr) return nullptr;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v) || KernelMesh::IsVertexOutsideBoxOrNotInterior(k, v)) continue;
    marks[v] = (VertexFlags(m, v) & kVertexSizeLocked) ? 1 : 2;
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    const int* tv = TetraVertices(m, t);
    bool sized = false;
    for (int j = 0; j < 4; ++j) sized = sized || !(VertexFlags(m, tv[j]) & kVertexSizeLocked);
    if (!sized) continue;
    for (int j = 0; j < 4; ++j) marks[tv[j]] = 2;
  }
  return marks;
}

int IterationCap(double e) { return e > 0.9 ? 2 : e > 0.7 ? 3 : e > 0.5 ? 7 : e > 0.3 ? 11 : 21; }

// The scalar of a vertex in a volume form: its size (isotropic) or the largest size of
// its record (anisotropic).
double VolumeScalar(Kernel& k, int v) {
  double* metric = nullptr;
  if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) return 0.0;
  if (k.mesh.options.metricSize != 6) return metric[0];
  VertexSizeRecord r = RecordOf(metric);
  return VertexSizeRecord::GetThirdEigenvalue(&r);
}

// The iterations of the volume forms; `store` writes the accepted scalar hi on v and
// returns whether it did.
template <class Store>
int RunVolumeIterations(VertexSizeClamp& c, double e, const char* title, bool strictDecrease, Store&& store) {
  Kernel& k = c.kernel;
  MeshStore& m = k.mesh;
  if (m.metric == nullptr) return kFailed;
  SmoothingWork work(k);
  int code = work.Setup();
  if (code != 0) return code;
  std::uint8_t* marks = VolumeMarks(k);
  if (marks == nullptr) return kNoMemory;
  struct Release {
    std::uint8_t* p;
    ~Release() { Allocator::Free(p); }
  } release{marks};

  // Only sizes change while they are smoothed: a vertex's ball neighbours, read at its
  // first visit, serve its later ones (first from ballStart[v], -1 before the first visit,
  // ballCount[v] of them, -1 without a ball).
  const auto slots = static_cast<std::size_t>(m.vertexCount) + 1;
  std::vector<int> ballStart(slots, -1), ballCount(slots, 0), ballVertices;

  LogTextUIntText(k, 1, title, static_cast<unsigned int>(m.vertexCount), " vertices");
  const double g0 = m.options.volumeGradationLog;
  const int cap = IterationCap(e);
  double previousExcess = 0.0;
  int total = 0, iterations = 0;
  for (int it = 0, s = 2; it < kVolumeIterations; ++it, ++s) {
    double delta = Allowance(it);
    if (it > cap) {
      if (!(previousExcess > kLateAllowance)) break;
      delta = kLateAllowance;
    }
    IterationCounts counts;
    double excess = 0.0;
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (marks[v] == 0 || marks[v] < s) continue;
      if (KernelMesh::VertexKind(k, v) == kKindSurface || (VertexFlags(m, v) & kVertexExplicitSize)) continue;
      if (!IsLinked(k, v)) continue;
      ++counts.visited;
      const auto slot = static_cast<std::size_t>(v);
      if (ballStart[slot] < 0) {
        const int built = work.Ball(v);
        if (built < 0) return built;
        ballStart[slot] = static_cast<int>(ballVertices.size());
        ballCount[slot] = -1;
        if (built != 0) {
          const IntList* ball = work.lists.ballVertices;
          for (int i = 1; i <= ball->count; ++i) ballVertices.push_back(IntList::At(ball, i));
          ballCount[slot] = ball->count;
        }
      }
      if (ballCount[slot] < 0) continue;
      int n = 0;
      bool nextToExplicit = false;
      const int* ball = ballVertices.data() + ballStart[slot];
      for (int i = 0; i < ballCount[slot]; ++i) {
        const int w = ball[i];
        if (marks[w] == 0) continue;
        Neighbour& nb = work.buffer[n++];
        nb.w = w;
        nb.d2 = Distance2(k, v, w);
        nb.size = VolumeScalar(k, w);
        nb.explicitSize = (VertexFlags(m, w) & kVertexExplicitSize) != 0;
        nextToExplicit = nextToExplicit || nb.explicitSize;
      }
      const double hv = VolumeScalar(k, v);
      const double S2 = LargestSlope2(work.buffer, n, hv, false);
      if (nextToExplicit) excess = std::max(excess, std::sqrt(S2) - g0);
      if ((g0 + delta) * (g0 + delta) > S2) continue;
      ++counts.violating;
      ToDistances(work.buffer, n);
      double lo = 0.0, hi = 0.0;
      ScalarInterval(work.buffer, n, g0, std::sqrt(S2), &lo, &hi);
      const bool decreases = strictDecrease ? hi < hv : hi <= hv;
      if (!(lo <= hi) || !(nextToExplicit || decreases)) continue;
      if (!store(v, hi)) continue;
      ++counts.modified;
      marks[v] = static_cast<std::uint8_t>(s + 1);
      VertexFlags(m, v) &= static_cast<std::uint8_t>(~kVertexSizeLocked);
      for (int i = 0; i < n; ++i) {
        if (marks[work.buffer[i].w] != 0) marks[work.buffer[i].w] = static_cast<std::uint8_t>(s + 1);
      }
    }
    LogIteration(k, counts, it);
    total += counts.modified;
    iterations = it + 1;
    previousExcess = excess;
    if (counts.modified == 0) break;
  }
  LogTotal(k, total, iterations);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- surface entry points

void SurfaceSizeContext::SmoothSizes(bool allowIncrease) {
  const int code = kernel.mesh.options.metricSize == 1 ? SmoothIsotropicSizes(allowIncrease)
                                                       : SmoothAnisotropicSizes(allowIncrease);
  CheckLegacyError(kernel, code);
}

int SurfaceSizeContext::SmoothIsotropicSizes(bool allowIncrease) {
  Kernel& k = kernel;
  if (k.mesh.metric == nullptr) return kFailed;
  const double g0 = k.mesh.options.surfaceGradationLog;
  return RunSurfaceIterations(*this, "  Smoothing isotropic sizes on ",
                              [&](SmoothingWork& work, int v, int n, double delta, IterationCounts& counts) {
    Neighbour* nb = work.buffer;
    const double hv = VertexIsoSize(k.mesh, v);
    for (int i = 0; i < n; ++i) nb[i].size = VertexIsoSize(k.mesh, nb[i].w);
    const double S2 = LargestSlope2(nb, n, hv, false);
    if ((g0 + delta) * (g0 + delta) > S2) return 0;
    ++counts.violating;
    ToDistances(nb, n);
    double lo = 0.0, hi = 0.0;
    ScalarInterval(nb, n, g0, std::sqrt(S2), &lo, &hi);
    if (!(lo <= hi) || !(allowIncrease || hi <= hv)) return 0;
    return KernelMesh::SetVertexMetric(k, v, &hi) == 0 ? 1 : 0;
  });
}

int SurfaceSizeContext::SmoothAnisotropicSizes(bool allowIncrease) {
  Kernel& k = kernel;
  if (k.mesh.metric == nullptr) return kFailed;
  const double g0 = k.mesh.options.surfaceGradationLog;
  return RunSurfaceIterations(*this, "  Smoothing anisotropic sizes on ",
                              [&](SmoothingWork& work, int v, int n, double delta, IterationCounts& counts) {
    Neighbour* nb = work.buffer;
    const double* xv = VertexPoint(k.mesh, v);
    double* metric = nullptr;
    if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) return 0;
    VertexSizeRecord rv = RecordOf(metric);
    const double sv = UpperPair(&rv);
    for (int i = 0; i < n; ++i) {
      double* mw = nullptr;
      if (KernelMesh::GetVertexMetric(k, nb[i].w, &mw) != 0 || mw == nullptr) return kFailed;
      nb[i].record = RecordOf(mw);
      nb[i].size = UpperPair(&nb[i].record);
    }
    const double S2 = LargestSlope2(nb, n, sv, true);
    if ((g0 + delta) * (g0 + delta) > S2) return 0;
    ++counts.violating;
    ToDistances(nb, n);
    const double S = std::sqrt(S2);
    double g = g0;
    VertexSizeRecord upper, lower;
    double upperS = 0.0, lowerS = 0.0;
    for (int trial = 0; trial < kMaxTrials; ++trial) {
      upperS = std::numeric_limits<double>::infinity();
      lowerS = -std::numeric_limits<double>::infinity();
      for (int i = 0; i < n; ++i) {
        const double* xw = VertexPoint(k.mesh, nb[i].w);
        double dir[3] = {0.0, 0.0, 0.0};
        if (nb[i].d2 > 0.0) {
          for (int a = 0; a < 3; ++a) dir[a] = (xv[a] - xw[a]) / nb[i].d2;
        }
        VertexSizeRecord up, down;
        VertexSizeRecord::Clear(&up);
        VertexSizeRecord::Clear(&down);
        VertexSizeRecord::PropagateTowardIsotropic(&nb[i].record, dir, g, nb[i].d2, &up);
        VertexSizeRecord::PropagateTowardIsotropic(&nb[i].record, dir, g, -nb[i].d2, &down);
        const double su = UpperPair(&up), sd = UpperPair(&down);
        if (su < upperS) upperS = su, upper = up;
        if (sd > lowerS) lowerS = sd, lower = down;
        if (lowerS > upperS) break;
      }
      g += ((S - kSlopeMargin) - g) * 0.7;
      if (!(upperS < lowerS && g < S - kSlopeMargin)) break;
    }
    if (n == 0 || !(lowerS <= upperS) || !(allowIncrease || upperS <= sv)) return 0;
    double tensor[6];
    VertexSizeRecord::GetMetric(&upper, tensor);
    return KernelMesh::SetVertexMetric(k, v, tensor) == 0 ? 1 : 0;
  });
}

// ---------------------------------------------------------------- volume entry points

void SizeField::SmoothSizes(VertexSizeClamp& c, double e) {
  const int code = c.kernel.mesh.options.metricSize == 1 ? SmoothIsotropicSizes(c, e) : SmoothAnisotropicSizes(c, e);
  CheckLegacyError(c.kernel, code);
}

int SizeField::SmoothIsotropicSizes(VertexSizeClamp& c, double e) {
  Kernel& k = c.kernel;
  return RunVolumeIterations(c, e, "Smoothing sizes on ", false, [&](int v, double hi) {
    VertexIsoSize(k.mesh, v) = hi;
    return true;
  });
}

int SizeField::SmoothAnisotropicSizes(VertexSizeClamp& c, double e) {
  Kernel& k = c.kernel;
  if (!k.params.IsVersionAtLeast(6)) return 0;  // "No default for version" when unset
  return RunVolumeIterations(c, e, "Smoothing anisotropic sizes on ", true, [&](int v, double hi) {
    double* metric = nullptr;
    if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) return false;
    VertexSizeRecord own = RecordOf(metric);
    VertexSizeRecord cap, capped;
    VertexSizeRecord::Clear(&cap);
    VertexSizeRecord::Clear(&capped);
    VertexSizeRecord::SetIsotropicEigenSystem(&cap, hi);
    VertexSizeRecord::IntersectAlongAxes(&cap, &own, &capped);
    double tensor[6];
    VertexSizeRecord::GetMetric(&capped, tensor);
    return KernelMesh::SetVertexMetric(k, v, tensor) == 0;
  });
}

}  // namespace kyt::kernel
