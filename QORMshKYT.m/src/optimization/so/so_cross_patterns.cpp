// The cross patterns and the cross surface-volume passes of the surface-volume
// optimization.
#include "optimization/so/so_cross_patterns.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "optimization/so/so_log.hpp"
#include "optimization/so/so_pass_support.hpp"

namespace kyt::kernel {

namespace {

// Two triangles of a cross lie in one plane: their normals are within this angle of
// parallel or antiparallel (degrees).
constexpr double kCrossPlaneAngle = 0.5;
// A cross loses its centre when the collapsed edge's squared metric length is at most
// this (the edge is at most sqrt 0.5 of its size).
constexpr double kCrossRatio = 0.5;
// The shape floor of the triangles a cross collapse creates, as a fraction of the first
// "srf" bound.
constexpr double kCrossShapeFactor = 0.1;
// Triangles up to this ratio of shortest to longest side are tried by the pattern swap.
constexpr double kSwapSideRatio = 0.95;
constexpr double kImprovement = 1.01;
constexpr double kSwapFlatAngle = 1.0;
// The walk across the surface covers this fraction of the triangle's longest side.
constexpr double kWalkFraction = 0.1;
// The shape floor of the triangles the cross surface-volume collapses create, as a factor
// of the first "srf" bound.
constexpr double kCrossVolumeShapeFactor = 1.01;
constexpr int kCrossTableBuckets = 10;

struct TableDeleter {
  void operator()(KeyTable1* t) const { KeyTable1::Free(t); }
};

// The unit normals of the two triangles are within kCrossPlaneAngle of parallel or
// antiparallel.
bool Coplanar(const MeshStore& m, int t1, int t2) {
  double n1[3], n2[3];
  const int* a = TriangleVertices(m, t1);
  const int* b = TriangleVertices(m, t2);
  TriangleUnitNormal(VertexPoint(m, a[0]), VertexPoint(m, a[1]), VertexPoint(m, a[2]), n1);
  TriangleUnitNormal(VertexPoint(m, b[0]), VertexPoint(m, b[1]), VertexPoint(m, b[2]), n2);
  const double cosine = std::max(-1.0, std::min(1.0, Dot3(n1, n2)));
  const double angle = std::acos(cosine) * kDegreesPerRadian;
  return angle < kCrossPlaneAngle || angle >= 180.0 - kCrossPlaneAngle;
}

// The squared metric length of (a, b): isotropic, L^2 / h^2 with h the harmonic mean of
// the end sizes (their mean when one is not positive); anisotropic, e^T M e with the mean
// metric. False, and the edge is left alone, when h is not positive or either metric has
// a non-positive trace.
bool CrossEdgeRatio(Kernel& k, int a, int b, double* ratio) {
  double* sa = nullptr;
  double* sb = nullptr;
  if (KernelMesh::GetVertexMetric(k, a, &sa) != 0 || KernelMesh::GetVertexMetric(k, b, &sb) != 0) return false;
  if (sa == nullptr || sb == nullptr) return false;
  const MeshStore& m = k.mesh;
  double e[3];
  Sub3(VertexPoint(m, b), VertexPoint(m, a), e);
  if (so_is_anisotropic(k)) {
    if (sa[0] + sa[2] + sa[5] <= 0.0 || sb[0] + sb[2] + sb[5] <= 0.0) return false;
    return so_anisotropic_ratio(sa, sb, e, ratio);
  }
  const double h = sa[0] > 0.0 && sb[0] > 0.0 ? 2.0 / (1.0 / sa[0] + 1.0 / sb[0]) : (sa[0] + sb[0]) * 0.5;
  if (h <= 0.0) return false;
  *ratio = so_isotropic_ratio(SquaredNorm3(e), h);
  return true;
}

// The vertices the two triangles share, in t1's order; their count.
int SharedVertices(const MeshStore& m, int t1, int t2, int* shared) {
  const int* a = TriangleVertices(m, t1);
  const int* b = TriangleVertices(m, t2);
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (a[i] == b[j] && n < 3) shared[n++] = a[i];
    }
  }
  return n;
}

// Collapses (a, b) from a, then from b, with the locks of the cross removal.
int CollapseCrossEdge(so_context& c, int a, int b, int* done) {
  *done = 0;
  const double b1 = c.statistics.srf.bounds[kSoSliver];
  for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
    so_reset_operator(c);
    LocalRemesher& r = *c.remesher;
    r.respectTopoEdges = 1;
    r.foldLocksEdges = 1;
    r.surfaceMode = 1;
    r.checkMetricLength = 1;
    r.minSurfaceQuality = b1 * kCrossShapeFactor;
    KYT_CHECK(so_collapse_pair(c, from, to, done));
    if (*done) return 0;
  }
  return 0;
}

// The four triangles of v's edges into `set`; `cross` when v is a flat cross (no edge
// folds and the edges give four distinct triangles). 0 or -5.
int GatherCross(Kernel& k, int v, KeyTable1* set, bool* cross) {
  const MeshStore& m = k.mesh;
  *cross = false;
  KeyTable1::Clear(set);
  bool crowded = false;
  for (int i = 1; i <= 4; ++i) {
    const int e = KernelMesh::GetVertexEdge(k, v, i);
    const int n = KernelMesh::CountEdgeTriangles(k, e);
    if (n > 2) crowded = true;
    if (n != 2 || crowded) continue;
    const int t1 = KernelMesh::GetEdgeTriangle(k, e, 1);
    const int t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
    if (!Coplanar(m, t1, t2)) return 0;
    if (KeyTable1::FindOrInsert(set, &t1) == 0 || KeyTable1::FindOrInsert(set, &t2) == 0) return kNoMemory;
  }
  *cross = set->count == 4;
  return 0;
}

}  // namespace

int so_remove_cross_patterns(so_context& c) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  Log(k, 1, "SO - Removing cross patterns");
  const int vertices = m.vertexCount;
  std::vector<bool> valence4(static_cast<std::size_t>(vertices) + 1, false);
  for (int v = 1; v <= vertices; ++v) valence4[v] = IsLiveVertex(m, v) && KernelMesh::CountVertexEdges(k, v) == 4;
  std::unique_ptr<KeyTable1, TableDeleter> set(KeyTable1::Create(kCrossTableBuckets, 4));
  if (set == nullptr) return kNoMemory;
  int removed = 0;
  for (int v = 1; v <= vertices; ++v) {
    if (!valence4[v] || !IsLiveVertex(m, v) || KernelMesh::CountVertexEdges(k, v) != 4) continue;
    bool cross = false;
    KYT_CHECK(GatherCross(k, v, set.get(), &cross));
    if (!cross) continue;
    const int first = set->keys[1];
    for (int i = 2; i <= 4; ++i) {
      int shared[3];
      if (SharedVertices(m, first, set->keys[i], shared) != 2) continue;
      double ratio = 0.0;
      if (!CrossEdgeRatio(k, shared[0], shared[1], &ratio) || ratio > kCrossRatio) continue;
      int done = 0;
      KYT_CHECK(CollapseCrossEdge(c, shared[0], shared[1], &done));
      if (done) {
        ++removed;
        break;
      }
    }
  }
  so_log_counter(k, 1, "Edges_removed : ", removed);
  return 0;
}

int so_swap_cross_patterns(so_context& c) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  Log(k, 1, "SO - Swapping cross patterns");
  int swaps = 0, failures = 0;
  const int triangles = m.triangleCount;
  for (int t = 1; t <= triangles; ++t) {
    if (IsTriangleDeleted(m, t) || m.triangleByteMarks == nullptr || TriangleByteMark(m, t) < c.mark) continue;
    const int tv[3] = {TriangleVertices(m, t)[0], TriangleVertices(m, t)[1], TriangleVertices(m, t)[2]};
    double shortest = 0.0, longest = 0.0;
    TriangleEdgeLengthRange(VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2]), &shortest,
                            &longest);
    const double ratio = longest == 0.0 ? 0.0 : shortest / longest;
    if (ratio > kSwapSideRatio) continue;
    int sides[3][3];
    so_triangle_sides(tv, sides);
    for (const int* side : sides) {
      int tetra = 0, edge = 0;
      KYT_CHECK(so_edge_tetra(k, side[0], side[1], &tetra, &edge));
      int done = 0;
      if (tetra != 0) {
        so_reset_for_call(c, kImprovement, 1, kSwapFlatAngle);
        LocalRemesher& r = *c.remesher;
        if (c.minEdgeLength != 0.0) r.minSquaredLength = c.minEdgeLength2;
        r.respectTopoEdges = 1;
        r.foldLocksEdges = 1;
        r.surfaceMode = 1;
        KYT_CHECK(r.Swap(tetra, std::abs(edge), &done));
      }
      if (done) {
        ++swaps;
        break;
      }
      ++failures;
    }
  }
  so_log_pass_flags(k, "Edges_swapped", swaps, failures, 1, 0);
  return 0;
}

namespace {

// Where the walk across one side of a region triangle ended.
struct CrossHit {
  int tetra = 0;    // T, the tetrahedron on the triangle's side
  int apex = 0;     // T's vertex opposite the triangle
  int stopTetra = 0;  // where the walk met a surface triangle (0: no hit)
  int stopFace = 0;
};

// The walk of the cross surface-volume passes from the side (s0, s1, s2) of a region
// triangle (the side its normal points to). No hit when T is missing, lies in an infinite
// domain or a complex, or is no volume sliver.
int CrossWalk(so_context& c, const int* side, IntList* list, CrossHit* hit) {
  *hit = CrossHit{};
  Kernel& k = *c.kernel;
  const MeshStore& m = k.mesh;
  int t = 0;
  KYT_CHECK(KernelMesh::FindTetraWithTriangle(k, side[0], side[1], side[2], 0, &t));
  if (t == 0) return 0;
  if (TopoModel::IsTetraInInfiniteDomain(k, t)) return 0;
  if (KernelMesh::HasComplexes(k) && KernelMesh::GetTetraComplex(k, t) != 0) return 0;
  if (KernelMesh::CachedTetraQualityFromVertices(k, t) > c.statistics.vol.bounds[kSoSliver]) return 0;
  const int* tv = TetraVertices(m, t);
  int entry = 0;
  for (int i = 0; i < 4; ++i) {
    if (tv[i] != side[0] && tv[i] != side[1] && tv[i] != side[2]) entry = i + 1;
  }
  if (entry == 0) return 0;
  hit->tetra = t;
  hit->apex = tv[entry - 1];
  const double* a = VertexPoint(m, side[0]);
  const double* b = VertexPoint(m, side[1]);
  const double* d = VertexPoint(m, side[2]);
  double n[3];
  TriangleUnitNormal(a, b, d, n);
  double shortest = 0.0, longest = 0.0;
  TriangleEdgeLengthRange(a, b, d, &shortest, &longest);
  const double g[3] = {(a[0] + b[0] + d[0]) / 3.0, (a[1] + b[1] + d[1]) / 3.0, (a[2] + b[2] + d[2]) / 3.0};
  double at[3], dot = 0.0;
  return KernelMesh::WalkTowardPoint(k, t, entry, g, n, kWalkFraction * longest, 0, 0, &hit->stopTetra,
                                     &hit->stopFace, at, &dot, list);
}

// The two orientations of triangle tv: the side its normal points to, then the other.
void Orientations(const int* tv, int out[2][3]) {
  out[0][0] = tv[0];
  out[0][1] = tv[1];
  out[0][2] = tv[2];
  out[1][0] = tv[0];
  out[1][1] = tv[2];
  out[1][2] = tv[1];
}

void ConfigureCrossCollapse(so_context& c, int strict) {
  so_reset_for_call(c, 0.0, strict, 0.0);
  c.remesher->minSurfaceQuality = c.statistics.srf.bounds[kSoSliver] * kCrossVolumeShapeFactor;
}

// One orientation of the pinched pass: the triangle's sides collapsed, the first success
// ends it.
int Pinched(so_context& c, const int* tv, int* collapses, int* failures) {
  int sides[3][3];
  so_triangle_sides(tv, sides);
  for (const int* side : sides) {
    for (const auto& [from, to] : {std::pair{side[0], side[1]}, std::pair{side[1], side[0]}}) {
      ConfigureCrossCollapse(c, 0);
      int done = 0;
      KYT_CHECK(so_collapse_pair(c, from, to, &done));
      if (done) {
        ++*collapses;
        return 0;
      }
    }
    ++*failures;
  }
  return 0;
}

// The interior apex's ball collapsed; `removed` tells whether it went.
int RemoveApex(so_context& c, int d, bool* removed) {
  *removed = false;
  KernelWorkLists& ball = c.bundles[1];
  KernelWorkLists::Clear(ball);
  ball.vertex = d;
  ball.startTetra = 0;
  int built = 0;
  KYT_CHECK(KernelMesh::BuildBall(ball, nullptr, &built));
  if (!built || ball.ballVertices->count == 0) return 0;
  const BallOperatorCriteria criteria{.minVolume = kSoMinShellTolerance,
                                      .options = kBallRefuseSurfaceCentre | kBallRefuseFrozenCentre};
  int kept = 0;
  KYT_CHECK(KernelMesh::CollapseBallDefault(ball, &criteria, &kept));
  if (kept == 0) return 0;
  // The collapse leaves the centre without tetrahedra.
  KernelMesh::RetireVertex(*c.kernel, d);
  *removed = true;
  return 0;
}

// One orientation of the overlap pass.
int Overlap(so_context& c, const int* side, int* collapses, int* failures) {
  Kernel& k = *c.kernel;
  const MeshStore& m = k.mesh;
  CrossHit hit;
  for (;;) {
    KYT_CHECK(CrossWalk(c, side, c.lists[2], &hit));
    if (hit.stopTetra == 0) return 0;
    if (IsSurfaceVertex(m, hit.apex)) break;
    bool removed = false;
    KYT_CHECK(RemoveApex(c, hit.apex, &removed));
    if (!removed) return 0;
  }
  // The apex must be a corner of the surface triangle the walk met.
  const int* sv = TetraVertices(m, hit.stopTetra);
  bool onStop = false;
  for (int i = 0; i < 4; ++i) onStop = onStop || (i + 1 != hit.stopFace && sv[i] == hit.apex);
  if (!onStop) return 0;
  const int d = hit.apex;
  for (int i = 0; i < 3; ++i) {
    const int p = side[i];
    for (const auto& [from, to] : {std::pair{p, d}, std::pair{d, p}}) {
      ConfigureCrossCollapse(c, 1);
      int done = 0;
      KYT_CHECK(so_collapse_pair(c, from, to, &done));
      if (done) {
        ++*collapses;
        return 0;
      }
    }
    ++*failures;
  }
  return 0;
}

enum CrossPass { kCrossPinched, kCrossOverlap };

int CrossVolumePass(so_context& c, CrossPass pass, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  IntList* list = c.lists[pass == kCrossPinched ? 1 : 2];
  if (list == nullptr) return kFailed;
  Kernel& k = *c.kernel;
  const MeshStore& m = k.mesh;
  int collapses = 0, failures = 0;
  const int triangles = m.triangleCount;
  for (int t = 1; t <= triangles; ++t) {
    if (!so_in_swept_region(c, t)) continue;
    const int tv[3] = {TriangleVertices(m, t)[0], TriangleVertices(m, t)[1], TriangleVertices(m, t)[2]};
    int sides[2][3];
    Orientations(tv, sides);
    for (const int* side : sides) {
      // A collapse of the first orientation may have removed the triangle.
      if (IsTriangleDeleted(m, t)) break;
      const int before = collapses;
      if (pass == kCrossPinched) {
        CrossHit hit;
        KYT_CHECK(CrossWalk(c, side, list, &hit));
        if (hit.stopTetra != 0) KYT_CHECK(Pinched(c, tv, &collapses, &failures));
      } else {
        KYT_CHECK(Overlap(c, side, &collapses, &failures));
      }
      if (collapses != before) break;
    }
  }
  *count = collapses;
  so_log_pass(k, pass == kCrossPinched ? "enhance_quality_cross_pinched" : "enhance_quality_cross_overlap", collapses,
              failures);
  return 0;
}

}  // namespace

int so_enhance_quality_cross_pinched(so_context& c, int* count) { return CrossVolumePass(c, kCrossPinched, count); }
int so_enhance_quality_cross_overlap(so_context& c, int* count) { return CrossVolumePass(c, kCrossOverlap, count); }

}  // namespace kyt::kernel
