// Surface sizes capped by proximity: from each side of a surface triangle a walk through
// the tetrahedra along the normal finds the boundary facing it, and the triangle's
// vertices take a size that lets the requested layers fit across the gap; the capped
// sizes are then smoothed among themselves and spread to the rest of the surface.
#include "vertex/surface_proximity_sizes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/storage/tetra_faces.hpp"
#include "foundation/topology/layer_generators.hpp"
#include "foundation/topology/layer_series.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "vertex/size_exports.hpp"

namespace kyt::kernel {
namespace {

// One unit in the last place above the double nearest 1/3: the layer count's limit.
constexpr double kThird = 0.33333333333333337;

double Distance(const double* p, const double* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Centroid(const double* p, const double* q, const double* r, double* g) {
  for (int i = 0; i < 3; ++i) g[i] = (p[i] + q[i] + r[i]) / 3.0;
}

// The three vertices of local face f (kFaceTableA) of tetrahedron t.
void FaceVertices(const MeshStore& m, int t, int f, int* out) {
  const int* tv = TetraVertices(m, t);
  for (int j = 0; j < 3; ++j) out[j] = tv[kFaceTableA[f][j] - 1];
}

double LongestEdge(const MeshStore& m, int a, int b, int c) {
  double shortest = 0.0, longest = 0.0;
  TriangleEdgeLengthRange(VertexPoint(m, a), VertexPoint(m, b), VertexPoint(m, c), &shortest, &longest);
  return longest;
}

}  // namespace

bool SizeField::FindProximityStart(Kernel& k, int t, int side, ProximityStart* start) {
  const MeshStore& m = k.mesh;
  const int* tv = TriangleVertices(m, t);
  ProximityStart s;
  s.a = tv[0];
  s.b = side > 0 ? tv[1] : tv[2];
  s.c = side > 0 ? tv[2] : tv[1];
  CheckLegacyError(k, KernelMesh::FindTetraWithTriangle(k, s.a, s.b, s.c, 0, &s.tetra));
  if (s.tetra == 0) return false;
  const int label = m.tetraDomains == nullptr ? 0 : TetraDomain(m, s.tetra);
  if (TopoModel::IsValidTopoDomainIndex(k, label) &&
      (TopoModel::IsDomainInfinite(k, label) || !TopoModel::IsDomainToKeep(k, label))) {
    return false;
  }
  if (KernelMesh::GetTetraComplex(k, s.tetra) != 0) return false;
  const double* pa = VertexPoint(m, s.a);
  const double* pb = VertexPoint(m, s.b);
  const double* pc = VertexPoint(m, s.c);
  double shortest = 0.0;
  TriangleEdgeLengthRange(pa, pb, pc, &shortest, &s.longest);
  TriangleUnitNormal(pa, pb, pc, s.normal);
  const int triangle[3] = {s.a, s.b, s.c};
  s.face = TetFaceOfTriangle(TetraVertices(m, s.tetra), triangle);
  *start = s;
  return true;
}

double SizeField::ProximitySize(const SizeZoneState* /*unread*/, Kernel& k, int a, int b, int c, int tetra, int face,
                                const double* direction, double maxDistance, int* outTetra, int* outFace,
                                double minAbsCosine) {
  const MeshStore& m = k.mesh;
  const double* p1 = VertexPoint(m, a);
  const double* p2 = VertexPoint(m, b);
  const double* p3 = VertexPoint(m, c);
  double best = 0.0;
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; i + j <= 9; ++j) {
      const double w1 = std::clamp(i / 10.0, 0.0, 1.0);
      const double w2 = std::clamp(j / 10.0, 0.0, 1.0);
      const double w3 = std::clamp(1.0 - w1 - w2, 0.0, 1.0);
      double sample[3];
      for (int x = 0; x < 3; ++x) sample[x] = w1 * p1[x] + w2 * p2[x] + w3 * p3[x];
      int hitTetra = 0, hitFace = 0;
      double hit[3], dot = 0.0;
      CheckLegacyError(k, KernelMesh::WalkTowardPoint(k, tetra, face, sample, direction, maxDistance, 0, 0, &hitTetra,
                                                      &hitFace, hit, &dot));
      if (hitTetra == 0 || std::fabs(dot) < minAbsCosine) continue;
      const double d = Distance(sample, hit);
      if (d > 0.0 && (best == 0.0 || d < best)) {
        best = d;
        *outTetra = hitTetra;
        *outFace = hitFace;
      }
    }
  }
  return best;
}

void SurfaceSizeContext::CapTriangleSizes(double s, int a, int b, int c) {
  Kernel& k = kernel;
  MeshStore& m = k.mesh;
  const int ids[3] = {a, b, c};
  const bool anisotropic = m.options.metricSize == 6;
  VertexSizeRecord cap{};
  if (anisotropic) {
    // The triangle's frame: its normal, the direction from its first vertex to its
    // centroid, and their cross product.
    const double* pa = VertexPoint(m, a);
    double e1[3], e2[3], e3[3], g[3];
    // e1 is unit and e2 a unit vector in the triangle's plane, so e3 is unit too; on a
    // degenerate triangle (no normal, or the first vertex on the centroid) there is no
    // frame, and as the three sizes are equal the unit axes give the same cap.
    const double area2 = TriangleUnitNormal(pa, VertexPoint(m, b), VertexPoint(m, c), e1);
    Centroid(pa, VertexPoint(m, b), VertexPoint(m, c), g);
    for (int i = 0; i < 3; ++i) e2[i] = g[i] - pa[i];
    const double n2 = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
    if (n2 > 0.0 && area2 > 0.0) {
      for (double& x : e2) x /= n2;
      e3[0] = e1[1] * e2[2] - e1[2] * e2[1];
      e3[1] = e1[2] * e2[0] - e1[0] * e2[2];
      e3[2] = e1[0] * e2[1] - e1[1] * e2[0];
      VertexSizeRecord::SetEigenSystem(&cap, e1, e2, e3, s, s, s);
    } else {
      VertexSizeRecord::SetIsotropicEigenSystem(&cap, s);
    }
  }
  for (const int v : ids) {
    double* metric = nullptr;
    if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) return;
    if (anisotropic) {
      VertexSizeRecord own{};
      VertexSizeRecord::SetMetric(&own, metric);
      VertexSizeRecord capped{};
      VertexSizeRecord::IntersectAlongAxes(&cap, &own, &capped);
      double tensor[6];
      VertexSizeRecord::GetMetric(&capped, tensor);
      CheckLegacyError(k, KernelMesh::SetVertexMetric(k, v, tensor));
    } else {
      const double size = std::min(metric[0], s);
      CheckLegacyError(k, KernelMesh::SetVertexMetric(k, v, &size));
    }
    smoothStamp[v] = 2;
    locked[v] = 0;
    ignored[v] = 0;
    VertexFlags(m, v) &= static_cast<std::uint8_t>(~kVertexSizeLocked);
  }
}

int SurfaceSizeContext::ApplyTriangleProximity(int t, int side) {
  Kernel& k = kernel;
  const MeshStore& m = k.mesh;
  const double layers = m.options.volumeProximityLayers;
  const int reach = static_cast<int>(layers + 0.5);  // the whole layers the walk spans
  ProximityStart s;
  if (!SizeField::FindProximityStart(k, t, side, &s)) return 0;
  double g[3];
  Centroid(VertexPoint(m, s.a), VertexPoint(m, s.b), VertexPoint(m, s.c), g);
  int hitTetra = 0, hitFace = 0;
  double hit[3], dot = 0.0;
  CheckLegacyError(k, KernelMesh::WalkTowardPoint(k, s.tetra, s.face, g, s.normal, reach * s.longest, 0, 0, &hitTetra,
                                                  &hitFace, hit, &dot, workList));
  if (hitTetra == 0) return 0;
  const double d = Distance(g, hit);
  // The parameter is kept in the caller's units; d is in normalised units.
  const double maxDistance = m.options.volumeProximityMaxDistance;
  if (maxDistance > 0.0 && d > maxDistance * m.normFactor[0]) return 0;
  CapTriangleSizes(d / layers, s.a, s.b, s.c);
  return 1;
}

int SurfaceSizeContext::ApplyLayerProximity(int t, int side, const BoundaryLayerGeometricRecord& record) {
  Kernel& k = kernel;
  const MeshStore& m = k.mesh;
  ProximityStart s;
  if (!SizeField::FindProximityStart(k, t, side, &s)) return 0;
  const double a = record.firstReal;
  const double r = record.secondReal;
  const double q = record.fourthReal;
  const int n = record.firstCount;
  const double uncapped = m.options.boundaryLayersUncappedOnWideArea;
  const double edge = s.longest;

  // The search length: the layer stack's height with room on both sides.
  double reach = 0.0;
  if (k.params.IsVersionAtLeast(7)) {
    // (1 - r^n) / (1 - r) / r^(n-1); near r = 1 its limit n (r = 1 is a valid ratio).
    const double stack = kLayerRatioNearOneLow <= r && r <= kLayerRatioNearOneHigh
                             ? static_cast<double>(n)
                             : (1.0 - std::pow(r, n)) / ((1.0 - r) * std::pow(r, n - 1));
    reach = stack * 1.5 * 3.0 * edge;
  } else {
    reach = 3.0 * LayerSeriesSum(r, n);
    if (uncapped <= 0.0) reach *= std::max(a, 1.0 / q);
  }

  int hitTetra = 0, hitFace = 0;
  double d = SizeField::ProximitySize(this, k, s.a, s.b, s.c, s.tetra, s.face, s.normal, reach, &hitTetra, &hitFace);
  if (d > 0.0) {
    // A facing boundary that shares a vertex with the triangle is a neighbour across an
    // edge or corner, not the other side of a gap.
    int face[3];
    FaceVertices(m, hitTetra, hitFace, face);
    const bool touches = std::any_of(face, face + 3, [&](int v) { return v == s.a || v == s.b || v == s.c; });
    if (touches) d = std::min(edge, LongestEdge(m, face[0], face[1], face[2]));
  } else if (!k.params.IsVersionAtLeast(7)) {
    d = reach;
  }

  double size = 0.0;
  if (k.params.IsVersionAtLeast(7)) {
    if (d <= 0.0) return 0;
    size = d * a * q;
  } else if (uncapped > 0.0) {
    size = d * q * std::min(a, uncapped);
  } else {
    if (reach <= d) return 0;
    size = n * a > kThird ? (kThird / n) * q * d : d * a * q;
  }
  if (!(size > 0.0 && size < edge)) return 0;
  CapTriangleSizes(size, s.a, s.b, s.c);
  return 1;
}

void SurfaceSizeContext::ApplyProximitySizes(bool afterVertexConstraints) {
  Kernel& k = kernel;
  const MeshStore& m = k.mesh;
  const int nv = m.vertexCount;
  for (int v = 1; v <= nv; ++v) {
    locked[v] = 1;
    ignored[v] = 1;
  }
  // What the tetrahedron searches and the walks read.
  CheckLegacyError(k, KernelMesh::RequestTetraMarks(k));
  CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
  CheckLegacyError(k, KernelMesh::BuildVertexToTetra(k));

  const double layers = m.options.volumeProximityLayers;
  Log(k, 1, "Updating sizes by surface proximity");
  unsigned int capped = 0;
  {
    Generator<LayerTriangle<BoundaryLayerGeometricRecord>> walk = UserConstraints::GeometricLayerTriangles(k);
    for (walk.resume(); !walk.done(); walk.resume()) {
      const LayerTriangle<BoundaryLayerGeometricRecord> item = walk.value();
      if (!item.record.secondFlag || !(item.record.fourthReal > 0.0)) continue;
      if (ApplyLayerProximity(item.triangle, item.side, item.record) == 1) ++capped;
    }
  }
  if (layers > 0.0) {
    for (int t = 1; t <= m.triangleCount; ++t) {
      for (int side = 0; side <= 1; ++side) {
        if (ApplyTriangleProximity(t, side) == 1) ++capped;
      }
    }
  }
  LogTextUIntText(k, 1, "Updated sizes on ", capped, " triangles for proximity refinement");
  SizeField::ExportSizeFiles(k, "_prox_1_surfacic_sizes_consolidation");

  // The capped vertices are the only active ones: smoothed among themselves, downward.
  SmoothSizes(false);
  SizeField::ExportSizeFiles(k, "_prox_2_surfacic_sizes_consolidation");

  // The rest adapts to them, which stay fixed.
  for (int v = 1; v <= nv; ++v) {
    if (smoothStamp[v] >= 2) {
      locked[v] = 1;
      if (!afterVertexConstraints) smoothStamp[v] = 0;
    } else {
      locked[v] = 0;
      if (!afterVertexConstraints) smoothStamp[v] = 2;
    }
    ignored[v] = 0;
  }
  if (afterVertexConstraints) {
    // Only the edge neighbours of the capped vertices start active; without the array
    // the stamps stay as they are.
    std::uint8_t* next = Allocator::AllocZeroed<std::uint8_t>(static_cast<std::size_t>(nv) + 1);
    if (next != nullptr) {
      for (int v = 1; v <= nv; ++v) {
        if (KernelMesh::IsVertexDeleted(k, v) || smoothStamp[v] < 2) continue;
        for (int i = 1, count = KernelMesh::CountVertexEdges(k, v); i <= count; ++i) {
          const int* ends = EdgeVertices(m, KernelMesh::GetVertexEdge(k, v, i));
          const int w = ends[0] == v ? ends[1] : ends[0];
          if (smoothStamp[w] <= 1) next[w] = 1;
        }
      }
      for (int v = 1; v <= nv; ++v) {
        if (!KernelMesh::IsVertexDeleted(k, v)) smoothStamp[v] = next[v] != 0 ? 2 : 0;
      }
      Allocator::Free(next);
    }
  }
  SmoothSizes(true);
  SizeField::ExportSizeFiles(k, "_prox_3_surfacic_sizes_consolidation");
}

}  // namespace kyt::kernel
