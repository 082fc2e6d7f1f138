#include "vertex/closest_vertex.hpp"

#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "vertex/vertex_grid_box_visit.hpp"

namespace kyt::kernel {
namespace {

// The box half-width, in sizes: slightly above 1 / sqrt(2), so that the box holds the
// whole ball of the qualifying distance.
constexpr double kSearchRadius = 0.709;

// The nearest vertex among the box walk's items closer than sqrt(limit) (or than the
// minimum edge length), the first of equals in walk order. Its inputs are copied in and its
// answer kept in its own fields: the walk's loop then holds them in registers across the
// rare writes of the answer, which could otherwise alias any mesh field it reads.
struct NearestIsotropic {
  const MeshStore& m;
  const BucketGridItem* items;
  int vertexCount;
  double p[3];
  double limit;
  double m2;
  int best = 0;
  double bestD2 = 0.0;

  bool operator()(int node) {
    const int v = items[node].value;
    if (v < 1 || v > vertexCount) return true;
    const double d2 = SquaredDistance3(p, VertexPoint(m, v));
    // The flag read only for the few vertices near enough.
    if (!(d2 < limit || (m2 > 0.0 && d2 < m2)) || IsVertexDeleted(m, v)) return true;
    if (best == 0 || d2 < bestD2) {
      best = v;
      bestD2 = d2;
    }
    return true;
  }
};

int ClosestIsotropic(Kernel& k, const double* p, double h, int* out) {
  const MeshStore& m = k.mesh;
  const double r = kSearchRadius * h;
  const double lo[3] = {p[0] - r, p[1] - r, p[2] - r};
  const double hi[3] = {p[0] + r, p[1] + r, p[2] + r};
  VertexGridBoxWalk walk = KernelMesh::VertexGridBoxWalkOf(k);
  if (walk.stack == nullptr) return kFailed;
  NearestIsotropic nearest{m, m.vertexGrid->items, m.vertexCount, {p[0], p[1], p[2]}, 0.5 * h * h,
                           m.options.volumeMinEdgeLength2};
  KernelMesh::ForEachInBox(&walk, lo, hi, nearest);
  *out = nearest.best;
  return 0;
}

int ClosestAnisotropic(Kernel& k, const double* p, VertexSizeRecord* record, int* out) {
  const MeshStore& m = k.mesh;
  if (m.metric == nullptr) return kFailed;
  VertexGridMetricWalk walk = KernelMesh::VertexGridMetricWalkOf(k);
  if (walk.stack == nullptr) return kFailed;
  double mp[6];
  VertexSizeRecord::GetMetric(record, mp);
  const double r = kSearchRadius * VertexSizeRecord::GetThirdEigenvalue(record);
  double walkMetric[6];
  for (int i = 0; i < 6; ++i) walkMetric[i] = 2.0 * mp[i];
  KernelMesh::SearchTreeStart(&walk, p, walkMetric, r);
  const double m2 = m.options.volumeMinEdgeLength2;
  int best = 0;
  double bestQ = 0.0;
  for (int node = KernelMesh::SearchTreeNext(&walk); node != 0; node = KernelMesh::SearchTreeNext(&walk)) {
    const int v = m.vertexGrid->items[node].value;
    if (v < 1 || v > m.vertexCount || KernelMesh::IsVertexDeleted(k, v)) continue;
    double* mv = nullptr;
    if (KernelMesh::GetVertexMetric(k, v, &mv) != 0) continue;
    double mean[6];
    MidPoint(mv, mp, mean);
    const double* xv = VertexPoint(m, v);
    const double e[3] = {p[0] - xv[0], p[1] - xv[1], p[2] - xv[2]};
    const double form = MetricForm(e, mean);
    const double q = form > 0.0 ? form : 0.0;
    if (!(q < 0.5 || (m2 > 0.0 && SquaredNorm3(e) < m2))) continue;
    if (best == 0 || q < bestQ) {
      best = v;
      bestQ = q;
    }
  }
  *out = best;
  return 0;
}

}  // namespace

int KernelMesh::FindClosestVertex(Kernel& k, const double* p, FlaggedSizeRecord* size, int* out) {
  if (p == nullptr || size == nullptr || out == nullptr) return kFailed;
  *out = 0;
  if (k.mesh.vertexGrid == nullptr) return kFailed;
  if (k.mesh.options.metricSize == 6) return ClosestAnisotropic(k, p, &size->record, out);
  return ClosestIsotropic(k, p, size->record.tensor[0], out);
}

}  // namespace kyt::kernel
