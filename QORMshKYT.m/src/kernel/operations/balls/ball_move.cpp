// The line-search move of a ball's centre and the wrappers that choose its target.
#include <algorithm>
#include <utility>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/element_quality_functions.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_support.hpp"

namespace kyt::kernel {

using balls::ComplexOf;

namespace {

// The bars a trial position must clear.
struct MoveReference {
  double floor = 0.0;
  double threshold = -2.0;  // quality bar, read only with a positive quality factor
  bool lengths = false;
  double lower = 0.0, upper = 0.0, lengthViolation = 0.0;
  bool anyComplex = true;  // false: no ball tetrahedron has a complex to ask
  // The default measures are installed and no tetrahedron has a complex: volume and
  // quality are measured together.
  bool together = false;
};

// Gives the list room for n values and makes n its count. False when it cannot.
bool SizeList(DoubleList* list, int n) {
  if (list == nullptr) return false;
  if (list->capacity < n && DoubleList::SetCapacity(list, n) < n) return false;
  list->count = n;
  return true;
}

// A quality at or above this is never judged (the bar applies below it).
constexpr double kQualityCeiling = 2.0;

// Whether a new quality fails the bar.
bool FailsBar(double q, const MoveReference& ref) { return q < kQualityCeiling && q <= ref.threshold; }

// The quality of ball tetrahedron t of the given new volume: its complex's when it has one.
inline double NewQuality(Kernel& k, int t, double volume, const MoveReference& ref) {
  if (ref.anyComplex) {
    const int cx = ComplexOf(k, t);
    if (cx != 0) return KernelMesh::EvaluateComplexQuality(k, cx);
  }
  const int* tv = TetraVertices(k.mesh, t);
  return k.measures.tetraQuality(k, tv[0], tv[1], tv[2], tv[3], volume);
}

// The volumes of all the ball tetrahedra, then their qualities; the failure list (with
// `record`) names the first tetrahedron below the volume floor, or else the first at most
// the quality bar. 1 when both pass, 0 when not, -5 when the list cannot grow.
int JudgeVolumesThenQualities(Kernel& k, KernelWorkLists& b, const BallOperatorCriteria& c, const MoveReference& ref,
                              bool record) {
  const IntList* tetras = b.ballTetras;
  for (int i = 1; i <= tetras->count; ++i) {
    const int t = IntList::At(tetras, i);
    const double volume = KernelMesh::TetraMeasure(k, t);
    if (volume < ref.floor) {
      if (record && IntList::Append(b.failedTetras, t) == 0) return kNoMemory;
      return 0;
    }
    b.newVolumes->data[i - 1] = volume;
  }
  if (c.qualityFactor > 0.0) {
    for (int i = 1; i <= tetras->count; ++i) {
      const int t = IntList::At(tetras, i);
      const double q = NewQuality(k, t, b.newVolumes->data[i - 1], ref);
      if (FailsBar(q, ref)) {
        if (record && IntList::Append(b.failedTetras, t) == 0) return kNoMemory;
        return 0;
      }
      b.newQualities->data[i - 1] = q;
    }
  }
  return 1;
}

// The installed volume of t, with its quality in `quality`, when `together` holds.
inline double TogetherMeasures(Kernel& k, int t, double* quality) {
  const int* tv = TetraVertices(k.mesh, t);
  return KernelMesh::TetraVolumeAndQualityIsotropic(k, tv[0], tv[1], tv[2], tv[3], quality);
}

// Judges ball tetrahedron i (1-based) whole: 1 when it clears both bars (its new volume
// and quality then in the bundle's lists), 0 when not.
[[gnu::always_inline]] inline int JudgeTetra(Kernel& k, KernelWorkLists& b, const MoveReference& ref, int i) {
  const int t = b.ballTetras->data[i - 1];
  double q = 0.0;
  const double volume = ref.together ? TogetherMeasures(k, t, &q) : KernelMesh::TetraMeasure(k, t);
  if (volume < ref.floor) return 0;
  b.newVolumes->data[i - 1] = volume;
  if (!ref.together) q = NewQuality(k, t, volume, ref);
  if (FailsBar(q, ref)) return 0;
  b.newQualities->data[i - 1] = q;
  return 1;
}

// The same verdict without a failure list, each tetrahedron judged whole before the next,
// so that a failing trial stops at its first bad tetrahedron. Tetrahedron `first` (1-based,
// 0 for none: the one that failed the previous trial, most often failing this one too) is
// judged before the others; without a failure list the verdict does not depend on the
// order. `*failed` receives the tetrahedron that failed.
int JudgeEachTetra(Kernel& k, KernelWorkLists& b, const MoveReference& ref, int first, int* failed) {
  if (first != 0 && JudgeTetra(k, b, ref, first) == 0) return 0;
  const int n = b.ballTetras->count;
  for (int i = 1; i <= n; ++i) {
    if (i == first) continue;
    if (JudgeTetra(k, b, ref, i) == 0) {
      *failed = i;
      return 0;
    }
  }
  return 1;
}

// Evaluates the ball with the centre where it now stands. 1 when every bar is cleared
// (new volumes and qualities then in the bundle's lists), 0 when not, -5 when the
// failure list cannot grow. `*failed` (read and written without a failure list) is the
// tetrahedron that failed the last trial, 0 for none.
int TryPosition(Kernel& k, KernelWorkLists& b, const BallOperatorCriteria& c, const MoveReference& ref,
                bool record, int* failed) {
  const int judged = !record && c.qualityFactor > 0.0 ? JudgeEachTetra(k, b, ref, *failed, failed)
                                                      : JudgeVolumesThenQualities(k, b, c, ref, record);
  if (judged != 1) return judged;
  if (ref.lengths) {
    const double* x = VertexPoint(k.mesh, b.vertex);
    if (balls::EdgeLengthViolation(k, x, b.ballVertices, ref.lower, ref.upper) > ref.lengthViolation) return 0;
  }
  return 1;
}

// The accepted position's measures go into the caches of the ball. Without `anyComplex`
// every ball tetrahedron stands for itself.
void StoreMeasures(Kernel& k, KernelWorkLists& b, const BallOperatorCriteria& c, bool anyComplex) {
  MeshStore& m = k.mesh;
  for (int i = 1; i <= b.ballTetras->count; ++i) {
    const int t = IntList::At(b.ballTetras, i);
    KernelMesh::InvalidateTetra(k, t);
    if (m.tetraVolumes != nullptr) TetraVolume(m, t) = b.newVolumes->data[i - 1];
    if (m.tetraQualities != nullptr) {
      const int rep = anyComplex ? KernelMesh::GetComplexFirstTetra(k, t) : t;
      if (rep != 0) TetraQuality(m, rep) = c.qualityFactor > 0.0 ? b.newQualities->data[i - 1] : kQualityNotComputed;
    }
  }
}

// The bundle's labels on what the move touched (`anyComplex` as for StoreMeasures).
void WriteLabels(Kernel& k, const KernelWorkLists& b, bool anyComplex) {
  MeshStore& m = k.mesh;
  if (b.tetraLabel != 0 && m.tetraByteMarks != nullptr) {
    for (int i = 1; i <= b.ballTetras->count; ++i) {
      const int t = IntList::At(b.ballTetras, i);
      const int rep = anyComplex ? KernelMesh::GetComplexFirstTetra(k, t) : t;
      if (rep != 0) TetraByteMark(m, rep) = static_cast<std::uint8_t>(b.tetraLabel);
    }
  }
  if ((b.triangleLabel == 0 && b.edgeLabel == 0) || !KernelMesh::HasVertexEdgeLists(k)) return;
  const int v = b.vertex;
  for (int entry = m.vertexEdges.heads[v]; entry != 0; entry = m.vertexEdges.next[entry - 1]) {
    const int e = m.vertexEdges.values[entry - 1];
    if (b.edgeLabel != 0 && m.edgeByteMarks != nullptr) EdgeByteMark(m, e) = static_cast<std::uint8_t>(b.edgeLabel);
    if (b.triangleLabel == 0 || m.triangleByteMarks == nullptr || !KernelMesh::HasEdgeTriangleLists(k)) continue;
    for (int te = m.edgeTriangles.heads[e]; te != 0; te = m.edgeTriangles.next[te - 1]) {
      const int rep = KernelMesh::GetSurfaceComplexFirstTriangle(k, m.edgeTriangles.values[te - 1]);
      if (rep != 0) TriangleByteMark(m, rep) = static_cast<std::uint8_t>(b.triangleLabel);
    }
  }
}

}  // namespace

int KernelMesh::MoveBall(KernelWorkLists& b, const double* target, const BallOperatorCriteria* criteria,
                              int maxSteps, double tMin, double tFirst, int* moved) {
  if (moved != nullptr) *moved = 0;
  if (target == nullptr || criteria == nullptr || moved == nullptr || b.kernel == nullptr) return kFailed;
  if (b.ballTetras == nullptr || b.ballVertices == nullptr || b.failedTetras == nullptr) return kFailed;
  Kernel& k = *b.kernel;
  MeshStore& m = k.mesh;
  if (k.measures.volume == nullptr) return kFailed;
  ++m.counters.ballMoveTried;
  const bool record = (b.flags & kBallRecordFailures) != 0;
  if (record) IntList::Clear(b.failedTetras);
  // The target may be a vertex's own coordinates (even the centre's): keep a copy.
  const double goal[3] = {target[0], target[1], target[2]};
  const BallOperatorCriteria& c = *criteria;
  const std::uint32_t opt = c.options;

  // 2. Refusals.
  if (!(b.flags & kBallIsComplete)) return 0;
  const int v = b.vertex;
  const int kind = KernelMesh::VertexKind(k, v);
  if (kind == kKindBoxCorner || kind == kKindArmorOutside) return 0;
  if ((opt & kBallRefuseSurfaceCentre) && kind == kKindSurface) return 0;
  if ((opt & kBallRefuseFrozenCentre) && IsFrozenVertex(k.mesh, v)) return 0;
  if ((opt & kBallRefuseWorkSetCentre) && KernelMesh::FindInExclusionTable(k, v) != 0) return 0;
  IntList* tetras = b.ballTetras;
  const int n = tetras->count;
  if (n == 0) return 0;

  // 3. The edge-length window and how badly the centre's edges miss it now.
  double* x = VertexPoint(m, v);
  const double x0[3] = {x[0], x[1], x[2]};
  MoveReference ref;
  ref.lengths = (opt & (kBallUpperEdgeLength | kBallLowerEdgeLength)) != 0;
  if (ref.lengths) {
    balls::EdgeLengthWindow(k, opt & kBallUpperEdgeLength, opt & kBallLowerEdgeLength, &ref.lower, &ref.upper);
    ref.lengthViolation = balls::EdgeLengthViolation(k, x0, b.ballVertices, ref.lower, ref.upper);
  }

  // 4-9. The ball as it stands: the worst tetrahedra go first so that a failing trial
  // usually fails at once.
  for (int i = 1; i <= n; ++i) {
    if (IsLockedTetra(k.mesh, IntList::At(tetras, i))) return 0;
  }
  double vmin = 1e300;
  int at = 0;
  for (int i = 1; i <= n; ++i) {
    const double volume = KernelMesh::CachedTetraMeasure(k, IntList::At(tetras, i));
    if (volume < vmin) vmin = volume, at = i;
  }
  if (at > 1) std::swap(tetras->data[0], tetras->data[at - 1]);
  if (c.volumeSkipBound > 0.0 && vmin > c.volumeSkipBound) return 0;
  ref.floor = c.relativeVolume > 0.0 ? std::max(c.relativeVolume * vmin, c.minVolume) : std::min(vmin, c.minVolume);
  const bool anyComplex = KernelMesh::HasComplexes(k) && std::any_of(tetras->data, tetras->data + n, [&](int t) {
                            return KernelMesh::GetTetraComplex(k, t) != 0;
                          });
  if (!(c.qualityFactor > 0.0) && anyComplex) return 0;
  ref.anyComplex = anyComplex;
  ref.together = !anyComplex && k.measures.volume == KernelMesh::TetraVolume &&
                 k.measures.tetraQuality == KernelMesh::TetraQualityIsotropic;
  if (c.qualityFactor > 0.0 || c.qualitySkipBound != 0.0) {
    if (k.measures.tetraQuality == nullptr) return kFailed;
    double qmin = 2.0;
    int worst = 0;
    for (int i = 1; i <= n; ++i) {
      const int t = IntList::At(tetras, i);
      const double q = anyComplex ? balls::BallTetraQuality(k, t) : KernelMesh::CachedTetraQualityFromVertices(k, t);
      if (q < qmin) qmin = q, worst = i;
    }
    if (worst > 2) std::swap(tetras->data[1], tetras->data[worst - 1]);
    if (c.qualitySkipBound > 0.0 && qmin >= c.qualitySkipBound) return 0;
    if (c.qualityFactor > 0.0) ref.threshold = c.qualityFactor * qmin;
  }

  // 10. Room for the trial measures.
  if (!SizeList(b.newVolumes, n) || !SizeList(b.newQualities, n)) return kNoMemory;

  // 11. Search settings.
  if (maxSteps == 0) {
    tMin = tFirst = 1.0;
  } else {
    if (!(tMin > 0.0)) tMin = 1.0;
    if (!(tFirst > 0.0)) tFirst = 1.0;
    tMin = std::max(1e-6, std::min(1.0, tMin));
    tFirst = std::max(tMin, std::max(1e-6, std::min(1.0, tFirst)));
  }

  // 12. Line search between the last accepted (lo) and the last failed (hi) fraction;
  // hi = 2 means nothing has failed yet, lo = 0 that nothing was accepted.
  double lo = 0.0, hi = 2.0;
  double xa[3] = {x0[0], x0[1], x0[2]};
  int failed = 0;
  for (int steps = 0;;) {
    const double t = hi == 2.0 ? tFirst : (lo == 0.0 ? tMin : (lo + hi) / 2.0);
    for (int i = 0; i < 3; ++i) x[i] = t * goal[i] + (1.0 - t) * x0[i];
    if (record) IntList::Clear(b.failedTetras);
    const int tried = TryPosition(k, b, c, ref, record, &failed);
    if (tried < 0) return tried;
    if (tried == 1) {
      ++*moved;
      ++m.counters.ballMoveDone;
      std::copy_n(x, 3, xa);
      StoreMeasures(k, b, c, anyComplex);
      lo = t;
      if (t >= tFirst) break;
    } else {
      if (t <= tMin) break;
      hi = std::min(hi, t);
    }
    if (++steps > maxSteps) break;
  }

  // 13. Settle on the last accepted position; a move that ends where it began restores
  // the start bit for bit.
  std::copy_n(xa, 3, x);
  if (SquaredDistance3(x0, xa) <= 0.0) {
    std::copy_n(x0, 3, x);
    *moved = 0;
  }
  if (*moved == 0) return 0;

  // 14-15. Labels and the untouched mark.
  WriteLabels(k, b, anyComplex);
  balls::ClearUntouched(k, v);
  for (int i = 1; i <= b.ballVertices->count; ++i) balls::ClearUntouched(k, IntList::At(b.ballVertices, i));
  return 0;
}

int KernelMesh::MoveBallLineSearch(KernelWorkLists& bundle, const double* target, double tMin,
                                        const BallOperatorCriteria* criteria, int* moved) {
  return MoveBall(bundle, target, criteria, 12, tMin, 1.0, moved);
}

int KernelMesh::MoveBallUnit(KernelWorkLists& bundle, const double* target, const BallOperatorCriteria* criteria,
                                  int* moved) {
  return MoveBall(bundle, target, criteria, 0, 1.0, 1.0, moved);
}

int KernelMesh::MoveBallTowardBallVertex(KernelWorkLists& b, const BallOperatorCriteria* criteria, int* moved) {
  if (moved != nullptr) *moved = 0;
  if (criteria == nullptr || moved == nullptr || b.kernel == nullptr || b.ballTetras == nullptr) return kFailed;
  if (b.ballTetras->count == 0) return 0;
  Kernel& k = *b.kernel;
  const int v = b.vertex;
  const double* x = VertexPoint(k.mesh, v);
  int nearest = 0;
  double best = 0.0;
  for (int i = 1; i <= b.ballTetras->count; ++i) {
    const int* tv = TetraVertices(k.mesh, IntList::At(b.ballTetras, i));
    for (int j = 0; j < 4; ++j) {
      if (tv[j] == v) continue;
      const double d = SquaredDistance3(x, VertexPoint(k.mesh, tv[j]));
      if (nearest == 0 || d < best) nearest = tv[j], best = d;
    }
  }
  if (nearest == 0) return 0;
  const double* at = VertexPoint(k.mesh, nearest);
  const double goal[3] = {at[0], at[1], at[2]};
  return MoveBall(b, goal, criteria, 12, 0.0, 1.0, moved);
}

int KernelMesh::MoveBallTowardRandomVertex(KernelWorkLists& b, double tMin, double tFirst,
                                                const BallOperatorCriteria* criteria, int* moved) {
  if (moved != nullptr) *moved = 0;
  if (criteria == nullptr || moved == nullptr || b.kernel == nullptr || b.ballTetras == nullptr) return kFailed;
  const int n = b.ballTetras->count;
  if (n == 0) return 0;
  Kernel& k = *b.kernel;
  const int i = KernelMesh::RandomIndex(k, n);
  const int local = KernelMesh::RandomIndex(k, 4);
  const double* p = VertexPoint(k.mesh, TetraVertices(k.mesh, b.ballTetras->data[i])[local]);
  const double goal[3] = {p[0], p[1], p[2]};
  return MoveBall(b, goal, criteria, 12, tMin, tFirst, moved);
}

int KernelMesh::MoveBallVariant(KernelWorkLists& b, double tMin, double tFirst, int maxTries,
                                     const BallOperatorCriteria* criteria, int* moved) {
  if (moved != nullptr) *moved = 0;
  if (criteria == nullptr || moved == nullptr || b.kernel == nullptr || b.ballVertices == nullptr) return kFailed;
  const int n = b.ballVertices->count;
  if (n == 0) return 0;
  Kernel& k = *b.kernel;
  const int s = KernelMesh::RandomIndex(k, n);
  const int tries = maxTries <= 0 || maxTries >= n ? n : maxTries;
  for (int j = 1; j <= tries; ++j) {
    const double* p = VertexPoint(k.mesh, b.ballVertices->data[(s + 1 + j) % n]);
    const double goal[3] = {p[0], p[1], p[2]};
    int done = 0;
    const int rc = MoveBall(b, goal, criteria, 12, tMin, tFirst, &done);
    if (rc != 0) return rc;
    if (done != 0) {
      *moved = 1;
      return 0;
    }
  }
  return 0;
}

}  // namespace kyt::kernel
