// The volume proximity refinement's routines over one kernel.
#include "optimization/proximity/proximity_sizes.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/layer_series.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "optimization/so/so_context.hpp"
#include "optimization/so/so_cross_patterns.hpp"
#include "optimization/so/so_density.hpp"
#include "optimization/so/so_quality.hpp"
#include "optimization/so/so_slivers.hpp"
#include "optimization/so/so_statistics.hpp"
#include "surface/optimization/so_surface_sizes.hpp"
#include "vertex/surface_proximity_sizes.hpp"

namespace kyt::volume::Proximity {

using kernel::CheckLegacyError;
using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The version from which the step leaves the size bounds to the clamp after it and
// refines an anisotropic size within the new tensor's axes.
constexpr int kClampedSizes = 6;
// The version from which the layers across a gap grow by "VolumeGradation".
constexpr int kGradedLayers = 5;
// The double one unit in the last place above 1/3, kept bit for bit: the share of the
// gap a layer stack may take.
constexpr double kStackShare = 0.33333333333333337;
// Degrees: the proximity repair moves the surface only within nearly flat patches.
constexpr double kRepairFlatAngle = 3.0;

void Centroid(const double* p, const double* q, const double* r, double* g) {
  for (int i = 0; i < 3; ++i) g[i] = (p[i] + q[i] + r[i]) * 0.3333333333333333;
}

double LongestSide(const MeshStore& m, int a, int b, int c) {
  double shortest = 0.0, longest = 0.0;
  kernel::TriangleMinMaxSide(kernel::VertexPoint(m, a), kernel::VertexPoint(m, b), kernel::VertexPoint(m, c),
                             &shortest, &longest);
  return longest;
}

// The tensor of sizes (s, along, along) on the frame of triangle (a, b, c): its unit
// normal, the unit direction from a to its centroid and their normalised cross product.
void TriangleFrameSize(const MeshStore& m, int a, int b, int c, double s, double along,
                       kernel::VertexSizeRecord* out) {
  const double* pa = kernel::VertexPoint(m, a);
  const double* pb = kernel::VertexPoint(m, b);
  const double* pc = kernel::VertexPoint(m, c);
  double e1[3], e2[3], e3[3], g[3];
  kernel::TriangleUnitNormal(pa, pb, pc, e1);
  Centroid(pa, pb, pc, g);
  kernel::Sub3(g, pa, e2);
  kernel::Vector3Normalize(e2);
  kernel::Cross3(e1, e2, e3);
  kernel::Vector3Normalize(e3);
  kernel::VertexSizeRecord::SetEigenSystem(out, e1, e2, e3, s, along, along);
}

}  // namespace

void ApplyTriangleSize(Context& context, int /*t*/, double s, int a, int b, int c) {
  Kernel& k = context.kernel;
  MeshStore& m = k.mesh;
  const bool clamped = k.params.IsVersionAtLeast(kClampedSizes);  // "No default for version"
  const int ids[3] = {a, b, c};
  if (m.options.metricSize != 6) {
    const double lo = std::max(m.options.volumeMinSize, m.options.surfaceMinSize);
    const double hi = std::min(m.options.volumeMaxSize, m.options.surfaceMaxSize);
    for (const int v : ids) {
      double* metric = nullptr;
      if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) return;
      double size = std::min(metric[0], s);
      if (!clamped) {
        if (lo > 0.0 && lo > size) size = lo;
        if (size < 0.0) size = 0.0;
        if (hi > 0.0 && size > hi) size = hi;
      }
      CheckLegacyError(k, KernelMesh::SetVertexMetric(k, v, &size));
    }
    return;
  }
  // A frozen surface keeps its own lengths along the triangle: only the gap is refined.
  const double along = m.options.surfaceFrozen != 0 ? LongestSide(m, a, b, c) : s;
  kernel::VertexSizeRecord cap{};
  TriangleFrameSize(m, a, b, c, s, along, &cap);
  for (const int v : ids) {
    double* metric = nullptr;
    if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) return;
    kernel::VertexSizeRecord own{};
    kernel::VertexSizeRecord::SetMetric(&own, metric);
    kernel::VertexSizeRecord refined{};
    if (clamped) {
      kernel::VertexSizeRecord::IntersectAlongAxes(&own, &cap, &refined);  // the new tensor's axes
    } else {
      kernel::VertexSizeRecord::IntersectAlongAxes(&cap, &own, &refined);  // the vertex's axes
    }
    double tensor[6];
    kernel::VertexSizeRecord::GetMetric(&refined, tensor);
    CheckLegacyError(k, KernelMesh::SetVertexMetric(k, v, tensor));
  }
}

int RefineByLayerConstraint(Context& context, int t, int side, const kernel::BoundaryLayerGeometricRecord& record) {
  Kernel& k = context.kernel;
  const MeshStore& m = k.mesh;
  kernel::ProximityStart start;
  if (!kernel::SizeField::FindProximityStart(k, t, side, &start)) return 0;
  const double h = record.firstReal;
  const double q = record.secondReal;
  const double r = record.fourthReal;
  const int n = record.firstCount;
  const double uncapped = m.options.boundaryLayersUncappedOnWideArea;
  const double edge = start.longest;

  // The stack's height in first layers, and the search length: three stacks of the
  // triangle's longest edge, scaled to the layers when they are capped.
  const double stack = kernel::LayerSeriesSum(q, n);
  double reach = 3.0 * stack * edge;
  if (uncapped <= 0.0) reach *= std::max(1.0 / r, h);

  int hitTetra = 0, hitFace = 0;
  const double d = kernel::SizeField::ProximitySize(nullptr, k, start.a, start.b, start.c, start.tetra, start.face,
                                                    start.normal, reach, &hitTetra, &hitFace);
  double x = reach;
  if (d > 0.0) {
    // A facing boundary that shares a vertex with the triangle is a neighbour across an
    // edge or a corner, not the other side of a gap.
    const int* tv = kernel::TetraVertices(m, hitTetra);
    int face[3];
    for (int j = 0; j < 3; ++j) face[j] = tv[kernel::kFaceTableA[hitFace][j] - 1];
    const bool touches =
        std::any_of(face, face + 3, [&](int v) { return v == start.a || v == start.b || v == start.c; });
    x = touches ? std::min(edge, LongestSide(m, face[0], face[1], face[2])) : d;
  }

  double s = 0.0;
  if (uncapped > 0.0) {
    s = x * r * std::min(h, uncapped);
  } else {
    if (!(reach > x)) return 0;
    s = stack * h > kStackShare ? kStackShare / stack * r * x : x * h * r;
  }
  if (!(edge > s && s > 0.0)) return 0;
  ApplyTriangleSize(context, t, s, start.a, start.b, start.c);
  return 1;
}

int RefineByProximityLayers(Context& context, int t, int side) {
  Kernel& k = context.kernel;
  const MeshStore& m = k.mesh;
  const double layers = m.options.volumeProximityLayers;
  const int reach = static_cast<int>(layers + 0.5);  // whole layers of the longest edge
  kernel::ProximityStart start;
  if (!kernel::SizeField::FindProximityStart(k, t, side, &start)) return 0;
  double g[3];
  Centroid(kernel::VertexPoint(m, start.a), kernel::VertexPoint(m, start.b), kernel::VertexPoint(m, start.c), g);
  int hitTetra = 0, hitFace = 0;
  double hit[3], dot = 0.0;
  CheckLegacyError(k, KernelMesh::WalkTowardPoint(k, start.tetra, start.face, g, start.normal, reach * start.longest,
                                                  0, 0, &hitTetra, &hitFace, hit, &dot, context.crossed));
  if (hitTetra == 0) return 0;
  const double dist = std::sqrt(kernel::SquaredDistance3(hit, g));
  // The parameter is kept in the caller's units, the distance is in kernel units.
  const double maxDistance = m.options.volumeProximityMaxDistance;
  if (maxDistance > 0.0 && dist > maxDistance * m.normFactor[0]) return 0;
  const double gradation = m.options.volumeGradation;
  double s = dist / layers;
  if (k.params.IsVersionAtLeast(kGradedLayers) && gradation != 1.0) {
    // P layers growing by G from both walls: the first layer of the series that fills d.
    const double logG = std::log(gradation);
    s = dist * 0.5 * logG / (std::exp(logG * layers * 0.5) - 1.0);
  }
  ApplyTriangleSize(context, t, s, start.a, start.b, start.c);
  return 1;
}

void OptimizeSurface(Context& context) {
  Kernel& k = context.kernel;
  kernel::so_scoped_context owned(k);
  kernel::so_context& c = owned.context;
  kernel::so_set_defaults(c);
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int face = KernelMesh::GetTriangleTopoFace(k, t);
    if (kernel::TopoModel::IsValidTopoFaceIndex(k, face) && !kernel::TopoModel::Face(k, face)->toKeep) continue;
    kernel::so_mark_triangle(c, t);
  }
  kernel::so_set_switch4(c, 1);
  kernel::so_set_switch2(c, 1);
  kernel::so_set_switch3(c, 1);
  kernel::so_set_flat_angle(c, kRepairFlatAngle);
  kernel::so_smooth_surface_sizes(c);
  kernel::so_set_gradation_log(c, 0.0);
  for (int (*pass)(kernel::so_context&) :
       {kernel::so_adjust_density, kernel::so_remove_cross_patterns, kernel::so_swap_cross_patterns,
        kernel::so_remove_slivers_and_min_edges, kernel::so_enhance_quality, kernel::so_statistics}) {
    CheckLegacyError(k, pass(c));
  }
}

}  // namespace kyt::volume::Proximity
