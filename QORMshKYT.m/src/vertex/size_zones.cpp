// The size zones and overrides, the lower bound at a point, and the clamp-and-repair
// passes over every vertex size.
#include "vertex/size_zones.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/topology/topo_generators.hpp"

namespace kyt::kernel {

namespace {

// The constructor's starting bucket count for the override map; the map still grows past it as
// entries arrive.
constexpr int kOverrideBuckets = 8;
constexpr int kWorkListsCapacity = 100;

// Written as a negated comparison so that a NaN isotropic size counts as invalid too. For a tensor
// only the trace is looked at, so one with a positive trace can still be unsound; RepairTensor
// tests for that separately.
bool IsInvalidSize(const double* m, int metricSize) {
  return metricSize == 6 ? SizeMetric::IsTraceNonPositive(m) != 0 : !(m[0] > 0.0);
}

// Input point to normalised units, in place.
void Normalise(const MeshStore& m, double* p) {
  for (int i = 0; i < 3; ++i) p[i] = KernelMesh::NormalisedCoordinate(m, i, p[i]);
}

// Calls fn on every value of the walk, in order.
template <class T, class Fn>
void ForEach(Generator<T> g, Fn&& fn) {
  // The generator has to be resumed once before done() and value() mean anything. A callback that
  // returns early skips only its own entry, and the walk goes on.
  g.resume();
  while (!g.done()) {
    fn(g.value());
    g.resume();
  }
}

// Replaces v's unsound tensor by zeros (`deferRepair`) or by the isotropic tensor of hi.
void RepairTensor(Kernel& k, int v, bool deferRepair, double hi) {
  double* metric = nullptr;
  if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) return;
  // A sound tensor is left exactly as it is, so the passes may call this on every vertex they
  // handle.
  if (KernelMesh::IsSoundTensor(metric)) return;
  // An all-zero tensor has trace 0, so a later pass sees the vertex as invalid through
  // IsInvalidSize and can give it a size then.
  double replacement[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  if (!deferRepair) {
    VertexSizeRecord r;
    VertexSizeRecord::Clear(&r);
    VertexSizeRecord::SetIsotropicEigenSystem(&r, hi);
    VertexSizeRecord::GetMetric(&r, replacement);
  }
  KernelMesh::SetVertexMetric(k, v, replacement);
}

}  // namespace

// Less orders the sphere set by this. Spheres alike in all five values are stored once, while two
// that differ only in size are both kept, and LowerBound takes the smaller.
std::partial_ordering SphereZone::Compare(const SphereZone& a, const SphereZone& b) {
  const double x[5] = {a.centre[0], a.centre[1], a.centre[2], a.squaredRadius, a.size};
  const double y[5] = {b.centre[0], b.centre[1], b.centre[2], b.squaredRadius, b.size};
  for (int i = 0; i < 5; ++i) {
    const std::partial_ordering c = x[i] <=> y[i];
    // An unordered result also differs from 0, so a NaN ends the comparison here instead of
    // falling through to the next value.
    if (c != 0) return c;
  }
  return std::partial_ordering::equivalent;
}

SizeZoneState::SizeZoneState(Kernel& k) : kernel(k) {
  overrides.max_load_factor(1.0f);
  overrides.rehash(kOverrideBuckets);
}

double SizeZoneState::LowerBound(double start, const double* p) const {
  double b = start;
  // Spheres are ordered by centre, not by size, so every one has to be tested.
  for (const SphereZone& z : spheres) {
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) d2 += (p[i] - z.centre[i]) * (p[i] - z.centre[i]);
    if (d2 <= z.squaredRadius) b = std::min(b, z.size);
  }
  for (const BoxZone& z : boxes) {
    bool inside = true;
    for (int i = 0; i < 3; ++i) inside = inside && z.lower[i] <= p[i] && p[i] <= z.upper[i];
    if (inside) {
      b = std::min(b, z.size);
      // AddBoxZone keeps the boxes in ascending size, so no later box could lower the bound
      // further. Any other insertion order would make this break wrong.
      break;
    }
  }
  return b;
}

// With hi = 2, an override of 3 gives 3, while an override of 1.5 leaves 2.
double SizeZoneState::UpperBound(int v, double hi) const {
  if (!overridesPresent) return hi;
  const auto it = overrides.find(v);
  return it != overrides.end() && it->second > hi ? it->second : hi;
}

double VertexSizeClamp::SizeAtPoint(const double* p) const {
  return LowerBound(kernel.mesh.options.volumeMinSize, p);
}

double VertexSizeClamp::SizeAtVertex(int v) const { return SizeAtPoint(VertexPoint(kernel.mesh, v)); }

void VertexSizeClamp::Apply(bool deferRepair, bool clamp) {
  Kernel& k = kernel;
  const MeshStore& m = k.mesh;
  const KernelOptions& o = m.options;
  const int ms = o.metricSize;
  // Sizes are either one number per vertex or a six-component tensor; with any other kind, or no
  // metric array, the pass does nothing.
  if (m.metric == nullptr || (ms != 1 && ms != 6)) return;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v)) continue;
    double* metric = nullptr;
    if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) continue;
    const bool invalid = IsInvalidSize(metric, ms);
    // Past this line an invalid size implies that repair is not deferred, so the bounding below
    // may overwrite it.
    if (deferRepair && invalid) continue;
    const bool surface = KernelMesh::VertexKind(k, v) == kKindSurface;
    if (clamp || invalid) {
      if (!surface) {
        // Vertices off the surface get the plain volume bounds; neither zones nor overrides are
        // consulted for them.
        KernelMesh::ClampVertexMetric(k, v, o.volumeMinSize, o.volumeMaxSize);
      } else {
        // The lower of the two minimum sizes wins. With surfaceMinSize 0.5 and volumeMinSize 0.3,
        // a vertex outside the zones gets 0.3, and one inside a zone of size 0.1 gets 0.1.
        const double lo = std::min(o.surfaceMinSize, SizeAtVertex(v));
        KernelMesh::ClampVertexMetric(k, v, lo, UpperBound(v, o.surfaceMaxSize));
      }
    }
    // Runs after the bounding, so it judges the tensor that the clamp left behind and replaces it
    // only if that is still unsound.
    if (ms == 6) RepairTensor(k, v, deferRepair, surface ? o.surfaceMaxSize : o.volumeMaxSize);
  }
}

SurfaceSizeContext::SurfaceSizeContext(Kernel& k) : SizeZoneState(k) {
  KernelWorkLists::Create(workLists, &k, kWorkListsCapacity);
  workList = IntList::Create(kFrontCapacity);
  if (workList == nullptr) {
    // The destructor does not run when the constructor throws, so the work lists created above
    // must be freed by hand.
    KernelWorkLists::Free(workLists);
    throw std::bad_alloc();
  }
}

SurfaceSizeContext::~SurfaceSizeContext() {
  IntList::Free(workList);
  workList = nullptr;
  overrides.clear();
  boxes.clear();
  spheres.clear();
  KernelWorkLists::Free(workLists);
}

double SurfaceSizeContext::SizeAtPoint(const double* p) const {
  return LowerBound(kernel.mesh.options.surfaceMinSize, p);
}

void SurfaceSizeContext::Clamp(bool deferRepair, bool clamp) {
  Kernel& k = kernel;
  const MeshStore& m = k.mesh;
  const KernelOptions& o = m.options;
  const int ms = o.metricSize;
  if (m.metric == nullptr || (ms != 1 && ms != 6)) return;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v) || KernelMesh::VertexKind(k, v) != kKindSurface) continue;
    double* metric = nullptr;
    if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) continue;
    const bool invalid = IsInvalidSize(metric, ms);
    // An invalid size is repaired only on a vertex known to have an edge. The test for the lists
    // comes first because counting edges depends on them.
    if (invalid && (deferRepair || !KernelMesh::HasVertexEdgeLists(k) || KernelMesh::CountVertexEdges(k, v) == 0)) {
      continue;
    }
    // Unlike VertexSizeClamp::Apply, invalid sizes are not bounded here; they go straight to the
    // replacement below.
    if (clamp && !invalid) {
      const double lo = SizeAtPoint(VertexPoint(m, v));
      KernelMesh::ClampVertexMetric(k, v, lo, UpperBound(v, o.surfaceMaxSize));
    }
    if (ms == 6) {
      RepairTensor(k, v, deferRepair, o.surfaceMaxSize);
    } else if (!deferRepair && invalid) {
      // The plain maximum is used, so an override does not enlarge a repaired size.
      const double h = o.surfaceMaxSize;
      KernelMesh::SetVertexMetric(k, v, &h);
    }
  }
}

double SizeField::AxisSize(const double* metric) {
  // These are the diagonal entries xx, yy and zz of the packed tensor. A diagonal of 4, 25, 0
  // gives 0.5, 0.2 and 0, so the result is 0.5.
  const double d[3] = {metric[0], metric[2], metric[5]};
  double u = 0.0;
  for (double x : d) u = std::max(u, x > 0.0 ? 1.0 / std::sqrt(x) : 0.0);
  return u;
}

void SizeField::AddBoxZone(SizeZoneState& s, double* lower, double* upper, double size) {
  const MeshStore& m = s.kernel.mesh;
  const KernelOptions& o = m.options;
  const double h = size * m.normFactor[0];
  // The negated test also turns away a NaN size. Leaving here keeps the caller's corners
  // unwidened.
  if (!(h < o.surfaceMinSize)) return;
  // With surfaceMinSize 1.0, h 0.4 and a gradation log of 0.2, d is 3, so a box from 0 to 1
  // becomes -3 to 4.
  const double d = (o.surfaceMinSize - h) / o.surfaceGradationLog;
  for (int i = 0; i < 3; ++i) {
    lower[i] -= d;
    upper[i] += d;
  }
  BoxZone z{h, {upper[0], upper[1], upper[2]}, {lower[0], lower[1], lower[2]}};
  // Inserting after equal sizes keeps the ascending order that LowerBound's early exit relies on.
  // Adding 0.3 to sizes 0.1, 0.3, 0.5 puts it just before 0.5.
  const auto at = std::upper_bound(s.boxes.begin(), s.boxes.end(), h,
                                   [](double x, const BoxZone& b) { return x < b.size; });
  s.boxes.insert(at, z);
}

void SizeField::AddBoxZoneFromMetric(SizeZoneState& s, double* lower, double* upper, const double* metric) {
  AddBoxZone(s, lower, upper, AxisSize(metric));
}

void SizeField::AddSphereZone(SizeZoneState& s, double* centre, double radius, const double* metric) {
  Kernel& k = s.kernel;
  const MeshStore& m = k.mesh;
  const KernelOptions& o = m.options;
  const double h = AxisSize(metric) * m.normFactor[0];
  if (!(h < o.surfaceMinSize)) return;
  // The growth distance is already in normalised units, while the given radius must be scaled
  // first. With a minimum of 1, h 0.5, log 0.25, factor 0.1 and radius 10, r is 2 + 1 = 3, and 9
  // is stored.
  const double r = (o.surfaceMinSize - h) / o.surfaceGradationLog + m.normFactor[0] * radius;
  Normalise(m, centre);
  KernelMesh::LogTextDoubleTextDoubleTextDoubleTextDoubleTextDouble(
      k, 1, "Adding constraint of center ", centre[0], ", ", centre[1], ", ", centre[2], " and radius ", r,
      ", and size ", h);
  SphereZone z{h, r * r, {centre[0], centre[1], centre[2]}};
  s.spheres.insert(z);
}

void SizeField::ApplySizeConstraints(SizeZoneState& s) {
  Kernel& k = s.kernel;
  const MeshStore& m = k.mesh;
  ForEach(ConstraintListGenerator::MakeA1(k), [&](const auto& entry) {
    const std::vector<double>& pts = entry.key.payload.points;
    // Eight corners of three coordinates are needed; a shorter entry is skipped. The corners may
    // describe a tilted box, and the zone is the axis-aligned box around them.
    if (pts.size() < 24) return;
    double lower[3], upper[3];
    for (int i = 0; i < 3; ++i) lower[i] = upper[i] = pts[i];
    for (int c = 1; c < 8; ++c) {
      for (int i = 0; i < 3; ++i) {
        lower[i] = std::min(lower[i], pts[3 * c + i]);
        upper[i] = std::max(upper[i], pts[3 * c + i]);
      }
    }
    Normalise(m, lower);
    Normalise(m, upper);
    AddBoxZoneFromMetric(s, lower, upper, entry.record.sizeMetric);
  });
  // Two axis end points and a radius: the zone is the axis-aligned box around that cylinder.
  ForEach(ConstraintListGenerator::MakeA2(k), [&](const auto& entry) {
    const std::vector<double>& pts = entry.key.payload.points;
    if (pts.size() < 6) return;
    const double r = entry.key.payload.radius;
    double a[3] = {pts[3] - pts[0], pts[4] - pts[1], pts[5] - pts[2]};
    const double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // When both end points coincide the direction stays zero, so the box extends by r along every
    // axis.
    if (len > 0.0) {
      for (double& x : a) x /= len;
    }
    double lower[3], upper[3];
    for (int i = 0; i < 3; ++i) {
      // Half the extent along axis i of a disc of radius r perpendicular to the unit axis. For a
      // cylinder of radius 2 along z this gives 2, 2 and 0. The max guards the square root against
      // rounding that takes 1 - a² slightly below zero.
      const double e = r * std::sqrt(std::max(0.0, 1.0 - a[i] * a[i]));
      lower[i] = std::min(pts[i], pts[3 + i]) - e;
      upper[i] = std::max(pts[i], pts[3 + i]) + e;
    }
    Normalise(m, lower);
    Normalise(m, upper);
    AddBoxZoneFromMetric(s, lower, upper, entry.record.sizeMetric);
  });
  ForEach(ConstraintListGenerator::MakeA3(k), [&](const auto& entry) {
    const std::vector<double>& pts = entry.key.payload.points;
    if (pts.size() < 3) return;
    // A local copy, because AddSphereZone converts the centre in place.
    double centre[3] = {pts[0], pts[1], pts[2]};
    AddSphereZone(s, centre, entry.key.payload.radius, entry.record.sizeMetric);
  });
  ApplySurfaceGeometricZones(s);
  const int ms = m.options.metricSize;
  if (m.metric != nullptr && (ms == 1 || ms == 6)) {
    ForEach(TopoFaceGenerator::Make(k), [&](int t) {
      s.overridesPresent = true;
      for (int j = 0; j < 3; ++j) {
        const int v = TriangleVertices(m, t)[j];
        // Neighbouring triangles share vertices, and the value depends only on the vertex's own
        // metric, so reading it once is enough.
        if (s.overrides.contains(v)) continue;
        double* metric = nullptr;
        if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) continue;
        // The override is a snapshot: later changes to the vertex's metric do not reach it.
        double value = metric[0];
        if (ms == 6) {
          VertexSizeRecord r;
          VertexSizeRecord::Clear(&r);
          VertexSizeRecord::SetMetric(&r, metric);
          value = VertexSizeRecord::GetThirdEigenvalue(&r);
        }
        s.overrides.emplace(v, value);
      }
    });
  }
  for (const SphereZone& z : s.spheres) KernelMesh::LogTextDouble(k, 1, "_sphereConstraintsSize = ", z.size);
  for (const BoxZone& z : s.boxes) KernelMesh::LogTextDouble(k, 1, "_boxConstraints = ", z.size);
}

}  // namespace kyt::kernel
