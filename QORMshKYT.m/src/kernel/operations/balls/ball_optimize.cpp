// Smoothing of a ball's centre toward the mean of its ideal positions.
#include <algorithm>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/ideal_points.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_support.hpp"

namespace kyt::kernel {


namespace {

// Running mean of the ideal points.
struct PointSum {
  double sum[3] = {0.0, 0.0, 0.0};
  int count = 0;
  void Add(const double* p) {
    for (int i = 0; i < 3; ++i) sum[i] += p[i];
    ++count;
  }
};

// The ideal points of v over the faces of complex c that hold it: the apex of the
// equilateral triangle on the far side of each triangular face, the right-angle corner
// point of each quadrilateral face. 0 or the code of a failing read.
int AddComplexPoints(Kernel& k, int c, int v, IntList* face, PointSum& points) {
  const int faces = KernelMesh::ComplexFaceCount(k, c);
  for (int f = 1; f <= faces; ++f) {
    const int rc = KernelMesh::GetComplexFaceVertices(k, c, f, face);
    if (rc != 0) return rc;
    const int* fv = face->data;
    if (std::find(fv, fv + face->count, v) == fv + face->count) continue;
    double p[3];
    if (face->count == 3) {
      if (KernelMesh::EquilateralApexPoint(k, v, fv, p)) points.Add(p);
    } else if (face->count == 4) {
      if (KernelMesh::RightAnglePointOppositeEdge(k, v, fv, p)) points.Add(p);
    }
  }
  return 0;
}

}  // namespace

int KernelMesh::OptimizeBall(KernelWorkLists& b, int, const BallOperatorCriteria* criteria, int* optimized) {
  if (optimized != nullptr) *optimized = 0;
  if (criteria == nullptr || optimized == nullptr || b.kernel == nullptr || b.ballTetras == nullptr ||
      b.ballVertices == nullptr) {
    return kFailed;
  }
  Kernel& k = *b.kernel;
  MeshStore& m = k.mesh;
  ++m.counters.ballOptimizeTried;
  const int v = b.vertex;
  const std::uint32_t opt = criteria->options;
  if ((opt & kBallRefuseSurfaceCentre) && IsSurfaceVertex(k.mesh, v)) return 0;
  if ((opt & kBallRefuseFrozenCentre) && IsFrozenVertex(k.mesh, v)) return 0;
  const IntList* tetras = b.ballTetras;
  for (int i = 1; i <= tetras->count; ++i) {
    if (IsLockedTetra(k.mesh, IntList::At(tetras, i))) return 0;
  }

  PointSum points;
  bool holdsComplex = false;
  const bool complexes = KernelMesh::HasComplexes(k);
  for (int i = 1; i <= tetras->count; ++i) {
    const int t = IntList::At(tetras, i);
    const int c = complexes ? KernelMesh::GetTetraComplex(k, t) : 0;
    if (c == 0) {
      // Over the face opposite v, seen from v (its normal points into the tetrahedron).
      const int* tv = TetraVertices(m, t);
      const int p = LocalVertexOf(k.mesh, t, v);
      if (p == 0) continue;
      double q[3];
      if (RegularApexPointOf(VertexPoint(m, tv[kFaceTableA[p][0] - 1]), VertexPoint(m, tv[kFaceTableA[p][1] - 1]),
                           VertexPoint(m, tv[kFaceTableA[p][2] - 1]), q)) {
        points.Add(q);
      }
      continue;
    }
    if ((opt & kBallRefuseComplex) || !KernelMesh::ComplexHasVertex(k, c, v)) return 0;
    if (b.scratch == nullptr) return kFailed;
    holdsComplex = true;
    const int rc = AddComplexPoints(k, c, v, b.scratch, points);
    if (rc != 0) return rc;
  }
  if (points.count == 0) return 0;
  double target[3];
  for (int i = 0; i < 3; ++i) target[i] = points.sum[i] / points.count;

  // A target within 1e-6 of the centre's typical edge length is not worth the search.
  const double* x0 = VertexPoint(m, v);
  double spread = 0.0;
  for (int i = 1; i <= b.ballVertices->count; ++i) {
    spread += SquaredDistance3(x0, VertexPoint(m, IntList::At(b.ballVertices, i)));
  }
  if (b.ballVertices->count > 0) spread /= b.ballVertices->count;
  if (SquaredDistance3(x0, target) < 1e-12 * spread) return 0;

  int moved = 0;
  const int rc = holdsComplex ? MoveBall(b, target, criteria, 7, 0.001, 1.0, &moved)
                              : MoveBall(b, target, criteria, 4, 0.33, 1.0, &moved);
  if (rc == 0 && moved != 0) {
    ++m.counters.ballOptimizeDone;
    *optimized = 1;
  }
  return rc;
}

int KernelMesh::OptimizeBallDefault(KernelWorkLists& bundle, const BallOperatorCriteria* criteria,
                                         int* optimized) {
  return OptimizeBall(bundle, 0, criteria, optimized);
}

}  // namespace kyt::kernel
