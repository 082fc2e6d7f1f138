// The density pass of the surface-volume optimization: batches of long-edge splits with
// surface swaps, then collapses of short edges.
#include "optimization/so/so_density.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "optimization/so/so_log.hpp"
#include "optimization/so/so_pass_support.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_volume_passes.hpp"

namespace kyt::kernel {

namespace {

// Ratio thresholds: an edge is long from 2.0 (metric length sqrt 2), short up to 0.25
// (half its size).
constexpr double kLongRatio = 2.0;
constexpr double kShortRatio = 0.25;
// The cap of a batch: edges below this fraction of the squared length at which the limit
// was passed wait for the next batch (half the length).
constexpr double kCapFraction = 0.25;
// Shape floors of the new triangles, as fractions of the first "srf" bound.
constexpr double kSplitShapeFactor = 0.1;
constexpr double kFeatureSplitShapeFactor = 0.001;
constexpr double kImprovement = 1.01;
// The flat angle of the density swaps (degrees).
constexpr double kSwapFlatAngle = 1.0;
// An upper size bound that is not positive bounds nothing.
constexpr double kNoUpperBound = 1e30;
// A batch of splits or collapses above this percentage of the marked triangles calls for
// the volume passes.
constexpr long long kVolumeRepairPercent = 5;

// The map of a batch, freed on every way out.
struct MapDeleter {
  void operator()(LegacyIntMap* map) const { LegacyIntMap::Free(map); }
};
using OwnedMap = std::unique_ptr<LegacyIntMap, MapDeleter>;

void EdgeMidpoint(const MeshStore& m, int a, int b, double* p) {
  const double* pa = VertexPoint(m, a);
  const double* pb = VertexPoint(m, b);
  for (int i = 0; i < 3; ++i) p[i] = (pa[i] + pb[i]) * 0.5;
}

// The registered edge is still the one whose midpoint the vertex sits on (an edge slot
// that a split freed may be taken again by another edge).
bool RegisteredEdgeExists(const Kernel& k, int e, int v) {
  const MeshStore& m = k.mesh;
  if (e < 1 || e > m.edgeCount || IsEdgeDeleted(m, e) || !IsLiveVertex(m, v)) return false;
  const int* ev = EdgeVertices(m, e);
  double p[3];
  EdgeMidpoint(m, ev[0], ev[1], p);
  const double* at = VertexPoint(m, v);
  return p[0] == at[0] && p[1] == at[1] && p[2] == at[2];
}

// The size bounds of the oldest versions: [max(volume, surface minimum), min(volume,
// surface maximum)], each bound applying only when positive.
void LegacySizeRange(const Kernel& k, double* lo, double* hi) {
  const KernelOptions& o = k.mesh.options;
  *lo = std::max(o.volumeMinSize, o.surfaceMinSize);
  *hi = std::min(o.volumeMaxSize, o.surfaceMaxSize);
}

// The isotropic size at the midpoint of an edge of length L.
double MidpointIsoSize(const Kernel& k, int version, double ha, double hb, double length, double g) {
  double h = (version < 6 ? std::min(ha, hb) : (ha + hb) * 0.5) + length * 0.5 * g;
  if (version < 2) {
    double lo = 0.0, hi = 0.0;
    LegacySizeRange(k, &lo, &hi);
    if (lo > 0.0 && h < lo) h = lo;
    if (hi > 0.0 && h > hi) h = hi;
    if (h < 0.0) h = 0.0;
  } else if (version < 6) {
    KernelMesh::ClampSizeToLimits(k, &h);
  }
  return h;
}

// The two larger sizes of the record at most `ratio` times the smallest.
void LimitAnisotropy(VertexSizeRecord* r, double ratio) {
  double e1[3], e2[3], e3[3], h1 = 0.0, h2 = 0.0, h3 = 0.0;
  VertexSizeRecord::GetEigenDecomposition(r, e1, e2, e3, &h1, &h2, &h3);
  const double cap = h1 * ratio;
  if (h2 <= cap && h3 <= cap) return;
  VertexSizeRecord::SetEigenSystem(r, e1, e2, e3, h1, std::min(h2, cap), std::min(h3, cap));
}

// The metric at the midpoint of an edge e of length L: the mean of the end metrics with
// every size grown by L g, bounded by the version's rule.
void MidpointMetric(const Kernel& k, double anisotropyLimit, int version, const double* ma, const double* mb, const double* e,
                    double length, double g, double* out) {
  double mean[6];
  MidPoint(ma, mb, mean);
  VertexSizeRecord source{}, grown{};
  VertexSizeRecord::SetMetric(&source, mean);
  VertexSizeRecord::GrowSizes(&source, e, g, length, &grown);
  if (version < 2) {
    double lo = 0.0, hi = 0.0;
    LegacySizeRange(k, &lo, &hi);
    ClampMetricEigenvalues(&grown, std::max(lo, 0.0), hi > 0.0 ? hi : kNoUpperBound);
    if (anisotropyLimit > 0.0) LimitAnisotropy(&grown, anisotropyLimit);
  } else if (version < 6) {
    KernelMesh::ClampMetricToLimits(k, &grown);
  }
  VertexSizeRecord::GetMetric(&grown, out);
}

// The two end sizes of edge (a, b): one double each, or six on an anisotropic kernel.
// Null when the kernel holds no sizes.
bool EndSizes(Kernel& k, int a, int b, const double** sa, const double** sb) {
  double* pa = nullptr;
  double* pb = nullptr;
  if (KernelMesh::GetVertexMetric(k, a, &pa) != 0 || KernelMesh::GetVertexMetric(k, b, &pb) != 0) return false;
  *sa = pa;
  *sb = pb;
  return pa != nullptr && pb != nullptr;
}

// The edge (a, b) meets a ridge or fold, or more than two triangles.
bool IsFeatureEdge(const Kernel& k, int e) {
  const int n = KernelMesh::CountEdgeTriangles(k, e);
  if (n > 2) return true;
  if (n != 2) return false;
  const int t1 = KernelMesh::GetEdgeTriangle(k, e, 1);
  const int t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
  return KernelMesh::TriangleFoldTest(k, TriangleVertices(k.mesh, t1), TriangleVertices(k.mesh, t2)) != 0;
}

bool VolumeRepairWanted(const so_context& c, int changes) {
  const int marked = c.statistics.markedTriangles;
  return marked != 0 && static_cast<long long>(changes) * 100 / marked > kVolumeRepairPercent;
}

// One batch of splits and swaps. `registered`: R; `total`: T; `remaining`: F.
int DensityBatch(so_context& c, int limit, OwnedMap& map, int* registered, int* total, int* remaining) {
  Kernel& k = *c.kernel;
  *registered = *total = *remaining = 0;
  KYT_CHECK(so_statistics(c));
  map.reset(LegacyIntMap::Create(k.mesh.edgeCount / 2 + 1));
  if (!map) return kNoMemory;
  KYT_CHECK(so_prepare_density_max_size(c, map.get(), limit));
  *registered = map->keyTable->count;

  int n = 0, swaps = 0;
  // Feature edges first, then the others: one strict round, then free rounds with
  // swaps until neither changes anything.
  for (const int feature : {1, 0}) {
    KYT_CHECK(so_density_max_size(c, 1, feature, map.get(), &n));
    *total += n;
    do {
      KYT_CHECK(so_density_max_size(c, 0, feature, map.get(), &n));
      KYT_CHECK(so_density_swap_srf(c, &swaps));
      *total += n + swaps;
    } while (n != 0 || swaps != 0);
  }

  // The registered vertices that no split took.
  MeshStore& m = k.mesh;
  int inserted = 0, removed = 0;
  const KeyTable1* keys = map->keyTable;
  for (int i = 1; i <= keys->count; ++i) {
    const int e = keys->keys[i];
    const int v = map->values[i];
    if (!IsLiveVertex(m, v)) continue;
    if (VertexTetra(m, v) > 0) {
      ++inserted;
      continue;
    }
    if (RegisteredEdgeExists(k, e, v)) ++*remaining;
    KernelMesh::RetireVertex(k, v);
    ++removed;
  }
  LogLine(k, 1, "  clean_density_max_size : ", inserted, " inserted, ", removed, " removed");
  return 0;
}

}  // namespace

int so_prepare_density_max_size(so_context& c, LegacyIntMap* map, int limit) {
  if (map == nullptr) return kFailed;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  const int version = k.params.GetVersion();
  KeyTable1::Clear(map->keyTable);
  c.densityLengths2.clear();
  c.densityEdges.clear();
  c.densityOrder.clear();
  if (m.edgeMarks == nullptr) return kFailed;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (!so_edge_in_swept_region(c, e)) continue;
    const int* ev = EdgeVertices(m, e);
    c.densityLengths2.push_back(SquaredDistance3(VertexPoint(m, ev[0]), VertexPoint(m, ev[1])));
    c.densityEdges.push_back(e);
    EdgeMark(m, e) = 0;
  }
  const int candidates = static_cast<int>(c.densityEdges.size());
  for (int i = 0; i < candidates; ++i) c.densityOrder.push_back(i);
  std::sort(c.densityOrder.begin(), c.densityOrder.end(),
            [&](int x, int y) { return c.densityLengths2[x] < c.densityLengths2[y]; });

  const bool aniso = so_is_anisotropic(k);
  const double g = c.gradationLog;
  bool capped = false;
  double cutoff = 0.0;
  int registered = 0;
  for (int i = candidates - 1; i >= 0; --i) {
    const int at = c.densityOrder[i];
    const double length2 = c.densityLengths2[at];
    if (capped && length2 < cutoff) break;
    const int e = c.densityEdges[at];
    const int a = EdgeVertices(m, e)[0];
    const int b = EdgeVertices(m, e)[1];
    const double* sa = nullptr;
    const double* sb = nullptr;
    if (!EndSizes(k, a, b, &sa, &sb)) continue;
    if (!aniso && (sa[0] == 0.0 || sb[0] == 0.0)) continue;
    const double length = std::sqrt(length2);
    double size[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double ratio = 0.0;
    if (aniso) {
      double d[3];
      Sub3(VertexPoint(m, b), VertexPoint(m, a), d);
      MidpointMetric(k, c.anisotropyLimit, version, sa, sb, d, length, g, size);
      ratio = std::max(MetricForm(d, size), 0.0);
    } else {
      size[0] = MidpointIsoSize(k, version, sa[0], sb[0], length, g);
      ratio = so_isotropic_ratio(length2, size[0]);
    }
    if (ratio < kLongRatio) continue;
    ++registered;
    EdgeMark(m, e) = c.edgeStamp;
    if (!capped && registered > limit) {
      capped = true;
      cutoff = length2 * kCapFraction;
    }
    double p[3];
    EdgeMidpoint(m, a, b, p);
    const int v = so_new_surface_vertex(k, p, size);
    if (v == 0) return kNoMemory;
    if (LegacyIntMap::Insert(map, e, v) == 0) return kNoMemory;
  }
  LogLine(k, 1, "  prepare_density_max_size : ", registered, "/", candidates, " (", limit, ")");
  return 0;
}

int so_density_max_size(so_context& c, int strict, int feature, LegacyIntMap* map, int* count) {
  if (map == nullptr || count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  LocalRemesher& r = *c.remesher;
  const double b1 = c.statistics.srf.bounds[kSoSliver];
  int successes = 0, failures = 0;
  const KeyTable1* keys = map->keyTable;
  for (int i = 1; i <= keys->count; ++i) {
    const int e = keys->keys[i];
    const int v = map->values[i];
    if (VertexTetra(m, v) > 0 || !RegisteredEdgeExists(k, e, v)) continue;
    if (feature && !IsFeatureEdge(k, e)) continue;
    const int pair[2] = {EdgeVertices(m, e)[0], EdgeVertices(m, e)[1]};
    int t = 0;
    KYT_CHECK(KernelMesh::FindTetraWithEdge(k, pair[0], pair[1], 0, &t));
    const int local = t != 0 ? TetEdgeOfVertexPair(TetraVertices(m, t), pair) : 0;
    if (local == 0) {
      ++failures;
      continue;
    }
    so_reset_for_call(c, 0.0, strict, 0.0);
    r.minSurfaceQuality = b1 * (feature ? kFeatureSplitShapeFactor : kSplitShapeFactor);
    r.foldLocksEdges = 1;
    int done = 0;
    KYT_CHECK(r.Insert(v, t, local, &done));
    if (done) {
      ++successes;
    } else {
      ++failures;
    }
  }
  *count = successes;
  so_log_pass_flags(k, "density_max_size", successes, failures, strict, feature);
  return 0;
}

int so_density_swap_srf(so_context& c, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  if (m.triangleByteMarks == nullptr) return kFailed;
  LocalRemesher& r = *c.remesher;
  const double b3 = c.statistics.srf.bounds[kSoIntermediate];
  int swaps = 0, failures = 0;
  // Triangles that the swaps create are left to the next round.
  const int triangles = m.triangleCount;
  for (int t = 1; t <= triangles; ++t) {
    if (IsTriangleDeleted(m, t) || TriangleByteMark(m, t) < c.mark) continue;
    const int* tv = TriangleVertices(m, t);
    if (KernelMesh::TriangleShape(k, tv[0], tv[1], tv[2]) > b3) continue;
    int sides[3][3];
    so_triangle_sides(tv, sides);
    for (const int* side : sides) {
      int tetra = 0, edge = 0;
      KYT_CHECK(so_edge_tetra(k, side[0], side[1], &tetra, &edge));
      int done = 0;
      if (tetra != 0) {
        so_reset_for_call(c, kImprovement, 1, kSwapFlatAngle);
        r.respectTopoEdges = 1;
        KYT_CHECK(r.Swap(tetra, std::abs(edge), &done));
      }
      if (done) {
        ++swaps;
        break;
      }
      ++failures;
    }
  }
  *count = swaps;
  so_log_pass(k, "density_swap_srf", swaps, failures);
  return 0;
}

int so_density_min_size(so_context& c, int strict, int keepAngle, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  if (m.edgeMarks == nullptr) return kFailed;
  LocalRemesher& r = *c.remesher;
  const bool aniso = so_is_anisotropic(k);
  const double b1 = c.statistics.srf.bounds[kSoSliver];
  int collapses = 0, failures = 0;
  const int edges = m.edgeCount;
  for (int e = 1; e <= edges; ++e) {
    if (!so_edge_in_swept_region(c, e)) continue;
    const int a = EdgeVertices(m, e)[0];
    const int b = EdgeVertices(m, e)[1];
    const double* sa = nullptr;
    const double* sb = nullptr;
    if (!EndSizes(k, a, b, &sa, &sb)) continue;
    double d[3];
    Sub3(VertexPoint(m, b), VertexPoint(m, a), d);
    double ratio = 0.0;
    if (aniso) {
      if (!so_anisotropic_ratio(sa, sb, d, &ratio)) continue;
    } else {
      const double ha = sa[0], hb = sb[0];
      const double h = ha > 0.0 && hb > 0.0 ? 2.0 / (1.0 / ha + 1.0 / hb) : (ha + hb) * 0.5;
      if (h == 0.0) continue;
      ratio = so_isotropic_ratio(SquaredNorm3(d), h);
    }
    if (ratio > kShortRatio) continue;
    bool collapsed = false;
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      so_reset_for_call(c, 0.0, strict, keepAngle == 1 ? c.flatAngle : 0.0);
      r.respectTopoEdges = 1;
      r.foldLocksEdges = 1;
      r.surfaceMode = 1;
      r.checkMetricLength = 1;
      r.minSurfaceQuality = b1 * kSplitShapeFactor;
      int done = 0;
      KYT_CHECK(so_collapse_pair(c, from, to, &done));
      if (done) {
        collapsed = true;
        break;
      }
    }
    if (collapsed) {
      ++collapses;
    } else {
      ++failures;
    }
  }
  *count = collapses;
  so_log_pass_flags(k, "density_min_size", collapses, failures, strict, keepAngle);
  return 0;
}

int so_adjust_density(so_context& c) {
  Kernel& k = *c.kernel;
  Log(k, 1, "SO - Adjusting density");
  OwnedMap map;
  int limit = 0;
  int total = 0;
  do {
    int registered = 0, remaining = 0;
    KYT_CHECK(DensityBatch(c, limit, map, &registered, &total, &remaining));
    if (total == 0 && registered > limit) {
      // The cap cut the batch short: another one with room for every long edge.
      limit = registered;
      total = 1;
    } else {
      limit = remaining;
    }
    if (VolumeRepairWanted(c, total)) {
      int n = 0;
      KYT_CHECK(so_optimise_volume_armor(c, &n));
      KYT_CHECK(so_optimise_volume_topology(c, &n));
      KYT_CHECK(so_optimise_volume_armor_connectivity(c, &n));
    }
  } while (total != 0);

  for (const int strict : {1, 0}) {
    int last = 0;
    do {
      KYT_CHECK(so_statistics(c));
      KYT_CHECK(so_density_min_size(c, strict, 1, &last));
      if (VolumeRepairWanted(c, last)) KYT_CHECK(so_optimise_volume_topology(c, &last));
    } while (last != 0);
  }
  so_debug_export(c);
  return 0;
}

}  // namespace kyt::kernel
