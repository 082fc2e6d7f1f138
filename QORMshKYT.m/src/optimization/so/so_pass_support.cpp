// Shared pieces of the density, quality and sliver passes of the surface-volume
// optimization.
#include "optimization/so/so_pass_support.hpp"

#include <cmath>
#include <cstdlib>

#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"

namespace kyt::kernel {

// The ratio stays squared, so no root is needed: a length of 3 at size 2 gives 9 / 4 = 2.25, just
// over the split limit of 2.
double so_isotropic_ratio(double length2, double h) { return h > 0.0 ? length2 / (h * h) : length2; }

bool so_anisotropic_ratio(const double* ma, const double* mb, const double* e, double* ratio) {
  double mean[6];
  MidPoint(ma, mb, mean);
  // Entries 0, 2 and 5 are the diagonal of the symmetric matrix. On false the ratio is left
  // unwritten, so the caller must test the result first.
  if (mean[0] + mean[2] + mean[5] <= 0.0) return false;
  const double r = MetricForm(e, mean);
  *ratio = r > 0.0 ? r : 0.0;
  return true;
}

bool so_is_anisotropic(const Kernel& k) { return k.mesh.options.metricSize == 6; }

int so_edge_tetra(Kernel& k, int a, int b, int* t, int* signedEdge) {
  *t = 0;
  *signedEdge = 0;
  // A pair without a tetrahedron is no error: the code is 0 and t stays 0, so callers have to test
  // t as well as the code.
  int found = 0;
  KYT_CHECK(KernelMesh::FindTetraWithEdge(k, a, b, 0, &found));
  if (found == 0) return 0;
  const int pair[2] = {a, b};
  // The sign carries the direction of the pair. A collapse needs it to know which end goes; swaps
  // and insertions take the absolute value.
  const int edge = TetEdgeOfPair(TetraVertices(k.mesh, found), pair);
  if (edge == 0) return 0;
  *t = found;
  *signedEdge = edge;
  return 0;
}

int so_new_surface_vertex(Kernel& k, const double* p, const double* size) {
  // The point and the size are copied before the append, which may move the arrays they
  // point into.
  const double point[3] = {p[0], p[1], p[2]};
  double metric[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  const bool aniso = so_is_anisotropic(k);
  // In an isotropic kernel only the first value is read, so the caller's array need not hold six.
  for (int i = 0; i < (aniso ? 6 : 1); ++i) metric[i] = size[i];
  const int v = KernelMesh::AppendVertex(k, kKindSurface);
  if (v == 0) return 0;
  MeshStore& m = k.mesh;
  double* at = VertexPoint(m, v);
  for (int i = 0; i < 3; ++i) at[i] = point[i];
  if (aniso) {
    // A vertex whose metric cannot be stored is retired at once, so that none stays behind without
    // a size. The caller sees the same 0 as for a failed append.
    if (KernelMesh::SetVertexMetric(k, v, metric) != 0) {
      KernelMesh::RetireVertex(k, v);
      return 0;
    }
  } else if (m.metric != nullptr) {
    VertexIsoSize(m, v) = metric[0];
  }
  return v;
}

bool so_in_swept_region(const so_context& c, int t) {
  const MeshStore& m = c.kernel->mesh;
  // Without a mark array no triangle is in the region. The deletion test matters within a pass,
  // where a triangle marked by the sweep may have gone since.
  return !IsTriangleDeleted(m, t) && m.triangleMarks != nullptr && TriangleMark(m, t) >= c.triangleStamp;
}

bool so_edge_in_swept_region(const so_context& c, int e) {
  const MeshStore& m = c.kernel->mesh;
  return !IsEdgeDeleted(m, e) && m.edgeMarks != nullptr && EdgeMark(m, e) >= c.edgeStamp;
}

double so_progress(int previous, int current) {
  if (previous == 0) return 0.0;
  // The change is unsigned, so growth counts like a drop: 100 to 90 and 100 to 110 both give 10.
  // The casts come before the subtraction, which keeps it out of integer range limits.
  return std::abs(static_cast<double>(previous) - static_cast<double>(current)) * 100.0 / previous;
}

void so_reset_for_call(so_context& c, double improvement, int strict, double flatAngle) {
  // The reset precedes the settings, so nothing set for an earlier call carries over. Callers add
  // their own settings after this function, not before.
  so_reset_operator(c);
  LocalRemesher& r = *c.remesher;
  r.minSurfaceQualityRatio = improvement;
  if (strict == 1) r.noRepair = 1;
  r.ridgeAngle = flatAngle;
}

int so_collapse_pair(so_context& c, int a, int b, int* done) {
  *done = 0;
  int t = 0, edge = 0;
  KYT_CHECK(so_edge_tetra(*c.kernel, a, b, &t, &edge));
  // An edge that no tetrahedron holds is reported as a collapse that did not go, with code 0, so a
  // pass counts it as a failure and continues.
  if (t == 0) return 0;
  return c.remesher->Collapse(t, edge, done);
}

}  // namespace kyt::kernel
