#include "vertex/point_sizes.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/location/point_walks.hpp"

namespace kyt::kernel {
namespace {

constexpr int kMaxExtraVertices = PointSizeSources::kMaxExtra;
constexpr int kMaxListedVertices = PointSizeSources::kMax;
constexpr double kNoSize = 1e30;
constexpr int kRefinementAttempts = 11;

// The kernel's volume size bounds; a value not above 0 counts as absent (0).
struct SizeBounds {
  double mn;
  double mx;
};

SizeBounds VolumeSizeBounds(const Kernel& k) {
  const KernelOptions& o = k.mesh.options;
  return {o.volumeMinSize > 0.0 ? o.volumeMinSize : 0.0, o.volumeMaxSize > 0.0 ? o.volumeMaxSize : 0.0};
}

// A minimum at or above a positive maximum: every point gets the minimum.
bool IsFixed(const SizeBounds& b) { return b.mx > 0.0 && b.mn >= b.mx; }

bool ExtraIdsValid(const Kernel& k, const int* extra, int extraCount) {
  assert(extraCount <= kMaxExtraVertices);
  if (extraCount < 0 || extraCount > kMaxExtraVertices) return false;
  if (extraCount > 0 && extra == nullptr) return false;
  for (int i = 0; i < extraCount; ++i) {
    if (extra[i] < 1 || extra[i] > k.mesh.vertexCount) return false;
  }
  return true;
}

// The vertices whose sizes grade into p, with their distances to p.
struct SizeSources {
  int ids[kMaxListedVertices];
  double offsets[kMaxListedVertices][3];  // p - x_u
  double distances[kMaxListedVertices];
  int count = 0;
};

// The ids only: t's vertices, then the extra vertices that are none of them; their count.
int ListSourceIds(const Kernel& k, int t, const int* extra, int extraCount, int* ids) {
  const int* tv = TetraVertices(k.mesh, t);
  int count = 0;
  for (int i = 0; i < 4; ++i) ids[count++] = tv[i];
  for (int i = 0; i < extraCount; ++i) {
    if (std::find(tv, tv + 4, extra[i]) == tv + 4) ids[count++] = extra[i];
  }
  return count;
}

// The distances (and, when asked for, the offsets) of the s.count vertices `ids`.
template <bool kOffsets>
void MeasureSources(const Kernel& k, const double* p, const int* ids, SizeSources& s) {
  for (int i = 0; i < s.count; ++i) {
    const double* x = VertexPoint(k.mesh, ids[i]);
    if constexpr (kOffsets) {
      for (int a = 0; a < 3; ++a) s.offsets[i][a] = p[a] - x[a];
      s.distances[i] = std::sqrt(SquaredNorm3(s.offsets[i]));
    } else {
      s.distances[i] = std::sqrt(SquaredDistance3(p, x));
    }
  }
}

// The offsets are left unset unless asked for (the isotropic size reads the distances
// only).
template <bool kOffsets>
void ListSources(const Kernel& k, const double* p, int t, const int* extra, int extraCount, SizeSources& s) {
  s.count = ListSourceIds(k, t, extra, extraCount, s.ids);
  MeasureSources<kOffsets>(k, p, s.ids, s);
}

// Where p lies: the location's code, with *usable false when the minimum size applies
// (failed location, no tetrahedron, an infinite domain). The located tetrahedron is
// written back.
int LocateForSize(Kernel& k, const double* p, int* tetra, bool* usable, bool located) {
  *usable = false;
  int t = located ? *tetra : 0;
  const int rc = located ? 0 : KernelMesh::LocatePoint(k, p, *tetra, &t);
  if (rc != 0) return rc;
  *tetra = t;
  *usable = t != 0 && !TopoModel::IsTetraInInfiniteDomain(k, t);
  return 0;
}

double GradationOrDefault(const Kernel& k, double g) {
  return std::isinf(g) && g > 0.0 ? k.mesh.options.volumeGradationLog : g;
}

// The bound applied to a size below kernel version 6; reading the version throws while
// it is unset.
double BoundSize(const Kernel& k, double v, const SizeBounds& b) {
  if (k.params.IsVersionAtLeast(6)) return v;
  if (b.mn > 0.0 && v < b.mn) {
    v = b.mn;
  } else if (v < 0.0) {
    v = 0.0;
  }
  if (b.mx > 0.0 && v > b.mx) {
    v = b.mx;
  } else if (v < 0.0) {
    v = 0.0;
  }
  return v;
}

void WriteSize(FlaggedSizeRecord* out, double size) {
  out->record.tensor[0] = size;
  out->flags &= static_cast<std::uint8_t>(~FlaggedSizeRecord::kExplicitSize);
}

void WriteRecord(FlaggedSizeRecord* out, const VertexSizeRecord& r) {
  out->record = r;
  out->flags &= static_cast<std::uint8_t>(~FlaggedSizeRecord::kExplicitSize);
}

// The graded size from the listed sizes h with gradation g, before the bound the caller
// applies (below kernel version 6).
double GradedSize(const SizeSources& s, const double* h, double g) {
  double hi = HUGE_VAL;
  double lo = 0.0;
  for (int u = 0; u < s.count; ++u) {
    hi = std::min(hi, h[u] + g * s.distances[u]);
    lo = std::max(lo, h[u] - g * s.distances[u]);
  }
  if (lo <= hi) return hi;
  // The sizes cannot all be met with g: steepen it to the largest pairwise slope.
  double slope = 0.0;
  for (int u = 0; u < s.count; ++u) {
    for (int w = u + 1; w < s.count; ++w) {
      const double d = s.distances[u] + s.distances[w];
      if (d > 0.0) slope = std::max(slope, std::fabs(h[u] - h[w]) / d);
    }
  }
  g = std::max(g, slope);
  // The smallest of the bounded candidates is the bounded smallest one: the bound is
  // monotone and keeps its own result, and the caller bounds what this returns.
  double size = kNoSize;
  for (int u = 0; u < s.count; ++u) {
    if (h[u] > 0.0) size = std::min(size, h[u] + g * s.distances[u]);
  }
  return size;
}

// `kept`, when given (a located point only), holds the sources of *tetra or receives them.
int PointSizeIso(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra, int extraCount, int* tetra,
                 double g, bool located, PointSizeSources* kept = nullptr) {
  if (p == nullptr || out == nullptr || tetra == nullptr) return kFailed;
  // Sources kept for this tetrahedron passed these checks when they were gathered.
  const bool reuse = kept != nullptr && located && kept->Holds(*tetra, extra, extraCount);
  if (!reuse && !ExtraIdsValid(k, extra, extraCount)) return kFailed;
  const SizeBounds b = VolumeSizeBounds(k);
  if (IsFixed(b)) {
    WriteSize(out, b.mn);
    return 0;
  }
  if (k.mesh.metric == nullptr) return kFailed;
  // Gathered into `kept` when given, else here.
  PointSizeSources here;
  PointSizeSources& src = kept != nullptr && located ? *kept : here;
  int rc = 0;
  if (!reuse) {
    bool usable = false;
    rc = LocateForSize(k, p, tetra, &usable, located);
    src.tetra = *tetra;
    src.extraCount = extraCount;
    for (int i = 0; i < extraCount; ++i) src.extra[i] = extra[i];
    src.usable = usable;
    src.count = 0;
    if (usable) {
      src.count = ListSourceIds(k, *tetra, extra, extraCount, src.ids);
      for (int u = 0; u < src.count; ++u) src.sizes[u] = VertexIsoSize(k.mesh, src.ids[u]);
    }
  }
  if (!src.usable) {
    WriteSize(out, b.mn);
    return rc;
  }
  SizeSources s;
  s.count = src.count;
  MeasureSources<false>(k, p, src.ids, s);
  g = GradationOrDefault(k, g);
  double size = GradedSize(s, src.sizes, g);
  size = size <= 0.0 ? b.mn : BoundSize(k, size, b);
  WriteSize(out, size);
  return 0;
}

int PointSizeAniso(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra, int extraCount,
                   int* tetra, double g, bool located) {
  if (p == nullptr || out == nullptr || tetra == nullptr) return kFailed;
  if (!ExtraIdsValid(k, extra, extraCount)) return kFailed;
  const SizeBounds b = VolumeSizeBounds(k);
  VertexSizeRecord r;
  VertexSizeRecord::Clear(&r);
  int rc = 0;
  if (IsFixed(b)) {
    VertexSizeRecord::SetIsotropicEigenSystem(&r, b.mn);
  } else {
    const MeasureFunctionSet& f = k.measures;
    if (k.mesh.sizeRecords == nullptr || f.propagation == nullptr || f.intersection == nullptr) return kFailed;
    bool usable = false;
    rc = LocateForSize(k, p, tetra, &usable, located);
    if (usable) {
      SizeSources s;
      ListSources<true>(k, p, *tetra, extra, extraCount, s);
      g = GradationOrDefault(k, g);
      VertexSizeRecord* sizes[kMaxListedVertices];
      for (int u = 0; u < s.count; ++u) sizes[u] = VertexSizeRecordOf(k.mesh, s.ids[u]);

      // First estimate: the propagated record with the smallest size.
      VertexSizeRecord t;
      double smallest = kNoSize;
      for (int u = 0; u < s.count; ++u) {
        f.propagation(sizes[u], s.offsets[u], s.distances[u], g, &t);
        const double first = VertexSizeRecord::GetFirstEigenvalue(&t);
        if (first < smallest) {
          smallest = first;
          r = t;
        }
      }

      // Refinement: intersect every propagated size into the estimate, then check that
      // propagating the result back stays within each source; steepen g until it does.
      VertexSizeRecord a;
      VertexSizeRecord meet;
      for (int attempt = 0; attempt < kRefinementAttempts; ++attempt) {
        a = r;
        for (int u = 0; u < s.count; ++u) {
          f.propagation(sizes[u], s.offsets[u], s.distances[u], g, &t);
          f.intersection(&t, &a, &meet);
          a = meet;
        }
        bool fits = true;
        for (int u = 0; u < s.count && fits; ++u) {
          f.propagation(&a, s.offsets[u], s.distances[u], -g, &t);
          fits = VertexSizeRecord::IsFinerAlongAxes(&t, sizes[u]) != 0;
        }
        if (fits) break;
        g = g > 0.0 ? 1.1 * g : 0.0001;
      }
      r = a;
    }
  }
  if (VertexSizeRecord::IsUnset(&r)) {
    VertexSizeRecord::SetIsotropicEigenSystem(&r, b.mn);
  } else if (!k.params.IsVersionAtLeast(6)) {
    ClampMetricEigenvalues(&r, std::max(b.mn, 0.0), b.mx > 0.0 ? b.mx : kNoSize);
  }
  WriteRecord(out, r);
  return rc;
}

int PointSize(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra, int extraCount, int* tetra,
              double g, bool located, PointSizeSources* kept = nullptr) {
  // Each variant refuses a null pointer itself.
  if (k.mesh.options.metricSize == 1) return PointSizeIso(k, p, out, extra, extraCount, tetra, g, located, kept);
  return PointSizeAniso(k, p, out, extra, extraCount, tetra, g, located);
}

}  // namespace

int KernelMesh::ComputePointSize(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra,
                                 int extraCount, int* tetra, double g) {
  return PointSize(k, p, out, extra, extraCount, tetra, g, false);
}

int KernelMesh::ComputePointSizeIn(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra,
                                   int extraCount, int tetra, double g, PointSizeSources* sources) {
  if (!IsLiveTetra(k.mesh, tetra)) return kFailed;
  return PointSize(k, p, out, extra, extraCount, &tetra, g, true, sources);
}

int KernelMesh::ComputePointSizeIso(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra,
                                    int extraCount, int* tetra, double g) {
  return PointSizeIso(k, p, out, extra, extraCount, tetra, g, false);
}

int KernelMesh::ComputePointSizeAniso(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra,
                                      int extraCount, int* tetra, double g) {
  return PointSizeAniso(k, p, out, extra, extraCount, tetra, g, false);
}

bool KernelMesh::IsPointSizeFixed(const Kernel& k) { return IsFixed(VolumeSizeBounds(k)); }

void KernelMesh::CopyVertexSize(Kernel& k, FlaggedSizeRecord* src, double* out) {
  if (src == nullptr || out == nullptr) return;
  if (k.mesh.options.metricSize == 6) {
    VertexSizeRecord::GetMetric(&src->record, out);
  } else {
    out[0] = src->record.tensor[0];
  }
}

void KernelMesh::SetVertexSizeRecord(Kernel& k, int v, const FlaggedSizeRecord* src) {
  MeshStore& m = k.mesh;
  if (src == nullptr || v < 1 || v > m.vertexCount) return;
  if (m.sizeRecords != nullptr) *VertexSizeRecordOf(m, v) = src->record;
  if (m.metric != nullptr) {
    if (m.options.metricSize == 6) {
      VertexSizeRecord copy = src->record;
      VertexSizeRecord::GetMetric(&copy, VertexMetric(m, v));
    } else {
      VertexIsoSize(m, v) = src->record.tensor[0];
    }
  }
  std::uint8_t& flags = VertexFlags(m, v);
  if (src->flags & FlaggedSizeRecord::kExplicitSize) {
    flags |= kVertexExplicitSize;
  } else {
    flags &= static_cast<std::uint8_t>(~kVertexExplicitSize);
  }
}

int KernelMesh::IsVertexOutsideBoxOrNotInterior(Kernel& k, int v) {
  const MeshStore& m = k.mesh;
  if (v < 1 || v > m.vertexCount) return 1;
  const int kind = VertexKind(k, v);
  if (kind == kKindBoxCorner || kind == kKindArmorOutside) return 1;
  const double* x = VertexPoint(m, v);
  for (int a = 0; a < 3; ++a) {
    if (x[a] < m.boxMin[a] || x[a] > m.boxMax[a]) return 1;
  }
  return 0;
}

void KernelMesh::IntersectSizeRecords(Kernel& k, VertexSizeRecord* a, VertexSizeRecord* b, VertexSizeRecord* out) {
  if (k.measures.intersection != nullptr) k.measures.intersection(a, b, out);
}

void KernelMesh::PropagateSizeRecord(Kernel& k, VertexSizeRecord* s, const double* e, double d, double g,
                                     VertexSizeRecord* out) {
  if (k.measures.propagation != nullptr) k.measures.propagation(s, e, d, g, out);
}

}  // namespace kyt::kernel
