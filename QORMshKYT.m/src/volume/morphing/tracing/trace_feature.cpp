// Whether the boundary path from a fixed end of an open front toward its neighbouring new
// front vertex crosses a feature line: the same walk over the outer boundary as the trace
// of an end vertex, but it only looks for folds.
#include <cmath>

#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/tracing/morph_lookups.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kTinyLength = 1e-12;
constexpr double kFoldFactor = 0.33;  // of the reference length
constexpr double kVertexSnap = 0.01;
constexpr double kEdgeSnap = 0.05;

}  // namespace

int FrontTracer::CrossesFeatureLine(int v, int w, double angle, bool& crosses) {
  crosses = false;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || m.triangleMarks == nullptr) return kFailed;
  if (v < 1 || v > m.vertexCount || w < 1 || w > m.vertexCount) return kFailed;
  const double* s = kernel::VertexPoint(m, v);
  const double* e = kernel::VertexPoint(m, w);
  const double length = std::sqrt(kernel::SquaredDistance3(s, e));
  if (!(length >= kTinyLength)) return kFailed;
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = (e[i] - s[i]) / length;
  const double foldDistance = kFoldFactor * referenceLength;

  int t = 0;
  KYT_CHECK(FirstSurfaceTriangle(v, d, t));
  if (t == 0) return kFailed;
  const int stamp = KernelMesh::NextTriangleStamp(k);
  kernel::TriangleMark(k.mesh, t) = stamp;

  double p[3] = {s[0], s[1], s[2]};
  int shared = 0;
  for (;;) {
    bool inside = false;
    int next = 0;
    KYT_CHECK(StepOnSurface(e, t, p, inside, next));
    if (inside) {
      // The end lies on t: on a feature line only at a vertex or an edge of one.
      const int* tv = kernel::TriangleVertices(m, t);
      int x = 0, e1 = 0, e2 = 0;
      double q[3];
      if (MorphMesh::SnapToVertex(k, p, v, tv[0], tv[1], tv[2], nullptr, referenceLength, false, kVertexSnap,
                                  kVertexSnap, x)) {
        crosses = IsOnFeatureLine(x, angle);
      } else if (MorphMesh::SnapToEdge(k, p, tv[0], tv[1], tv[2], 0, 0, referenceLength, kEdgeSnap, q, e1, e2)) {
        crosses = IsFeatureEdgeBetween(e1, e2, angle);
      }
      return kOk;
    }
    if (next == 0 || kernel::TriangleMark(m, next) == stamp) break;
    if (KernelMesh::TriangleDihedralAngle(k, t, next) > angle) {
      crosses = true;
      return kOk;
    }
    if (std::sqrt(kernel::SquaredDistance3(e, p)) > foldDistance) {
      // The path leaves the boundary sheet here: decided at the edge it leaves t by.
      shared = MorphMesh::SharedEdge(k, t, next);
      break;
    }
    kernel::TriangleMark(k.mesh, next) = stamp;
    t = next;
  }

  int x = 0;
  if (VertexAtSegmentEnd(s, p, t, x)) {
    crosses = IsOnFeatureLine(x, angle);
    return kOk;
  }
  const double tol = wideTolerance != 0 ? 0.01 : 0.001;
  double crossing[3];
  if (shared != 0) {
    const int* ev = kernel::EdgeVertices(m, shared);
    if (SegmentsCross(s, p, kernel::VertexPoint(m, ev[0]), kernel::VertexPoint(m, ev[1]), crossing, tol)) {
      crosses = IsFeatureEdge(shared, angle);
    }
    return kOk;
  }
  int e1 = 0, e2 = 0;
  if (EdgeCrossedBySegment(s, p, t, crossing, e1, e2)) crosses = IsFeatureEdgeBetween(e1, e2, angle);
  return kOk;
}

}  // namespace kyt::volume
