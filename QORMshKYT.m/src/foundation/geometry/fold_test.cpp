// Shared sides of two triangles and the fold / ridge test of adjacent surface triangles.
#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

namespace {
constexpr double kPi = 3.14159265359;

bool Contains(const int* t, int v) { return t[0] == v || t[1] == v || t[2] == v; }

int OtherVertex(const int* t, int s0, int s1) {
  for (int i = 0; i < 3; ++i) {
    if (t[i] != s0 && t[i] != s1) return t[i];
  }
  return t[0];
}
}  // namespace

int KernelMesh::CompareTriangleVertices(const int* t1, const int* t2, int* pair) {
  int count = 0;
  int out0 = 0, out1 = 0;
  static constexpr int kSides[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (const auto& s : kSides) {
    if (Contains(t2, t1[s[0]]) && Contains(t2, t1[s[1]])) {
      ++count;
      out0 = t1[s[0]];
      out1 = t1[s[1]];
    }
  }
  if (pair != nullptr) {
    pair[0] = out0;
    pair[1] = out1;
  }
  return count;
}

int KernelMesh::TriangleFoldTest(const Kernel& k, const int* t1, const int* t2) {
  if (t1 == nullptr || t2 == nullptr) return 0;
  int side[2];
  if (CompareTriangleVertices(t1, t2, side) != 1) return 0;

  // Input coordinates: the normalisation factor is one power of two on every axis, so
  // angles and side orders are those of the normalised mesh.
  const MeshStore& m = k.mesh;
  const auto point = [&m](int v, double* q) {
    const double* x = VertexPoint(m, v);
    for (int i = 0; i < 3; ++i) q[i] = (x[i] - m.normOffset[i]) / m.normFactor[i];
  };
  double a[3][3], b[3][3];
  for (int i = 0; i < 3; ++i) {
    point(t1[i], a[i]);
    point(t2[i], b[i]);
  }
  double nA[3], nB[3];
  TriangleUnitNormal(a[0], a[1], a[2], nA);
  TriangleUnitNormal(b[0], b[1], b[2], nB);

  double s0[3], s1[3], oA[3], oB[3];
  point(side[0], s0);
  point(side[1], s1);
  point(OtherVertex(t1, side[0], side[1]), oA);
  point(OtherVertex(t2, side[0], side[1]), oB);
  double pA[3], pB[3];
  InPlaneEdgeNormal(s0, s1, oA, pA);
  InPlaneEdgeNormal(s0, s1, oB, pB);
  // Both third vertices on the same side of the shared side: folded. A degenerate
  // triangle has a zero in-plane normal and lands here too.
  if (Dot3(pA, pB) >= 0.0) return 1;

  const double angle = std::acos(std::fmin(1.0, std::fabs(Dot3(nA, nB)))) / kPi * 180.0;
  return angle > m.options.surfaceRidgeAngle ? 1 : 0;
}

}  // namespace kyt::kernel
