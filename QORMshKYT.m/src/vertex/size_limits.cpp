// Limits on the sizes: the anisotropy limit of the surface sizes and the two size shocks,
// which enlarge the sizes of strongly anisotropic or surface vertices.
#include <algorithm>
#include <unordered_set>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "vertex/size_gradation.hpp"

namespace kyt::kernel {

namespace {

// A metric tensor split into three directions and the size along each. The callers change h1 to h3
// and call Store, which rebuilds the tensor on the unchanged directions; until then the vertex
// keeps its old metric.
struct EigenSystem {
  double e1[3], e2[3], e3[3];
  double h1, h2, h3;

  explicit EigenSystem(const double* tensor) { MetricToSizeSystem(tensor, e1, e2, e3, &h1, &h2, &h3); }
  void Store(Kernel& k, int v) const {
    double tensor[6];
    KernelMesh::MetricFromEigenSystem(e1, e2, e3, h1, h2, h3, tensor);
    KernelMesh::SetVertexMetric(k, v, tensor);
  }
};

// A vertex counts as sized when its kVertexSizeLocked flag is clear; one such vertex among the
// four is enough.
bool HasSizedVertex(const Kernel& k, int t) {
  const int* tv = TetraVertices(k.mesh, t);
  for (int j = 0; j < 4; ++j) {
    if (!(VertexFlags(k.mesh, tv[j]) & kVertexSizeLocked)) return true;
  }
  return false;
}

// Without the stamp array every tetrahedron has label 0, so only L = 0 selects anything.
std::uint8_t RegionLabel(const Kernel& k, int t) {
  return k.mesh.tetraByteStamps != nullptr ? TetraByteStamp(k.mesh, t) : 0;
}

// A live tetrahedron of a kept, finite domain (or of no valid domain) in region L, with a
// sized vertex and outside every complex.
bool IsShockTetra(Kernel& k, int t, int L) {
  const MeshStore& m = k.mesh;
  if (KernelMesh::IsTetraDeleted(k, t)) return false;
  if (m.tetraDomains != nullptr) {
    const int d = TetraDomain(m, t);
    // The domain is queried only once its index is known to be valid; a tetrahedron with an
    // invalid index passes on to the label test.
    if (TopoModel::IsValidTopoDomainIndex(k, d) &&
        (TopoModel::IsDomainInfinite(k, d) || !TopoModel::IsDomainToKeep(k, d))) {
      return false;
    }
  }
  if (RegionLabel(k, t) != L) return false;
  return HasSizedVertex(k, t) && KernelMesh::GetTetraComplex(k, t) == 0;
}

}  // namespace

void SizeField::LimitAnisotropy(SizeZoneState& s, double r) {
  Kernel& k = s.kernel;
  const MeshStore& m = k.mesh;
  if (m.options.metricSize != 6 || m.vertexTetra == nullptr) return;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v) || VertexTetra(m, v) == 0) continue;
    if (KernelMesh::VertexKind(k, v) != kKindSurface) continue;
    double* metric = nullptr;
    CheckLegacyError(k, KernelMesh::GetVertexMetric(k, v, &metric));
    // Only a present, valid metric: a missing one waits for the completion.
    if (metric == nullptr || SizeMetric::IsTraceNonPositive(metric)) continue;
    EigenSystem es(metric);
    // Written as a negation so that a NaN ratio is skipped too. With r = 0.1, sizes 0.1, 0.3 and 4
    // have the ratio 0.025 and become 0.4, 0.4 and 4.
    if (!(es.h1 / es.h3 <= r)) continue;
    es.h1 = es.h3 * r;
    // Without this the middle size could end up below the raised smallest one.
    es.h2 = std::max(es.h2, es.h3 * r);
    es.Store(k, v);
  }
}

void SizeField::ApplyVolumeSizeShock(VertexSizeClamp& c, double f, int L) {
  Kernel& k = c.kernel;
  MeshStore& m = k.mesh;
  CheckLegacyError(k, KernelMesh::RequestVertexMarks(k));  // a fresh vertex stamp
  const int stamp = m.vertexStamp;
  KernelMesh::LogTextDouble(k, 1, "Applying VolumeSizeShock : ", f);
  // An isotropic size has the ratio 1, below the threshold: nothing to change.
  if (m.options.metricSize != 6 || m.metric == nullptr) return;
  // The first pass only stamps vertices and the second scales them, so a vertex shared by several
  // boundary faces is multiplied by f once.
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsShockTetra(k, t, L)) continue;
    const int* tv = TetraVertices(m, t);
    for (int face = 1; face <= 4; ++face) {
      // Without neighbour links n is 0, and every face counts as boundary.
      const int n = m.tetraNeighbours != nullptr ? TetraNeighbours(m, t)[face - 1] : 0;
      // A face is interior only if the tetrahedron behind it is live, has the same label and a
      // sized vertex, and the face itself is free; failing any of these stamps its three vertices.
      if (n > 0 && !KernelMesh::IsTetraDeleted(k, n) && RegionLabel(k, n) == L && KernelMesh::IsTetraFaceFree(k, t, face) &&
          HasSizedVertex(k, n)) {
        continue;
      }
      // The table holds local vertex numbers from 1, hence the shift.
      for (int j = 0; j < 3; ++j) VertexMark(m, tv[kFaceTableB[face][j] - 1]) = stamp;
    }
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (VertexMark(m, v) != stamp) continue;
    double* metric = nullptr;
    if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) continue;
    EigenSystem es(metric);
    // Sizes 1, 1.1 and 1.3 pass with the ratio 1.3, and f = 2 makes them 2, 2.2 and 2.6: the
    // common factor keeps the ratio and the directions.
    if (!(es.h3 / es.h1 >= 1.2)) continue;
    es.h1 *= f;
    es.h2 *= f;
    es.h3 *= f;
    es.Store(k, v);
  }
}

int SizeField::ApplySurfaceSizeShock(VertexSizeClamp& c) {
  Kernel& k = c.kernel;
  const MeshStore& m = k.mesh;
  const double shock = m.options.volumeSizeShock;
  // A zero, negative or NaN shock turns the step off.
  if (!(shock > 0.0) || m.metric == nullptr) return 0;
  std::unordered_set<int> done;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    for (int j = 0; j < 3; ++j) {
      const int v = TriangleVertices(m, t)[j];
      // Neighbouring triangles share vertices; without this test a shock of 1.5 would reach a
      // vertex of two triangles as 2.25. A vertex whose metric cannot be read is not tried again
      // either.
      if (!done.insert(v).second) continue;
      double* metric = nullptr;
      if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) continue;
      if (m.options.metricSize != 6) {
        const double h = metric[0] * shock;
        KernelMesh::SetVertexMetric(k, v, &h);
        continue;
      }
      const EigenSystem es(metric);
      double tensor[6];
      // The directions are dropped: sizes 0.2, 0.5 and 1 with a shock of 1.5 give 1.5 in every
      // direction.
      SizeMetric::SetIsotropic(tensor, std::max({es.h1, es.h2, es.h3}) * shock);
      KernelMesh::SetVertexMetric(k, v, tensor);
    }
  }
  return 0;
}

}  // namespace kyt::kernel
