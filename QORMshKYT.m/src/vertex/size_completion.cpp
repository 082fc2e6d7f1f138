// Completion of missing sizes: a vertex whose size is zero or invalid takes the size that
// grows from the known sizes of its element's other vertices, zone by zone from the
// centre of the model outward, on the surface triangles or on the tetrahedra.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/generator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/topology/topo_generators.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "vertex/point_sizes.hpp"
#include "vertex/size_gradation.hpp"

namespace kyt::kernel {

namespace {

constexpr int kZoneCount = 20;
constexpr int kMarkLimit = 254;

// One completion run over triangles (3 vertices) or tetrahedra (4).
struct CompletionRun {
  Kernel& k;
  int nodes;                      // vertices per element
  const int* elementVertices;     // nodes per element, 1-based ids
  int elementCount;
  std::uint8_t* marks;            // by element id
  double gradation;
  bool surface;                   // surface form: lookup condition, surface vertices only
  int s0 = 0;                     // mark of a complete element; s_k = s0 + k
  // Volume form: the kernel version, read at the first completed vertex.
  bool versionRead = false;
  bool boundBelowVersion6 = false;
  const std::unordered_map<int, std::vector<double>>* saved = nullptr;
  // Read once per run (RunZones): per vertex id, whether its size is missing, kept in step
  // with the sizes CompleteVertex sets (no other size changes during a run); per domain
  // label, whether it is an infinite domain (the domains do not change).
  std::vector<std::uint8_t> sizeMissing{};
  std::vector<std::uint8_t> infiniteDomain{};
  // After the first Classify of the run: the live elements it left incomplete (marked s_k,
  // k > 0), by ascending id. Every other live element is marked s0 and stays so, so later
  // classifications and the passes need visit these alone.
  bool classified = false;
  std::vector<int> pending{};
  // The zones grow from the box centre; a vertex lies in every zone from its first on.
  double centre[3] = {0.0, 0.0, 0.0};
  double extent[3] = {0.0, 0.0, 0.0};
  // Per vertex id whose size was missing when the run began: its first zone (the others 0).
  std::vector<std::uint8_t> firstZone{};

  const int* Vertices(int t) const { return elementVertices + static_cast<long>(nodes) * (t - 1); }
};

bool IsAnisotropic(const Kernel& k) { return k.mesh.options.metricSize == 6; }

// Isotropic: a present size that is not positive. Anisotropic: an unset size record.
bool IsSizeMissing(Kernel& k, int v) {
  if (IsAnisotropic(k)) {
    VertexSizeRecord* r = nullptr;
    if (KernelMesh::GetVertexSizeRecord(k, v, &r) != 0 || r == nullptr) return false;
    return VertexSizeRecord::IsUnset(r) != 0;
  }
  double* h = nullptr;
  if (KernelMesh::GetVertexMetric(k, v, &h) != 0 || h == nullptr) return false;
  return !(h[0] > 0.0);
}

// IsSizeMissing through the run's table.
bool IsSizeMissing(const CompletionRun& run, int v) {
  if (v >= 1 && static_cast<std::size_t>(v) < run.sizeMissing.size()) {
    return run.sizeMissing[static_cast<std::size_t>(v)] != 0;
  }
  return IsSizeMissing(run.k, v);
}

bool IsElementLive(const CompletionRun& run, int t) {
  if (run.surface) return !KernelMesh::IsTriangleDeleted(run.k, t);
  return !KernelMesh::IsTetraDeleted(run.k, t);
}

// A tetrahedron of an infinite domain takes part in nothing.
bool IsElementSkipped(const CompletionRun& run, int t) {
  if (run.surface) return false;
  const MeshStore& m = run.k.mesh;
  if (m.tetraDomains == nullptr) return false;
  const int d = TetraDomain(m, t);
  if (d >= 0 && static_cast<std::size_t>(d) < run.infiniteDomain.size()) {
    return run.infiniteDomain[static_cast<std::size_t>(d)] != 0;
  }
  return TopoModel::IsValidTopoDomainIndex(run.k, d) && TopoModel::IsDomainInfinite(run.k, d);
}

bool IsInsideZone(const Kernel& k, int u, const double* centre, const double* half) {
  const double* x = VertexPoint(k.mesh, u);
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(x[i] - centre[i]) > half[i]) return false;
  }
  return true;
}

// The half extents of zone `zone`; they grow with the zone, so a vertex inside a zone is
// inside every later one.
void ZoneHalf(const CompletionRun& run, int zone, double* half) {
  for (int i = 0; i < 3; ++i) half[i] = run.extent[i] * zone / kZoneCount;
}

// The first zone holding u; the last zone holds every vertex.
int FindFirstZone(const CompletionRun& run, int u) {
  for (int zone = 1; zone < kZoneCount; ++zone) {
    double half[3];
    ZoneHalf(run, zone, half);
    if (IsInsideZone(run.k, u, run.centre, half)) return zone;
  }
  return kZoneCount;
}

int FirstZone(const CompletionRun& run, int u) {
  if (u >= 1 && static_cast<std::size_t>(u) < run.firstZone.size() && run.firstZone[static_cast<std::size_t>(u)] != 0) {
    return run.firstZone[static_cast<std::size_t>(u)];
  }
  return FindFirstZone(run, u);
}

// The run's tables (CompletionRun::sizeMissing, firstZone, infiniteDomain).
void ReadRunTables(CompletionRun& run) {
  Kernel& k = run.k;
  run.sizeMissing.assign(static_cast<std::size_t>(std::max(k.mesh.vertexCount, 0)) + 1, 0);
  run.firstZone.assign(run.sizeMissing.size(), 0);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (!IsSizeMissing(k, v)) continue;
    run.sizeMissing[static_cast<std::size_t>(v)] = 1;
    run.firstZone[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(FindFirstZone(run, v));
  }
  run.infiniteDomain.clear();
  if (run.surface || k.mesh.tetraDomains == nullptr) return;
  run.infiniteDomain.assign(k.topology.topoDomains.size() + 1, 0);
  for (std::size_t d = 0; d < run.infiniteDomain.size(); ++d) {
    const int label = static_cast<int>(d);
    run.infiniteDomain[d] = TopoModel::IsValidTopoDomainIndex(k, label) && TopoModel::IsDomainInfinite(k, label) ? 1 : 0;
  }
}

// Takes the run's mark values from the counter of the tetrahedron byte marks; past the
// byte's room the run's marks are zeroed and the values start again from 1.
void ReserveMarks(CompletionRun& run, int values) {
  MeshStore& m = run.k.mesh;
  int c = m.tetraByteMark;
  if (c + values > kMarkLimit) {
    std::memset(run.marks, 0, static_cast<std::size_t>(run.elementCount) + 1);
    c = 0;
  }
  run.s0 = c + 1;
  m.tetraByteMark = static_cast<std::uint8_t>(c + values);
}

// How many live elements carry mark s_k, by k (0 unused), and the first zone holding a
// vertex without size of one of them.
struct MarkCounts {
  std::array<int, 8> count{};
  std::array<int, 8> reach{};

  // Whether the pass over the elements marked s_k can complete a size in `zone`: a pass
  // whose elements have no vertex without size in the zone completes nothing, and is not run.
  bool CanComplete(int missing, int zone) const {
    const auto i = static_cast<std::size_t>(missing);
    return count[i] > 0 && reach[i] <= zone;
  }
};

// Marks each live element not complete yet s_k, k the number of its vertices without size
// (s0 for a complete or skipped one); the counts of the elements marked s_1, s_2, ...
MarkCounts Classify(CompletionRun& run) {
  MarkCounts counts{};
  counts.reach.fill(kZoneCount + 1);
  Kernel& k = run.k;
  std::vector<int> incomplete;
  const auto classify = [&](int t) {
    if (!IsElementLive(run, t) || run.marks[t] == run.s0) return;
    if (IsElementSkipped(run, t)) {
      run.marks[t] = static_cast<std::uint8_t>(run.s0);
      return;
    }
    const int* tv = run.Vertices(t);
    if (run.surface) {
      bool onSurface = true;
      for (int j = 0; j < run.nodes; ++j) onSurface = onSurface && KernelMesh::VertexKind(k, tv[j]) == kKindSurface;
      if (!onSurface || KernelMesh::FindTriangle(k, tv) == 0) {
        run.marks[t] = static_cast<std::uint8_t>(run.s0);
        return;
      }
    }
    int missing = 0;
    int reach = kZoneCount + 1;
    for (int j = 0; j < run.nodes; ++j) {
      if (!IsSizeMissing(run, tv[j])) continue;
      ++missing;
      reach = std::min(reach, FirstZone(run, tv[j]));
    }
    run.marks[t] = static_cast<std::uint8_t>(run.s0 + missing);
    const auto i = static_cast<std::size_t>(missing);
    ++counts.count[i];
    counts.reach[i] = std::min(counts.reach[i], reach);
    if (missing > 0) incomplete.push_back(t);
  };
  if (!run.classified) {
    for (int t = 1; t <= run.elementCount; ++t) classify(t);
    run.classified = true;
  } else {
    for (const int t : run.pending) classify(t);
  }
  run.pending.swap(incomplete);
  return counts;
}

// Volume form below version 6: the bounds of u's kind.
void SizeBounds(const CompletionRun& run, int u, double* lo, double* hi) {
  const KernelOptions& o = run.k.mesh.options;
  const bool surfaceOwn = KernelMesh::VertexKind(run.k, u) == kKindSurface &&
                          (run.saved == nullptr || !run.saved->contains(u));
  *lo = surfaceOwn ? o.surfaceMinSize : o.volumeMinSize;
  *hi = surfaceOwn ? o.surfaceMaxSize : o.volumeMaxSize;
}

bool NeedsBound(CompletionRun& run) {
  if (run.surface) return false;
  if (!run.versionRead) {
    run.boundBelowVersion6 = !run.k.params.IsVersionAtLeast(6);  // "No default for version" when unset
    run.versionRead = true;
  }
  return run.boundBelowVersion6;
}

// The size of u from the known vertices of element t; false when none is known.
bool CompleteVertex(CompletionRun& run, int t, int u) {
  Kernel& k = run.k;
  const MeshStore& m = k.mesh;
  const int* tv = run.Vertices(t);
  const double* xu = VertexPoint(m, u);
  bool found = false;
  double h = 0.0;
  VertexSizeRecord result;
  VertexSizeRecord::Clear(&result);
  for (int j = 0; j < run.nodes; ++j) {
    const int w = tv[j];
    if (w == u || IsSizeMissing(run, w)) continue;
    const double* xw = VertexPoint(m, w);
    double d[3] = {xw[0] - xu[0], xw[1] - xu[1], xw[2] - xu[2]};
    const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!IsAnisotropic(k)) {
      double* hw = nullptr;
      if (KernelMesh::GetVertexMetric(k, w, &hw) != 0 || hw == nullptr) continue;
      const double candidate = L * run.gradation + hw[0];
      h = found ? std::min(h, candidate) : candidate;
      found = true;
      continue;
    }
    VertexSizeRecord* rw = nullptr;
    if (KernelMesh::GetVertexSizeRecord(k, w, &rw) != 0 || rw == nullptr) continue;
    double e[3] = {0.0, 0.0, 0.0};
    if (L > 0.0) {
      for (int i = 0; i < 3; ++i) e[i] = d[i] / L;
    }
    VertexSizeRecord grown;
    VertexSizeRecord::Clear(&grown);
    KernelMesh::PropagateSizeRecord(k, rw, e, L, run.gradation, &grown);
    if (!found) {
      result = grown;
    } else {
      VertexSizeRecord meet;
      VertexSizeRecord::Clear(&meet);
      KernelMesh::IntersectSizeRecords(k, &grown, &result, &meet);
      result = meet;
    }
    found = true;
  }
  if (!found) return false;
  if (run.surface && KernelMesh::VertexKind(k, u) != kKindSurface) return false;
  const bool bound = NeedsBound(run);
  double lo = 0.0, hi = 0.0;
  if (bound) SizeBounds(run, u, &lo, &hi);
  if (!IsAnisotropic(k)) {
    if (bound) ClampSize(&h, lo, hi);
    KernelMesh::SetVertexMetric(k, u, &h);
  } else {
    if (bound) ClampMetricEigenvalues(&result, lo, hi);
    double tensor[6];
    VertexSizeRecord::GetMetric(&result, tensor);
    KernelMesh::SetVertexMetric(k, u, tensor);
  }
  // A size that is still missing (an empty size slot, a degenerate source) does not
  // count: counting it would reclassify and retry the same element forever.
  const bool stillMissing = IsSizeMissing(k, u);
  if (u >= 1 && static_cast<std::size_t>(u) < run.sizeMissing.size()) {
    run.sizeMissing[static_cast<std::size_t>(u)] = stillMissing ? 1 : 0;
  }
  return !stillMissing;
}

// One pass over the elements marked s_k; the number of sizes completed.
int CompletePass(CompletionRun& run, int missingCount, int zone) {
  int completed = 0;
  const int mark = run.s0 + missingCount;
  for (const int t : run.pending) {
    if (run.marks[t] != mark) continue;
    const int* tv = run.Vertices(t);
    for (int j = 0; j < run.nodes; ++j) {
      const int u = tv[j];
      if (!IsSizeMissing(run, u)) continue;
      if (FirstZone(run, u) > zone) continue;
      if (CompleteVertex(run, t, u)) ++completed;
    }
  }
  return completed;
}

void RunZones(CompletionRun& run, int maxMissing) {
  Kernel& k = run.k;
  const MeshStore& m = k.mesh;
  for (int i = 0; i < 3; ++i) {
    const double D = m.boxMax[i] - m.boxMin[i];
    run.centre[i] = (m.boxMin[i] + m.boxMax[i]) / 2;
    run.extent[i] = (D + 0.04 * D) * 0.5;
  }
  const char* text = IsAnisotropic(k) ? "Missing aniso sizes completed at zone " : "Missing iso sizes completed at zone ";
  ReadRunTables(run);
  // A zone's rounds end with every pass completing nothing, so the marks stay those of
  // the last classification: the next zone starts from them.
  MarkCounts marked = Classify(run);
  for (int zone = 1; zone <= kZoneCount; ++zone) {
    for (int missing = 1; missing <= maxMissing;) {
      const int count = marked.CanComplete(missing, zone) ? CompletePass(run, missing, zone) : 0;
      LogLine(k, 1, text, zone, " with ", missing, " missing nodes : ", count);
      if (count > 0) {
        marked = Classify(run);
        missing = 1;
      } else {
        ++missing;
      }
    }
  }
}

}  // namespace

int SurfaceSizeContext::CompleteMissingSizes() {
  Kernel& k = kernel;
  MeshStore& m = k.mesh;
  int code = KernelMesh::RequestEnrichedMetric(k);
  if (code != 0) return code;
  code = KernelMesh::RequestTetraByteMarks(k);
  if (code != 0) return code;
  if (m.triangleByteMarks == nullptr) {
    code = KernelMesh::RequestFaceByteMarks(k);
    if (code != 0) return code;
  }
  CompletionRun run{k, 3, m.triangleVertices, m.triangleCount, m.triangleByteMarks,
                    m.options.surfaceGradationLog, true};
  ReserveMarks(run, 4);
  RunZones(run, 2);
  KernelMesh::FreeTetraByteMarks(k);
  return KernelMesh::SyncMetricFromSizeRecords(k);
}

int SizeField::CompleteMissingSizes(VertexSizeClamp& c) {
  Kernel& k = c.kernel;
  MeshStore& m = k.mesh;
  const int ms = IsAnisotropic(k) ? 6 : 1;

  // The vertices of box-constraint faces: their first size, then zero.
  std::unordered_map<int, std::vector<double>> saved;
  bool seen = false;
  if (m.metric != nullptr) {
    Generator<int> faces = TopoFaceGenerator::Make(k);
    for (faces.resume(); !faces.done(); faces.resume()) {
      seen = true;
      const int t = faces.value();
      for (int j = 0; j < 3; ++j) {
        const int v = TriangleVertices(m, t)[j];
        if (saved.contains(v)) continue;
        double* metric = nullptr;
        if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) continue;
        saved.emplace(v, std::vector<double>(metric, metric + ms));
      }
    }
  }
  if (seen) {
    const double zeros[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (const auto& entry : saved) KernelMesh::SetVertexMetric(k, entry.first, zeros);
  }

  int code = KernelMesh::RequestEnrichedMetric(k);
  if (code != 0) return code;
  code = KernelMesh::RequestTetraByteMarks(k);
  if (code != 0) return code;
  CompletionRun run{k, 4, m.tetraVertices, m.tetraCount, m.tetraByteMarks, m.options.volumeGradationLog, false};
  run.saved = &saved;
  ReserveMarks(run, 5);
  RunZones(run, 3);

  // Each saved vertex keeps the smaller of its completed and its former size; one that
  // stayed missing gets its former size back.
  for (const auto& [v, before] : saved) {
    const bool completed = !IsSizeMissing(k, v);
    if (ms == 1) {
      double h = before[0];
      double* now = nullptr;
      if (completed && KernelMesh::GetVertexMetric(k, v, &now) == 0 && now != nullptr) {
        h = before[0] > 0.0 ? std::min(now[0], before[0]) : now[0];
      }
      KernelMesh::SetVertexMetric(k, v, &h);
      continue;
    }
    VertexSizeRecord former;
    VertexSizeRecord::Clear(&former);
    VertexSizeRecord::SetMetric(&former, before.data());
    VertexSizeRecord* current = nullptr;
    double tensor[6];
    std::copy(before.begin(), before.end(), tensor);
    if (completed && KernelMesh::GetVertexSizeRecord(k, v, &current) == 0 && current != nullptr) {
      if (VertexSizeRecord::IsUnset(&former)) {
        VertexSizeRecord::GetMetric(current, tensor);
      } else {
        VertexSizeRecord meet;
        VertexSizeRecord::Clear(&meet);
        KernelMesh::IntersectSizeRecords(k, &former, current, &meet);
        VertexSizeRecord::GetMetric(&meet, tensor);
      }
    }
    KernelMesh::SetVertexMetric(k, v, tensor);
  }
  KernelMesh::FreeTetraByteMarks(k);
  return 0;
}

}  // namespace kyt::kernel
